// Declarations of Object, the root of every class; part of the builtin script (Builtin.gs).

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
    [answer(undefined)] public static function init():*;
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
