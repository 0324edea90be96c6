// Function objects as constructors: a constructor that closes over its maker's activation,
// new with it and the constructor link of the instance's prototype.
package glimt.programs {
    // function (x) { this.x = x * factor; }
    closure function Point(x:*):* asm {
        getlocal0
        getlocal1
        getlex factor
        multiply
        setproperty x
        returnvoid
    }

    public function makeConstructor(factor:*):* asm {
        .slot factor:*
        newactivation
        dup
        setlocal2
        pushscope
        getlocal2
        getlocal1
        setslot 1
        newfunction #0  // Point
        returnvalue
    }

    public function main():* asm {
        findpropstrict glimt.programs.makeConstructor
        pushbyte 2
        callproperty glimt.programs.makeConstructor, 1
        setlocal1
        getlocal1
        pushbyte 5
        construct 1
        setlocal2
        getlocal2
        getproperty x
        convert_s
        pushstring " "
        add
        getlocal2
        getproperty constructor
        getlocal1
        strictequals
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
