// RegExp: native matching, the script test and the prototype functions.
[native(cls="RegExpClass", instance="RegExpObject", methods="auto")]
public dynamic class RegExp {
    public static const length:int = 1;
    public function RegExp(pattern:* = undefined, flags:* = undefined);

    public native function get source():String;
    public native function get global():Boolean;
    public native function get ignoreCase():Boolean;
    public native function get multiline():Boolean;
    public native function get dotall():Boolean;
    public native function get extended():Boolean;
    public native function get lastIndex():int;
    public native function set lastIndex(i:int):void;
    GS3 native function exec(s:String = ""):*;
    GS3 function test(s:String = ""):Boolean;

    // Prototype functions installed by the class initialiser.
    closure function toString():String;
    closure function exec(s:* = ""):*;
    closure function test(s:* = ""):Boolean;
    static init;
}
