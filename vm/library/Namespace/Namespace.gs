// Declarations of Namespace; part of the builtin script (Builtin.gs).

[native(cls="NamespaceClass", instance="Namespace", methods="auto")]
public final class Namespace {
    public function Namespace(prefix:* = undefined, uri:* = undefined);
    public static const length:int = 2;
    public native function get prefix():*;
    public native function get uri():String;
    [forward("get_uri")] GS3 function valueOf():String;
    [forward("get_uri")] GS3 function toString():String;

    closure function valueOf():*;
    closure function toString():*;
    static init;
}
