// An integer constant (pushbyte, pushshort, pushint) followed by a modulo, an addition or a
// subtraction (untyped and int), a bitwise and, a multiplication or a comparison branch, which
// the interpreter runs together with the constant when the value below is an integer: remainders
// of both signs, the -0 of a negative dividend's zero remainder and of a zero product with a
// negative factor, a modulo by 0, products past 32 bits, results past the integer range,
// int wrapping, the low 32 bits of integers past them, and values that are no integers (a
// double, a string, NaN, null, undefined), which run instruction by instruction. One line per
// value.
package glimt.programs {
    public function steps(v:*):* asm {
        pushstring ""
        setlocal2
        // v % 1009
        getlocal2
        getlocal1
        pushshort 1009
        modulo
        add
        pushstring " "
        add
        setlocal2
        // v % 1000003
        getlocal2
        getlocal1
        pushint 1000003
        modulo
        add
        pushstring " "
        add
        setlocal2
        // v % 7
        getlocal2
        getlocal1
        pushbyte 7
        modulo
        add
        pushstring " "
        add
        setlocal2
        // v % -3
        getlocal2
        getlocal1
        pushbyte -3
        modulo
        add
        pushstring " "
        add
        setlocal2
        // 1 / (v % 5): -0 shows as -Infinity
        getlocal2
        pushbyte 1
        getlocal1
        pushbyte 5
        modulo
        divide
        add
        pushstring " "
        add
        setlocal2
        // 1 / (v % 1009)
        getlocal2
        pushbyte 1
        getlocal1
        pushshort 1009
        modulo
        divide
        add
        pushstring " "
        add
        setlocal2
        // v % 0
        getlocal2
        getlocal1
        pushbyte 0
        modulo
        add
        pushstring " "
        add
        setlocal2
        // v + 1000
        getlocal2
        getlocal1
        pushshort 1000
        add
        add
        pushstring " "
        add
        setlocal2
        // v - 30000
        getlocal2
        getlocal1
        pushshort 30000
        subtract
        add
        pushstring " "
        add
        setlocal2
        // v + 2000000000
        getlocal2
        getlocal1
        pushint 2000000000
        add
        add
        pushstring " "
        add
        setlocal2
        // v - -2147483648
        getlocal2
        getlocal1
        pushint -2147483648
        subtract
        add
        pushstring " "
        add
        setlocal2
        // (v | 0) + 2147483647, as an int
        getlocal2
        getlocal1
        pushint 2147483647
        add_i
        add
        pushstring " "
        add
        setlocal2
        // (v | 0) - -32768, as an int
        getlocal2
        getlocal1
        pushshort 32768  // -32768: a short operand is 16 bits taken as signed, here in three bytes
        subtract_i
        add
        pushstring " "
        add
        setlocal2
        // v & 6
        getlocal2
        getlocal1
        pushbyte 6
        bitand
        add
        pushstring " "
        add
        setlocal2
        // v & -2147483647
        getlocal2
        getlocal1
        pushint -2147483647
        bitand
        add
        pushstring " "
        add
        setlocal2
        // v * 3
        getlocal2
        getlocal1
        pushbyte 3
        multiply
        add
        pushstring " "
        add
        setlocal2
        // 1 / (v * -7): -0 shows as -Infinity
        getlocal2
        pushbyte 1
        getlocal1
        pushbyte -7
        multiply
        divide
        add
        pushstring " "
        add
        setlocal2
        // 1 / (v * 0): -0 for a negative v
        getlocal2
        pushbyte 1
        getlocal1
        pushbyte 0
        multiply
        divide
        add
        pushstring " "
        add
        setlocal2
        // v * 1000
        getlocal2
        getlocal1
        pushshort 1000
        multiply
        add
        pushstring " "
        add
        setlocal2
        // v * 65536: past 32 bits for the larger integers
        getlocal2
        getlocal1
        pushint 65536
        multiply
        add
        pushstring " "
        add
        setlocal2
        // v < 300: 1 when it branches
        getlocal1
        pushshort 300
        iflt taken0
        getlocal2
        pushstring "0"
        add
        setlocal2
        jump next0
    taken0:
        getlocal2
        pushstring "1"
        add
        setlocal2
    next0:
        // !(v > 100000): 1 when it branches
        getlocal1
        pushint 100000
        ifngt taken1
        getlocal2
        pushstring "0"
        add
        setlocal2
        jump next1
    taken1:
        getlocal2
        pushstring "1"
        add
        setlocal2
    next1:
        // v >= -200: 1 when it branches
        getlocal1
        pushshort 65336  // -200
        ifge taken2
        getlocal2
        pushstring "0"
        add
        setlocal2
        jump next2
    taken2:
        getlocal2
        pushstring "1"
        add
        setlocal2
    next2:
        // !(v <= -70000): 1 when it branches
        getlocal1
        pushint -70000
        ifnle taken3
        getlocal2
        pushstring "0"
        add
        setlocal2
        jump next3
    taken3:
        getlocal2
        pushstring "1"
        add
        setlocal2
    next3:
        getlocal2
        returnvalue
    }

    public function main():* asm {
        pushstring ""
        findpropstrict glimt.programs.steps
        pushbyte 5
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushbyte -5
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushbyte 0
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushshort 3027
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushshort 63518  // -2018
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushint 2147483647
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        // 2147483647 + 2147483647: an integer past 32 bits
        findpropstrict glimt.programs.steps
        pushint 2147483647
        pushint 2147483647
        add
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushint -2147483648
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        // 2^53 - 1 and -2^53, made as integers: the ends of the integer atoms' range.
        pushint 6361
        pushint 69431
        multiply
        pushint 20394401
        multiply
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushint -2147483648
        pushint 4194304
        multiply
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushdouble 2.5
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushstring "7"
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushnan
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushnull
        callproperty glimt.programs.steps, 1
        add
        pushstring "\n"
        add
        findpropstrict glimt.programs.steps
        pushundefined
        callproperty glimt.programs.steps, 1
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
