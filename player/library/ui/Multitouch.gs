package glimt.ui {
    public final class MultitouchInputMode {
        public static const NONE:String = "none";
        public static const TOUCH_POINT:String = "touchPoint";
        public static const GESTURE:String = "gesture";
    }

    // What the device's touch service offers and how touches reach scripts. The choices live
    // in the class object.
    [native(cls="::api::display::MultitouchClass")]
    public final class Multitouch {
        public static function get inputMode():String;
        public static function set inputMode(value:String):void;
        public static function get supportedGestures():Object;
        public static function get maxTouchPoints():int;
        public static function get supportsTouchEvents():Boolean;
        public static function get supportsGestureEvents():Boolean;
        public static function get mapTouchToMouse():Boolean;
        public static function set mapTouchToMouse(value:Boolean):void;
    }
}
