// What a new user meets first: Object.prototype's functions on a literal object made before
// any function object, instanceof with a function used as a constructor, and the methods of
// numbers called by their builtin-qualified names (as compiled code names them).
package glimt.programs {
    // function () { this.made = true; }
    closure function Thing():* asm {
        getlocal0
        pushtrue
        setproperty made
        returnvoid
    }

    // ({}).hasOwnProperty("x") + " " + ({ x: 1 }).hasOwnProperty("x"), before any function
    // object exists.
    public function ownProperties():* asm {
        newobject 0
        pushstring "x"
        callproperty hasOwnProperty, 1
        convert_s
        pushstring " "
        add
        pushstring "x"
        pushbyte 1
        newobject 1
        pushstring "x"
        callproperty hasOwnProperty, 1
        add
        pushstring " "
        add
        newobject 0
        callproperty toString, 0
        add
        returnvalue
    }

    // const t = new Thing(); t instanceof Thing, t instanceof Object, {} instanceof Thing,
    // t.made
    public function constructedInstances():* asm {
        newfunction #0  // Thing
        setlocal1
        getlocal1
        construct 0
        setlocal2
        getlocal2
        getlocal1
        instanceof
        convert_s
        pushstring " "
        add
        getlocal2
        getlex Object
        instanceof
        add
        pushstring " "
        add
        newobject 0
        getlocal1
        instanceof
        add
        pushstring " "
        add
        getlocal2
        getproperty made
        add
        returnvalue
    }

    // (3.14159).toFixed(2), (255).toString(16), (12345.678).toExponential(2),
    // (0.000123).toPrecision(2), (7).valueOf() + 1
    public function numberMethods():* asm {
        pushdouble 3.14159
        pushbyte 2
        callproperty namespace("http://glimt.org/2006/builtin")::toFixed, 1
        pushstring " "
        add
        pushshort 255
        pushbyte 16
        callproperty namespace("http://glimt.org/2006/builtin")::toString, 1
        add
        pushstring " "
        add
        pushdouble 12345.678
        pushbyte 2
        callproperty namespace("http://glimt.org/2006/builtin")::toExponential, 1
        add
        pushstring " "
        add
        pushdouble 0.000123
        pushbyte 2
        callproperty namespace("http://glimt.org/2006/builtin")::toPrecision, 1
        add
        pushstring " "
        add
        pushbyte 7
        callproperty namespace("http://glimt.org/2006/builtin")::valueOf, 0
        pushbyte 1
        add
        add
        returnvalue
    }
}

// The entry script prints each line; the literal objects come first.
script init asm {
    getlocal0
    pushscope
    findpropstrict print
    findpropstrict package("glimt.programs")::ownProperties
    callproperty package("glimt.programs")::ownProperties, 0
    callpropvoid print, 1
    findpropstrict print
    findpropstrict package("glimt.programs")::constructedInstances
    callproperty package("glimt.programs")::constructedInstances, 0
    callpropvoid print, 1
    findpropstrict print
    findpropstrict package("glimt.programs")::numberMethods
    callproperty package("glimt.programs")::numberMethods, 0
    callpropvoid print, 1
    returnvoid
}
