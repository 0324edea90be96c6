// Closures: a counter that keeps its count in the activation of the function that made it,
// two counters that do not share it, a closure that reads a parameter of its maker through
// the scope chain, and function values called with an explicit receiver.
package glimt.programs {
    // function () { return ++count; } over makeCounter's activation.
    closure function increment():* asm {
        getlex count
        increment_i
        dup
        findproperty count
        swap
        setproperty count
        returnvalue
    }

    // function (x) { return x * factor + this.bias; }
    closure function scaled(x:*):* asm {
        getlocal1
        getlex factor
        multiply
        getlocal0
        getproperty bias
        add
        returnvalue
    }

    public function makeCounter(start:*):* asm {
        .slot count:*
        newactivation
        dup
        setlocal2
        pushscope
        getlocal2
        getlocal1
        setslot 1
        newfunction #0  // increment
        returnvalue
    }

    public function makeScaled(factor:*):* asm {
        .slot factor:*
        newactivation
        dup
        setlocal2
        pushscope
        getlocal2
        getlocal1
        setslot 1
        newfunction #1  // scaled
        returnvalue
    }

    public function main():* asm {
        findpropstrict glimt.programs.makeCounter
        pushbyte 10
        callproperty glimt.programs.makeCounter, 1
        setlocal1
        findpropstrict glimt.programs.makeCounter
        pushbyte 100
        callproperty glimt.programs.makeCounter, 1
        setlocal2
        getlocal1
        pushnull
        call 0
        pop
        getlocal1
        pushnull
        call 0
        convert_s
        pushstring " "
        add
        getlocal2
        pushnull
        call 0
        add
        pushstring " "
        add
        getlocal1
        pushnull
        call 0
        add
        setlocal3
        // A receiver object with a bias, and a closure over factor 3.
        findpropstrict glimt.programs.makeScaled
        pushbyte 3
        callproperty glimt.programs.makeScaled, 1
        pushstring "bias"
        pushbyte 1
        newobject 1
        pushbyte 5
        call 1
        setlocal 4
        getlocal3
        pushstring " "
        add
        getlocal 4
        add
        pushstring " "
        add
        getlocal1
        typeof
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
