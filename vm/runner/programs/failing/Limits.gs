// Programs that run into the runner's limits: the heap's (GRUMEL_HEAP_LIMIT), a string's
// length limit and the script time limit. The runner reports each and exits with its status.
package glimt.programs {
    // Keeps every object it makes reachable, until the heap has no more.
    public function exhaustHeap():* asm {
        pushnull
        setlocal1
    loop:
        label
        pushstring "next"
        getlocal1
        pushstring "payload"
        pushstring "a string that makes each object larger"
        newobject 2
        setlocal1
        jump loop
    }

    // Runs under a heap limit below the heap's initial pages: the heap starts without them and
    // grows within its limit (the runner's CMakeLists runs it at 100 pages).
    public function startBelowInitialHeap():* asm {
        pushundefined
        returnvalue
    }

    // Doubles a string until it would pass the length limit.
    public function growString():* asm {
        pushstring "0123456789abcdef"
        setlocal1
    loop:
        label
        getlocal1
        getlocal1
        add
        setlocal1
        jump loop
    }

    // Never ends: the time limit interrupts it with error 1502.
    public function endlessLoop():* asm {
    loop:
        label
        jump loop
    }

    // Catches the timeout's 1502 and goes on: the second timeout is the uncatchable 1503.
    public function catchesTimeout():* asm {
        .catch loop, loopEnd, caught
    loop:
        label
        jump loop
    loopEnd:
        returnvoid
    caught:
        pop
        jump loop
    }
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
