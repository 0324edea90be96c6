// A small library block: native classes with native and compiled methods.
package glimt.sample {
    public namespace GS3 = "http://glimt.org/2006/builtin";

    [native(cls="::glimttest::CounterClass", instance="::glimttest::CounterObject", methods="auto",
            classSlots="m_slots", instanceSlots="m_slots", restrictInheritance="true")]
    public class Counter {
        public var step:int = 1;
        public static const LIMIT:uint = 4000000000;

        public function Counter(start:int = 0);
        public native function add(amount:int, scale:Number = 1.5, exact:Boolean = true):Number;
        public native function get value():int;
        public native function set value(v:int):void;
        public native function label(prefix:String = "n=", tag:* = -7, ns:Namespace = GS3):String;
        public native function collect(first:uint, ...rest):uint;
        [native("::glimttest::counterDescribe")]
        public native function describe(other:Counter, any:Object = null):Counter;
        public static native function make(start:Number = NaN):Counter;
        public function twice(amount:int):Number;
        GS3 function reset(...values):void;
        public function get doubled():Number;
        closure function toString():String;
        static init;
    }

    // Its instances would be doubles, but Scale is an object type: receivers are object pointers.
    [native(cls="::glimttest::ScaleClass", instance="double")]
    public final class Scale {
        [native("::glimttest::ScaleClass::identity")]
        public static native function identity(flag:Boolean = false, u:uint = 3):Boolean;
    }

    public function total(a:Counter, b:Counter = null):Number body(arguments);

    // Table entries the compiled halves use, with constants in the generated header.
    pool {
        name PROTOTYPE = prototype;
        name COUNTER = Counter;
        name TO_STRING = [public, GS3]::toString;
        string GREETING = "hello, \"world\"";
        int BIG = 100000;
        uint HUGE = 4000000000;
        double HALF = 0.5;
        namespace BUILTIN = GS3;
    }
    [native("::glimttest::globalHash")]
    public native function hash(text:String):int;
}

// The top-level Number of this block: its instance methods take the double itself as receiver.
[native(cls="::glimttest::NumberClass", instance="double")]
public final class Number {
    [native("::glimttest::numberFactor")]
    public native function factor(x:Number):Number;
    public function twice():Number;
}
