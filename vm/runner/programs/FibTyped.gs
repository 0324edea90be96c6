// Recursive calls with declared types: fib(n:int):int, found and called as Fib's untyped twin
// is. The declared types let the arguments and the result skip their conversions.
package glimt.programs {
    // n < 2 ? n : fib(n - 1) + fib(n - 2)
    public function fib(n:int):int asm {
        getlocal1
        pushbyte 2
        iflt small
        findpropstrict [package("glimt.programs"), public]::fib
        getlocal1
        decrement_i
        callproperty [package("glimt.programs"), public]::fib, 1
        findpropstrict [package("glimt.programs"), public]::fib
        getlocal1
        pushbyte 2
        subtract_i
        callproperty [package("glimt.programs"), public]::fib, 1
        add_i
        returnvalue
    small:
        getlocal1
        returnvalue
    }

    public function main():* asm {
        findpropstrict [package("glimt.programs"), public]::fib
        pushbyte 20
        callproperty [package("glimt.programs"), public]::fib, 1
        returnvalue
    }

    // fib(27) and the nanoseconds it took, for the interpreter's benchmarks.
    public function bench():* asm {
        getlex glimt.runner.nanoseconds
        pushnull
        call 0
        setlocal1
        findpropstrict [package("glimt.programs"), public]::fib
        pushbyte 27
        callproperty [package("glimt.programs"), public]::fib, 1
        convert_s
        pushstring " "
        add
        getlex glimt.runner.nanoseconds
        pushnull
        call 0
        getlocal1
        subtract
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
