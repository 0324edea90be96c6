// Indexed reads and writes of an array by an interpreted loop: a[i] = a[i] + 1 over every
// element, then a sum of the elements modulo 1000003. The work the compiled-path array
// benchmark does through the natives, run here by the interpreter as node --jitless runs its
// twin.
package glimt.programs {
    // const a = []; for (let i = 0; i < n; i++) a.push((i * 7919) % 1000000); return a;
    public function filled(n:*):* asm {
        newarray 0
        setlocal2
        pushbyte 0
        setlocal3
        jump test
    loop:
        label
        getlocal2
        getlocal3
        pushshort 7919
        multiply
        pushint 1000000
        modulo
        callpropvoid push, 1
        inclocal 3
    test:
        getlocal3
        getlocal1
        iflt loop
        getlocal2
        returnvalue
    }

    // for (i) a[i] = a[i] + 1; for (i) check = (check + a[i]) % 1000003; return check;
    public function bump(a:*, n:*):* asm {
        pushbyte 0
        setlocal3
        jump test1
    loop1:
        label
        getlocal1
        getlocal3
        getlocal1
        getlocal3
        getproperty [public]::[]
        pushbyte 1
        add
        setproperty [public]::[]
        inclocal 3
    test1:
        getlocal3
        getlocal2
        iflt loop1
        pushbyte 0
        setlocal 4
        pushbyte 0
        setlocal3
        jump test2
    loop2:
        label
        getlocal 4
        getlocal1
        getlocal3
        getproperty [public]::[]
        add
        pushint 1000003
        modulo
        setlocal 4
        inclocal 3
    test2:
        getlocal3
        getlocal2
        iflt loop2
        getlocal 4
        returnvalue
    }

    public function main():* asm {
        findpropstrict [package("glimt.programs"), public]::bump
        findpropstrict [package("glimt.programs"), public]::filled
        pushshort 1000
        callproperty [package("glimt.programs"), public]::filled, 1
        pushshort 1000
        callproperty [package("glimt.programs"), public]::bump, 2
        returnvalue
    }

    // bump of 1000000 elements and the nanoseconds it took (the filling is not timed).
    public function bench():* asm {
        findpropstrict [package("glimt.programs"), public]::filled
        pushint 1000000
        callproperty [package("glimt.programs"), public]::filled, 1
        setlocal2
        findpropstrict glimt.runner.nanoseconds
        callproperty glimt.runner.nanoseconds, 0
        setlocal1
        findpropstrict [package("glimt.programs"), public]::bump
        getlocal2
        pushint 1000000
        callproperty [package("glimt.programs"), public]::bump, 2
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
