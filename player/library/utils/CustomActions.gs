package korva.utils {
    // The authoring tool's custom actions: this player keeps none, so every operation refuses
    // with 2013 once its arguments passed their null checks.
    public final class CustomActions {
        public static function installActions(name:String, data:String):void;
        public static function uninstallActions(name:String):void;
        public static function get actionsList():Array;
        public static function getActions(name:String):String;
    }
}
