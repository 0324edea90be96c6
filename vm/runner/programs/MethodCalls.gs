// Method calls on a class instance: a method that reads and writes a slot of its receiver,
// called by a name that carries the open namespaces.
package glimt.programs {
    public class Counter {
        public var total:int = 0;

        // this.total = (this.total + k) % 1000003; return this.total;
        public function add(k:*):* asm {
            getlocal0
            getlocal0
            getproperty [public, package("glimt.programs")]::total
            getlocal1
            add
            pushint 1000003
            modulo
            setproperty [public, package("glimt.programs")]::total
            getlocal0
            getproperty [public, package("glimt.programs")]::total
            returnvalue
        }
    }

    // const c = new Counter(); let s = 0;
    // for (let i = 0; i < n; i++) s = (s + c.add(i & 7)) % 1000003;
    // return s;
    public function calls(n:*):* asm {
        findpropstrict [package("glimt.programs"), public]::Counter
        constructprop [package("glimt.programs"), public]::Counter, 0
        setlocal2
        pushbyte 0
        setlocal3
        pushbyte 0
        setlocal 4
        jump test
    loop:
        label
        getlocal3
        getlocal2
        getlocal 4
        pushbyte 7
        bitand
        callproperty [public, package("glimt.programs")]::add, 1
        add
        pushint 1000003
        modulo
        setlocal3
        inclocal 4
    test:
        getlocal 4
        getlocal1
        iflt loop
        getlocal3
        returnvalue
    }

    public function main():* asm {
        findpropstrict [package("glimt.programs"), public]::calls
        pushshort 1000
        callproperty [package("glimt.programs"), public]::calls, 1
        returnvalue
    }

    // calls(1000000) and the nanoseconds it took, for the interpreter's benchmarks.
    public function bench():* asm {
        findpropstrict glimt.runner.nanoseconds
        callproperty glimt.runner.nanoseconds, 0
        setlocal1
        findpropstrict [package("glimt.programs"), public]::calls
        pushint 1000000
        callproperty [package("glimt.programs"), public]::calls, 1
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
