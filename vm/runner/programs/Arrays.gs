// Arrays and vectors end to end: newarray, the prototype functions push, sort (by strings and
// NUMERIC), join, splice, reverse, indexOf, slice, length writes that leave holes, shift and
// unshift, new Array with a length, a Vector.<int> converting what it stores, and the rest and
// arguments arrays of calls.
package glimt.programs {
    // The rest array: its length and its elements joined by "+".
    public function restOf(first:*, ...rest):* asm {
        getlocal2
        getproperty length
        pushstring ":"
        add
        getlocal2
        pushstring "+"
        callproperty join, 1
        add
        returnvalue
    }

    // The arguments array of a function: its length and its last element.
    public function argumentsOf(a:*):* asm {
        .flags arguments
        getlocal2
        getproperty length
        pushstring ":"
        add
        getlocal2
        callproperty pop, 0
        add
        returnvalue
    }

    public function main():* asm {
        pushbyte 3
        pushbyte 1
        pushbyte 2
        newarray 3
        setlocal1
        getlocal1
        pushbyte 10
        pushbyte 9
        callpropvoid push, 2
        getlocal1
        callpropvoid sort, 0
        getlocal1
        pushstring "-"
        callproperty join, 1
        setlocal2
        getlocal1
        pushbyte 16
        callpropvoid sort, 1
        getlocal2
        pushstring "|"
        add
        getlocal1
        callproperty join, 0
        add
        setlocal2
        getlocal1
        pushbyte 1
        pushbyte 2
        pushstring "x"
        callproperty splice, 3
        setlocal3
        getlocal2
        pushstring "|"
        add
        getlocal3
        callproperty join, 0
        add
        pushstring "|"
        add
        getlocal1
        callproperty join, 0
        add
        pushstring "|"
        add
        getlocal1
        getproperty length
        add
        setlocal2
        getlocal1
        callpropvoid reverse, 0
        getlocal2
        pushstring "|"
        add
        getlocal1
        pushstring "x"
        callproperty indexOf, 1
        add
        pushstring "|"
        add
        getlocal1
        pushbyte 1
        pushbyte 3
        callproperty slice, 2
        callproperty join, 0
        add
        setlocal2
        getlocal1
        pushbyte 6
        setproperty length
        getlocal1
        callpropvoid shift, 0
        getlocal1
        pushstring "a"
        pushstring "b"
        callpropvoid unshift, 2
        getlocal2
        pushstring "|"
        add
        getlocal1
        callproperty join, 0
        add
        pushstring "|"
        add
        getlocal1
        getproperty length
        add
        setlocal2
        getlex Array
        pushbyte 4
        construct 1
        setlocal3
        getlocal2
        pushstring "|"
        add
        getlocal3
        getproperty length
        add
        pushstring "|"
        add
        getlocal3
        callproperty join, 0
        add
        setlocal2
        getlex package("__GS3__.vec")::Vector
        getlex int
        applytype 1
        construct 0
        setlocal3
        getlocal3
        pushdouble 1.7
        pushstring "12"
        pushundefined
        pushbyte -1
        callpropvoid push, 4
        getlocal2
        pushstring "|"
        add
        getlocal3
        callproperty join, 0
        add
        pushstring "|"
        add
        getlocal3
        pushbyte 12
        callproperty indexOf, 1
        add
        pushstring "|"
        add
        findpropstrict package("glimt.programs")::restOf
        pushbyte 1
        pushbyte 2
        pushstring "c"
        callproperty package("glimt.programs")::restOf, 3
        add
        pushstring "|"
        add
        findpropstrict package("glimt.programs")::argumentsOf
        pushbyte 7
        pushbyte 8
        pushbyte 9
        callproperty package("glimt.programs")::argumentsOf, 3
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
