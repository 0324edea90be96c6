// Declarations of String; part of the builtin script (Builtin.gs).

[native(cls="StringClass", instance="String", methods="auto")]
public final class String {
    public function String(value:* = "");
    public static const length:int = 1;

    public native function get length():int;
    private native function _indexOf(s:String, i:int = 0):int;
    GS3 native function indexOf(s:String = "undefined", i:Number = 0):int;
    private native function _lastIndexOf(s:String, i:int = 2147483647):int;
    GS3 native function lastIndexOf(s:String = "undefined", i:Number = 2147483647):int;
    GS3 native function charAt(i:Number = 0):String;
    GS3 native function charCodeAt(i:Number = 0):Number;
    GS3 function concat(...values):String;
    GS3 native function localeCompare(other:* = undefined):int;
    GS3 function match(pattern:* = undefined):Array;
    GS3 function replace(pattern:* = undefined, replacement:* = undefined):String;
    GS3 function search(pattern:* = undefined):int;
    private native function _slice(start:int = 0, end:int = 2147483647):String;
    GS3 native function slice(start:Number = 0, end:Number = 2147483647):String;
    GS3 function split(delimiter:* = undefined, limit:* = 4294967295):Array;
    private native function _substring(start:int = 0, end:int = 2147483647):String;
    GS3 native function substring(start:Number = 0, end:Number = 2147483647):String;
    private native function _substr(start:int = 0, length:int = 2147483647):String;
    GS3 native function substr(start:Number = 0, length:Number = 2147483647):String;
    GS3 native function toLowerCase():String;
    [forward("toLowerCase")] GS3 function toLocaleLowerCase():String;
    GS3 native function toUpperCase():String;
    [forward("toUpperCase")] GS3 function toLocaleUpperCase():String;
    GS3 function toString():String;
    GS3 function valueOf():String;

    GS3 static native function fromCharCode(...codes):String;
    private static native function _match(s:String, pattern:*):Array;
    private static native function _replace(s:String, pattern:*, replacement:*):String;
    private static native function _search(s:String, pattern:*):int;
    private static native function _split(s:String, delimiter:*, limit:uint):Array;

    // String.fromCharCode on the class object.
    closure function fromCharCode(...codes):String;
    // Prototype functions; the two case pairs share one function object each.
    closure function indexOf(s:String = "undefined", i:Number = 0):int;
    closure function lastIndexOf(s:String = "undefined", i:Number = 2147483647):int;
    closure function charAt(i:Number = 0):String;
    closure function charCodeAt(i:Number = 0):Number;
    closure function concat(...values):String;
    closure function localeCompare(other:* = undefined):int;
    closure function match(pattern:* = undefined):Array;
    closure function replace(pattern:* = undefined, replacement:* = undefined):String;
    closure function search(pattern:* = undefined):int;
    closure function slice(start:Number = 0, end:Number = 2147483647):String;
    closure function split(delimiter:* = undefined, limit:* = 4294967295):Array;
    closure function substring(start:Number = 0, end:Number = 2147483647):String;
    closure function substr(start:Number = 0, length:Number = 2147483647):String;
    closure function toLowerCase():String;
    closure function toUpperCase():String;
    closure function toString():String;
    closure function valueOf():*;
    static init;
}
