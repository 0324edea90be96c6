// Lexical lookups from methods and closures, whose outer scope chains hold more than the global
// object: a package function called from methods of two classes, a class variable found on the
// class object of the chain, a closure over the receiver that finds the receiver's own method
// on one type and the package function on the other (the two called in turn, so that each
// finds what the other's lookup left), and a closure made inside a with-scope whose object
// loses the name, after which the package variable answers.
package glimt.programs {
    public var b:* = "global b";

    public function helper():* asm {
        pushstring "global"
        returnvalue
    }

    // function () { return helper(); }, made with the receiver as a scope.
    closure function callHelper():* asm {
        findpropstrict [public, package("glimt.programs")]::helper
        callproperty [public, package("glimt.programs")]::helper, 0
        returnvalue
    }

    // function () { return b; }, made inside with (o).
    closure function readB():* asm {
        getlex [public, package("glimt.programs")]::b
        returnvalue
    }

    public class Base {
        public static var made:int = 0;

        public function Base() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        // helper(), found on the global object past the class objects of the outer chain.
        public function viaMethod():* asm {
            findpropstrict glimt.programs.helper
            callproperty glimt.programs.helper, 0
            returnvalue
        }

        // ++made, found on the class object in the outer chain.
        public function bump():* asm {
            findpropstrict made
            findpropstrict made
            getproperty made
            increment_i
            setproperty made
            getlex made
            returnvalue
        }

        public function closure():* asm {
            getlocal0
            pushscope
            newfunction #1  // callHelper
            returnvalue
        }
    }

    public class Sub extends Base {
        public function Sub() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        public function helper():* asm {
            pushstring "sub"
            returnvalue
        }
    }

    // with (o = { b: "o.b" }) f = function () { return b; }; then f(), delete o.b, f() twice.
    public function withClosure():* asm {
        pushstring "b"
        pushstring "o.b"
        newobject 1
        setlocal1
        getlocal1
        pushwith
        newfunction #2  // readB
        setlocal2
        popscope
        pushstring " "
        getlocal2
        pushnull
        call 0
        add
        getlocal1
        deleteproperty b
        pop
        pushstring " "
        add
        getlocal2
        pushnull
        call 0
        add
        pushstring " "
        add
        getlocal2
        pushnull
        call 0
        add
        returnvalue
    }

    public function main():* asm {
        // local1 = new Base(), local2 = new Sub(), local3 and local4 = their closures.
        findpropstrict Base
        constructprop Base, 0
        setlocal1
        findpropstrict Sub
        constructprop Sub, 0
        setlocal2
        getlocal1
        callproperty closure, 0
        setlocal3
        getlocal2
        callproperty closure, 0
        setlocal 4
        pushstring ""
        setlocal 5
        pushbyte 0
        setlocal 6
        jump test
    loop:
        label
        getlocal 5
        getlocal3
        pushnull
        call 0
        add
        pushstring " "
        add
        getlocal 4
        pushnull
        call 0
        add
        pushstring " "
        add
        getlocal1
        callproperty viaMethod, 0
        add
        pushstring " "
        add
        getlocal2
        callproperty viaMethod, 0
        add
        pushstring " "
        add
        getlocal1
        callproperty bump, 0
        add
        pushstring " "
        add
        getlocal2
        callproperty bump, 0
        add
        pushstring ";"
        add
        setlocal 5
        inclocal_i 6
    test:
        getlocal 6
        pushbyte 3
        iflt loop
        getlocal 5
        findpropstrict glimt.programs.withClosure
        callproperty glimt.programs.withClosure, 0
        add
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
    initproperty package("glimt.programs")::Base
    getscopeobject 0
    getlex Object
    pushscope
    getlex package("glimt.programs")::Base
    pushscope
    getlex package("glimt.programs")::Base
    newclass #1
    popscope
    popscope
    initproperty package("glimt.programs")::Sub
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
