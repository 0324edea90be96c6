// Calls through one call instruction of functions that objects find on their prototypes: the
// slot the instruction learned in the prototype's table, an own function that hides the
// prototype's and is deleted again, the prototype's function replaced and moved to another
// slot, an object of the same type with another prototype, Array's push with and without an
// own push, and prototype values that are no functions.
package glimt.programs {
    // o.f()
    public function callF(o:*):* asm {
        getlocal1
        callproperty f, 0
        returnvalue
    }

    // a.push(v)
    public function pushTo(a:*, v:*):* asm {
        getlocal1
        getlocal2
        callproperty push, 1
        returnvalue
    }

    // try { return callF(o); } catch (e:TypeError) { return "TypeError"; }
    public function tryCallF(o:*):* asm {
        .catch start, end, handler, TypeError, e
    start:
        findpropstrict package("glimt.programs")::callF
        getlocal1
        callproperty package("glimt.programs")::callF, 1
        returnvalue
    end:
        returnvoid
    handler:
        pop
        pushstring "TypeError"
        returnvalue
    }

    // r + v + " "
    public function show(r:*, v:*):* asm {
        getlocal1
        getlocal2
        add
        pushstring " "
        add
        returnvalue
    }

    // function () {}: constructors whose prototypes main sets.
    closure function Maker():* asm {
        returnvoid
    }

    closure function Other():* asm {
        returnvoid
    }

    closure function fP():* asm {
        pushstring "p"
        returnvalue
    }

    closure function fOwn():* asm {
        pushstring "own"
        returnvalue
    }

    closure function fQ():* asm {
        pushstring "q"
        returnvalue
    }

    closure function fR():* asm {
        pushstring "r"
        returnvalue
    }

    closure function fP2():* asm {
        pushstring "p2"
        returnvalue
    }

    // function (v) { return "own push " + v; }
    closure function ownPush(v:*):* asm {
        pushstring "own push "
        getlocal1
        add
        returnvalue
    }

    public function main():* asm {
        pushstring ""
        setlocal1
        // p = { f: function () { return "p"; } }; Maker.prototype = p; x = new Maker()
        pushstring "f"
        newfunction #6  // fP
        newobject 1
        setlocal2
        newfunction #4  // Maker
        dup
        getlocal2
        setproperty prototype
        construct 0
        setlocal3
        // callF(x) twice: the second finds the prototype's slot the first learned
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::callF
        getlocal3
        callproperty package("glimt.programs")::callF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::callF
        getlocal3
        callproperty package("glimt.programs")::callF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // x.f = function () { return "own"; }: the object's own function answers
        getlocal3
        newfunction #7  // fOwn
        setproperty f
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::callF
        getlocal3
        callproperty package("glimt.programs")::callF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // delete x.f: the prototype's again
        getlocal3
        deleteproperty f
        pop
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::callF
        getlocal3
        callproperty package("glimt.programs")::callF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // p.f = function () { return "q"; }: a new value in the same slot
        getlocal2
        newfunction #8  // fQ
        setproperty f
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::callF
        getlocal3
        callproperty package("glimt.programs")::callF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // delete p.f; p.g = 1; p.h = 2; p.f = function () { return "r"; }: the key moves
        getlocal2
        deleteproperty f
        pop
        getlocal2
        pushbyte 1
        setproperty g
        getlocal2
        pushbyte 2
        setproperty h
        getlocal2
        newfunction #9  // fR
        setproperty f
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::callF
        getlocal3
        callproperty package("glimt.programs")::callF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // p2 = { a: 1, b: 2, f: function () { return "p2"; } }; Other.prototype = p2;
        // callF(new Other()): an object of the same type whose prototype is another one
        pushstring "a"
        pushbyte 1
        pushstring "b"
        pushbyte 2
        pushstring "f"
        newfunction #10  // fP2
        newobject 3
        setlocal 4
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::callF
        newfunction #5  // Other
        dup
        getlocal 4
        setproperty prototype
        construct 0
        callproperty package("glimt.programs")::callF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::callF
        getlocal3
        callproperty package("glimt.programs")::callF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // a = []; pushTo(a, 5); pushTo(a, 6): Array's push, from its prototype
        newarray 0
        setlocal 5
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::pushTo
        getlocal 5
        pushbyte 5
        callproperty package("glimt.programs")::pushTo, 2
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::pushTo
        getlocal 5
        pushbyte 6
        callproperty package("glimt.programs")::pushTo, 2
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // a.push = function (v) { return "own push " + v; }: the array's own function
        getlocal 5
        newfunction #11  // ownPush
        setproperty push
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::pushTo
        getlocal 5
        pushbyte 7
        callproperty package("glimt.programs")::pushTo, 2
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // delete a.push: the prototype's push again
        getlocal 5
        deleteproperty push
        pop
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::pushTo
        getlocal 5
        pushbyte 8
        callproperty package("glimt.programs")::pushTo, 2
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::show
        getlocal1
        getlocal 5
        pushstring "-"
        callproperty join, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // p.f = 5, then p.f = {}: values that are no functions raise a TypeError
        getlocal2
        pushbyte 5
        setproperty f
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::tryCallF
        getlocal3
        callproperty package("glimt.programs")::tryCallF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        getlocal2
        newobject 0
        setproperty f
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::tryCallF
        getlocal3
        callproperty package("glimt.programs")::tryCallF, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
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
