// String building: digits joined by commas, typeof of each kind of value, and concatenation
// with null, undefined and numbers.
package glimt.programs {
    public function main():* asm {
        pushstring ""
        setlocal1
        pushbyte 0
        setlocal2
    loop:
        label
        getlocal2
        pushbyte 10
        ifge done
        getlocal1
        getlocal2
        convert_s
        add
        setlocal1
        getlocal2
        pushbyte 9
        ifeq last
        getlocal1
        pushstring ","
        add
        setlocal1
    last:
        inclocal_i 2
        jump loop
    done:
        getlocal1
        pushstring " "
        add
        pushbyte 5
        typeof
        add
        pushstring " "
        add
        pushstring "s"
        typeof
        add
        pushstring " "
        add
        pushtrue
        typeof
        add
        pushstring " "
        add
        pushundefined
        typeof
        add
        pushstring " "
        add
        pushnull
        typeof
        add
        pushstring " "
        add
        pushstring "a"
        pushnull
        add
        add
        pushstring " "
        add
        pushstring "x"
        pushundefined
        add
        add
        pushstring " "
        add
        pushbyte 1
        pushstring "2"
        add
        add
        pushstring " "
        add
        pushstring "v:"
        pushundefined
        coerce_s
        add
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
