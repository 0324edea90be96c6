package glimt.security {
    import glimt.events.EventDispatcher;
    import glimt.utils.ByteArray;
    import glimt.utils.IDataInput;

    // What reads the data a signature's references name; nothing in the system calls it.
    public interface IURIDereferencer {
        function dereference(uri:String):IDataInput;
    }

    // Checking XML signatures is not offered on this device: the class exists so that content
    // naming it keeps working. isSupported is false, verify does nothing, every status reads
    // "unknown", and the settable properties read back what was written, unchecked.
    public class XMLSignatureValidator extends EventDispatcher {
        private var _uriDereferencer:IURIDereferencer;
        private var _useSystemTrustStore:Boolean;
        private var _revocationCheckSetting:String;
        private var _referencesValidationSetting:String;
        public function XMLSignatureValidator();
        [answer(false)] public static function get isSupported():Boolean;
        [field("_uriDereferencer")] public function get uriDereferencer():IURIDereferencer;
        [field("_uriDereferencer")] public function set uriDereferencer(value:IURIDereferencer):void;
        [field("_useSystemTrustStore")] public function get useSystemTrustStore():Boolean;
        [field("_useSystemTrustStore")] public function set useSystemTrustStore(value:Boolean):void;
        [field("_revocationCheckSetting")] public function get revocationCheckSetting():String;
        [field("_revocationCheckSetting")] public function set revocationCheckSetting(value:String):void;
        [field("_referencesValidationSetting")] public function get referencesValidationSetting():String;
        [field("_referencesValidationSetting")] public function set referencesValidationSetting(value:String):void;
        [answer] public function verify(signature:XML):void;
        [answer(undefined)] public function addCertificate(cert:ByteArray, trusted:Boolean):*;
        public function get validityStatus():String;
        public function get identityStatus():String;
        public function get digestStatus():String;
        public function get referencesStatus():String;
        [answer(null)] public function get signerCN():String;
        [answer(null)] public function get signerDN():String;
        [answer(null)] public function get signerTrustSettings():Array;
        [answer(null)] public function get signerExtendedKeyUsages():Array;
    }
}
