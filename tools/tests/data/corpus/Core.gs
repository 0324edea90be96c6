// Top-level definitions: the builtin method namespace, classes without a package, constants.
public namespace GS3 = "http://glimt.org/2006/builtin";

public const NaN:Number = NaN;
public const Infinity:Number = Infinity;
public const undefined = undefined;
public var counter:uint = 4000000000;

[native("Toplevel::isNaN")]
public native function isNaN(n:Number = NaN):Boolean;

[native(cls="ObjectClass", methods="auto")]
public dynamic class Object {
    public function Object();
    GS3 function hasOwnProperty(name:* = undefined):Boolean;
    [native("ObjectClass::_private")]
    GS3 native function _private(a:Object, b:String = "null"):Boolean;
    [native("ObjectClass::_dontEnumPrototype")]
    public static native function _dontEnumPrototype(proto:Object):void;
    closure function toString():String;
    static init body(maxstack = 3, locals = 1, initscope = 0, maxscope = 2);
}

[native(cls="MathClass", instance="double", methods="auto")]
public final class Math {
    public static const PI:Number = 3.141592653589793;
    public static const E:Number = 2.718281828459045;
    public static const NegInfinity:Number = -Infinity;
    public static native function max(a:Number = -Infinity, b:Number = -Infinity, ...rest):Number;
    public static native function random():Number;
    public static native function floor(x:Number):Number;
}

script init body(maxstack = 2, locals = 1, initscope = 1, maxscope = 2);
