// An exception that no handler catches: the runner reports it and fails.
package glimt.programs {
    public function main():* asm {
        pushstring "fatal"
        throw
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
