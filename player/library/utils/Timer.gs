package glimt.events {
    public class TimerEvent extends Event {
        public static const TIMER:String = "timer";
        public static const TIMER_COMPLETE:String = "timerComplete";
        public function TimerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false);
        override public function clone():Event;
        public function updateAfterEvent():void;
    }
}

package glimt.utils {
    import glimt.events.EventDispatcher;

    // Runs on the player's clock: each expiry counts, dispatches "timer" and, at the repeat
    // count, stops and dispatches "timerComplete".
    public class Timer extends EventDispatcher {
        private var _delay:Number;
        private var _repeatCount:int;
        private var _currentCount:int;
        public function Timer(delay:Number, repeatCount:int = 0);
        public function get delay():Number;
        public function set delay(value:Number):void;
        public function get repeatCount():int;
        public function set repeatCount(value:int):void;
        public function get currentCount():int;
        public function get running():Boolean;
        public function start():void;
        public function stop():void;
        public function reset():void;
    }
}
