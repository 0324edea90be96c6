// Calls of methods with declared int and Number parameters, each made twice from one loop so
// that the second round runs in the dispatch loop itself: arguments that already are integers of
// 32 bits pass as they are, the others (doubles, strings, null, an integer past 32 bits) are
// coerced as a call through the invoker coerces them, and so is the value given to a setter.
package glimt.programs {
    public class Mixer {
        public var total:int = 0;

        public function Mixer() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        // String(a * 1000 + c) + "/" + b
        public function mix(a:int, b:*, c:int):String asm {
            getlocal1
            pushshort 1000
            multiply
            getlocal3
            add
            convert_s
            pushstring "/"
            add
            getlocal2
            add
            returnvalue
        }

        // a * x
        public function scale(a:int, x:Number):Number asm {
            getlocal1
            getlocal2
            multiply
            returnvalue
        }

        public function set level(v:int):void asm {
            getlocal0
            getlocal1
            setproperty total
            returnvoid
        }
    }

    // let s = ""; for (let round = 0; round < 2; round++) s += one round's results; return s;
    public function main():* asm {
        findpropstrict Mixer
        constructprop Mixer, 0
        setlocal1
        pushstring ""
        setlocal2
        pushbyte 0
        setlocal3
    loop:
        label
        getlocal2
        getlocal1
        pushbyte 7
        pushstring "b"
        pushbyte 9
        callproperty mix, 3
        add
        pushstring " "
        add
        getlocal1
        pushdouble 2.9
        pushbyte 1
        pushdouble -3.7
        callproperty mix, 3
        add
        pushstring " "
        add
        getlocal1
        pushstring "12"
        pushnull
        pushdouble 4294967297.0
        callproperty mix, 3
        add
        pushstring " "
        add
        getlocal1
        pushdouble -2147483649.0
        pushtrue
        pushbyte 3
        callproperty mix, 3
        add
        pushstring " "
        add
        getlocal1
        pushint 2147483647
        pushbyte 2
        add
        pushstring "x"
        pushbyte 0
        callproperty mix, 3
        add
        pushstring " "
        add
        getlocal1
        pushbyte 3
        pushstring "1.5"
        callproperty scale, 2
        add
        pushstring " "
        add
        getlocal1
        pushdouble 2.5
        pushbyte 2
        callproperty scale, 2
        add
        pushstring " "
        add
        getlocal1
        pushdouble 5.9
        setproperty level
        getlocal1
        getproperty total
        add
        pushstring " "
        add
        getlocal1
        pushstring "-8"
        setproperty level
        getlocal1
        getproperty total
        add
        pushstring ";"
        add
        setlocal2
        inclocal_i 3
        getlocal3
        pushbyte 2
        iflt loop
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
    initproperty package("glimt.programs")::Mixer
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
