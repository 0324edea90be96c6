// with: names found on the with-object first, a name it lacks found on the global, and a
// closure made inside the with-scope that still reads through it after the object changed.
package glimt.programs {
    public var total:int = 0;

    // function () { return b; } made inside with (o).
    closure function readB():* asm {
        getlex b
        returnvalue
    }

    public function main():* asm {
        pushstring "a"
        pushbyte 1
        pushstring "b"
        pushbyte 2
        newobject 2
        setlocal1
        getlocal1
        pushwith
        // a = a + b
        findpropstrict a
        findpropstrict a
        getproperty a
        findpropstrict b
        getproperty b
        add
        setproperty a
        // total = a * 10
        findproperty glimt.programs.total
        findpropstrict a
        getproperty a
        pushbyte 10
        multiply
        setproperty glimt.programs.total
        newfunction #0  // readB
        setlocal2
        popscope
        getlocal1
        pushbyte 7
        setproperty b
        getlocal1
        getproperty a
        convert_s
        pushstring " "
        add
        getlex glimt.programs.total
        add
        pushstring " "
        add
        getlocal2
        pushnull
        call 0
        add
        pushstring " "
        add
        pushstring "total"
        getlocal1
        in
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
