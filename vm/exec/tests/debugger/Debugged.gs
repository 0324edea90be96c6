// The debugger's test program: function bodies with the debug instructions a compiler writes,
// a source file per body and a line before each statement; the lines are those of the
// script source each body stands for (shown beside it).
package glimt.programs {
    // function square(n) {            // line 2
    //     var product = n * n;        // line 3
    //     return product;             // line 4
    // }
    public function square(n:*):* asm {
        debugfile "src;glimt/programs;Shapes.gs"
        debug 1, "n", 1, 0
        debug 1, "product", 2, 0
        debugline 3
        getlocal1
        getlocal1
        multiply
        setlocal2
        debugline 4
        getlocal2
        returnvalue
    }

    // function sumOfSquares(a, b) {   // line 9
    //     var first = square(a);      // line 10
    //     var both = first + square(b);  // line 11
    //     return both;                // line 12
    // }
    public function sumOfSquares(a:*, b:*):* asm {
        debugfile "src;glimt/programs;Shapes.gs"
        debug 1, "a", 1, 0
        debug 1, "b", 2, 0
        debug 1, "first", 3, 0
        debug 1, "both", 4, 0
        debugline 10
        findpropstrict glimt.programs.square
        getlocal1
        callproperty glimt.programs.square, 1
        setlocal3
        debugline 11
        getlocal3
        findpropstrict glimt.programs.square
        getlocal2
        callproperty glimt.programs.square, 1
        add
        setlocal 4
        debugline 12
        getlocal 4
        returnvalue
    }

    // function main() {               // line 1 of Main.gs
    //     var total = sumOfSquares(3, 4);  // line 2
    //     return total;               // line 3
    // }
    public function main():* asm {
        debugfile "src;glimt/programs;Main.gs"
        debug 1, "total", 1, 0
        debugline 2
        findpropstrict glimt.programs.sumOfSquares
        pushbyte 3
        pushbyte 4
        callproperty glimt.programs.sumOfSquares, 2
        setlocal1
        debugline 3
        getlocal1
        returnvalue
    }
}
