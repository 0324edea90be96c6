// The interpreter benchmark's program: an integer loop of arithmetic, a comparison and a
// backward branch, the same as loop.js beside it.
package glimt.bench {
    // s = (s + i * 3) % 1000003 for i in 0 .. n - 1; 13 instructions per turn.
    public function mixLoop(n:*):* asm {
        pushbyte 0
        setlocal2
        pushbyte 0
        setlocal3
        jump test
    loop:
        label
        getlocal2
        getlocal3
        pushbyte 3
        multiply
        add
        pushint 1000003
        modulo
        setlocal2
        inclocal 3
    test:
        getlocal3
        getlocal1
        iflt loop
        getlocal2
        returnvalue
    }
}
