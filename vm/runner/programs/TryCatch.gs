// try/catch/finally: a loop that throws on its third turn, a finally block on both ways out,
// and a handler that throws again into an enclosing handler. The handlers print what they catch.
package glimt.programs {
    public function main():* asm {
        .catch loop, leave, caught
        .catch inner, innerEnd, innerCaught
        .catch inner, outerEnd, outerCaught
        pushstring ""
        setlocal1
        pushbyte 0
        setlocal2
    loop:
        label
        getlocal2
        pushbyte 5
        ifge leave
        getlocal2
        pushbyte 2
        ifne record
        pushstring "boom"
        getlocal2
        add
        throw
    record:
        getlocal1
        getlocal2
        add
        setlocal1
        inclocal_i 2
        jump loop
    leave:
        jump finally
    caught:
        setlocal3
        findpropstrict print
        pushstring "caught"
        getlocal3
        callpropvoid print, 2
        getlocal1
        pushstring "["
        add
        getlocal3
        add
        pushstring "]"
        add
        setlocal1
    finally:
        getlocal1
        pushstring "F"
        add
        setlocal1
    inner:
        pushbyte 7
        throw
    innerEnd:
        returnvoid
    innerCaught:
        pushbyte 1
        add
        throw
    outerEnd:
        returnvoid
    outerCaught:
        setlocal3
        findpropstrict print
        pushstring "outer caught"
        getlocal3
        callpropvoid print, 2
        getlocal1
        pushstring " outer:"
        add
        getlocal3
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
