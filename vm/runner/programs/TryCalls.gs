// Exceptions of a class type: an object thrown three calls deep caught by its type in the
// caller, and a handler chosen by the class of the thrown value, with their catch scopes.
package glimt.programs {
    public class Oops {
        public var code:int = 0;
        public function Oops(c:int) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty code
            returnvoid
        }
    }

    // Throws new Oops(n) once n reaches 3, recursing until then.
    public function dive(n:int):* asm {
        getlocal1
        pushbyte 3
        ifne deeper
        findpropstrict Oops
        getlocal1
        constructprop Oops, 1
        throw
    deeper:
        findpropstrict glimt.programs.dive
        getlocal1
        increment_i
        callproperty glimt.programs.dive, 1
        returnvalue
    }

    // try { throw v; } catch (e:Oops) { return "oops" + e.code; } catch (e) { return "other " + e; }
    public function classify(v:*):* asm {
        .catch start, end, oops, Oops, e
        .catch start, end, other, *, e
    start:
        getlocal1
        throw
    end:
        returnvoid
    oops:
        newcatch 0
        dup
        setlocal2
        dup
        pushscope
        swap
        setslot 1
        pushstring "oops"
        getscopeobject 0
        getslot 1
        getproperty code
        add
        returnvalue
    other:
        setlocal3
        pushstring "other "
        getlocal3
        add
        returnvalue
    }

    public function main():* asm {
        .catch try1, end1, caught1, Oops, e
        pushstring ""
        setlocal1
    try1:
        findpropstrict glimt.programs.dive
        pushbyte 0
        callproperty glimt.programs.dive, 1
        pop
    end1:
        jump after1
    caught1:
        newcatch 0
        dup
        setlocal2
        dup
        pushscope
        swap
        setslot 1
        pushstring "caught "
        getscopeobject 0
        getslot 1
        getproperty code
        add
        setlocal1
        popscope
        kill 2
    after1:
        getlocal1
        pushstring " "
        add
        findpropstrict glimt.programs.classify
        findpropstrict Oops
        pushbyte 5
        constructprop Oops, 1
        callproperty glimt.programs.classify, 1
        add
        pushstring " "
        add
        findpropstrict glimt.programs.classify
        pushstring "x"
        callproperty glimt.programs.classify, 1
        add
        returnvalue
    }
}

// The entry script makes the class, then prints what main answers.
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #0
    popscope
    initproperty package("glimt.programs")::Oops
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
