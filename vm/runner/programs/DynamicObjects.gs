// Dynamic objects: an object literal, properties by run-time name and by integer index,
// delete and in, and for-in loops in both forms over names and values; for-in names are
// strings, index names too.
package glimt.programs {
    // The sum of the values of every enumerable property of o, with hasnext2.
    public function sumValues(o:*):* asm {
        pushbyte 0
        setlocal2
        pushbyte 0
        setlocal3
        jump test
    loop:
        label
        getlocal2
        getlocal1
        getlocal3
        nextvalue
        add
        setlocal2
    test:
        hasnext2 1, 3
        iftrue loop
        getlocal2
        returnvalue
    }

    // The number of enumerable names of o other than "dd", with hasnext and nextname.
    public function countOtherNames(o:*):* asm {
        pushbyte 0
        setlocal2
        pushbyte 0
        setlocal3
    loop:
        label
        getlocal1
        getlocal3
        hasnext
        dup
        setlocal3
        iffalse done
        getlocal1
        getlocal3
        nextname
        pushstring "dd"
        ifeq loop
        inclocal_i 2
        jump loop
    done:
        getlocal2
        returnvalue
    }

    // The number of names of o that for-in gives as strings, index names included.
    public function countStringNames(o:*):* asm {
        pushbyte 0
        setlocal2
        pushbyte 0
        setlocal3
        jump test
    loop:
        label
        getlocal1
        getlocal3
        nextname
        typeof
        pushstring "string"
        ifne test
        inclocal_i 2
    test:
        hasnext2 1, 3
        iftrue loop
        getlocal2
        returnvalue
    }

    public function main():* asm {
        // local1 = { a: 1, b: 2, c: 3 }
        pushstring "a"
        pushbyte 1
        pushstring "b"
        pushbyte 2
        pushstring "c"
        pushbyte 3
        newobject 3
        setlocal1
        // o["d" + "d"] = 40; o[7] = 500
        getlocal1
        pushstring "d"
        pushstring "d"
        add
        pushbyte 40
        setproperty [public]::[]
        getlocal1
        pushbyte 7
        pushshort 500
        setproperty [public]::[]
        // Names outside the index range are their strings: o[-1] = 9; o[4294967296] = 8
        getlocal1
        pushbyte -1
        pushbyte 9
        setproperty [public]::[]
        getlocal1
        pushdouble 4294967296
        pushbyte 8
        setproperty [public]::[]
        getlocal1
        pushstring "a"
        getproperty [public]::[]
        convert_s
        pushstring " "
        add
        getlocal1
        pushstring "dd"
        getproperty [public]::[]
        add
        pushstring " "
        add
        getlocal1
        pushstring "7"
        getproperty [public]::[]
        add
        pushstring " "
        add
        getlocal1
        getproperty zz
        add
        pushstring " "
        add
        getlocal1
        pushstring "-1"
        getproperty [public]::[]
        add
        pushstring " "
        add
        getlocal1
        pushstring "4294967296"
        getproperty [public]::[]
        add
        setlocal2
        // in, delete, then for-in.
        getlocal2
        pushstring " "
        add
        pushstring "b"
        getlocal1
        in
        add
        pushstring " "
        add
        getlocal1
        deleteproperty b
        add
        pushstring " "
        add
        pushstring "b"
        getlocal1
        in
        add
        pushstring " "
        add
        pushbyte 7
        getlocal1
        in
        add
        pushstring " "
        add
        findpropstrict glimt.programs.sumValues
        getlocal1
        callproperty glimt.programs.sumValues, 1
        add
        pushstring " "
        add
        findpropstrict glimt.programs.countOtherNames
        getlocal1
        callproperty glimt.programs.countOtherNames, 1
        add
        pushstring " "
        add
        findpropstrict glimt.programs.countStringNames
        getlocal1
        callproperty glimt.programs.countStringNames, 1
        add
        setlocal2
        getlocal2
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
