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
}
