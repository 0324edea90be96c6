// The player library: the classes the player dispatches events into and the errors it throws.
// Methods whose behaviour is not built yet raise Error 1001 naming themselves.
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

package glimt.display {
    import glimt.events.EventDispatcher;

    // The display state lives in private fields until the objects wrap display-list nodes.
    public class DisplayObject extends EventDispatcher {
        private var _parent:DisplayObjectContainer;
        private var _name:String;
        private var _x:Number = 0;
        private var _y:Number = 0;
        private var _scaleX:Number = 1;
        private var _scaleY:Number = 1;
        private var _rotation:Number = 0;
        private var _alpha:Number = 1;
        private var _visible:Boolean = true;
        public function DisplayObject();
        public function get stage():Stage;
        public function get parent():DisplayObjectContainer;
        public function get root():DisplayObject;
        public function get name():String;
        public function set name(value:String):void;
        public function get x():Number;
        public function set x(value:Number):void;
        public function get y():Number;
        public function set y(value:Number):void;
        public function get scaleX():Number;
        public function set scaleX(value:Number):void;
        public function get scaleY():Number;
        public function set scaleY(value:Number):void;
        public function get rotation():Number;
        public function set rotation(value:Number):void;
        public function get alpha():Number;
        public function set alpha(value:Number):void;
        public function get visible():Boolean;
        public function set visible(value:Boolean):void;
    }

    public class InteractiveObject extends DisplayObject {
        public function InteractiveObject();
        public function get mouseEnabled():Boolean;
        public function set mouseEnabled(value:Boolean):void;
        public function get doubleClickEnabled():Boolean;
        public function set doubleClickEnabled(value:Boolean):void;
    }

    public class DisplayObjectContainer extends InteractiveObject {
        private var _children:Array;
        public function DisplayObjectContainer();
        public function addChild(child:DisplayObject):DisplayObject;
        public function addChildAt(child:DisplayObject, index:int):DisplayObject;
        public function removeChild(child:DisplayObject):DisplayObject;
        public function removeChildAt(index:int):DisplayObject;
        public function removeChildren(beginIndex:int = 0, endIndex:int = 2147483647):void;
        public function get numChildren():int;
        public function getChildAt(index:int):DisplayObject;
        public function getChildIndex(child:DisplayObject):int;
        public function setChildIndex(child:DisplayObject, index:int):void;
        public function getChildByName(name:String):DisplayObject;
        public function contains(child:DisplayObject):Boolean;
        public function swapChildren(child1:DisplayObject, child2:DisplayObject):void;
        public function swapChildrenAt(index1:int, index2:int):void;
        public function get mouseChildren():Boolean;
        public function set mouseChildren(value:Boolean):void;
    }

    public class Sprite extends DisplayObjectContainer {
        public function Sprite();
        public function get buttonMode():Boolean;
        public function set buttonMode(value:Boolean):void;
    }

    // A clip made by a script has one frame; frame scripts are kept by frame index.
    public dynamic class MovieClip extends Sprite {
        private var _frameScripts:Array;
        private var _currentFrame:int;
        private var _totalFrames:int;
        private var _playing:Boolean;
        private var _pendingFrame:int;
        private var _pendingPlay:Boolean;
        private var _inFrameScript:Boolean;
        public function MovieClip();
        public function get currentFrame():int;
        public function get totalFrames():int;
        public function get framesLoaded():int;
        public function get isPlaying():Boolean;
        public function get currentLabel():String;
        public function get currentFrameLabel():String;
        public function play():void;
        public function stop():void;
        public function gotoAndPlay(frame:Object, scene:String = null):void;
        public function gotoAndStop(frame:Object, scene:String = null):void;
        public function nextFrame():void;
        public function prevFrame():void;
        public function addFrameScript(...rest):void;
    }

    // The settings a display list keeps live in private fields until the stage is bound to one.
    public class Stage extends DisplayObjectContainer {
        private var _color:uint;
        private var _quality:int;
        private var _flags:uint;
        private var _stageFocusRect:Boolean;
        private var _stageWidth:int;
        private var _stageHeight:int;
        public function Stage();
        public function get frameRate():Number;
        public function set frameRate(value:Number):void;
        public function get color():uint;
        public function set color(value:uint):void;
        public function get quality():String;
        public function set quality(value:String):void;
        public function get align():String;
        public function set align(value:String):void;
        public function get scaleMode():String;
        public function set scaleMode(value:String):void;
        public function get stageFocusRect():Boolean;
        public function set stageFocusRect(value:Boolean):void;
        public function get stageWidth():int;
        public function set stageWidth(value:int):void;
        public function get stageHeight():int;
        public function set stageHeight(value:int):void;
        public function get mouseLock():Boolean;
        public function set mouseLock(value:Boolean):void;
        public function get colorCorrection():String;
        public function set colorCorrection(value:String):void;
        public function get colorCorrectionSupport():String;
        public function invalidate():void;
    }
}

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

