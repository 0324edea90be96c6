// Script work that several cores run at once, each from its own load of this block.
package glimt.tests {

    // i * i, through a typed parameter.
    public function squareOf(i:int):int asm {
        getlocal1
        getlocal1
        multiply_i
        returnvalue
    }

    // The sum of the squares below n, one typed call a step.
    public function sumOfSquares(n:int):int asm {
        pushbyte 0
        setlocal2
        pushbyte 0
        setlocal3
        jump test
    loop:
        label
        getlocal2
        findpropstrict glimt.tests.squareOf
        getlocal3
        callproperty glimt.tests.squareOf, 1
        add_i
        setlocal2
        inclocal_i 3
    test:
        getlocal3
        getlocal1
        iflt loop
        getlocal2
        returnvalue
    }

    // 0 + 1 + 4 + ... + 299 * 299.
    public function sumOfSquaresBelow300():* asm {
        findpropstrict glimt.tests.sumOfSquares
        pushshort 300
        callproperty glimt.tests.sumOfSquares, 1
        returnvalue
    }
}
