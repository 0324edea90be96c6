// Nested loops: the sum of i * j for 1 <= j <= i <= 100, and how many of those products are even.
package glimt.programs {
    public function main():* asm {
        pushbyte 0
        setlocal1          // sum
        pushbyte 0
        setlocal2          // even count
        pushbyte 1
        setlocal3          // i
    outer:
        label
        getlocal3
        pushbyte 100
        ifgt done
        pushbyte 1
        setlocal 4         // j
    inner:
        label
        getlocal 4
        getlocal3
        ifgt nextOuter
        getlocal3
        getlocal 4
        multiply
        dup
        getlocal1
        add
        setlocal1
        pushbyte 2
        modulo
        pushbyte 0
        ifne odd
        inclocal_i 2
    odd:
        inclocal_i 4
        jump inner
    nextOuter:
        inclocal_i 3
        jump outer
    done:
        getlocal1
        pushstring " "
        add
        getlocal2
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