package glimt.geom {
    public class Point {
        public var x:Number;
        public var y:Number;
        public function Point(x:Number = 0, y:Number = 0);
    }

    public class Rectangle {
        public var x:Number;
        public var y:Number;
        public var width:Number;
        public var height:Number;
        public function Rectangle(x:Number = 0, y:Number = 0, width:Number = 0, height:Number = 0);
    }
}

package glimt.display {
    import glimt.geom.Point;
    import glimt.geom.Rectangle;

    // Pixels live in a canvas of the native object: premultiplied for transparent bitmaps;
    // every colour that crosses this interface is straight 0xAARRGGBB.
    [native(cls="::api::display::BitmapDataClass", instance="::api::display::BitmapDataObject")]
    public class BitmapData {
        public function BitmapData(width:int, height:int, transparent:Boolean = true, fillColor:uint = 0xFFFFFFFF);
        public function get width():int;
        public function get height():int;
        public function get transparent():Boolean;
        public function get rect():Rectangle;
        public function clone():BitmapData;
        public function dispose():void;
        public function getPixel(x:int, y:int):uint;
        public function getPixel32(x:int, y:int):uint;
        public function setPixel(x:int, y:int, color:uint):void;
        public function setPixel32(x:int, y:int, color:uint):void;
        public function fillRect(rect:Rectangle, color:uint):void;
        public function copyPixels(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
            alphaBitmapData:BitmapData = null, alphaPoint:Point = null, mergeAlpha:Boolean = false):void;
        public function scroll(x:int, y:int):void;
        public function lock():void;
        public function unlock(changeRect:Rectangle = null):void;
    }
}

package glimt.system {
    // Read-only facts about the player and the device.
    public final class Capabilities {
        public static function get avHardwareDisable():Boolean;
        public static function get cpuAddressSize():Number;
        public static function get cpuArchitecture():String;
        public static function get hasAccessibility():Boolean;
        public static function get hasAudio():Boolean;
        public static function get hasAudioEncoder():Boolean;
        public static function get hasEmbeddedVideo():Boolean;
        public static function get hasIME():Boolean;
        public static function get hasMP3():Boolean;
        public static function get hasPrinting():Boolean;
        public static function get hasScreenBroadcast():Boolean;
        public static function get hasScreenPlayback():Boolean;
        public static function get hasStreamingAudio():Boolean;
        public static function get hasStreamingVideo():Boolean;
        public static function get hasTLS():Boolean;
        public static function get hasVideoEncoder():Boolean;
        public static function get isDebugger():Boolean;
        public static function get isEmbeddedInPradelo():Boolean;
        public static function get language():String;
        public static function get languages():Array;
        public static function get localFileReadDisable():Boolean;
        public static function get manufacturer():String;
        public static function get maxLevelIDC():String;
        public static function get os():String;
        public static function get pixelAspectRatio():Number;
        public static function get playerType():String;
        public static function get screenColor():String;
        public static function get screenDPI():Number;
        public static function get screenResolutionX():Number;
        public static function get screenResolutionY():Number;
        public static function get supports32BitProcesses():Boolean;
        public static function get supports64BitProcesses():Boolean;
        public static function get touchscreenType():String;
        public static function get version():String;
        public static function hasMultiChannelAudio(type:String):Boolean;
    }
}

package glimt.system {
    public final class System {
        public static function get vmVersion():String;
        public static function get totalMemoryNumber():Number;
        public static function get freeMemory():Number;
        public static function gc():void;
        public static function pauseForGCIfCollectionImminent(imminence:Number = 0.75):void;
        public static function exit(code:uint):void;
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
    [native("player::libraryTrace")]
    public native function trace(...rest):void;
}

package glimt.utils {
    // Milliseconds of the player's clock.
    [native("player::libraryGetTimer")]
    public native function getTimer():int;
}

script init;
