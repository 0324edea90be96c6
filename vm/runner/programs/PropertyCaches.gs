// The interpreter's property caches on dynamic objects: one read and one write instruction meet
// objects of one type whose key lies in different places of their tables, a table that grows
// under them, a key deleted and added again, and a property found on a prototype that changes.
package glimt.programs {
    // o.a, by a name that carries the open namespaces.
    public function readA(o:*):* asm {
        getlocal1
        getproperty [public, package("glimt.programs")]::a
        returnvalue
    }

    // o.a = v
    public function writeA(o:*, v:*):* asm {
        getlocal1
        getlocal2
        setproperty a
        returnvoid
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

    // function () {}: a constructor whose prototype main sets.
    closure function Maker():* asm {
        returnvoid
    }

    public function main():* asm {
        pushstring ""
        setlocal1
        // o1 = { a: 1, b: 2 }; o2 = { b: 3, c: 5, d: 6, e: 7, f: 8, a: 4 }
        pushstring "a"
        pushbyte 1
        pushstring "b"
        pushbyte 2
        newobject 2
        setlocal2
        pushstring "b"
        pushbyte 3
        pushstring "c"
        pushbyte 5
        pushstring "d"
        pushbyte 6
        pushstring "e"
        pushbyte 7
        pushstring "f"
        pushbyte 8
        pushstring "a"
        pushbyte 4
        newobject 6
        setlocal3
        // readA(o1), readA(o2), readA(o1), readA(o2)
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal2
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal3
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal2
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal3
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // writeA(o1, 10); writeA(o2, 20); writeA(o1, 11); readA(o1), readA(o2)
        findpropstrict package("glimt.programs")::writeA
        getlocal2
        pushbyte 10
        callpropvoid package("glimt.programs")::writeA, 2
        findpropstrict package("glimt.programs")::writeA
        getlocal3
        pushbyte 20
        callpropvoid package("glimt.programs")::writeA, 2
        findpropstrict package("glimt.programs")::writeA
        getlocal2
        pushbyte 11
        callpropvoid package("glimt.programs")::writeA, 2
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal2
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal3
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // g = { a: 1 }; for (i = 0; i < 40; i++) { g["k" + i] = i; writeA(g, readA(g) + 1); }
        // readA(g), g.k39
        pushstring "a"
        pushbyte 1
        newobject 1
        setlocal 4
        pushbyte 0
        setlocal 5
        jump grown
    grow:
        label
        getlocal 4
        pushstring "k"
        getlocal 5
        add
        getlocal 5
        setproperty [public]::[]
        findpropstrict package("glimt.programs")::writeA
        getlocal 4
        findpropstrict package("glimt.programs")::readA
        getlocal 4
        callproperty package("glimt.programs")::readA, 1
        increment
        callpropvoid package("glimt.programs")::writeA, 2
        inclocal 5
    grown:
        getlocal 5
        pushbyte 40
        iflt grow
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal 4
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::show
        getlocal1
        getlocal 4
        getproperty k39
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // delete o1.a; readA(o1); writeA(o1, 5); readA(o1)
        getlocal2
        deleteproperty a
        pop
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal2
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::writeA
        getlocal2
        pushbyte 5
        callpropvoid package("glimt.programs")::writeA, 2
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal2
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // p = { a: "p" }; Maker.prototype = p; x = new Maker();
        pushstring "a"
        pushstring "p"
        newobject 1
        setlocal 6
        newfunction #3  // Maker
        setlocal 7
        getlocal 7
        getlocal 6
        setproperty prototype
        getlocal 7
        construct 0
        setlocal 8
        // readA(x); writeA(x, "own"); readA(x); delete x.a; readA(x)
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal 8
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        findpropstrict package("glimt.programs")::writeA
        getlocal 8
        pushstring "own"
        callpropvoid package("glimt.programs")::writeA, 2
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal 8
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        getlocal 8
        deleteproperty a
        pop
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal 8
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        // writeA(p, "q"); readA(x); delete p.a; readA(x)
        findpropstrict package("glimt.programs")::writeA
        getlocal 6
        pushstring "q"
        callpropvoid package("glimt.programs")::writeA, 2
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal 8
        callproperty package("glimt.programs")::readA, 1
        callproperty package("glimt.programs")::show, 2
        setlocal1
        getlocal 6
        deleteproperty a
        pop
        findpropstrict package("glimt.programs")::show
        getlocal1
        findpropstrict package("glimt.programs")::readA
        getlocal 8
        callproperty package("glimt.programs")::readA, 1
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
