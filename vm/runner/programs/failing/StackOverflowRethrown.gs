// Recursion without end in which every frame catches the stack-overflow error, prints its
// depth and rethrows: the error unwinds level by level through every handler (each a call
// near the stack limit) and ends uncaught. The script global of the package stays alive
// however deep the unwinding goes.
package glimt.programs {
    public function down(n:*):* asm {
        .catch start, end, handler
    start:
        findpropstrict package("glimt.programs")::down
        getlocal1
        increment
        callproperty package("glimt.programs")::down, 1
        returnvalue
    end:
    handler:
        findpropstrict print
        getlocal1
        callpropvoid print, 1
        throw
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
