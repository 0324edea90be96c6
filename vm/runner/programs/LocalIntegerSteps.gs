// A local read followed by a byte constant and a comparison branch, an addition or a
// subtraction (untyped and int), which the interpreter runs together with the constant when
// the local holds an integer, or by an int increment or decrement: every branch of the eight
// comparisons, results at the edges of the integer ranges, and values that are no integers (a
// double, a string, NaN, null, undefined), which run instruction by instruction. One line per
// value.
package glimt.programs {
    // One character per comparison with 2 (1 when it branches), then v - 1, v + -128, the int
    // forms v - 2 and v + 127, the int decrement and increment, and a loop that counts a local
    // up to 10 by a backward comparison branch.
    public function steps(v:*):* asm {
        pushstring ""
        setlocal2
        // iflt
        getlocal1
        pushbyte 2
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
        // ifnlt
        getlocal1
        pushbyte 2
        ifnlt taken1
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
        // ifle
        getlocal1
        pushbyte 2
        ifle taken2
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
        // ifnle
        getlocal1
        pushbyte 2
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
        // ifgt
        getlocal1
        pushbyte 2
        ifgt taken4
        getlocal2
        pushstring "0"
        add
        setlocal2
        jump next4
    taken4:
        getlocal2
        pushstring "1"
        add
        setlocal2
    next4:
        // ifngt
        getlocal1
        pushbyte 2
        ifngt taken5
        getlocal2
        pushstring "0"
        add
        setlocal2
        jump next5
    taken5:
        getlocal2
        pushstring "1"
        add
        setlocal2
    next5:
        // ifge
        getlocal1
        pushbyte 2
        ifge taken6
        getlocal2
        pushstring "0"
        add
        setlocal2
        jump next6
    taken6:
        getlocal2
        pushstring "1"
        add
        setlocal2
    next6:
        // ifnge
        getlocal1
        pushbyte 2
        ifnge taken7
        getlocal2
        pushstring "0"
        add
        setlocal2
        jump next7
    taken7:
        getlocal2
        pushstring "1"
        add
        setlocal2
    next7:
        // v - 1
        getlocal2
        pushstring " "
        add
        getlocal1
        pushbyte 1
        subtract
        add
        setlocal2
        // v + -128
        getlocal2
        pushstring " "
        add
        getlocal1
        pushbyte -128
        add
        add
        setlocal2
        // int: v - 2
        getlocal2
        pushstring " "
        add
        getlocal1
        pushbyte 2
        subtract_i
        add
        setlocal2
        // int: v + 127
        getlocal2
        pushstring " "
        add
        getlocal1
        pushbyte 127
        add_i
        add
        setlocal2
        // int: v - 1
        getlocal2
        pushstring " "
        add
        getlocal1
        decrement_i
        add
        setlocal2
        // int: v + 1
        getlocal2
        pushstring " "
        add
        getlocal1
        increment_i
        add
        setlocal2
        // The loop: local 3 from 0 while it is below 10.
        pushbyte 0
        setlocal3
    again:
        label
        inclocal_i 3
        getlocal3
        pushbyte 10
        iflt again
        getlocal2
        pushstring " "
        add
        getlocal3
        add
        returnvalue
    }

    public function main():* asm {
        pushstring ""
        findpropstrict [package("glimt.programs"), public]::steps
        pushbyte 5
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushbyte 2
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushbyte 1
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushbyte -3
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushbyte 0
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushint 2147483647
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushint -2147483648
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushint 2147483647
        pushint 2147483647
        add
        pushbyte 4
        add
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushdouble 9007199254740990
        pushbyte 1
        add
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushdouble -9007199254740990
        pushbyte -2
        add
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushdouble 2.5
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushstring "7"
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushnan
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushnull
        callproperty [package("glimt.programs"), public]::steps, 1
        add
        pushstring "\n"
        add
        findpropstrict [package("glimt.programs"), public]::steps
        pushundefined
        callproperty [package("glimt.programs"), public]::steps, 1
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
