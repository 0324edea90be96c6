// Exceptions across calls and scopes: a value thrown two calls deep passes a finally block
// on its way out and is caught by its caller; handlers chosen by the type of the thrown
// value, with the caught value in a catch scope; an error the VM raises in a callee caught
// by its caller; names found on a with-object first and on the global after it.
package glimt.programs {
    public var log:String = "";
    public var total:int = 0;

    // Throws "deep" + n once n reaches 2, recursing until then.
    public function dive(n:int):* asm {
        getlocal1
        pushbyte 2
        ifne deeper
        pushstring "deep"
        getlocal1
        add
        throw
    deeper:
        findpropstrict glimt.programs.dive
        getlocal1
        increment_i
        callproperty glimt.programs.dive, 1
        returnvalue
    }

    // try { return dive(n); } finally { log = log + "f" + n; }
    public function guarded(n:int):* asm {
        .catch start, end, handler
    start:
        findpropstrict glimt.programs.dive
        getlocal1
        callproperty glimt.programs.dive, 1
        setlocal2
    end:
        findproperty glimt.programs.log
        getlex glimt.programs.log
        pushstring "f"
        add
        getlocal1
        add
        setproperty glimt.programs.log
        getlocal2
        returnvalue
    handler:
        setlocal3
        findproperty glimt.programs.log
        getlex glimt.programs.log
        pushstring "f"
        add
        getlocal1
        add
        setproperty glimt.programs.log
        getlocal3
        throw
    }

    // try { throw v; } catch (e:String) { return "string " + e; } catch (e) { return "other " + e; }
    public function classify(v:*):* asm {
        .catch start, end, text, String, e
        .catch start, end, other, *, e
    start:
        getlocal1
        throw
    end:
        returnvoid
    text:
        newcatch 0
        dup
        setlocal2
        dup
        pushscope
        swap
        setslot 1
        pushstring "string "
        getscopeobject 0
        getslot 1
        add
        returnvalue
    other:
        newcatch 1
        dup
        setlocal2
        dup
        pushscope
        swap
        setslot 1
        pushstring "other "
        getscopeobject 0
        getslot 1
        add
        returnvalue
    }

    public function readFoo(o:*):* asm {
        getlocal1
        getproperty foo
        returnvalue
    }

    public function main():* asm {
        .catch try1, end1, caught1
        .catch try2, end2, caught2
        pushstring ""
        setlocal1
    try1:
        findpropstrict glimt.programs.guarded
        pushbyte 0
        callproperty glimt.programs.guarded, 1
        pop
    end1:
        jump after1
    caught1:
        setlocal2
        pushstring "caught "
        getlocal2
        add
        setlocal1
    after1:
        getlocal1
        pushstring " "
        add
        getlex glimt.programs.log
        add
        pushstring " "
        add
        findpropstrict glimt.programs.classify
        pushstring "x"
        callproperty glimt.programs.classify, 1
        add
        pushstring " "
        add
        findpropstrict glimt.programs.classify
        pushbyte 5
        callproperty glimt.programs.classify, 1
        add
        setlocal1
    try2:
        findpropstrict glimt.programs.readFoo
        pushnull
        callproperty glimt.programs.readFoo, 1
        pop
    end2:
        jump after2
    caught2:
        pop
        getlocal1
        pushstring " null"
        add
        setlocal1
    after2:
        // with ({ a: 1, b: 2 }) { a = a + b; total = a * 10; }
        pushstring "a"
        pushbyte 1
        pushstring "b"
        pushbyte 2
        newobject 2
        setlocal2
        getlocal2
        pushwith
        findpropstrict a
        findpropstrict a
        getproperty a
        findpropstrict b
        getproperty b
        add
        setproperty a
        findproperty glimt.programs.total
        findpropstrict a
        getproperty a
        pushbyte 10
        multiply
        setproperty glimt.programs.total
        popscope
        getlocal1
        pushstring " "
        add
        getlocal2
        getproperty a
        add
        pushstring " "
        add
        getlex glimt.programs.total
        add
        pushstring " "
        add
        pushstring "total"
        getlocal2
        in
        add
        returnvalue
    }
}

// The entry script prints what main answers.
script init asm {
    getlocal0
    pushscope
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
