// Declarations of the vector classes of __GS3__.vec; part of the builtin script (Builtin.gs).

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
