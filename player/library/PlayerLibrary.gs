// The player library: the classes the player dispatches events into and the errors it throws.
// Methods whose behaviour is not built yet raise Error 1001 naming themselves.
package glimt.events {
    public class Event {
        public var type:String;
        public var bubbles:Boolean;
        public var cancelable:Boolean;
        public var target:Object;
        public var currentTarget:Object;
        public var eventPhase:uint;

        public function Event(type:String, bubbles:Boolean = false, cancelable:Boolean = false);
        public function clone():Event;
        public function stopPropagation():void;
        public function stopImmediatePropagation():void;
        public function preventDefault():void;
        public function isDefaultPrevented():Boolean;
        public function toString():String;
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
        public function EventDispatcher(target:IEventDispatcher = null);
        public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0,
            useWeakReference:Boolean = false):void;
        public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        public function dispatchEvent(event:Event):Boolean;
        public function hasEventListener(type:String):Boolean;
        public function willTrigger(type:String):Boolean;
    }
}

package glimt.display {
    import glimt.events.EventDispatcher;

    public class DisplayObject extends EventDispatcher {
        public function DisplayObject();
        public function get stage():Stage;
        public function get name():String;
        public function set name(value:String):void;
    }

    public class InteractiveObject extends DisplayObject {
        public function InteractiveObject();
    }

    public class DisplayObjectContainer extends InteractiveObject {
        public function DisplayObjectContainer();
        public function addChild(child:DisplayObject):DisplayObject;
        public function removeChild(child:DisplayObject):DisplayObject;
        public function get numChildren():int;
    }

    public class Sprite extends DisplayObjectContainer {
        public function Sprite();
    }

    public class MovieClip extends Sprite {
        public function MovieClip();
        public function get currentFrame():int;
        public function get totalFrames():int;
        public function play():void;
        public function stop():void;
        public function addFrameScript(...rest):void;
    }

    public class Stage extends DisplayObjectContainer {
        public function Stage();
        public function get frameRate():Number;
        public function set frameRate(value:Number):void;
        public function invalidate():void;
    }
}

package glimt.errors {
    public dynamic class StackOverflowError extends Error {
        public function StackOverflowError(message:String = "", id:int = 0);
    }

    public dynamic class ScriptTimeoutError extends Error {
        public function ScriptTimeoutError(message:String = "", id:int = 0);
    }
}

package {
    // Writes its arguments' strings, separated by spaces, as one line of trace output.
    [native("::player::libraryTrace")]
    public native function trace(...rest):void;
}

package glimt.utils {
    // Milliseconds of the player's clock.
    [native("::player::libraryGetTimer")]
    public native function getTimer():int;
}

script init;
