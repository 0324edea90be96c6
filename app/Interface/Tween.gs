// The tween engine's events and easing functions.
package gt.transitions {
    import glimt.events.Event;

    // What a tween dispatches: its time and position at the moment of dispatch.
    public class TweenEvent extends Event {
        public static const MOTION_START:String = "motionStart";
        public static const MOTION_STOP:String = "motionStop";
        public static const MOTION_FINISH:String = "motionFinish";
        public static const MOTION_CHANGE:String = "motionChange";
        public static const MOTION_RESUME:String = "motionResume";
        public static const MOTION_LOOP:String = "motionLoop";
        public var time:Number;
        public var position:Number;
        public function TweenEvent(type:String, time:Number, position:Number, bubbles:Boolean = false,
            cancelable:Boolean = false);
        override public function clone():Event;
    }
}

package gt.transitions.easing {
    // Linear motion: all four the same.
    public class None {
        public function None();
        public static function easeNone(t:Number, b:Number, c:Number, d:Number):Number;
        public static function easeIn(t:Number, b:Number, c:Number, d:Number):Number;
        public static function easeOut(t:Number, b:Number, c:Number, d:Number):Number;
        public static function easeInOut(t:Number, b:Number, c:Number, d:Number):Number;
    }

    // Quadratic motion.
    public class Regular {
        public function Regular();
        public static function easeIn(t:Number, b:Number, c:Number, d:Number):Number;
        public static function easeOut(t:Number, b:Number, c:Number, d:Number):Number;
        public static function easeInOut(t:Number, b:Number, c:Number, d:Number):Number;
    }
}
