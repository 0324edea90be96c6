// Property reads and writes on a dynamic object, by names that carry the open namespaces.
package glimt.programs {
    // const o = { a: 1, b: 2, c: 3 };
    // for (let i = 0; i < n; i++) { o.a = (o.b + i) % 1009; o.b = (o.c + o.a) % 1013; o.c = o.a + o.b; }
    // return o.a + o.b + o.c;
    public function mix(n:*):* asm {
        pushstring "a"
        pushbyte 1
        pushstring "b"
        pushbyte 2
        pushstring "c"
        pushbyte 3
        newobject 3
        setlocal2
        pushbyte 0
        setlocal3
        jump test
    loop:
        label
        getlocal2
        getlocal2
        getproperty [public, package("glimt.programs")]::b
        getlocal3
        add
        pushshort 1009
        modulo
        setproperty [public, package("glimt.programs")]::a
        getlocal2
        getlocal2
        getproperty [public, package("glimt.programs")]::c
        getlocal2
        getproperty [public, package("glimt.programs")]::a
        add
        pushshort 1013
        modulo
        setproperty [public, package("glimt.programs")]::b
        getlocal2
        getlocal2
        getproperty [public, package("glimt.programs")]::a
        getlocal2
        getproperty [public, package("glimt.programs")]::b
        add
        setproperty [public, package("glimt.programs")]::c
        inclocal 3
    test:
        getlocal3
        getlocal1
        iflt loop
        getlocal2
        getproperty [public, package("glimt.programs")]::a
        getlocal2
        getproperty [public, package("glimt.programs")]::b
        add
        getlocal2
        getproperty [public, package("glimt.programs")]::c
        add
        returnvalue
    }

    public function main():* asm {
        findpropstrict [package("glimt.programs"), public]::mix
        pushshort 1000
        callproperty [package("glimt.programs"), public]::mix, 1
        returnvalue
    }

    // mix(1000000) and the nanoseconds it took, for the interpreter's benchmarks.
    public function bench():* asm {
        findpropstrict glimt.runner.nanoseconds
        callproperty glimt.runner.nanoseconds, 0
        setlocal1
        findpropstrict [package("glimt.programs"), public]::mix
        pushint 1000000
        callproperty [package("glimt.programs"), public]::mix, 1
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
