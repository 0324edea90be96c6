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
    import glimt.events.Event;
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

package glimt.utils {
    import glimt.events.Event;

    // A timer that calls a function with stored arguments at each tick: setInterval and
    // setTimeout make one, numbered by an id that clearInterval and clearTimeout find it by.
    // Ids start at 1 and are never given twice: a cleared entry of the table becomes a hole.
    public final class SetIntervalTimer extends Timer {
        private static var intervals:Array;
        private var id:uint;
        private var closure:Function;
        private var rest:Array;
        public function SetIntervalTimer(closure:Function, delay:Number, repeats:Boolean, rest:Array);
        private function onTimer(event:Event):void;
        public static function clearInterval(id:uint):void;
    }

    [native("player::librarySetInterval")]
    public native function setInterval(closure:Function, delay:Number, ...args):uint;
    [native("player::librarySetTimeout")]
    public native function setTimeout(closure:Function, delay:Number, ...args):uint;
    [native("player::libraryClearInterval")]
    public native function clearInterval(id:uint):void;
    [native("player::libraryClearTimeout")]
    public native function clearTimeout(id:uint):void;
}
