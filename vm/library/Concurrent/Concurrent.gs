// Worker synchronisation: Mutex, Condition and the memory intrinsics.
package glimt.concurrent {
    [native(cls="MutexClass", instance="MutexObject", methods="auto")]
    public final class Mutex {
        public function Mutex();
        public static native function get isSupported():Boolean;
        private native function ctor():void;
        public native function lock():void;
        public native function tryLock():Boolean;
        public native function unlock():void;
        static init;
    }

    [native(cls="ConditionClass", instance="ConditionObject", methods="auto")]
    public final class Condition {
        public function Condition(mutex:Mutex);
        public static native function get isSupported():Boolean;
        private native function ctor(mutex:Mutex):void;
        public native function get mutex():Mutex;
        public native function wait(timeout:Number = -1):Boolean;
        public native function notify():void;
        public native function notifyAll():void;
        static init;
    }

    [native("ConcurrentMemory::mfence")]
    public native function mfence():void;
    [native("ConcurrentMemory::casi32")]
    public native function casi32(addr:int, expectedVal:int, newVal:int):int;
}
