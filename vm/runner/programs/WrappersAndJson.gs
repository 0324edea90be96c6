// Boolean, JSON, CompressionAlgorithm and Error.throwError from a script: Boolean's
// constructor and prototype functions (the prototype itself reads as false, another receiver
// is refused), JSON text both ways (undefined has no JSON text, and JSON makes no instances),
// the compression names, and an error thrown by number through throwError.
package glimt.programs {
    // function () { Error.throwError(RangeError, 1125, 7, 3); }
    closure function throwRange(ignored:*):* asm {
        getlex Error
        getlex RangeError
        pushshort 1125
        pushbyte 7
        pushbyte 3
        callpropvoid throwError, 4
        returnvoid
    }

    // function () { return Boolean.prototype.toString.call(5); }
    closure function booleanToStringOfFive(ignored:*):* asm {
        getlex Boolean
        getproperty prototype
        getproperty toString
        pushbyte 5
        callproperty call, 1
        returnvalue
    }

    // function () { return new JSON(); }
    closure function newJson(ignored:*):* asm {
        getlex JSON
        construct 0
        returnvalue
    }

    public function main():* asm {
        findpropstrict print
        getlex Boolean
        pushtrue
        construct 1
        callproperty toString, 0
        getlex Boolean
        pushfalse
        construct 1
        callproperty valueOf, 0
        getlex Boolean
        getproperty prototype
        callproperty toString, 0
        getlex Boolean
        getproperty prototype
        callproperty valueOf, 0
        callpropvoid print, 4
        // Boolean.prototype.toString with a number as receiver.
        findpropstrict print
        findpropstrict package("glimt.runner")::tryCall
        pushstring "f"
        newfunction #1
        newobject 1
        pushstring "f"
        pushundefined
        callproperty package("glimt.runner")::tryCall, 3
        callpropvoid print, 1
        // JSON.stringify of a nested value, of undefined, and with an indent of two.
        findpropstrict print
        getlex JSON
        pushstring "a"
        pushbyte 1
        pushstring "x"
        pushnull
        pushtrue
        newarray 4
        newobject 1
        callproperty stringify, 1
        callpropvoid print, 1
        findpropstrict print
        getlex JSON
        pushundefined
        callproperty stringify, 1
        pushnull
        equals
        callpropvoid print, 1
        findpropstrict print
        getlex JSON
        pushstring "b"
        pushbyte 2
        newobject 1
        pushnull
        pushbyte 2
        callproperty stringify, 3
        callpropvoid print, 1
        // new JSON() is refused.
        findpropstrict print
        findpropstrict package("glimt.runner")::tryCall
        pushstring "f"
        newfunction #2
        newobject 1
        pushstring "f"
        pushundefined
        callproperty package("glimt.runner")::tryCall, 3
        callpropvoid print, 1
        // JSON.parse and a member of what it made.
        findpropstrict print
        getlex JSON
        pushstring "[1,{\"b\":[true,\"c\"]}]"
        callproperty parse, 1
        pushbyte 1
        getproperty [public]::[]
        getproperty b
        pushbyte 1
        getproperty [public]::[]
        callpropvoid print, 1
        // The compression algorithms' names and an instance.
        findpropstrict print
        getlex glimt.utils.CompressionAlgorithm
        getproperty LZMA
        getlex glimt.utils.CompressionAlgorithm
        getproperty DEFLATE
        getlex glimt.utils.CompressionAlgorithm
        construct 0
        typeof
        callpropvoid print, 3
        // An error thrown by number: its class and its number's message.
        findpropstrict print
        findpropstrict package("glimt.runner")::tryCall
        pushstring "f"
        newfunction #0
        newobject 1
        pushstring "f"
        pushundefined
        callproperty package("glimt.runner")::tryCall, 3
        callpropvoid print, 1
        pushstring "done"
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
