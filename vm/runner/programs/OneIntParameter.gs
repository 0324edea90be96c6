// Calls of a method whose one typed parameter is an int, made twice from one loop so that the
// second round runs in the dispatch loop itself: an integer of 32 bits passes as it is, the
// others (doubles, a string, null, undefined, a boolean, an integer past 32 bits) are coerced
// as a call through the invoker coerces them. A method whose one int parameter is optional
// takes its default when no argument comes, and coerces one that does.
package glimt.programs {
    // n, as the method received it.
    public function echo(n:int):* asm {
        getlocal1
        returnvalue
    }

    // n, or 7 without an argument.
    public function echoOr(n:int = 7):* asm {
        getlocal1
        returnvalue
    }

    public function main():* asm {
        pushstring ""
        setlocal2
        pushbyte 0
        setlocal1
    round:
        label
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echo
        pushbyte 5
        callproperty [package("glimt.programs"), public]::echo, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echo
        pushdouble 2.5
        callproperty [package("glimt.programs"), public]::echo, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echo
        pushdouble -1.5
        callproperty [package("glimt.programs"), public]::echo, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echo
        pushstring "7"
        callproperty [package("glimt.programs"), public]::echo, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echo
        pushnull
        callproperty [package("glimt.programs"), public]::echo, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echo
        pushundefined
        callproperty [package("glimt.programs"), public]::echo, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echo
        pushtrue
        callproperty [package("glimt.programs"), public]::echo, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echo
        pushint 2147483647
        pushint 2147483647
        add
        pushbyte 4
        add
        callproperty [package("glimt.programs"), public]::echo, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echo
        pushdouble 4294967296.75
        callproperty [package("glimt.programs"), public]::echo, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echoOr
        callproperty [package("glimt.programs"), public]::echoOr, 0
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::echoOr
        pushdouble 3.5
        callproperty [package("glimt.programs"), public]::echoOr, 1
        add
        pushstring " "
        add
        setlocal2
        getlocal2
        pushstring "\n"
        add
        setlocal2
        inclocal_i 1
        getlocal1
        pushbyte 2
        iflt round
        getlocal2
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
