// A switch over -1 to 6 with five cases and a default.
package glimt.programs {
    public function main():* asm {
        pushstring ""
        setlocal1
        pushbyte -1
        setlocal2
    loop:
        label
        getlocal2
        pushbyte 6
        ifgt done
        getlocal1
        getlocal2
        lookupswitch other, [c0, c1, c2, c3, c4]
    c0:
        pushstring "a"
        jump join
    c1:
        pushstring "b"
        jump join
    c2:
        pushstring "c"
        jump join
    c3:
        pushstring "d"
        jump join
    c4:
        pushstring "e"
        jump join
    other:
        pushstring "?"
    join:
        add
        setlocal1
        inclocal_i 2
        jump loop
    done:
        getlocal1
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
