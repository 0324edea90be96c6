// A Proxy subclass that records every call of its nine methods, and the script operators
// that drive it.
package glimt.tests {
    import glimt.utils.*;

    // The calls recorded, each ended by ";".
    public var calls:String = "";

    public function note(text:*):void asm {
        findproperty glimt.tests.calls
        getlex glimt.tests.calls
        getlocal1
        add
        pushstring ";"
        add
        setproperty glimt.tests.calls
        returnvoid
    }

    public class Recorder extends Proxy {
        public function Recorder() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        override glimt_proxy function getProperty(name:*):* asm {
            findpropstrict glimt.tests.note
            pushstring "get "
            getlocal1
            add
            callpropvoid glimt.tests.note, 1
            pushstring "value of "
            getlocal1
            add
            returnvalue
        }

        override glimt_proxy function setProperty(name:*, value:*):void asm {
            findpropstrict glimt.tests.note
            pushstring "set "
            getlocal1
            add
            pushstring "="
            add
            getlocal2
            add
            callpropvoid glimt.tests.note, 1
            returnvoid
        }

        override glimt_proxy function callProperty(name:*, ...rest):* asm {
            findpropstrict glimt.tests.note
            pushstring "call "
            getlocal1
            add
            pushstring "("
            add
            getlocal2
            pushbyte 0
            getproperty [public]::[]
            add
            pushstring ","
            add
            getlocal2
            pushbyte 1
            getproperty [public]::[]
            add
            pushstring ")"
            add
            callpropvoid glimt.tests.note, 1
            pushstring "called"
            returnvalue
        }

        override glimt_proxy function hasProperty(name:*):Boolean asm {
            findpropstrict glimt.tests.note
            pushstring "has "
            getlocal1
            add
            callpropvoid glimt.tests.note, 1
            getlocal1
            pushstring "missing"
            equals
            not
            returnvalue
        }

        override glimt_proxy function deleteProperty(name:*):Boolean asm {
            findpropstrict glimt.tests.note
            pushstring "delete "
            getlocal1
            add
            callpropvoid glimt.tests.note, 1
            pushfalse
            returnvalue
        }

        override glimt_proxy function getDescendants(name:*):* asm {
            findpropstrict glimt.tests.note
            pushstring "descendants "
            getlocal1
            add
            callpropvoid glimt.tests.note, 1
            pushnull
            returnvalue
        }

        // Two names: 1 and 2, then 0 ends the loop.
        override glimt_proxy function nextNameIndex(index:int):int asm {
            findpropstrict glimt.tests.note
            pushstring "nextNameIndex "
            getlocal1
            add
            callpropvoid glimt.tests.note, 1
            getlocal1
            pushbyte 2
            ifge done
            getlocal1
            increment_i
            returnvalue
        done:
            pushbyte 0
            returnvalue
        }

        override glimt_proxy function nextName(index:int):String asm {
            findpropstrict glimt.tests.note
            pushstring "nextName "
            getlocal1
            add
            callpropvoid glimt.tests.note, 1
            pushstring "n"
            getlocal1
            add
            returnvalue
        }

        override glimt_proxy function nextValue(index:int):* asm {
            findpropstrict glimt.tests.note
            pushstring "nextValue "
            getlocal1
            add
            callpropvoid glimt.tests.note, 1
            getlocal1
            pushbyte 10
            multiply
            returnvalue
        }
    }

    // Each operator once on a recorder; the record of the calls.
    public function driveRecorder():* asm {
        findproperty glimt.tests.calls
        pushstring ""
        setproperty glimt.tests.calls
        findpropstrict glimt.tests.Recorder
        constructprop glimt.tests.Recorder, 0
        setlocal1
        // Reads: by name, by computed name, by index, as an attribute, in a namespace.
        findpropstrict glimt.tests.note
        getlocal1
        getproperty x
        callpropvoid glimt.tests.note, 1
        getlocal1
        pushstring "y"
        getproperty [public]::[]
        pop
        getlocal1
        pushbyte 3
        getproperty [public]::[]
        pop
        getlocal1
        getproperty @x
        pop
        getlocal1
        getproperty glimt_proxy::x
        pop
        // Writes by name and by index.
        getlocal1
        pushbyte 5
        setproperty z
        getlocal1
        pushbyte 4
        pushstring "four"
        setproperty [public]::[]
        // in, delete, a call, the descendants operator.
        findpropstrict glimt.tests.note
        pushstring "w"
        getlocal1
        in
        callpropvoid glimt.tests.note, 1
        findpropstrict glimt.tests.note
        pushstring "missing"
        getlocal1
        in
        callpropvoid glimt.tests.note, 1
        findpropstrict glimt.tests.note
        getlocal1
        deleteproperty z
        callpropvoid glimt.tests.note, 1
        findpropstrict glimt.tests.note
        getlocal1
        pushbyte 1
        pushbyte 2
        callproperty f, 2
        callpropvoid glimt.tests.note, 1
        getlocal1
        getdescendants kids
        pop
        // for-in over names and values.
        pushbyte 0
        setlocal2
        jump test
    loop:
        label
        findpropstrict glimt.tests.note
        pushstring "for "
        getlocal1
        getlocal2
        nextname
        add
        pushstring "="
        add
        getlocal1
        getlocal2
        nextvalue
        add
        callpropvoid glimt.tests.note, 1
    test:
        hasnext2 1, 2
        iftrue loop
        getlex glimt.tests.calls
        returnvalue
    }
}
