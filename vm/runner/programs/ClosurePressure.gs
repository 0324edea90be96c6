// Closures over activations and strings built in a loop, enough of them that the collector
// reaps and collects while the closures, their activations and the script's global object
// are reachable only from outside the heap: the global through its script environment, the
// activations through the closures' scope chains.
package glimt.programs {
    // function (x) { total = total + x; return "t" + total; } over makeStep's activation.
    closure function step(x:*):* asm {
        findproperty total
        getlex total
        getlocal1
        add
        setproperty total
        pushstring "t"
        getlex total
        add
        returnvalue
    }

    public function makeStep(start:*):* asm {
        .slot total:*
        newactivation
        dup
        setlocal2
        pushscope
        getlocal2
        getlocal1
        setslot 1
        newfunction #0  // step
        returnvalue
    }

    public function main():* asm {
        findpropstrict glimt.programs.makeStep
        pushshort 1000
        callproperty glimt.programs.makeStep, 1
        setlocal 5         // first
        pushstring ""
        setlocal1          // out
        pushbyte 0
        setlocal2          // sum
        pushbyte 0
        setlocal3          // i
    loop:
        label
        getlocal3
        pushshort 200
        ifge done
        findpropstrict glimt.programs.makeStep
        getlocal3
        callproperty glimt.programs.makeStep, 1
        setlocal 4         // f
        getlocal 4
        pushnull
        getlocal3
        call 1
        pushstring ":"
        add
        getlocal3
        add
        setlocal1
        getlocal2
        getlocal3
        add
        setlocal2
        getlocal 5
        pushnull
        pushbyte 1
        call 1
        pop
        inclocal_i 3
        jump loop
    done:
        getlocal1
        pushstring " "
        add
        getlocal2
        add
        pushstring " "
        add
        getlocal 5
        pushnull
        pushbyte 0
        call 1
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
