// The top-level script of the core library: the builtin method namespace, the root classes, the
// primitive wrappers, String, Array, the vector classes, the global functions and constants, and
// the type description functions of the pondrak package. Its classes take the first class indexes
// of the block, although the script itself comes last.
script classes first;
script private "builtin.as$0";

public namespace GS3 = "http://glimt.org/2006/builtin";

[native(cls="ObjectClass", methods="auto")]
public dynamic class Object {
    public function Object();
    public static const length:int = 1;

    GS3 function isPrototypeOf(value:* = undefined):Boolean;
    GS3 function hasOwnProperty(name:* = undefined):Boolean;
    GS3 function propertyIsEnumerable(name:* = undefined):Boolean;

    private static native function _hasOwnProperty(o:*, name:String):Boolean;
    private static native function _propertyIsEnumerable(o:*, name:String):Boolean;
    private static native function _setPropertyIsEnumerable(o:*, name:String, enumerable:Boolean):void;
    private static native function _isPrototypeOf(o:*, value:*):Boolean;
    private static native function _toString(o:*):String;
    private static function _dontEnumPrototype(proto:Object):void;
    public static function init():*;
    private static function _init():* body(activation);

    // Prototype functions installed by _init.
    closure function hasOwnProperty(name:* = undefined):Boolean;
    closure function propertyIsEnumerable(name:* = undefined):Boolean;
    closure function setPropertyIsEnumerable(name:String, enumerable:Boolean):void;
    closure function isPrototypeOf(value:* = undefined):Boolean;
    closure function toLocaleString():String;
    closure function valueOf():*;
    static init;
}

[native(cls="ClassClass", instance="ClassClosure", methods="auto")]
public dynamic class Class {
    public function Class();
    public static const length:int = 1;
    public native function get prototype():*;
    static init;
}

[native(cls="FunctionClass", instance="FunctionObject", methods="auto")]
public dynamic class Function {
    public function Function();
    public static const length:int = 1;
    public native function get prototype():*;
    public native function set prototype(p:*):void;
    public native function get length():int;
    GS3 native function call(thisArg:* = undefined, ...args):*;
    GS3 native function apply(thisArg:* = undefined, argArray:* = undefined):*;
    private static function createEmptyFunction():Function body(activation);

    closure function emptyFunction():*;
    // Prototype functions installed by the class initialiser.
    closure function toString():String;
    closure function call(thisArg:* = undefined, ...args):*;
    closure function apply(thisArg:* = undefined, argArray:* = undefined):*;
    static init;
}

[native(cls="NamespaceClass", instance="Namespace", methods="auto")]
public final class Namespace {
    public function Namespace(prefix:* = undefined, uri:* = undefined);
    public static const length:int = 2;
    public native function get prefix():*;
    public native function get uri():String;
    GS3 function valueOf():String;
    GS3 function toString():String;

    closure function valueOf():*;
    closure function toString():*;
    static init;
}

[native(cls="BooleanClass", instance="bool", methods="auto")]
public final class Boolean {
    public function Boolean(value:* = undefined);
    public static const length:int = 1;
    GS3 function toString():String;
    GS3 function valueOf():Boolean;

    closure function toString():String;
    closure function valueOf():*;
    static init;
}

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
    GS3 function toLocaleLowerCase():String;
    GS3 native function toUpperCase():String;
    GS3 function toLocaleUpperCase():String;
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

