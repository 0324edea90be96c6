// A program whose script initializer traces a line.
package glimt.greeting {
    public function hello():* asm {
        pushstring "hello"
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    findpropstrict trace
    pushstring "greeting initialised"
    callpropvoid trace, 1
    returnvoid
}
