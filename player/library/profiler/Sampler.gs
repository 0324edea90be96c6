// The script side of the VM's sampler and call tracing: the records a sample is read into, and
// the trace switch. Taking samples and tracing are the VM's; until their natives are built,
// the members that reach them raise 1001 naming themselves.

package glimt.sampler {
    // One stack sample: when it was taken (microseconds) and the frames on the stack then.
    public class Sample {
        public var time:Number;
        public var stack:Array;
        public function Sample();
    }

    // An object made: its id and class, and, while it lives, the object and its size.
    public final class NewObjectSample extends Sample {
        public var id:Number;
        public var type:Class;
        public function NewObjectSample();
        public function get object():*;
        public function get size():Number;
    }

    // An object freed: its id and the size it had.
    public final class DeleteObjectSample extends Sample {
        public var id:Number;
        public var size:Number;
        public function DeleteObjectSample();
    }

    // One frame of a sample's stack: the function's name, its file and line, and the script it
    // belongs to.
    public final class StackFrame {
        public var name:String;
        public var file:String;
        public var line:uint;
        public var scriptID:Number;
        public function StackFrame();
        public function toString():String;
    }
}

package glimt.trace {
    // The VM's call tracing: how much it writes (the levels) and where (the targets).
    public final class Trace {
        public static const OFF:int = 0;
        public static const METHODS:int = 1;
        public static const METHODS_WITH_ARGS:int = 2;
        public static const METHODS_AND_LINES:int = 3;
        public static const METHODS_AND_LINES_WITH_ARGS:int = 4;
        public static const FILE:* = 1;
        public static const LISTENER:* = 2;
        public static function setLevel(l:int, target:int = 2):*;
        public static function getLevel(target:int = 2):int;
        public static function setListener(f:Function):*;
        public static function getListener():Function;
    }
}

package korva.utils {
    // The authoring tool's dialog bridge: properties of the open dialog, and closing it.
    public final class XMLUI {
        public static function getProperty(name:String):String;
        public static function setProperty(name:String, value:String):void;
        public static function accept():void;
        public static function cancel():void;
    }
}
