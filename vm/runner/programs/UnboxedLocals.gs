// Numbers kept unboxed in the interpreter's locals: results of arithmetic stored by setlocal,
// -0 and NaN among them, read back by more arithmetic, and the same values leaving the locals
// (into an object, an array, another local, an argument, an array literal) while the local
// keeps changing: what left must keep the value it had.
package glimt.programs {
    // "d:" + v
    public function describe(v:*):* asm {
        pushstring "d:"
        getlocal1
        add
        returnvalue
    }

    // let x = 0.5, z = -0, keep = 0, nan = 0; const o = {}, a = [];
    // for (let i = 0; i < n; i++) {
    //     x = x * 1.5 + 0.25; z = z * 2; nan = (x - x) / (z - z) * x;
    //     o.x = x; a.push(x); keep = x; x = x / 3;
    // }
    // const w = x * 0 + 1;
    // return [x, z, 1 / z, keep, o.x, a[0], a[n - 1], nan, w, describe(x)].join(" ");
    public function floats(n:*):* asm {
        pushdouble 0.5
        setlocal2
        pushbyte 0
        negate
        setlocal3
        pushbyte 0
        setlocal 4
        pushbyte 0
        setlocal 5
        newobject 0
        setlocal 6
        newarray 0
        setlocal 7
        pushbyte 0
        setlocal 8
        jump test
    loop:
        label
        getlocal2
        pushdouble 1.5
        multiply
        pushdouble 0.25
        add
        setlocal2
        getlocal3
        pushbyte 2
        multiply
        setlocal3
        getlocal2
        getlocal2
        subtract
        getlocal3
        getlocal3
        subtract
        divide
        getlocal2
        multiply
        setlocal 5
        getlocal 6
        getlocal2
        setproperty x
        getlocal 7
        getlocal2
        callpropvoid push, 1
        getlocal2
        setlocal 4
        getlocal2
        pushbyte 3
        divide
        setlocal2
        inclocal 8
    test:
        getlocal 8
        getlocal1
        iflt loop
        getlocal2
        pushbyte 0
        multiply
        increment
        setlocal 9
        getlocal2
        getlocal3
        pushbyte 1
        getlocal3
        divide
        getlocal 4
        getlocal 6
        getproperty x
        getlocal 7
        pushbyte 0
        getproperty [public]::[]
        getlocal 7
        getlocal1
        decrement
        getproperty [public]::[]
        getlocal 5
        getlocal 9
        findpropstrict package("glimt.programs")::describe
        getlocal2
        callproperty package("glimt.programs")::describe, 1
        newarray 10
        pushstring " "
        callproperty join, 1
        returnvalue
    }

    // floats(3) + "\n" + floats(40)
    public function main():* asm {
        findpropstrict package("glimt.programs")::floats
        pushbyte 3
        callproperty package("glimt.programs")::floats, 1
        pushstring "\n"
        add
        findpropstrict package("glimt.programs")::floats
        pushbyte 40
        callproperty package("glimt.programs")::floats, 1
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
