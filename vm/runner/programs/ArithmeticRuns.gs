// Arithmetic runs after a getlocal of a local that holds an unboxed number, decoded once per
// instruction and run many times: a local, a byte, short, int and double constant (one behind a
// conversion) as the right operand of each operation; the left operand from the operand stack
// (a number, and a string, where the run does not apply); a local that holds a number on one
// pass and a string on the next at the same instruction; a stack of several numbers; a run
// deeper and one longer than a run keeps, a run of a store alone, increments and decrements.
package glimt.programs {
    // let x = 0.5, y = 1.25, s = 0, z = 0.75, t = 0;
    // for (let i = 0; i < n; i++) {
    //     s = i % 2 == 0 ? 2 : "3";
    //     x = x + y; x = x * y; x = x - y; x = x / y;
    //     x = x * 3; x = x + 300; x = x - 100000; x = x / 2.5;
    //     x = x - s;
    //     y = (y + x / (x * x + 1)) * 0.5;
    //     z = 10 - z; z = z * 0.5; z = "7" - z; z++; z--;
    //     z = z + (1 + (2 + (3 + (4 + (5 + (6 + (7 + 8)))))));
    //     z = (10 - z) * 0.5;
    //     t = x; t += 33 (one increment at a time);
    // }
    // return [x, y, z, t].join(" ");
    public function runs(n:*):* asm {
        pushdouble 0.5
        setlocal2
        pushdouble 1.25
        setlocal3
        pushbyte 0
        setlocal 4
        pushdouble 0.75
        setlocal 6
        pushbyte 0
        setlocal 7
        pushbyte 0
        setlocal 8
        jump test
    loop:
        label
        getlocal 8
        pushbyte 2
        modulo
        pushbyte 0
        ifne odd
        pushbyte 2
        setlocal 4
        jump arithmetic
    odd:
        pushstring "3"
        setlocal 4
    arithmetic:
        label
        getlocal2
        getlocal3
        add
        setlocal2
        getlocal2
        getlocal3
        multiply
        setlocal2
        getlocal2
        getlocal3
        subtract
        setlocal2
        getlocal2
        getlocal3
        divide
        setlocal2
        getlocal2
        pushbyte 3
        convert_d
        multiply
        setlocal2
        getlocal2
        pushshort 300
        add
        setlocal2
        getlocal2
        pushint 100000
        subtract
        setlocal2
        getlocal2
        pushdouble 2.5
        divide
        setlocal2
        getlocal2
        getlocal 4
        subtract
        setlocal2
        getlocal3
        getlocal2
        getlocal2
        getlocal2
        multiply
        pushbyte 1
        add
        divide
        add
        pushdouble 0.5
        multiply
        setlocal3
        pushbyte 10
        getlocal 6
        subtract
        setlocal 6
        getlocal 6
        pushdouble 0.5
        multiply
        setlocal 6
        pushstring "7"
        getlocal 6
        subtract
        setlocal 6
        getlocal 6
        increment
        setlocal 6
        getlocal 6
        decrement
        setlocal 6
        getlocal 6
        pushbyte 1
        pushbyte 2
        pushbyte 3
        pushbyte 4
        pushbyte 5
        pushbyte 6
        pushbyte 7
        pushbyte 8
        add
        add
        add
        add
        add
        add
        add
        add
        setlocal 6
        pushbyte 10
        getlocal 6
        subtract
        pushdouble 0.5
        multiply
        setlocal 6
        getlocal2
        setlocal 7
        getlocal 7
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        increment
        setlocal 7
        inclocal 8
    test:
        getlocal 8
        getlocal1
        iflt loop
        getlocal2
        getlocal3
        getlocal 6
        getlocal 7
        newarray 4
        pushstring " "
        callproperty join, 1
        returnvalue
    }

    // runs(1) + "\n" + runs(2) + "\n" + runs(40)
    public function main():* asm {
        findpropstrict package("glimt.programs")::runs
        pushbyte 1
        callproperty package("glimt.programs")::runs, 1
        pushstring "\n"
        add
        findpropstrict package("glimt.programs")::runs
        pushbyte 2
        callproperty package("glimt.programs")::runs, 1
        add
        pushstring "\n"
        add
        findpropstrict package("glimt.programs")::runs
        pushbyte 40
        callproperty package("glimt.programs")::runs, 1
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
