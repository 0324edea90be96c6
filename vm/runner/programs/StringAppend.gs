// String building by appends: a string grown by a constant and a number's string each turn.
package glimt.programs {
    // let s = ""; for (let i = 0; i < n; i++) s = s + "k" + i % 10; return s;
    public function build(n:*):* asm {
        pushstring ""
        setlocal2
        pushbyte 0
        setlocal3
        jump test
    loop:
        label
        getlocal2
        pushstring "k"
        add
        getlocal3
        pushbyte 10
        modulo
        add
        setlocal2
        inclocal 3
    test:
        getlocal3
        getlocal1
        iflt loop
        getlocal2
        returnvalue
    }

    public function main():* asm {
        findpropstrict [package("glimt.programs"), public]::build
        pushbyte 12
        callproperty [package("glimt.programs"), public]::build, 1
        returnvalue
    }

    // build(300000) and the nanoseconds it took, for the interpreter's benchmarks.
    public function bench():* asm {
        findpropstrict glimt.runner.nanoseconds
        callproperty glimt.runner.nanoseconds, 0
        setlocal1
        findpropstrict [package("glimt.programs"), public]::build
        pushint 300000
        callproperty [package("glimt.programs"), public]::build, 1
        convert_s
        pushstring " "
        add
        findpropstrict glimt.runner.nanoseconds
        callproperty glimt.runner.nanoseconds, 0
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
