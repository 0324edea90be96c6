// Methods for the interpreter's tests: every body is bytecode.
package glimt.interptest {
    // Sum of 1..n with a backward branch.
    public function sumTo(n:*):* asm {
        pushbyte 0
        setlocal2
        jump test
    loop:
        label
        getlocal2
        getlocal1
        add
        setlocal2
        declocal 1
    test:
        getlocal1
        pushbyte 0
        ifgt loop
        getlocal2
        returnvalue
    }

    // s = (s + i * 3) % 1000003 for i in 0 .. n - 1: two locals beyond the parameter, one of
    // them counted up in place.
    public function mixLoop(n:*):* asm {
        pushbyte 0
        setlocal2
        pushbyte 0
        setlocal3
        jump test
    loop:
        label
        getlocal2
        getlocal3
        pushbyte 3
        multiply
        add
        pushint 1000003
        modulo
        setlocal2
        inclocal 3
    test:
        getlocal3
        getlocal1
        iflt loop
        getlocal2
        returnvalue
    }

    public function identity(a:*, b:* = 7):* asm {
        getlocal2
        returnvalue
    }

    public function thrower(v:*):* asm {
        getlocal1
        throw
    }

    public function catcher(v:*):* asm {
        .catch start, end, handler
    start:
        getlocal1
        throw
    end:
        pushnull
        returnvalue
    handler:
        pushstring "caught "
        swap
        add
        returnvalue
    }

    public function select(i:*):* asm {
        getlocal1
        lookupswitch other, [zero, one]
    zero:
        pushstring "zero"
        returnvalue
    one:
        pushstring "one"
        returnvalue
    other:
        pushstring "other"
        returnvalue
    }
}
