// Arithmetic chains whose intermediate numbers the interpreter keeps unboxed: mixed integers
// and doubles, -0, NaN and infinities, integers past 32 bits, and chains that a string or a
// string of digits breaks. One result per term, for (a, b, c, s) in five cases.
package glimt.programs {
    // a * b + c / (a - 0.5); (a + b) * c - b; 1 / (b * -1); a + b + s + c; a * 2 + 1; a / (b - b); (a + b) * 1 + 2147483647 - 1; a + a + a + a; c - b - a * 0.1; (b - c) * 0 + 0; 1 / ((b - c) * 0); a * b * c * 128 + 1; (a + b) + (c - a); a * b * 1000003 % 1000; 1 / (a * -4 % a); a * 2 % (b + 0.5)
    public function chains(a:*, b:*, c:*, s:*):* asm {
        pushstring ""
        setlocal 5
        // a * b + c / (a - 0.5)
        getlocal 5
        getlocal1
        getlocal2
        multiply
        getlocal3
        getlocal1
        pushdouble 0.5
        subtract
        divide
        add
        add
        pushstring " "
        add
        setlocal 5
        // (a + b) * c - b
        getlocal 5
        getlocal1
        getlocal2
        add
        getlocal3
        multiply
        getlocal2
        subtract
        add
        pushstring " "
        add
        setlocal 5
        // 1 / (b * -1)
        getlocal 5
        pushbyte 1
        getlocal2
        pushbyte -1
        multiply
        divide
        add
        pushstring " "
        add
        setlocal 5
        // a + b + s + c
        getlocal 5
        getlocal1
        getlocal2
        add
        getlocal 4
        add
        getlocal3
        add
        add
        pushstring " "
        add
        setlocal 5
        // a * 2 + 1
        getlocal 5
        getlocal1
        pushbyte 2
        multiply
        increment
        convert_d
        add
        pushstring " "
        add
        setlocal 5
        // a / (b - b)
        getlocal 5
        getlocal1
        getlocal2
        getlocal2
        subtract
        divide
        add
        pushstring " "
        add
        setlocal 5
        // (a + b) * 1 + 2147483647 - 1
        getlocal 5
        getlocal1
        getlocal2
        add
        pushbyte 1
        multiply
        pushint 2147483647
        add
        decrement
        add
        pushstring " "
        add
        setlocal 5
        // a + a + a + a
        getlocal 5
        getlocal1
        getlocal1
        add
        getlocal1
        add
        getlocal1
        add
        add
        pushstring " "
        add
        setlocal 5
        // c - b - a * 0.1
        getlocal 5
        getlocal3
        getlocal2
        subtract
        getlocal1
        pushdouble 0.1
        multiply
        subtract
        add
        pushstring " "
        add
        setlocal 5
        // (b - c) * 0 + 0
        getlocal 5
        getlocal2
        getlocal3
        subtract
        pushbyte 0
        multiply
        pushbyte 0
        add
        add
        pushstring " "
        add
        setlocal 5
        // 1 / ((b - c) * 0)
        getlocal 5
        pushbyte 1
        getlocal2
        getlocal3
        subtract
        pushbyte 0
        multiply
        divide
        add
        pushstring " "
        add
        setlocal 5
        // a * b * c * 128 + 1
        getlocal 5
        getlocal1
        getlocal2
        multiply
        getlocal3
        multiply
        pushdouble 128
        multiply
        increment
        add
        pushstring " "
        add
        setlocal 5
        // (a + b) + (c - a)
        getlocal 5
        getlocal1
        getlocal2
        add
        getlocal3
        getlocal1
        subtract
        add
        add
        pushstring " "
        add
        setlocal 5
        // a * b * 1000003 % 1000: a product past 32 bits, its remainder by a constant
        getlocal 5
        getlocal1
        getlocal2
        multiply
        pushint 1000003
        multiply
        pushshort 1000
        modulo
        add
        pushstring " "
        add
        setlocal 5
        // 1 / (a * -4 % a): the remainder of a negative dividend by a local, -0 when exact
        getlocal 5
        pushbyte 1
        getlocal1
        pushbyte -4
        multiply
        getlocal1
        modulo
        divide
        add
        pushstring " "
        add
        setlocal 5
        // a * 2 % (b + 0.5): the remainder of the number below by the run's result
        getlocal 5
        getlocal1
        pushbyte 2
        multiply
        getlocal2
        pushdouble 0.5
        add
        modulo
        add
        pushstring " "
        add
        setlocal 5
        getlocal 5
        returnvalue
    }

    public function main():* asm {
        pushstring ""
        findpropstrict [package("glimt.programs"), public]::chains
        pushdouble 1.5
        pushbyte 2
        pushbyte 3
        pushstring "s"
        callproperty [package("glimt.programs"), public]::chains, 4
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::chains
        pushbyte 0
        pushbyte 0
        pushbyte -1
        pushstring "t"
        callproperty [package("glimt.programs"), public]::chains, 4
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::chains
        pushint 2147483647
        pushint 2147483647
        pushbyte 1
        pushstring "u"
        callproperty [package("glimt.programs"), public]::chains, 4
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::chains
        pushnan
        pushbyte 1
        pushdouble 2.25
        pushstring "v"
        callproperty [package("glimt.programs"), public]::chains, 4
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::chains
        pushstring "7"
        pushbyte 2
        pushbyte 3
        pushstring "w"
        callproperty [package("glimt.programs"), public]::chains, 4
        add
        pushstring "\n"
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
