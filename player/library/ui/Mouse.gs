package glimt.ui {
    import glimt.geom.Point;

    // A cursor made of bitmaps: the frames, the point of each frame that marks the pointer, and
    // the rate at which the frames play.
    public final class MouseCursorData {
        public var data:Object;
        public var hotSpot:Point;
        public var frameRate:Number;
    }

    // The mouse cursor: shown or hidden, and the kind scripts force on it. The choices live in
    // the class object, where the host reads them.
    [native(cls="::api::display::MouseClass")]
    public final class Mouse {
        public static function hide():void;
        public static function show():void;
        public static function get supportsCursor():Boolean;
        public static function get cursor():String;
        public static function set cursor(value:String):void;
        public static function registerCursor(name:String, cursor:MouseCursorData):void;
        public static function unregisterCursor(name:String):void;
        public static function get supportsNativeCursor():Boolean;
    }
}
