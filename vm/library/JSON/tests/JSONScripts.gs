// JSON with script callbacks: revivers, replacer functions and arrays, toJSON methods (one
// that gives the prototype of every later value a toJSON), a cycle, and a sealed class
// instance. Each function's result is compared with what Node.js
// gives for the same program (gen_json_script_table.js).
package glimt.tests {
    public var keys:String = "";

    public function logKey(key:*, value:*):* asm {
        findproperty glimt.tests.keys
        getlex glimt.tests.keys
        getlocal1
        add
        pushstring ";"
        add
        setproperty glimt.tests.keys
        getlocal2
        returnvalue
    }

    public function dropZero(key:*, value:*):* asm {
        getlocal1
        pushstring "0"
        ifne keep
        pushundefined
        returnvalue
    keep:
        getlocal2
        returnvalue
    }

    public function dropAll(key:*, value:*):* asm {
        pushundefined
        returnvalue
    }

    public function doubleNumbers(key:*, value:*):* asm {
        getlocal2
        typeof
        pushstring "number"
        ifne keep
        getlocal2
        pushbyte 2
        multiply
        returnvalue
    keep:
        getlocal2
        returnvalue
    }

    public class Stamp {
        public function toJSON(key:*):* asm {
            pushstring "stamp:"
            getlocal1
            add
            returnvalue
        }
    }

    public function lateToJSON(key:*):* asm {
        pushstring "late:"
        getlocal1
        add
        returnvalue
    }

    // Its toJSON gives Object's prototype a toJSON, which every later plain object and array
    // inherits.
    public class Arm {
        public function toJSON(key:*):* asm {
            getlex Object
            getproperty prototype
            getlex glimt.tests.lateToJSON
            setproperty toJSON
            pushstring "armed"
            returnvalue
        }
    }

    public class Vanish {
        public function toJSON(key:*):* asm {
            pushundefined
            returnvalue
        }
    }

    public function reviverOrder():* asm {
        findproperty glimt.tests.keys
        pushstring ""
        setproperty glimt.tests.keys
        getlex JSON
        pushstring "{\"a\":[1,{\"b\":2}]}"
        getlex glimt.tests.logKey
        callproperty parse, 2
        setlocal1
        getlex glimt.tests.keys
        pushstring "|"
        add
        getlex JSON
        getlocal1
        callproperty stringify, 1
        add
        returnvalue
    }

    public function reviverDeletes():* asm {
        getlex JSON
        getlex JSON
        pushstring "[1,2,3]"
        getlex glimt.tests.dropZero
        callproperty parse, 2
        callproperty stringify, 1
        returnvalue
    }

    public function replacerFunction():* asm {
        getlex JSON
        getlex JSON
        pushstring "[1,\"x\",[2,3],{\"a\":4}]"
        callproperty parse, 1
        getlex glimt.tests.doubleNumbers
        callproperty stringify, 2
        returnvalue
    }

    public function replacerArray():* asm {
        getlex JSON
        getlex JSON
        pushstring "{\"a\":1,\"1\":2,\"b\":3,\"c\":{\"b\":4,\"z\":5}}"
        callproperty parse, 1
        pushstring "b"
        pushbyte 1
        pushstring "a"
        pushstring "b"
        newobject 0
        pushnull
        pushstring "c"
        newarray 7
        callproperty stringify, 2
        returnvalue
    }

    public function replacerArrayIndented():* asm {
        getlex JSON
        getlex JSON
        pushstring "{\"a\":[1,{\"b\":2}],\"c\":3}"
        callproperty parse, 1
        pushstring "a"
        pushstring "b"
        newarray 2
        pushbyte 4
        callproperty stringify, 3
        returnvalue
    }

    // An undefined replacer is none, with or without the space after it.
    public function undefinedReplacer():* asm {
        getlex JSON
        getlex JSON
        pushstring "[1,{\"a\":[true,null]}]"
        callproperty parse, 1
        pushundefined
        callproperty stringify, 2
        pushstring "|"
        add
        getlex JSON
        getlex JSON
        pushstring "{\"a\":[1]}"
        callproperty parse, 1
        pushundefined
        pushbyte 2
        callproperty stringify, 3
        add
        returnvalue
    }

    public function toJSONMethods():* asm {
        getlex JSON
        pushstring "a"
        findpropstrict glimt.tests.Stamp
        constructprop glimt.tests.Stamp, 0
        newobject 1
        findpropstrict glimt.tests.Stamp
        constructprop glimt.tests.Stamp, 0
        newarray 1
        pushstring "c"
        findpropstrict glimt.tests.Vanish
        constructprop glimt.tests.Vanish, 0
        newobject 1
        findpropstrict glimt.tests.Vanish
        constructprop glimt.tests.Vanish, 0
        newarray 1
        newarray 4
        callproperty stringify, 1
        returnvalue
    }

    public function prototypeGainsToJSON():* asm {
        getlex JSON
        pushbyte 0
        newarray 1
        pushstring "a"
        pushbyte 1
        newobject 1
        findpropstrict glimt.tests.Arm
        constructprop glimt.tests.Arm, 0
        pushstring "b"
        pushbyte 2
        newobject 1
        pushbyte 3
        newarray 1
        newarray 5
        callproperty stringify, 1
        getlex Object
        getproperty prototype
        deleteproperty toJSON
        pop
        returnvalue
    }

    public function cycle():* asm {
        newobject 0
        setlocal1
        getlocal1
        getlocal1
        setproperty self
        getlex JSON
        getlocal1
        callproperty stringify, 1
        returnvalue
    }

    public function reviverDropsTheTop():* asm {
        getlex JSON
        pushstring "[1]"
        getlex glimt.tests.dropAll
        callproperty parse, 2
        returnvalue
    }

    public function sealedInstance():* asm {
        findpropstrict glimt.tests.Point
        constructprop glimt.tests.Point, 0
        dup
        pushbyte 1
        setproperty x
        dup
        pushbyte 2
        setproperty y
        dup
        pushstring "L"
        setproperty label
        dup
        pushbyte 9
        setproperty cache
        setlocal1
        getlex JSON
        getlocal1
        callproperty stringify, 1
        returnvalue
    }
}
