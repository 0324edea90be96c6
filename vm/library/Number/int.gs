// Declarations of int; part of the builtin script (Builtin.gs).

[native(cls="IntClass", instance="int32", methods="auto")]
public final class int {
    public function int(value:* = 0);
    public static const MIN_VALUE:int = -2147483648;
    public static const MAX_VALUE:int = 2147483647;
    public static const length:int = 1;
    GS3 function toString(radix:* = 10):String;
    GS3 function valueOf():int;
    GS3 function toExponential(p:* = 0):String;
    GS3 function toPrecision(p:* = 0):String;
    GS3 function toFixed(p:* = 0):String;

    // Prototype functions: toString also serves as toLocaleString.
    closure function toString(radix:* = 10):String;
    closure function valueOf():*;
    closure function toExponential(p:* = 0):String;
    closure function toPrecision(p:* = 0):String;
    closure function toFixed(p:* = 0):String;
    static init;
}
