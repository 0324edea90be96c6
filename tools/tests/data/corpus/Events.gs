package glimt.events {
    public interface IEventDispatcher {
        function dispatchEvent(event:Event):Boolean;
        function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                  priority:int = 0, weak:Boolean = true):void;
    }

    public interface IExtended extends IEventDispatcher, IOther {
        function extra(...args):void;
    }

    public interface IOther {
        function other():*;
    }

    [native(cls="EventClass", instance="EventObject", methods="auto", restrictInheritance="true")]
    public dynamic class Event {
        public static const CHANGE:String = "change";
        public function Event(type:String, bubbles:Boolean = false);
        public native function get type():String;
        public native function clone():Event;
        public native function stop(now:Boolean = true, code:int = -1, ratio:Number = 0.25):void;
    }
}
