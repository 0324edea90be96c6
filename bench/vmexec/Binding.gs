// A class with a slot and a method, and a dynamic class, for the late-binding benchmark.
public dynamic class Object {
    public function Object();
}

public class Point {
    public var x:*;

    public function echo(a:*):* asm {
        getlocal1
        returnvalue
    }
}

public dynamic class Bag {
}
