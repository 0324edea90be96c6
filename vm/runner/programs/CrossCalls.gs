// Calls between interpreted methods and the compiled methods of the runner's library, and
// exceptions crossing both: thrown by compiled code into an interpreted handler, thrown by
// interpreted code through a compiled frame, and caught by compiled code.
package glimt.programs {
    public function twice(x:*):* asm {
        getlocal1
        pushbyte 2
        multiply
        returnvalue
    }

    public function fail(x:*):* asm {
        pushstring "bad "
        getlocal1
        add
        throw
    }

    // Counts down through compiled frames: each turn calls itself back through callMethod.
    public function countDown(n:*):* asm {
        getlocal1
        pushbyte 0
        ifgt more
        pushstring "done"
        returnvalue
    more:
        getlocal1
        pushstring " "
        add
        findpropstrict package("glimt.runner")::callMethod
        getglobalscope
        pushstring "countDown"
        getlocal1
        decrement
        callproperty package("glimt.runner")::callMethod, 3
        add
        returnvalue
    }

    public function main():void asm {
        .catch raiseFrom, raiseTo, raiseCaught
        .catch throughFrom, throughTo, throughCaught
        // Interpreted into compiled.
        findpropstrict print
        pushstring "square:"
        findpropstrict package("glimt.runner")::square
        pushbyte 7
        callproperty package("glimt.runner")::square, 1
        callpropvoid print, 2
        // Compiled back into interpreted.
        findpropstrict print
        pushstring "twice:"
        findpropstrict package("glimt.runner")::callMethod
        getglobalscope
        pushstring "twice"
        pushbyte 21
        callproperty package("glimt.runner")::callMethod, 3
        callpropvoid print, 2
        // Interpreted, compiled, interpreted, ... five levels deep.
        findpropstrict print
        findpropstrict package("glimt.runner")::callMethod
        getglobalscope
        pushstring "countDown"
        pushbyte 5
        callproperty package("glimt.runner")::callMethod, 3
        callpropvoid print, 1
        // Compiled code catches what interpreted code throws, and passes results on.
        findpropstrict print
        findpropstrict package("glimt.runner")::tryCall
        getglobalscope
        pushstring "twice"
        pushbyte 5
        callproperty package("glimt.runner")::tryCall, 3
        callpropvoid print, 1
        findpropstrict print
        findpropstrict package("glimt.runner")::tryCall
        getglobalscope
        pushstring "fail"
        pushbyte 1
        callproperty package("glimt.runner")::tryCall, 3
        callpropvoid print, 1
    raiseFrom:
        // Compiled code throws; the interpreted handler catches.
        findpropstrict package("glimt.runner")::raise
        pushstring "raised in compiled code"
        callpropvoid package("glimt.runner")::raise, 1
        jump raiseTo
    raiseTo:
        jump through
    raiseCaught:
        setlocal1
        findpropstrict print
        pushstring "caught:"
        getlocal1
        callpropvoid print, 2
    through:
    throughFrom:
        // Interpreted code throws through a compiled frame into this handler.
        findpropstrict package("glimt.runner")::callMethod
        getglobalscope
        pushstring "fail"
        pushbyte 2
        callpropvoid package("glimt.runner")::callMethod, 3
        jump throughTo
    throughTo:
        returnvoid
    throughCaught:
        setlocal1
        findpropstrict print
        pushstring "caught:"
        getlocal1
        callpropvoid print, 2
        returnvoid
    }
}

// The entry script runs main.
script init asm {
    getlocal0
    pushscope
    findpropstrict package("glimt.programs")::main
    callpropvoid package("glimt.programs")::main, 0
    returnvoid
}
