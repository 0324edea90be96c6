// Natives that recurse or walk as far as a script's values reach: each must end with the error
// DeepNatives.table names (a stack overflow, or the script time limit), never crash the runner
// or outlast the limit.
package glimt.programs {
    // An array nested n deep: [[[...[]...]]].
    public function nestedArrays(n:*):* asm {
        newarray 0
        setlocal2
    loop:
        label
        getlocal1
        pushbyte 0
        ifle done
        getlocal2
        newarray 1
        setlocal2
        getlocal1
        decrement
        setlocal1
        jump loop
    done:
        getlocal2
        returnvalue
    }

    // An object nested n deep: {a: {a: ... {}}}.
    public function nestedObjects(n:*):* asm {
        newobject 0
        setlocal2
    loop:
        label
        getlocal1
        pushbyte 0
        ifle done
        pushstring "a"
        getlocal2
        newobject 1
        setlocal2
        getlocal1
        decrement
        setlocal1
        jump loop
    done:
        getlocal2
        returnvalue
    }

    // The text doubled n times.
    public function doubled(text:*, n:*):* asm {
    loop:
        label
        getlocal2
        pushbyte 0
        ifle done
        getlocal1
        getlocal1
        add
        setlocal1
        getlocal2
        decrement
        setlocal2
        jump loop
    done:
        getlocal1
        returnvalue
    }

    // nestedArrays(200000).join(","): deeper than any build's native stack
    public function deepJoin():* asm {
        findpropstrict package("glimt.programs")::nestedArrays
        pushint 200000
        callproperty package("glimt.programs")::nestedArrays, 1
        pushstring ","
        callproperty join, 1
        returnvalue
    }

    // nestedArrays(200000).toString()
    public function deepToString():* asm {
        findpropstrict package("glimt.programs")::nestedArrays
        pushint 200000
        callproperty package("glimt.programs")::nestedArrays, 1
        callproperty toString, 0
        returnvalue
    }

    // JSON.stringify(nestedObjects(3000))
    public function deepStringify():* asm {
        getlex JSON
        findpropstrict package("glimt.programs")::nestedObjects
        pushshort 3000
        callproperty package("glimt.programs")::nestedObjects, 1
        callproperty stringify, 1
        returnvalue
    }

    // An array of the largest length, all holes, spliced: the walk over its indices is ended by
    // the time limit.
    public function spliceOfTheLargestLength():* asm {
        newarray 0
        setlocal1
        getlocal1
        pushdouble 4294967295
        setproperty length
        getlocal1
        pushbyte 0
        pushbyte 1
        callproperty splice, 2
        returnvalue
    }

    // new XML("<a>" x 16384 + "</a>" x 16384).toXMLString(): printed with its indentation, the
    // text grows with the square of the depth, and the time limit ends the printing.
    public function deepXMLString():* asm {
        getlex XML
        findpropstrict package("glimt.programs")::doubled
        pushstring "<a>"
        pushbyte 14
        callproperty package("glimt.programs")::doubled, 2
        findpropstrict package("glimt.programs")::doubled
        pushstring "</a>"
        pushbyte 14
        callproperty package("glimt.programs")::doubled, 2
        add
        construct 1
        callproperty toXMLString, 0
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
