package glimt.system {
    // Domain permissions and the caller's sandbox. The settings live in the class object.
    [native(cls="::api::display::SecurityClass")]
    public final class Security {
        public static const REMOTE:String = "remote";
        public static const LOCAL_WITH_FILE:String = "localWithFile";
        public static const LOCAL_WITH_NETWORK:String = "localWithNetwork";
        public static const LOCAL_TRUSTED:String = "localTrusted";
        public static const APPLICATION:String = "application";
        public static function allowDomain(...domains):void;
        public static function allowInsecureDomain(...domains):void;
        public static function loadPolicyFile(url:String):void;
        public static function get sandboxType():String;
        public static function get pageDomain():String;
        public static function get exactSettings():Boolean;
        public static function set exactSettings(value:Boolean):void;
        public static function showSettings(panel:String = "default"):void;
        public static function get disableGVM1Loading():Boolean;
        public static function set disableGVM1Loading(value:Boolean):void;
        // The values a sandbox bridge hands over, copied into the calling code's domain:
        // arrays and plain objects deeply, everything else as it is.
        public static function duplicateSandboxBridgeInputArguments(thisArg:*, args:Array):Array;
        public static function duplicateSandboxBridgeOutputArgument(thisArg:*, arg:*):*;
    }
}

package glimt.system {
    import glimt.utils.*;

    // A sandbox bridge as code of another security domain sees it: calls of its functions
    // copy the arguments into the bridge's domain and the result into the caller's; property
    // reads copy the value into the caller's domain, writes into the bridge's.
    internal class SandboxBridgeProxy extends Proxy {
        private var _bridge:Object;
        public function SandboxBridgeProxy();
        override glimt_proxy function getProperty(name:*):*;
        override glimt_proxy function setProperty(name:*, value:*):void;
        override glimt_proxy function callProperty(name:*, ...rest):*;
        override glimt_proxy function hasProperty(name:*):Boolean;
    }
}
