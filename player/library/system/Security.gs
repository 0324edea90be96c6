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
    }
}
