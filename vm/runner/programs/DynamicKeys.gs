// Dynamic properties by names known whole, as the instruction caches keep them: an index
// name written as text reads back as the index, a name the object lacks is read from its
// prototype chain, and one instruction meets plain objects, an array (whose index names and
// length are its own) and plain objects again.
package glimt.programs {
    // o.a = 1; o["5"] = 2; then o.a, o[5] by a run-time name, o.inherited and o.length.
    public function readWrite(o:*):* asm {
        getlocal1
        pushbyte 1
        setproperty a
        getlocal1
        pushbyte 2
        setproperty "5"
        getlocal1
        getproperty [public, package("glimt.programs")]::a
        pushstring " "
        add
        getlocal1
        pushbyte 5
        getproperty [public]::[]
        add
        pushstring " "
        add
        getlocal1
        getproperty inherited
        add
        pushstring " "
        add
        getlocal1
        getproperty length
        add
        returnvalue
    }

    // Object.prototype.inherited = 7, then readWrite of {}, [], {inherited: 9} and {}.
    public function main():* asm {
        getlex Object
        getproperty prototype
        pushbyte 7
        setproperty inherited
        findpropstrict [package("glimt.programs"), public]::readWrite
        newobject 0
        callproperty [package("glimt.programs"), public]::readWrite, 1
        pushstring " | "
        add
        findpropstrict [package("glimt.programs"), public]::readWrite
        newarray 0
        callproperty [package("glimt.programs"), public]::readWrite, 1
        add
        pushstring " | "
        add
        findpropstrict [package("glimt.programs"), public]::readWrite
        pushstring "inherited"
        pushbyte 9
        newobject 1
        callproperty [package("glimt.programs"), public]::readWrite, 1
        add
        pushstring " | "
        add
        findpropstrict [package("glimt.programs"), public]::readWrite
        newobject 0
        callproperty [package("glimt.programs"), public]::readWrite, 1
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
