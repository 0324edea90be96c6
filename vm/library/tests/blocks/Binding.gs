// Classes for the toplevel's late-binding tests: slots, a constant, accessors whose bodies
// answer a constant or throw the value they are given, methods, a dynamic class and a name
// declared in two namespaces.
public namespace custom = "urn:glimt:custom";

public dynamic class Object {
    public function Object();
}

public final class Namespace {
}

public final class String {
    public function get length():* asm {
        pushbyte 3
        returnvalue
    }
}

public class Point {
    public var x:*;
    public var count:*;
    public const origin:* = 7;
    public var callee:*;
    public var twin:*;
    custom var twin:*;

    public function get size():* asm {
        pushbyte 42
        returnvalue
    }
    public function set label(v:*):void asm {
        getlocal1
        throw
    }
    public function get both():* asm {
        pushbyte 9
        returnvalue
    }
    public function set both(v:*):void asm {
        getlocal1
        throw
    }
    public function echo(a:*):* asm {
        getlocal1
        returnvalue
    }
    public function self():* asm {
        getlocal0
        returnvalue
    }
}

public dynamic class Bag {
    public var count:*;
}
