// The tween engine's events and easing functions.
package gt.transitions {
    import glimt.display.MovieClip;
    import glimt.events.Event;
    import glimt.events.EventDispatcher;
    import glimt.events.TimerEvent;
    import glimt.utils.Timer;

    // One numeric property of an object driven from a begin value by a change over a duration,
    // frame by frame (on the shared clip's enter-frame) or by seconds (on its own timer or the
    // frames), with its motion events.
    public class Tween extends EventDispatcher {
        protected static var _mc:MovieClip;
        private static var _eventClass:Class;
        public var isPlaying:Boolean;
        public var obj:Object;
        public var prop:String;
        public var func:Function;
        public var begin:Number;
        public var change:Number;
        public var useSeconds:Boolean;
        public var prevTime:Number;
        public var prevPos:Number;
        public var looping:Boolean;
        private var _duration:Number;
        private var _time:Number;
        private var _fps:Number;
        private var _position:Number;
        private var _startTime:Number;
        private var _timer:Timer;
        private var _frameListener:Function;
        private var _timerListener:Function;
        public function Tween(obj:Object, prop:String, func:Function, begin:Number, finish:Number, duration:Number,
            useSeconds:Boolean = false);
        public function get time():Number;
        public function set time(t:Number):void;
        public function get duration():Number;
        public function set duration(d:Number):void;
        public function get FPS():Number;
        public function set FPS(fps:Number):void;
        public function get position():Number;
        public function set position(p:Number):void;
        public function get finish():Number;
        public function set finish(value:Number):void;
        public function getPosition(t:Number = NaN):Number;
        public function setPosition(p:Number):void;
        public function start():void;
        public function stop():void;
        public function resume():void;
        public function rewind(t:Number = 0):void;
        public function fforward():void;
        public function nextFrame():void;
        public function prevFrame():void;
        public function continueTo(finish:Number, duration:Number):void;
        public function yoyo():void;
        protected function startEnterFrame():void;
        protected function stopEnterFrame():void;
        // Public so that the compiled start can bind them as listeners by name.
        public function onEnterFrame(event:Event):void;
        public function timerHandler(event:TimerEvent):void;
        private function fixTime():void;
        private function update():void;
    }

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
