// Additions and subtractions of two integers that are no constants (locals and results), which
// the interpreter runs on their own when both are integer atoms: small values of both signs,
// the edges of 32 bits, and sums and differences at and past 2^53, where the result is a
// double that rounds as ECMAScript's do. One line per pair: a + b, a - b, b - a.
package glimt.programs {
    // a + b + " " + (a - b) + " " + (b - a)
    public function edges(a:*, b:*):* asm {
        getlocal1
        getlocal2
        add
        pushstring " "
        add
        getlocal1
        getlocal2
        subtract
        add
        pushstring " "
        add
        getlocal2
        getlocal1
        subtract
        add
        returnvalue
    }

    // out + edges(a, b) + "\n"
    public function line(out:*, a:*, b:*):* asm {
        getlocal1
        findpropstrict [package("glimt.programs"), public]::edges
        getlocal2
        getlocal3
        callproperty [package("glimt.programs"), public]::edges, 2
        add
        pushstring "\n"
        add
        returnvalue
    }

    public function main():* asm {
        // big = 2^52, by doubling an integer; top = 2^53 - 1 = big + (big - 1)
        pushbyte 1
        setlocal2
        pushbyte 0
        setlocal 4
        jump doubled
    double:
        label
        getlocal2
        getlocal2
        add
        setlocal2
        inclocal_i 4
    doubled:
        getlocal 4
        pushbyte 52
        iflt double
        getlocal2
        getlocal2
        pushbyte 1
        subtract
        add
        setlocal3
        pushstring ""
        setlocal1
        // The pairs: (1, 2), (-5, 3), (10, 7), (0, -0 as an integer), (2147483647, 1),
        // (-2147483648, 1), (big, big), (top, 1), (top, 2), (-top, 2), (top, top), (-top, top),
        // (big, -big)
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        pushbyte 1
        pushbyte 2
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        pushbyte -5
        pushbyte 3
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        pushbyte 10
        pushbyte 7
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        pushbyte 0
        pushbyte 0
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        pushint 2147483647
        pushbyte 1
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        pushint -2147483648
        pushbyte 1
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        getlocal2
        getlocal2
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        getlocal3
        pushbyte 1
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        getlocal3
        pushbyte 2
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        pushbyte 0
        getlocal3
        subtract
        pushbyte 2
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        getlocal3
        getlocal3
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        pushbyte 0
        getlocal3
        subtract
        getlocal3
        callproperty [package("glimt.programs"), public]::line, 3
        setlocal1
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        getlocal2
        pushbyte 0
        getlocal2
        subtract
        callproperty [package("glimt.programs"), public]::line, 3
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
