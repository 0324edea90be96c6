package glimt.accessibility {
    import glimt.display.DisplayObject;

    // Assistive technology: this player talks to none, so it is never active, and what would
    // reach one refuses with 2014 (a worker's property updates are dropped quietly).
    public final class Accessibility {
        [answer(false)] public static function get active():Boolean;
        public static function updateProperties():void;
        public static function sendEvent(source:DisplayObject, childID:uint, eventType:uint,
            nonHTML:Boolean = false):void;
    }
}
