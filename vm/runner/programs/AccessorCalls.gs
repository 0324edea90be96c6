// Getter and setter calls and constructions: an accessor pair over a slot, read and written
// once an iteration, and a new object every eighth iteration that takes over the value, by
// names that carry the open namespaces.
package glimt.programs {
    public class Counter {
        public var count:int = 0;

        public function Counter() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        public function get n():int asm {
            getlocal0
            getproperty count
            returnvalue
        }

        public function set n(v:int):void asm {
            getlocal0
            getlocal1
            setproperty count
            returnvoid
        }
    }

    // let c = new Counter();
    // for (let i = 0; i < k; i++) {
    //     c.n = (c.n + i) % 1000003;
    //     if ((i & 7) == 0) { const d = new Counter(); d.n = c.n; c = d; }
    // }
    // return c.n;
    public function accessors(k:*):* asm {
        findpropstrict [package("glimt.programs"), public]::Counter
        constructprop [package("glimt.programs"), public]::Counter, 0
        setlocal2
        pushbyte 0
        setlocal3
        jump test
    loop:
        label
        getlocal2
        getlocal2
        getproperty [public, package("glimt.programs")]::n
        getlocal3
        add
        pushint 1000003
        modulo
        setproperty [public, package("glimt.programs")]::n
        getlocal3
        pushbyte 7
        bitand
        pushbyte 0
        ifne next
        findpropstrict [package("glimt.programs"), public]::Counter
        constructprop [package("glimt.programs"), public]::Counter, 0
        dup
        getlocal2
        getproperty [public, package("glimt.programs")]::n
        setproperty [public, package("glimt.programs")]::n
        setlocal2
    next:
        inclocal 3
    test:
        getlocal3
        getlocal1
        iflt loop
        getlocal2
        getproperty [public, package("glimt.programs")]::n
        returnvalue
    }

    public function main():* asm {
        findpropstrict [package("glimt.programs"), public]::accessors
        pushshort 1000
        callproperty [package("glimt.programs"), public]::accessors, 1
        returnvalue
    }

    // accessors(1000000) and the nanoseconds it took, for the interpreter's benchmarks.
    public function bench():* asm {
        findpropstrict glimt.runner.nanoseconds
        callproperty glimt.runner.nanoseconds, 0
        setlocal1
        findpropstrict [package("glimt.programs"), public]::accessors
        pushint 1000000
        callproperty [package("glimt.programs"), public]::accessors, 1
        convert_s
        pushstring " "
        add
        findpropstrict glimt.runner.nanoseconds
        callproperty glimt.runner.nanoseconds, 0
        getlocal1
        subtract
        add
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
    initproperty package("glimt.programs")::Counter
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
