// JSON: argument normalisation over the native parser and stringifier, and the reviver walk.
[native(cls="JSONClass", methods="auto")]
public final class JSON {
    private static const as3ns:Namespace;
    public function JSON();

    private static native function parseCore(text:String):Object;
    private static native function stringifySpecializedToString(value:Object, propertyList:Array, replacer:Function,
                                                              gap:String):String;
    public static function parse(text:String, reviver:Function = null):Object;
    // The value is untyped: undefined must reach the stringifier, which gives it no text (null),
    // where a parameter of type Object would have made it null, written as "null".
    public static function stringify(value:*, replacer:* = null, space:* = null):String;
    private static function computePropertyList(list:Array):Array;
    static init;
}

// The reviver walk of JSON.parse.
final class Walker {
    internal var reviver:Function;
    public function Walker(reviver:Function);
    public function walk(holder:Object, name:String):*;
}
