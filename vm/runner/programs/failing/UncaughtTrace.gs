// An error that no handler catches, raised two interpreted frames and one compiled frame
// below the entry script after an exception was caught through the same frames: the runner
// prints the error with its stack trace and fails.
package glimt.programs {
    public function inner(x:*):* asm {
        pushnull
        getproperty x
        returnvalue
    }

    public function thrower(x:*):* asm {
        getlocal1
        throw
    }

    public function main():* asm {
        .catch tryFrom, tryTo, caught
    tryFrom:
        // An exception caught on the way leaves no frame of its path in the later trace.
        findpropstrict package("glimt.runner")::callMethod
        getglobalscope
        pushstring "thrower"
        pushbyte 2
        callpropvoid package("glimt.runner")::callMethod, 3
    tryTo:
        jump after
    caught:
        pop
    after:
        findpropstrict package("glimt.runner")::callMethod
        getglobalscope
        pushstring "inner"
        pushbyte 1
        callproperty package("glimt.runner")::callMethod, 3
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    findpropstrict package("glimt.programs")::main
    callpropvoid package("glimt.programs")::main, 0
    returnvoid
}
