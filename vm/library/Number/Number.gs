// Declarations of Number; part of the builtin script (Builtin.gs).

[native(cls="NumberClass", instance="double", methods="auto")]
public final class Number {
    public function Number(value:* = 0);
    public static const length:int = 1;
    public static const NaN:Number = NaN;
    public static const NEGATIVE_INFINITY:Number = -Infinity;
    public static const POSITIVE_INFINITY:Number = Infinity;
    public static const MIN_VALUE:Number;
    public static const MAX_VALUE:Number = 1.7976931348623157e+308;
    [API("680")] public static const E:Number = 2.718281828459045;
    [API("680")] public static const LN10:Number = 2.302585092994046;
    [API("680")] public static const LN2:Number = 0.6931471805599453;
    [API("680")] public static const LOG10E:Number = 0.4342944819032518;
    [API("680")] public static const LOG2E:Number = 1.4426950408889634;
    [API("680")] public static const PI:Number = 3.141592653589793;
    [API("680")] public static const SQRT1_2:Number = 0.7071067811865476;
    [API("680")] public static const SQRT2:Number = 1.4142135623730951;
    private static const DTOSTR_FIXED:int = 1;
    private static const DTOSTR_PRECISION:int = 2;
    private static const DTOSTR_EXPONENTIAL:int = 3;

    GS3 function toString(radix:* = 10):String;
    GS3 function valueOf():Number;
    GS3 function toExponential(p:* = 0):String;
    GS3 function toPrecision(p:* = 0):String;
    GS3 function toFixed(p:* = 0):String;

    private static native function _numberToString(n:Number, radix:int):String;
    private static native function _convert(n:Number, precision:int, mode:int):String;
    private static native function _minValue():Number;
    [API("680")] public static native function abs(x:Number):Number;
    [API("680")] public static native function acos(x:Number):Number;
    [API("680")] public static native function asin(x:Number):Number;
    [API("680")] public static native function atan(x:Number):Number;
    [API("680")] public static native function ceil(x:Number):Number;
    [API("680")] public static native function cos(x:Number):Number;
    [API("680")] public static native function exp(x:Number):Number;
    [API("680")] public static native function floor(x:Number):Number;
    [API("680")] public static native function log(x:Number):Number;
    [API("680")] public static native function round(x:Number):Number;
    [API("680")] public static native function sin(x:Number):Number;
    [API("680")] public static native function sqrt(x:Number):Number;
    [API("680")] public static native function tan(x:Number):Number;
    [API("680")] public static native function atan2(y:Number, x:Number):Number;
    [API("680")] public static native function pow(x:Number, y:Number):Number;
    [API("680")] public static native function max(x:Number = -Infinity, y:Number = -Infinity, ...rest):Number;
    [API("680")] public static native function min(x:Number = Infinity, y:Number = Infinity, ...rest):Number;
    [API("680")] public static native function random():Number;

    // Prototype functions: toString also serves as toLocaleString.
    closure function toString(radix:* = 10):String;
    closure function valueOf():*;
    closure function toExponential(p:* = 0):String;
    closure function toPrecision(p:* = 0):String;
    closure function toFixed(p:* = 0):String;
    static init;
}
