// Reads and writes of a class's declared slots, each kind through sites of its own that have
// learned the class before the second round, which then reads and writes in place: an untyped
// slot takes any value (undefined too, through the full path), an int slot the low 32 bits
// (ToInt32, of an integer past 32 bits too), a uint slot ToUint32, a Number slot the number, and the String and Boolean slots
// their conversions; an int constant is read in place.
package glimt.programs {
    public class Slots {
        public var a:* = 0;
        public var i:int = 0;
        public var u:uint = 0;
        public var d:Number = 0;
        public var s:String = null;
        public var b:Boolean = false;
        public const c:int = 9;

        public function Slots() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    // o.a = v
    public function set_a(o:*, v:*):* asm {
        getlocal1
        getlocal2
        setproperty [public, package("glimt.programs")]::a
        returnvoid
    }

    // o.i = v
    public function set_i(o:*, v:*):* asm {
        getlocal1
        getlocal2
        setproperty [public, package("glimt.programs")]::i
        returnvoid
    }

    // o.u = v
    public function set_u(o:*, v:*):* asm {
        getlocal1
        getlocal2
        setproperty [public, package("glimt.programs")]::u
        returnvoid
    }

    // o.d = v
    public function set_d(o:*, v:*):* asm {
        getlocal1
        getlocal2
        setproperty [public, package("glimt.programs")]::d
        returnvoid
    }

    // o.s = v
    public function set_s(o:*, v:*):* asm {
        getlocal1
        getlocal2
        setproperty [public, package("glimt.programs")]::s
        returnvoid
    }

    // o.b = v
    public function set_b(o:*, v:*):* asm {
        getlocal1
        getlocal2
        setproperty [public, package("glimt.programs")]::b
        returnvoid
    }

    // The slots as text: a,i,u,d,s,b,c
    public function describe(o:*):* asm {
        pushstring ""
        getlocal1
        getproperty [public, package("glimt.programs")]::a
        pushstring ","
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::i
        add
        pushstring ","
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::u
        add
        pushstring ","
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::d
        add
        pushstring ","
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::s
        add
        pushstring ","
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::b
        add
        pushstring ","
        add
        getlocal1
        getproperty [public, package("glimt.programs")]::c
        add
        add
        returnvalue
    }

    // Every slot of o set to v, then the slots as text.
    public function row(o:*, v:*):* asm {
        findpropstrict [package("glimt.programs"), public]::set_a
        getlocal1
        getlocal2
        callpropvoid [package("glimt.programs"), public]::set_a, 2
        findpropstrict [package("glimt.programs"), public]::set_i
        getlocal1
        getlocal2
        callpropvoid [package("glimt.programs"), public]::set_i, 2
        findpropstrict [package("glimt.programs"), public]::set_u
        getlocal1
        getlocal2
        callpropvoid [package("glimt.programs"), public]::set_u, 2
        findpropstrict [package("glimt.programs"), public]::set_d
        getlocal1
        getlocal2
        callpropvoid [package("glimt.programs"), public]::set_d, 2
        findpropstrict [package("glimt.programs"), public]::set_s
        getlocal1
        getlocal2
        callpropvoid [package("glimt.programs"), public]::set_s, 2
        findpropstrict [package("glimt.programs"), public]::set_b
        getlocal1
        getlocal2
        callpropvoid [package("glimt.programs"), public]::set_b, 2
        findpropstrict [package("glimt.programs"), public]::describe
        getlocal1
        callproperty [package("glimt.programs"), public]::describe, 1
        returnvalue
    }

    public function main():* asm {
        findpropstrict [package("glimt.programs"), public]::Slots
        constructprop [package("glimt.programs"), public]::Slots, 0
        setlocal3
        pushstring ""
        setlocal2
        pushbyte 0
        setlocal1
    round:
        label
        getlocal2
        findpropstrict [package("glimt.programs"), public]::row
        getlocal3
        pushbyte 5
        callproperty [package("glimt.programs"), public]::row, 2
        add
        pushstring "\n"
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::row
        getlocal3
        pushbyte -1
        callproperty [package("glimt.programs"), public]::row, 2
        add
        pushstring "\n"
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::row
        getlocal3
        pushdouble 2.75
        callproperty [package("glimt.programs"), public]::row, 2
        add
        pushstring "\n"
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::row
        getlocal3
        pushstring "12"
        callproperty [package("glimt.programs"), public]::row, 2
        add
        pushstring "\n"
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::row
        getlocal3
        pushundefined
        callproperty [package("glimt.programs"), public]::row, 2
        add
        pushstring "\n"
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::row
        getlocal3
        pushnull
        callproperty [package("glimt.programs"), public]::row, 2
        add
        pushstring "\n"
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::row
        getlocal3
        pushtrue
        callproperty [package("glimt.programs"), public]::row, 2
        add
        pushstring "\n"
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::row
        getlocal3
        pushint 2147483647
        callproperty [package("glimt.programs"), public]::row, 2
        add
        pushstring "\n"
        add
        setlocal2
        getlocal2
        findpropstrict [package("glimt.programs"), public]::row
        getlocal3
        pushint 2147483647
        pushint 2147483647
        add
        pushbyte 7
        add
        callproperty [package("glimt.programs"), public]::row, 2
        add
        pushstring "\n"
        add
        setlocal2
        inclocal_i 1
        getlocal1
        pushbyte 2
        iflt round
        getlocal2
        returnvalue
    }
}

// The entry script makes the class, then prints what main answers.
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #0
    popscope
    initproperty package("glimt.programs")::Slots
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
