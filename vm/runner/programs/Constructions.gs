// Constructions by one constructprop instruction whose slot changes between them: the slot
// holds one class, then another, then a value that is no class (a TypeError), then a class
// again; and a construction of the class an object's own slot holds.
package glimt.programs {
    public var maker:* = null;

    public class Red {
        public var tag:String = "red";

        public function Red() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Blue {
        public var tag:String = "blue";
        public var inner:* = null;

        public function Blue() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    // new maker().tag
    public function make():* asm {
        findpropstrict glimt.programs.maker
        constructprop glimt.programs.maker, 0
        getproperty tag
        returnvalue
    }

    // try { return make(); } catch (e:TypeError) { return "TypeError"; }
    public function tryMake():* asm {
        .catch start, end, handler, TypeError, e
    start:
        findpropstrict glimt.programs.make
        callproperty glimt.programs.make, 0
        returnvalue
    end:
        returnvoid
    handler:
        pop
        pushstring "TypeError"
        returnvalue
    }

    // const b = new Blue(); b.inner = k; return new b.inner().tag;
    public function makeInner(k:*):* asm {
        findpropstrict glimt.programs.Blue
        constructprop glimt.programs.Blue, 0
        dup
        getlocal1
        setproperty inner
        constructprop inner, 0
        getproperty tag
        returnvalue
    }

    // r + v + " "
    public function show(r:*, v:*):* asm {
        getlocal1
        getlocal2
        add
        pushstring " "
        add
        returnvalue
    }

    public function main():* asm {
        pushstring ""
        setlocal1
        // maker = Red, twice; Blue; 5; Red.
        findproperty glimt.programs.maker
        getlex glimt.programs.Red
        setproperty glimt.programs.maker
        findpropstrict glimt.programs.show
        getlocal1
        findpropstrict glimt.programs.tryMake
        callproperty glimt.programs.tryMake, 0
        callproperty glimt.programs.show, 2
        setlocal1
        findpropstrict glimt.programs.show
        getlocal1
        findpropstrict glimt.programs.tryMake
        callproperty glimt.programs.tryMake, 0
        callproperty glimt.programs.show, 2
        setlocal1
        findproperty glimt.programs.maker
        getlex glimt.programs.Blue
        setproperty glimt.programs.maker
        findpropstrict glimt.programs.show
        getlocal1
        findpropstrict glimt.programs.tryMake
        callproperty glimt.programs.tryMake, 0
        callproperty glimt.programs.show, 2
        setlocal1
        findproperty glimt.programs.maker
        pushbyte 5
        setproperty glimt.programs.maker
        findpropstrict glimt.programs.show
        getlocal1
        findpropstrict glimt.programs.tryMake
        callproperty glimt.programs.tryMake, 0
        callproperty glimt.programs.show, 2
        setlocal1
        findproperty glimt.programs.maker
        getlex glimt.programs.Red
        setproperty glimt.programs.maker
        findpropstrict glimt.programs.show
        getlocal1
        findpropstrict glimt.programs.tryMake
        callproperty glimt.programs.tryMake, 0
        callproperty glimt.programs.show, 2
        setlocal1
        // An object's own slot: Red, then Blue, through one instruction.
        findpropstrict glimt.programs.show
        getlocal1
        findpropstrict glimt.programs.makeInner
        getlex glimt.programs.Red
        callproperty glimt.programs.makeInner, 1
        callproperty glimt.programs.show, 2
        setlocal1
        findpropstrict glimt.programs.makeInner
        getlex glimt.programs.Blue
        callproperty glimt.programs.makeInner, 1
        getlocal1
        swap
        add
        returnvalue
    }
}

// The entry script prints what main answers.
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #0
    popscope
    initproperty package("glimt.programs")::Red
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #1
    popscope
    initproperty package("glimt.programs")::Blue
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
