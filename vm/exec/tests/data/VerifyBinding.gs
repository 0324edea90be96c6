// A small block whose methods the verifier binds early against the loaded types.
public dynamic class Object {
    public function Object() asm {
        returnvoid
    }
}
public dynamic class Class {
}
public final class Number {
}
public final class int {
}
public final class String {
}
public final class Boolean {
}
public class Point {
    public var x:int;
    public const limit:int;

    public function Point() asm {
        getlocal0
        pushscope
        getlocal0
        constructsuper 0
        getlocal0
        pushbyte 3
        initproperty limit
        returnvoid
    }

    public function getX():int asm {
        getlocal0
        getproperty x
        returnvalue
    }

    public function setX(v:int):void asm {
        getlocal0
        getlocal1
        setproperty x
        returnvoid
    }

    public function callGetX():int asm {
        getlocal0
        callproperty getX, 0
        returnvalue
    }

    public function callGetXWithArgument():* asm {
        getlocal0
        pushbyte 1
        callproperty getX, 1
        returnvalue
    }

    public function initElsewhere():void asm {
        getlocal0
        pushbyte 1
        initproperty limit
        returnvoid
    }

    public function lateBound(o:*):* asm {
        getlocal1
        getproperty x
        returnvalue
    }

    public function slotBeyondCount():* asm {
        getlocal0
        getslot 9
        returnvalue
    }

    public function superCall():* asm {
        getlocal0
        callsuper toString, 0
        returnvalue
    }

    public function get size():int asm {
        pushbyte 1
        returnvalue
    }

    public function set size(v:int):void asm {
        returnvoid
    }

    public function readSize():* asm {
        getlocal0
        getproperty size
        returnvalue
    }

    public function writeSize():void asm {
        getlocal0
        pushstring "2"
        setproperty size
        returnvoid
    }

    public function callStaticGetX():* asm {
        getlocal0
        callstatic #13, 0
        returnvalue
    }

    public function makePoint():* asm {
        findpropstrict Point
        constructprop Point, 0
        returnvalue
    }
}
