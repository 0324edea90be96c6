// Declarations of Function; part of the builtin script (Builtin.gs).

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
