// Methods for the interpreter's tests of the object, call and type opcodes on values the
// tests pass in.
package glimt.interptest {
    public function callValue(f:*):* asm {
        getlocal1
        pushnull
        pushbyte 1
        call 1
        returnvalue
    }

    public function constructValue(c:*):* asm {
        getlocal1
        pushbyte 1
        construct 1
        returnvalue
    }

    public function applyTypeTo(f:*):* asm {
        getlocal1
        pushnull
        applytype 1
        returnvalue
    }


    public function makeArray():* asm {
        pushbyte 1
        newarray 1
        returnvalue
    }

    // o[ns::name] with a run-time namespace and a run-time name.
    public function readQualified(o:*, ns:*, name:*):* asm {
        getlocal1
        getlocal2
        getlocal3
        getproperty (rt)::[]
        returnvalue
    }

    public function asTypeLate(v:*, c:*):* asm {
        getlocal1
        getlocal2
        astypelate
        returnvalue
    }

    public function isTypeLate(v:*, c:*):* asm {
        getlocal1
        getlocal2
        istypelate
        returnvalue
    }

    public function instanceOf(v:*, c:*):* asm {
        getlocal1
        getlocal2
        instanceof
        returnvalue
    }

    public function hasName(name:*, o:*):* asm {
        getlocal1
        getlocal2
        in
        returnvalue
    }

    public function callMethodOf(o:*):* asm {
        getlocal1
        callmethod 1, 0
        returnvalue
    }

    public function constructSuperOf(o:*):* asm {
        getlocal1
        constructsuper 0
        returnvoid
    }

    // hasnext2 over o from index i: "more object index" as text.
    public function stepEnumeration(o:*, i:*):* asm {
        hasnext2 1, 2
        convert_s
        pushstring " "
        add
        getlocal1
        add
        pushstring " "
        add
        getlocal2
        add
        returnvalue
    }

    public function nextIndexOf(o:*, i:*):* asm {
        getlocal1
        getlocal2
        hasnext
        returnvalue
    }
}
