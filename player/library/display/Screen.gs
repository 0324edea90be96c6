package glimt.display {
    import glimt.events.EventDispatcher;
    import glimt.geom.Rectangle;

    // A screen of the device: its bounds, the part of it applications may use and its colour
    // depth, in pixels with the y axis pointing up from the bottom of the key window. Scripts
    // get screens from the class, each a new object of what the host reports at that moment.
    public final class Screen extends EventDispatcher {
        private var _bounds:Rectangle;
        private var _visibleBounds:Rectangle;
        private var _colorDepth:int;
        public function Screen();
        public static function get screens():Array;
        public static function get mainScreen():Screen;
        public static function getScreensForRectangle(rect:Rectangle):Array;
        [field("_bounds")] public function get bounds():Rectangle;
        [field("_visibleBounds")] public function get visibleBounds():Rectangle;
        public function get colorDepth():int;
    }
}
