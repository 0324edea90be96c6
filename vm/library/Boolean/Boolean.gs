// Declarations of Boolean; part of the builtin script (Builtin.gs).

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
