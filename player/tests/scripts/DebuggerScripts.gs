// Values and code the debugger glue's tests read and run.
package {
    public var answer:int = 42;

    // Never ends: an evaluation's time limit stops it.
    public function spinForever():* asm {
    loop:
        label
        jump loop
    }

    public function makeObject():* asm {
        newobject 0
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    findproperty answer
    pushbyte 42
    setproperty answer
    returnvoid
}