package __GS3__.vec {
    [native(cls="VectorClass", instance="ObjectVectorObject", methods="auto")]
    public final dynamic class Vector {
        public function Vector();
        static init;
    }

    [native(cls="ObjectVectorClass", instance="ObjectVectorObject", methods="auto")]
    public final dynamic class Vector$object {
        public function Vector$object(length:uint = 0, fixed:Boolean = false);
        private native function newThisType():Vector.<*>;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function get fixed():Boolean;
        public native function set fixed(f:Boolean):void;
        GS3 function toString():String;
        GS3 function toLocaleString():String;
        GS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        GS3 function every(callback:Function, thisObject:Object = null):Boolean;
        GS3 function forEach(callback:Function, thisObject:Object = null):void;
        GS3 function map(callback:Function, thisObject:Object = null):*;
        GS3 native function push(...values):uint;
        private native function _reverse():void;
        GS3 function some(callback:*, thisObject:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, source:Object, offset:uint):void;
        GS3 native function unshift(...values):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(value:Number, length:uint):uint;
        GS3 function concat(...vectors):Vector.<*>;
        GS3 function filter(callback:Function, thisObject:Object = null):Vector.<*>;
        GS3 native function pop():*;
        GS3 function reverse():Vector.<*>;
        GS3 native function shift():*;
        GS3 function slice(start:Number = 0, end:Number = 2147483647):Vector.<*>;
        GS3 function sort(sortBehavior:*):Vector.<*>;
        GS3 function splice(start:Number, deleteCount:Number, ...items):Vector.<*>;
        [API("708")]
        GS3 native function insertAt(index:int, value:Object):void;
        [API("708")]
        GS3 native function removeAt(index:int):Object;
        GS3 function indexOf(searchElement:Object, fromIndex:Number = 0):Number;
        GS3 function lastIndexOf(searchElement:Object, fromIndex:Number = 2147483647):Number;

        private static function castToThisType(value:*):Vector.<*>;
        private static native function _every(target:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(target:*, callback:Function, thisObject:*):void;
        private static native function _some(target:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(target:*, arguments:Array):*;

        // Prototype functions installed by the class initialiser.
        closure function push(...args):uint;
        closure function toString():*;
        closure function toLocaleString():*;
        closure function join(separator:* = undefined):*;
        closure function concat(...args):*;
        closure function every(callback:*, thisObject:* = undefined):Boolean;
        closure function some(callback:*, thisObject:* = undefined):Boolean;
        closure function forEach(callback:*, thisObject:* = undefined):*;
        closure function filter(callback:*, thisObject:* = undefined):*;
        closure function map(callback:*, thisObject:* = undefined):*;
        closure function indexOf(searchElement:*, fromIndex:* = undefined):*;
        closure function lastIndexOf(searchElement:*, fromIndex:* = undefined):*;
        closure function pop():*;
        closure function shift():*;
        closure function reverse():*;
        closure function slice(start:* = undefined, end:* = undefined):*;
        closure function sort(comparefn:*):*;
        closure function splice(start:*, deleteCount:*, ...items):*;
        closure function unshift(...args):*;
        static init;
    }

    [native(cls="IntVectorClass", instance="IntVectorObject", methods="auto")]
    public final dynamic class Vector$int {
        public function Vector$int(length:uint = 0, fixed:Boolean = false);
        private native function newThisType():Vector.<int>;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function get fixed():Boolean;
        public native function set fixed(f:Boolean):void;
        GS3 function toString():String;
        GS3 function toLocaleString():String;
        GS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        GS3 function every(callback:Function, thisObject:Object = null):Boolean;
        GS3 function forEach(callback:Function, thisObject:Object = null):void;
        GS3 function map(callback:Function, thisObject:Object = null):*;
        GS3 native function push(...values):uint;
        private native function _reverse():void;
        GS3 function some(callback:*, thisObject:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, source:Object, offset:uint):void;
        GS3 native function unshift(...values):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(value:Number, length:uint):uint;
        GS3 function concat(...vectors):Vector.<int>;
        GS3 function filter(callback:Function, thisObject:Object = null):Vector.<int>;
        GS3 native function pop():int;
        GS3 function reverse():Vector.<int>;
        GS3 native function shift():int;
        GS3 function slice(start:Number = 0, end:Number = 2147483647):Vector.<int>;
        GS3 function sort(sortBehavior:*):Vector.<int>;
        GS3 function splice(start:Number, deleteCount:Number, ...items):Vector.<int>;
        [API("708")]
        GS3 native function insertAt(index:int, value:int):void;
        [API("708")]
        GS3 native function removeAt(index:int):int;
        GS3 function indexOf(searchElement:int, fromIndex:Number = 0):Number;
        GS3 function lastIndexOf(searchElement:int, fromIndex:Number = 2147483647):Number;

        private static function castToThisType(value:*):Vector.<int>;
        private static native function _every(target:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(target:*, callback:Function, thisObject:*):void;
        private static native function _some(target:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(target:*, arguments:Array):*;

        // Prototype functions installed by the class initialiser.
        closure function push(...args):uint;
        closure function toString():*;
        closure function toLocaleString():*;
        closure function join(separator:* = undefined):*;
        closure function concat(...args):*;
        closure function every(callback:*, thisObject:* = undefined):Boolean;
        closure function some(callback:*, thisObject:* = undefined):Boolean;
        closure function forEach(callback:*, thisObject:* = undefined):*;
        closure function filter(callback:*, thisObject:* = undefined):*;
        closure function map(callback:*, thisObject:* = undefined):*;
        closure function indexOf(searchElement:*, fromIndex:* = undefined):*;
        closure function lastIndexOf(searchElement:*, fromIndex:* = undefined):*;
        closure function pop():*;
        closure function shift():*;
        closure function reverse():*;
        closure function slice(start:* = undefined, end:* = undefined):*;
        closure function sort(comparefn:*):*;
        closure function splice(start:*, deleteCount:*, ...items):*;
        closure function unshift(...args):*;
        static init;
    }

    [native(cls="UIntVectorClass", instance="UIntVectorObject", methods="auto")]
    public final dynamic class Vector$uint {
        public function Vector$uint(length:uint = 0, fixed:Boolean = false);
        private native function newThisType():Vector.<uint>;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function get fixed():Boolean;
        public native function set fixed(f:Boolean):void;
        GS3 function toString():String;
        GS3 function toLocaleString():String;
        GS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        GS3 function every(callback:Function, thisObject:Object = null):Boolean;
        GS3 function forEach(callback:Function, thisObject:Object = null):void;
        GS3 function map(callback:Function, thisObject:Object = null):*;
        GS3 native function push(...values):uint;
        private native function _reverse():void;
        GS3 function some(callback:*, thisObject:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, source:Object, offset:uint):void;
        GS3 native function unshift(...values):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(value:Number, length:uint):uint;
        GS3 function concat(...vectors):Vector.<uint>;
        GS3 function filter(callback:Function, thisObject:Object = null):Vector.<uint>;
        GS3 native function pop():uint;
        GS3 function reverse():Vector.<uint>;
        GS3 native function shift():uint;
        GS3 function slice(start:Number = 0, end:Number = 2147483647):Vector.<uint>;
        GS3 function sort(sortBehavior:*):Vector.<uint>;
        GS3 function splice(start:Number, deleteCount:Number, ...items):Vector.<uint>;
        [API("708")]
        GS3 native function insertAt(index:int, value:uint):void;
        [API("708")]
        GS3 native function removeAt(index:uint):uint;
        GS3 function indexOf(searchElement:uint, fromIndex:Number = 0):Number;
        GS3 function lastIndexOf(searchElement:uint, fromIndex:Number = 2147483647):Number;

        private static function castToThisType(value:*):Vector.<uint>;
        private static native function _every(target:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(target:*, callback:Function, thisObject:*):void;
        private static native function _some(target:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(target:*, arguments:Array):*;

        // Prototype functions installed by the class initialiser.
        closure function push(...args):uint;
        closure function toString():*;
        closure function toLocaleString():*;
        closure function join(separator:* = undefined):*;
        closure function concat(...args):*;
        closure function every(callback:*, thisObject:* = undefined):Boolean;
        closure function some(callback:*, thisObject:* = undefined):Boolean;
        closure function forEach(callback:*, thisObject:* = undefined):*;
        closure function filter(callback:*, thisObject:* = undefined):*;
        closure function map(callback:*, thisObject:* = undefined):*;
        closure function indexOf(searchElement:*, fromIndex:* = undefined):*;
        closure function lastIndexOf(searchElement:*, fromIndex:* = undefined):*;
        closure function pop():*;
        closure function shift():*;
        closure function reverse():*;
        closure function slice(start:* = undefined, end:* = undefined):*;
        closure function sort(comparefn:*):*;
        closure function splice(start:*, deleteCount:*, ...items):*;
        closure function unshift(...args):*;
        static init;
    }

    [native(cls="DoubleVectorClass", instance="DoubleVectorObject", methods="auto")]
    public final dynamic class Vector$double {
        public function Vector$double(length:uint = 0, fixed:Boolean = false);
        private native function newThisType():Vector.<Number>;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function get fixed():Boolean;
        public native function set fixed(f:Boolean):void;
        GS3 function toString():String;
        GS3 function toLocaleString():String;
        GS3 function join(separator:String = ","):String;
        private function _concat(items:Array):*;
        GS3 function every(callback:Function, thisObject:Object = null):Boolean;
        GS3 function forEach(callback:Function, thisObject:Object = null):void;
        GS3 function map(callback:Function, thisObject:Object = null):*;
        GS3 native function push(...values):uint;
        private native function _reverse():void;
        GS3 function some(callback:*, thisObject:Object = null):Boolean;
        private function _slice(start:Number = 0, end:Number = 2147483647):*;
        private function _splice(start:*, deleteCount:*, items:Array):*;
        private native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, source:Object, offset:uint):void;
        GS3 native function unshift(...values):uint;
        private native function _filter(callback:Function, thisObject:*):*;
        private native function _map(callback:Function, thisObject:*):*;
        private function clamp(value:Number, length:uint):uint;
        GS3 function concat(...vectors):Vector.<Number>;
        GS3 function filter(callback:Function, thisObject:Object = null):Vector.<Number>;
        GS3 native function pop():Number;
        GS3 function reverse():Vector.<Number>;
        GS3 native function shift():Number;
        GS3 function slice(start:Number = 0, end:Number = 2147483647):Vector.<Number>;
        GS3 function sort(sortBehavior:*):Vector.<Number>;
        GS3 function splice(start:Number, deleteCount:Number, ...items):Vector.<Number>;
        [API("708")]
        GS3 native function insertAt(index:int, value:Number):void;
        [API("708")]
        GS3 native function removeAt(index:int):Number;
        GS3 function indexOf(searchElement:Number, fromIndex:Number = 0):Number;
        GS3 function lastIndexOf(searchElement:Number, fromIndex:Number = 2147483647):Number;

        private static function castToThisType(value:*):Vector.<Number>;
        private static native function _every(target:*, callback:Function, thisObject:*):Boolean;
        private static native function _forEach(target:*, callback:Function, thisObject:*):void;
        private static native function _some(target:*, callback:Function, thisObject:*):Boolean;
        private static native function _sort(target:*, arguments:Array):*;

        // Prototype functions installed by the class initialiser.
        closure function push(...args):uint;
        closure function toString():*;
        closure function toLocaleString():*;
        closure function join(separator:* = undefined):*;
        closure function concat(...args):*;
        closure function every(callback:*, thisObject:* = undefined):Boolean;
        closure function some(callback:*, thisObject:* = undefined):Boolean;
        closure function forEach(callback:*, thisObject:* = undefined):*;
        closure function filter(callback:*, thisObject:* = undefined):*;
        closure function map(callback:*, thisObject:* = undefined):*;
        closure function indexOf(searchElement:*, fromIndex:* = undefined):*;
        closure function lastIndexOf(searchElement:*, fromIndex:* = undefined):*;
        closure function pop():*;
        closure function shift():*;
        closure function reverse():*;
        closure function slice(start:* = undefined, end:* = undefined):*;
        closure function sort(comparefn:*):*;
        closure function splice(start:*, deleteCount:*, ...items):*;
        closure function unshift(...args):*;
        static init;
    }
}

// The bound-method class, private to this script.
[native(cls="MethodClosureClass", instance="MethodClosure", methods="auto")]
private final class MethodClosure extends Function {
    public function MethodClosure();
    override public function get prototype():*;
    override public function set prototype(p:*):void;
    static init;
}

public const NaN:Number = NaN;
public const Infinity:Number = Infinity;
public const undefined = undefined;

[native("Toplevel::bugzilla")]
public native function bugzilla(n:int):Boolean;
[native("Toplevel::decodeURI")]
public native function decodeURI(uri:String = "undefined"):String;
[native("Toplevel::decodeURIComponent")]
public native function decodeURIComponent(uri:String = "undefined"):String;
[native("Toplevel::encodeURI")]
public native function encodeURI(uri:String = "undefined"):String;
[native("Toplevel::encodeURIComponent")]
public native function encodeURIComponent(uri:String = "undefined"):String;
[native("Toplevel::isNaN")]
public native function isNaN(n:Number = NaN):Boolean;
[native("Toplevel::isFinite")]
public native function isFinite(n:Number = NaN):Boolean;
[native("Toplevel::parseInt")]
public native function parseInt(s:String = "NaN", radix:int = 0):Number;
[native("Toplevel::parseFloat")]
public native function parseFloat(str:String = "NaN"):Number;
[native("Toplevel::escape")]
public native function escape(s:String = "undefined"):String;
[native("Toplevel::unescape")]
public native function unescape(s:String = "undefined"):String;
[native("Toplevel::isXMLName")]
public native function isXMLName(str:* = undefined):Boolean;

package pondrak {
    public const HIDE_NSURI_METHODS:uint = 1;
    public const INCLUDE_BASES:uint = 2;
    public const INCLUDE_INTERFACES:uint = 4;
    public const INCLUDE_VARIABLES:uint = 8;
    public const INCLUDE_ACCESSORS:uint = 16;
    public const INCLUDE_METHODS:uint = 32;
    public const INCLUDE_METADATA:uint = 64;
    public const INCLUDE_CONSTRUCTOR:uint = 128;
    public const INCLUDE_TRAITS:uint = 256;
    public const USE_ITRAITS:uint = 512;
    public const HIDE_OBJECT:uint = 1024;
    public const GLIMT10_FLAGS:uint = 1535;

    internal const extendsXml:XML;
    internal const implementsXml:XML;
    internal const constructorXml:XML;
    internal const constantXml:XML;
    internal const variableXml:XML;
    internal const accessorXml:XML;
    internal const methodXml:XML;
    internal const parameterXml:XML;
    internal const metadataXml:XML;
    internal const argXml:XML;
    internal const typeXml:XML;
    internal const factoryXml:XML;

    [native("DescribeTypeClass::describeTypeJSON")]
    internal native function describeTypeJSON(o:*, flags:uint):Object;
    public function describeType(value:*, flags:uint):XML;
    internal function describeTraits(x:XML, o:Object):void;
    internal function finish(x:XML, o:Object):void;
    internal function describeMetadata(x:XML, a:Array):void;
    internal function describeParams(x:XML, o:Object):void;
    [native("DescribeTypeClass::getQualifiedClassName")]
    public native function getQualifiedClassName(value:*):String;
    [native("DescribeTypeClass::getQualifiedSuperclassName")]
    public native function getQualifiedSuperclassName(value:*):String;
}
