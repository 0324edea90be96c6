// A block of compiled methods for the end-to-end tests of compiled code: it stands in for the
// core library (Object, Class and the primitive types are its own), and its methods are the
// hand-written C++ functions of CompiledCallTests.cpp.
public dynamic class Object {
    public function Object();
}
public dynamic class Class {
}
public final class Boolean {
}
public final class Number {
}
public final class int {
}
public final class uint {
}
public final class String {
}

package glimt.aottest {
    public interface IArea {
        function area():Number;
    }
    public class Shape implements IArea {
        public function Shape();
        public function area():Number;
    }
    public class Circle extends Shape {
        public function Circle();
        override public function area():Number;
    }

    // Slots with declared defaults under a compiled constructor, which sees them set.
    public class Defaults {
        public var label:String = "unnamed";
        public var count:int = 7;
        public var ratio:Number = 0.5;
        public var on:Boolean = true;
        public var any:* = "any";
        public var none:*;
        public var empty:String;
        public var unset:Number;
        public var unsetAny:* = undefined;
        public function Defaults();
    }
    public class MoreDefaults extends Defaults {
        public var extra:uint = 9;
        public function MoreDefaults();
    }

    // Thrown values: a Fatal is a Failure; an Other is neither.
    public class Failure {
        public function Failure();
    }
    public class Fatal extends Failure {
        public function Fatal();
    }
    public class Other {
        public function Other();
    }

    // What guard's handler names: its catch variable and its type.
    pool {
        name CATCH_VARIABLE = e;
        name CATCH_TYPE = Failure;
    }

    public class Calls {
        public function Calls();
        // Every argument kind, in its machine form.
        public function every(i:int, u:uint, n:Number, b:Boolean, s:String, shape:Shape, any:*):String;
        public function defaults(a:int, b:Number = 2.5, s:String = "dflt", flag:Boolean = true,
                                 u:uint = 4000000000, n:Number = NaN, any:* = undefined):Number;
        public function rest(first:int, ...rest):uint;
        public function args(a:*, b:int):int body(arguments);
        public function loose(a, b):* body(ignorerest);
        public function circle(c:Circle):Circle;
        public function flags(a:Boolean, b:Boolean, c:Boolean, d:Boolean, e:Boolean, f:Boolean, g:Boolean,
                              h:Boolean, i:Boolean):uint;

        // Exceptions: guard catches a Failure thrown by the methods it calls through relay,
        // and cleans up after every throw in its catch-all handler, which throws again.
        public function guard(depth:int, kind:int):String body(catch(Failure, e), catch(*));
        public function cleanup(depth:int, kind:int):int body(catch(*));
        public function relay(depth:int, kind:int):int;
        public function wide(...values):int;

        // The area of any IArea, through the interface method table.
        public function areaOf(s:IArea):Number;

        // Objects made by compiled code.
        public function makeObject(a:*, b:*):Object;
        public function makeArray(a:*):Object;
    }
}
