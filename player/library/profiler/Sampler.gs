// The script side of the VM's sampler and call tracing: the records a sample is read into, the
// package functions that reach the core's sampler, and the trace switch. A core made with
// debugger support has a sampler (made on first use) and trace settings; elsewhere the functions
// give their empty answers. Most of them serve only code the sampler trusts (SamplerCompiled.cpp).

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
        // The size the sampler recorded, 0 when it gave none.
        private var _recordedSize:Number;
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

    // The four record classes the sampler makes its samples from.
    internal final class ClassFactory {
        public static const StackFrameClass:Class;
        public static const SampleClass:Class;
        public static const DeleteObjectSampleClass:Class;
        public static const NewObjectSampleClass:Class;
    }

    // The samples of one read, taken by a for-each loop; it ends as soon as the sampler's
    // buffer is cleared or replaced.
    [native(cls="::player::SampleIteratorClass", instance="::player::SampleIteratorObject", methods="auto")]
    internal final class SampleIterator {
    }

    // The members of a type and its bases, as QNames, taken by a for-each loop.
    [native(cls="::player::MemberIteratorClass", instance="::player::MemberIteratorObject", methods="auto")]
    internal final class MemberIterator {
    }

    public function clearSamples():void;
    public function startSampling():void;
    public function stopSampling():void;
    public function pauseSampling():void;
    public function sampleInternalAllocs(b:Boolean):void;
    // The VM's sampler stores no callback (its buffer never asks script code whether to go on),
    // so a callback, or null, changes nothing; the call itself is accepted.
    [answer] public function setSamplerCallback(f:Function):void;
    public function getSampleCount():Number;
    public function getSamples():Object;
    public function getSize(o:*):Number;
    public function getInvocationCount(obj:Object, qname:QName):Number;
    public function getGetterInvocationCount(obj:Object, qname:QName):Number;
    public function getSetterInvocationCount(obj:Object, qname:QName):Number;
    public function isGetterSetter(obj:Object, qname:QName):Boolean;
    public function getMemberNames(o:Object, instanceNames:Boolean = false):Object;
    public function getLexicalScopes(obj:Function):Array;
    public function getSavedThis(obj:Function):Object;
    public function getMasterString(str:String):String;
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
        public static function setListener(f:*):*;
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
