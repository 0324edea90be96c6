package glimt.events {
    // The fields are private: the dispatcher writes target, current target, phase and the
    // stop and default flags; scripts read them through the getters.
    public class Event {
        public static const ACTIVATE:String = "activate";
        public static const ADDED:String = "added";
        public static const ADDED_TO_STAGE:String = "addedToStage";
        public static const CHANGE:String = "change";
        public static const COMPLETE:String = "complete";
        public static const DEACTIVATE:String = "deactivate";
        public static const ENTER_FRAME:String = "enterFrame";
        public static const EXIT_FRAME:String = "exitFrame";
        public static const FRAME_CONSTRUCTED:String = "frameConstructed";
        public static const INIT:String = "init";
        public static const OPEN:String = "open";
        public static const REMOVED:String = "removed";
        public static const REMOVED_FROM_STAGE:String = "removedFromStage";
        public static const RENDER:String = "render";
        public static const RESIZE:String = "resize";
        public static const UNLOAD:String = "unload";

        private var _type:String;
        private var _bubbles:Boolean;
        private var _cancelable:Boolean;
        private var _target:Object;
        private var _currentTarget:Object;
        private var _eventPhase:uint = 2;
        private var _flags:uint;

        public function Event(type:String, bubbles:Boolean = false, cancelable:Boolean = false);
        public function get type():String;
        public function get bubbles():Boolean;
        public function get cancelable():Boolean;
        public function get target():Object;
        public function get currentTarget():Object;
        public function get eventPhase():uint;
        public function clone():Event;
        public function stopPropagation():void;
        public function stopImmediatePropagation():void;
        public function preventDefault():void;
        public function isDefaultPrevented():Boolean;
        public function toString():String;
        public function formatToString(className:String, ...rest):String;
    }

    public final class EventPhase {
        public static const CAPTURING_PHASE:uint = 1;
        public static const AT_TARGET:uint = 2;
        public static const BUBBLING_PHASE:uint = 3;
    }

    public interface IEventDispatcher {
        function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0,
            useWeakReference:Boolean = false):void;
        function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        function dispatchEvent(event:Event):Boolean;
        function hasEventListener(type:String):Boolean;
        function willTrigger(type:String):Boolean;
    }

    public class EventDispatcher implements IEventDispatcher {
        private var _dispatchTarget:Object;
        public function EventDispatcher(target:IEventDispatcher = null);
        public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0,
            useWeakReference:Boolean = false):void;
        public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        public function dispatchEvent(event:Event):Boolean;
        public function hasEventListener(type:String):Boolean;
        public function willTrigger(type:String):Boolean;
    }

    public class TextEvent extends Event {
        public var text:String;
        public function TextEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "");
        override public function clone():Event;
    }

    public class ErrorEvent extends TextEvent {
        public static const ERROR:String = "error";
        private var _errorID:int;
        public function ErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "",
            id:int = 0);
        public function get errorID():int;
        override public function clone():Event;
    }

    public class IOErrorEvent extends ErrorEvent {
        public static const IO_ERROR:String = "ioError";
        public function IOErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "",
            id:int = 0);
        override public function clone():Event;
    }

    public class UncaughtErrorEvent extends ErrorEvent {
        public static const UNCAUGHT_ERROR:String = "uncaughtError";
        public var error:*;
        public function UncaughtErrorEvent(type:String = "uncaughtError", bubbles:Boolean = true,
            cancelable:Boolean = true, error_in:* = null);
        override public function clone():Event;
    }

    public class UncaughtErrorEvents extends EventDispatcher {
        public function UncaughtErrorEvents();
    }
}
