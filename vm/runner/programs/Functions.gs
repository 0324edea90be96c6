// Function objects: a constructor that closes over its maker's activation, new with it, a
// property added to its prototype seen through the instance, the prototype's hidden
// constructor link, a constructor whose object result replaces the instance, call and apply
// with an explicit receiver, and a bound call method.
package glimt.programs {
    // function (x) { this.x = x * factor; }
    closure function Point(x:*):* asm {
        getlocal0
        getlocal1
        getlex factor
        multiply
        setproperty x
        returnvoid
    }

    // function () { return { made: true }; }
    closure function Maker():* asm {
        pushstring "made"
        pushtrue
        newobject 1
        returnvalue
    }

    // function (a = 1, b = 1) { return this.base + a * b; }
    closure function weigh(a:* = 1, b:* = 1):* asm {
        getlocal0
        getproperty base
        getlocal1
        getlocal2
        multiply
        add
        returnvalue
    }

    public function makeConstructor(factor:*):* asm {
        .slot factor:*
        newactivation
        dup
        setlocal2
        pushscope
        getlocal2
        getlocal1
        setslot 1
        newfunction #0  // Point
        returnvalue
    }

    public function main():* asm {
        findpropstrict glimt.programs.makeConstructor
        pushbyte 2
        callproperty glimt.programs.makeConstructor, 1
        setlocal1
        getlocal1
        pushbyte 5
        construct 1
        setlocal2
        getlocal1
        getproperty prototype
        pushbyte 7
        setproperty y
        // p.x, p.y through the prototype, p.constructor === Point
        getlocal2
        getproperty x
        convert_s
        pushstring " "
        add
        getlocal2
        getproperty y
        add
        pushstring " "
        add
        getlocal2
        getproperty constructor
        getlocal1
        strictequals
        add
        // for..in over the prototype lists only y: constructor is hidden.
        pushstring " "
        add
        getlocal1
        getproperty prototype
        pushstring "constructor"
        callproperty propertyIsEnumerable, 1
        add
        pushstring " "
        add
        newfunction #1  // Maker
        construct 0
        getproperty made
        add
        pushstring " "
        add
        getlocal1
        getproperty prototype
        typeof
        add
        // weigh.call({ base: 1 }, 2, 3) and weigh.apply({ base: 10 }, null)
        pushstring " "
        add
        newfunction #2  // weigh
        setlocal3
        getlocal3
        pushstring "base"
        pushbyte 1
        newobject 1
        pushbyte 2
        pushbyte 3
        callproperty namespace("http://glimt.org/2006/builtin")::call, 3
        add
        pushstring " "
        add
        getlocal3
        pushstring "base"
        pushbyte 10
        newobject 1
        pushnull
        callproperty namespace("http://glimt.org/2006/builtin")::apply, 2
        add
        // A bound call method keeps weigh as its receiver: c({ base: 2 }, 3, 4).
        pushstring " "
        add
        getlocal3
        getproperty namespace("http://glimt.org/2006/builtin")::call
        pushnull
        pushstring "base"
        pushbyte 2
        newobject 1
        pushbyte 3
        pushbyte 4
        call 3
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
