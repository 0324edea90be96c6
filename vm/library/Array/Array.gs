// Declarations of Array; part of the builtin script (Builtin.gs).

[native(cls="ArrayClass", instance="ArrayObject", methods="auto")]
public dynamic class Array {
    public function Array(...args);
    public static const CASEINSENSITIVE:uint = 1;
    public static const DESCENDING:uint = 2;
    public static const UNIQUESORT:uint = 4;
    public static const RETURNINDEXEDARRAY:uint = 8;
    public static const NUMERIC:uint = 16;
    public static const length:int = 1;

    GS3 native function insertAt(index:int, element:*):void;
    GS3 native function removeAt(index:int):*;
    public native function get length():uint;
    public native function set length(newLength:uint):void;
    private function set_length(value:*, fallback:uint):*;
    GS3 function join(sep:* = undefined):String;
    GS3 native function pop():*;
    GS3 native function push(...args):uint;
    GS3 function reverse():Array;
    GS3 function concat(...args):Array;
    GS3 function shift():*;
    GS3 function slice(A:* = 0, B:* = 4294967295):Array;
    GS3 native function unshift(...args):uint;
    GS3 function splice(...args):*;
    GS3 function sort(...args):*;
    GS3 function sortOn(names:*, options:* = 0, ...ignored):*;
    GS3 function indexOf(searchElement:*, fromIndex:* = 0):int;
    GS3 function lastIndexOf(searchElement:*, fromIndex:* = 2147483647):int;
    GS3 function every(callback:Function, thisObject:* = null):Boolean;
    GS3 function filter(callback:Function, thisObject:* = null):Array;
    GS3 function forEach(callback:Function, thisObject:* = null):void;
    GS3 function map(callback:Function, thisObject:* = null):Array;
    GS3 function some(callback:Function, thisObject:* = null):Boolean;

    private static function _join(o:*, sep:*):String;
    private static native function _pop(o:*):*;
    private static native function _reverse(o:*):*;
    private static native function _concat(o:*, args:Array):Array;
    private static native function _shift(o:*):*;
    private static native function _slice(o:*, A:Number, B:Number):Array;
    private static native function _unshift(o:*, args:Array):uint;
    private static native function _splice(o:*, args:Array):Array;
    private static native function _sort(o:*, args:Array):*;
    private static native function _sortOn(o:*, names:*, options:*):*;
    private static native function _indexOf(o:*, searchElement:*, fromIndex:int):int;
    private static native function _lastIndexOf(o:*, searchElement:*, fromIndex:int = 0):int;
    private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _filter(o:*, callback:Function, thisObject:*):Array;
    private static native function _forEach(o:*, callback:Function, thisObject:*):void;
    private static native function _map(o:*, callback:Function, thisObject:*):Array;
    private static native function _some(o:*, callback:Function, thisObject:*):Boolean;

    // Prototype functions installed by the class initialiser.
    closure function join(sep:* = undefined):String;
    closure function pop():*;
    closure function toString():String;
    closure function toLocaleString():String;
    closure function push(...args):uint;
    closure function reverse():*;
    closure function concat(...args):Array;
    closure function shift():*;
    closure function slice(A:* = 0, B:* = 4294967295):Array;
    closure function unshift(...args):uint;
    closure function splice(...args):*;
    closure function sort(...args):*;
    closure function sortOn(names:*, options:* = 0, ...ignored):*;
    closure function indexOf(searchElement:*, fromIndex:* = 0):int;
    closure function lastIndexOf(searchElement:*, fromIndex:* = 2147483647):int;
    closure function every(callback:Function, thisObject:* = null):Boolean;
    closure function filter(callback:Function, thisObject:* = null):Array;
    closure function forEach(callback:Function, thisObject:* = null):void;
    closure function map(callback:Function, thisObject:* = null):Array;
    closure function some(callback:Function, thisObject:* = null):Boolean;
    static init;
}
