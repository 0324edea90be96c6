// Reads of a property of a local (getlocal, then getproperty), which the interpreter runs as one
// step when the read's site knows the object's type: int, Number, untyped and String slots,
// a getter (run in place, and one that throws into a handler whose range starts at the read,
// not at the getlocal), an object of another class with the same name, a plain object whose
// key moves in its table, a string's and an array's length, and null. Each read runs three turns so
// that the sites have learned before the last ones.
package glimt.programs {
    public class Point {
        public var x:int = 0;
        public var y:Number = 0;
        public var label:* = 0;
        public var name:String = null;

        public function Point(x:int) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty x
            getlocal0
            getlocal1
            convert_d
            pushdouble 0.5
            add
            setproperty y
            getlocal0
            pushstring "L"
            getlocal1
            add
            setproperty label
            getlocal0
            pushstring "N"
            getlocal1
            add
            setproperty name
            returnvoid
        }

        // this.x + this.y
        public function get sum():* asm {
            getlocal0
            getproperty x
            getlocal0
            getproperty y
            add
            returnvalue
        }

        // throw "no " + this.x
        public function get fails():* asm {
            pushstring "no "
            getlocal0
            getproperty x
            add
            throw
        }
    }

    // Another class with an x of another kind: the sites meet a second type.
    public class Other {
        public var x:* = "other";
    }

    // o.x
    public function readX(o:*):* asm {
        getlocal1
        getproperty [public, package("glimt.programs")]::x
        returnvalue
    }

    // v.length: of a string (no object) and of an array.
    public function readLength(v:*):* asm {
        getlocal1
        getproperty [public, package("glimt.programs")]::length
        returnvalue
    }

    // [p.x, p.y, p.label, p.name, p.sum].join(" ")
    public function readAll(p:*):* asm {
        getlocal1
        getproperty [public, package("glimt.programs")]::x
        pushstring " "
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::y
        add
        pushstring " "
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::label
        add
        pushstring " "
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::name
        add
        pushstring " "
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::sum
        add
        returnvalue
    }

    // try { return "read " + p.fails; } catch (e) { return "caught " + e; }, the handler's
    // range starting at the getproperty.
    public function readFails(p:*):* asm {
        .catch readStart, readEnd, caught
        pushstring "read "
        getlocal1
    readStart:
        getproperty [public, package("glimt.programs")]::fails
    readEnd:
        add
        returnvalue
    caught:
        setlocal2
        pushstring "caught "
        getlocal2
        add
        returnvalue
    }

    // try { return "read " + o.x; } catch (e) { return "caught"; }, the handler's range holding
    // the getlocal too.
    public function readGuarded(o:*):* asm {
        .catch readStart, readEnd, caught
        pushstring "read "
    readStart:
        getlocal1
        getproperty [public, package("glimt.programs")]::x
    readEnd:
        add
        returnvalue
    caught:
        pop
        pushstring "caught"
        returnvalue
    }

    // out + v + "\n"
    public function line(out:*, v:*):* asm {
        getlocal1
        getlocal2
        add
        pushstring "\n"
        add
        returnvalue
    }

    public function main():* asm {
        // p = new Point(3); q = new Point(-7); other = new Other();
        // plain = { x: "first" }; moved = { a: 1, b: 2, c: 3, x: "moved" }
        findpropstrict [package("glimt.programs"), public]::Point
        pushbyte 3
        constructprop [package("glimt.programs"), public]::Point, 1
        setlocal2
        findpropstrict [package("glimt.programs"), public]::Point
        pushbyte -7
        constructprop [package("glimt.programs"), public]::Point, 1
        setlocal3
        findpropstrict [package("glimt.programs"), public]::Other
        constructprop [package("glimt.programs"), public]::Other, 0
        setlocal 4
        pushstring "x"
        pushstring "first"
        newobject 1
        setlocal 5
        pushstring "a"
        pushbyte 1
        pushstring "b"
        pushbyte 2
        pushstring "c"
        pushbyte 3
        pushstring "x"
        pushstring "moved"
        newobject 4
        setlocal 6
        pushstring ""
        setlocal1
        pushbyte 0
        setlocal 7
        jump test
    turn:
        label
        // readX of each kind of object and of values that are none.
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        findpropstrict [package("glimt.programs"), public]::readX
        getlocal2
        callproperty [package("glimt.programs"), public]::readX, 1
        pushstring " "
        add
        findpropstrict [package("glimt.programs"), public]::readX
        getlocal 4
        callproperty [package("glimt.programs"), public]::readX, 1
        add
        pushstring " "
        add
        findpropstrict [package("glimt.programs"), public]::readX
        getlocal 5
        callproperty [package("glimt.programs"), public]::readX, 1
        add
        pushstring " "
        add
        findpropstrict [package("glimt.programs"), public]::readX
        getlocal 6
        callproperty [package("glimt.programs"), public]::readX, 1
        add
        pushstring " "
        add
        findpropstrict [package("glimt.programs"), public]::readX
        getlocal3
        callproperty [package("glimt.programs"), public]::readX, 1
        add
        pushstring " "
        add
        findpropstrict [package("glimt.programs"), public]::readLength
        pushstring "text"
        callproperty [package("glimt.programs"), public]::readLength, 1
        add
        pushstring " "
        add
        findpropstrict [package("glimt.programs"), public]::readLength
        pushbyte 1
        pushbyte 2
        newarray 2
        callproperty [package("glimt.programs"), public]::readLength, 1
        add
        callproperty [package("glimt.programs"), public]::line, 2
        setlocal1
        // readAll(p), readAll(q)
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        findpropstrict [package("glimt.programs"), public]::readAll
        getlocal2
        callproperty [package("glimt.programs"), public]::readAll, 1
        pushstring " | "
        add
        findpropstrict [package("glimt.programs"), public]::readAll
        getlocal3
        callproperty [package("glimt.programs"), public]::readAll, 1
        add
        callproperty [package("glimt.programs"), public]::line, 2
        setlocal1
        // readFails(p), readGuarded(null), readGuarded(plain)
        findpropstrict [package("glimt.programs"), public]::line
        getlocal1
        findpropstrict [package("glimt.programs"), public]::readFails
        getlocal2
        callproperty [package("glimt.programs"), public]::readFails, 1
        pushstring " | "
        add
        findpropstrict [package("glimt.programs"), public]::readGuarded
        pushnull
        callproperty [package("glimt.programs"), public]::readGuarded, 1
        add
        pushstring " | "
        add
        findpropstrict [package("glimt.programs"), public]::readGuarded
        getlocal 5
        callproperty [package("glimt.programs"), public]::readGuarded, 1
        add
        callproperty [package("glimt.programs"), public]::line, 2
        setlocal1
        // Between turns: p.x += 10; q.y = q.y * 2; plain.x += "!"; moved's x goes to another
        // slot of its table (deleted and added after a new key).
        getlocal2
        getlocal2
        getproperty [public, package("glimt.programs")]::x
        pushbyte 10
        add
        setproperty [public, package("glimt.programs")]::x
        getlocal3
        getlocal3
        getproperty [public, package("glimt.programs")]::y
        pushbyte 2
        multiply
        setproperty [public, package("glimt.programs")]::y
        getlocal 5
        getlocal 5
        getproperty [public, package("glimt.programs")]::x
        pushstring "!"
        add
        setproperty [public, package("glimt.programs")]::x
        getlocal 6
        deleteproperty [public, package("glimt.programs")]::x
        pop
        getlocal 6
        pushstring "k"
        getlocal 7
        add
        getlocal 7
        setproperty [public]::[]
        getlocal 6
        pushstring "moved"
        getlocal 7
        add
        setproperty [public, package("glimt.programs")]::x
        inclocal_i 7
    test:
        getlocal 7
        pushbyte 3
        iflt turn
        getlocal1
        returnvalue
    }
}

// The entry script makes the classes, then prints what main answers.
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #0
    popscope
    initproperty package("glimt.programs")::Point
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #1
    popscope
    initproperty package("glimt.programs")::Other
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
