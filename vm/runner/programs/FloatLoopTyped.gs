// FloatLoop with declared types, as a compiler writes it for
// function floats(n:int):Number { var x:Number = 0.5, s:Number = 0; for (var i:int = 0; ...) }:
// x and s are Numbers throughout, i an int counted by inclocal_i.
package glimt.programs {
    // let x = 0.5, s = 0;
    // for (let i = 0; i < n; i++) { x = x * 0.999 + 0.25; s = s + x / (i + 1.5); }
    // return s;
    public function floats(n:int):Number asm {
        pushdouble 0.5
        setlocal2
        pushbyte 0
        convert_d
        setlocal3
        pushbyte 0
        setlocal 4
        jump test
    loop:
        label
        getlocal2
        pushdouble 0.999
        multiply
        pushdouble 0.25
        add
        setlocal2
        getlocal3
        getlocal2
        getlocal 4
        pushdouble 1.5
        add
        divide
        add
        setlocal3
        inclocal_i 4
    test:
        getlocal 4
        getlocal1
        iflt loop
        getlocal3
        returnvalue
    }

    public function main():* asm {
        findpropstrict [package("glimt.programs"), public]::floats
        pushshort 1000
        callproperty [package("glimt.programs"), public]::floats, 1
        returnvalue
    }

    // floats(3000000) and the nanoseconds it took, for the interpreter's benchmarks.
    public function bench():* asm {
        findpropstrict glimt.runner.nanoseconds
        callproperty glimt.runner.nanoseconds, 0
        setlocal1
        findpropstrict [package("glimt.programs"), public]::floats
        pushint 3000000
        callproperty [package("glimt.programs"), public]::floats, 1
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
