// Recursion without end: the runner's stack limit turns it into error 1023 instead of a crash.
package glimt.programs {
    public function down(n:*):* asm {
        findpropstrict package("glimt.programs")::down
        getlocal1
        increment
        callproperty package("glimt.programs")::down, 1
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    findpropstrict package("glimt.programs")::down
    pushbyte 0
    callpropvoid package("glimt.programs")::down, 1
    returnvoid
}
