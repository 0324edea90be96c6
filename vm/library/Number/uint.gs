// Declarations of uint; part of the builtin script (Builtin.gs).

[native(cls="UIntClass", instance="uint32", methods="auto")]
public final class uint {
    public function uint(value:* = 0);
    public static const MIN_VALUE:uint = 0;
    public static const MAX_VALUE:uint = 4294967295;
    public static const length:int = 1;
    GS3 function toString(radix:* = 10):String;
    GS3 function valueOf():uint;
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
