// Arrays and vectors given bad input: each function must fail with the error ArrayErrors.table
// names, through the interpreter, the compiled prototype functions and the natives.
package glimt.programs {
    // new Array(-1)
    public function negativeLength():* asm {
        getlex Array
        pushbyte -1
        construct 1
        returnvalue
    }

    // new Array(2.5)
    public function fractionalLength():* asm {
        getlex Array
        pushdouble 2.5
        construct 1
        returnvalue
    }

    // [2, 1].sort("x")
    public function sortByString():* asm {
        pushbyte 2
        pushbyte 1
        newarray 2
        pushstring "x"
        callproperty sort, 1
        returnvalue
    }

    // [3, undefined].sort(Array.NUMERIC)
    public function numericSortOfUndefined():* asm {
        pushbyte 3
        pushundefined
        newarray 2
        pushbyte 16
        callproperty sort, 1
        returnvalue
    }

    // The Vector.<int> class of its element type.
    public function intVectorClass():* asm {
        getlex package("__GS3__.vec")::Vector
        getlex int
        applytype 1
        returnvalue
    }

    // new Vector.<int>(3)[3]
    public function readPastTheEnd():* asm {
        findpropstrict package("glimt.programs")::intVectorClass
        callproperty package("glimt.programs")::intVectorClass, 0
        pushbyte 3
        construct 1
        pushbyte 3
        getproperty [public]::[]
        returnvalue
    }

    // new Vector.<int>(3)[5] = 1
    public function writePastTheEnd():* asm {
        findpropstrict package("glimt.programs")::intVectorClass
        callproperty package("glimt.programs")::intVectorClass, 0
        pushbyte 3
        construct 1
        pushbyte 5
        pushbyte 1
        setproperty [public]::[]
        returnvoid
    }

    // new Vector.<int>(3, true).push(1)
    public function pushOntoFixed():* asm {
        findpropstrict package("glimt.programs")::intVectorClass
        callproperty package("glimt.programs")::intVectorClass, 0
        pushbyte 3
        pushtrue
        construct 2
        pushbyte 1
        callproperty push, 1
        returnvalue
    }

    // new Vector.<int>(3, true).length = 1
    public function lengthOfFixed():* asm {
        findpropstrict package("glimt.programs")::intVectorClass
        callproperty package("glimt.programs")::intVectorClass, 0
        pushbyte 3
        pushtrue
        construct 2
        pushbyte 1
        setproperty length
        returnvoid
    }

    // new Vector.<int>(1, false, 2)
    public function threeConstructorArguments():* asm {
        findpropstrict package("glimt.programs")::intVectorClass
        callproperty package("glimt.programs")::intVectorClass, 0
        pushbyte 1
        pushfalse
        pushbyte 2
        construct 3
        returnvalue
    }

    // Vector.<int>(1, 2)
    public function coercionOfTwo():* asm {
        findpropstrict package("glimt.programs")::intVectorClass
        callproperty package("glimt.programs")::intVectorClass, 0
        pushnull
        pushbyte 1
        pushbyte 2
        call 2
        returnvalue
    }

    // Vector.<int>(5)
    public function coercionOfANumber():* asm {
        findpropstrict package("glimt.programs")::intVectorClass
        callproperty package("glimt.programs")::intVectorClass, 0
        pushnull
        pushbyte 5
        call 1
        returnvalue
    }

    // new Vector()
    public function unparameterised():* asm {
        getlex package("__GS3__.vec")::Vector
        construct 0
        returnvalue
    }
}
