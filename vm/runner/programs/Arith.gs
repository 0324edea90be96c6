// Arithmetic, conversion and comparison at the edges of the number kinds; one result per term.
package glimt.programs {
    public function main():* asm {
        pushstring ""
        setlocal1
        getlocal1
        pushdouble 9007199254740991
        pushbyte 1
        add
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte -4
        pushbyte 2
        modulo
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte 1
        pushbyte -4
        pushbyte 2
        modulo
        divide
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte 5
        pushbyte 0
        modulo
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushdouble 3000000000
        convert_i
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushint 2147483647
        pushbyte 1
        add
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushdouble 0.1
        pushdouble 0.2
        add
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte -7
        pushbyte 1
        rshift
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte -1
        pushbyte 0
        urshift
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte 1
        pushbyte 33
        lshift
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte 7
        pushbyte 2
        divide
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushdouble 1e21
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushdouble 3000000000
        increment_i
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushint 2147483647
        pushbyte 1
        add_i
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushnan
        pushbyte 1
        lessthan
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte 1
        pushbyte 0
        negate
        divide
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushdouble -2.5
        convert_i
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushstring "12"
        pushbyte 3
        subtract
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushstring "10"
        pushstring "9"
        lessthan
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushnull
        pushbyte 1
        add
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushundefined
        pushbyte 1
        add
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushtrue
        pushbyte 1
        add
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushdouble 1e-7
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushdouble 123456789012345680000
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte -5
        pushbyte 3
        modulo
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushdouble 5.5
        pushdouble -2
        modulo
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushint 65535
        sxi16
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushbyte 0
        pushnan
        equals
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushstring "1"
        pushbyte 1
        equals
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushstring "1"
        pushbyte 1
        strictequals
        add
        pushstring " "
        add
        setlocal1
        getlocal1
        pushnull
        pushundefined
        equals
        add
        setlocal1
        getlocal1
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
