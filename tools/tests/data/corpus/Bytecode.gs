// Methods with real bytecode, for the interpreter and the tests.
package glimt.test {
    public namespace custom = "http://glimt.org/test/custom";

    public class Looper {
        public var total:int;
        public function Looper() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        public function sum(n:int):int asm {
            .maxstack 3
            pushbyte 0
            setlocal2
          loop:
            getlocal1
            pushbyte 0
            ifngt done
            getlocal2
            getlocal1
            add_i
            setlocal2
            declocal_i 1
            jump loop
          done:
            getlocal2
            returnvalue
        }

        public function pick(i:int):String asm {
            getlocal1
            lookupswitch other, [zero, one, two]
          zero:
            pushstring "zero"
            returnvalue
          one:
            pushstring "one"
            returnvalue
          two:
            pushstring "two\t\"2\""
            returnvalue
          other:
            pushstring ""
            returnvalue
        }

        public function guarded():* asm {
            .catch start, end, handler, Error, e
            .catch start, end, handler, *
          start:
            getlocal0
            pushscope
            findpropstrict Error
            pushstring "boom"
            constructprop Error, 1
            throw
          end:
            returnvoid
          handler:
            newcatch 0
            pop
            returnvoid
        }

        public function everything(a:*, b:Number):* asm {
            .maxstack 8
            .locals 8
            .maxscope 4
            .slot captured:int
            .const fixed:String
            bkpt
            nop
            label
            timestamp
            pushnull
            pushundefined
            pushtrue
            pushfalse
            pushnan
            pushbyte -128
            pushshort 32767
            pushint 100000
            pushint -2147483648
            pushuint 4294967295
            pushdouble 3.25
            pushdouble -Infinity
            pushnamespace custom
            pushnamespace package("glimt.test")
            pushnamespace internal
            pushnamespace private
            pushnamespace protected("glimt.test:Looper")
            pushnamespace staticprotected("x")
            pushnamespace explicit("y")
            pushnamespace namespace("urn:z")
            pop
            dup
            swap
            getlocal 5
            setlocal 5
            getlocal0
            getlocal1
            getlocal2
            getlocal3
            setlocal0
            setlocal1
            setlocal2
            setlocal3
            kill 4
            inclocal 4
            declocal 4
            inclocal_i 4
            declocal_i 4
            pushscope
            pushwith
            popscope
            getscopeobject 0
            getouterscope 1
            getglobalscope
            getglobalslot 1
            setglobalslot 1
            getslot 2
            setslot 2
            getsuper total
            setsuper total
            getproperty total
            getproperty @attr
            getproperty public::total
            getproperty custom::x
            getproperty glimt.test.Looper
            getproperty [public, custom, internal]::total
            getproperty @[public]::total
            getproperty [public, custom]::[]
            getproperty @[public]::[]
            getproperty (rt)::name
            getproperty @(rt)::name
            getproperty (rt)::[]
            getproperty @(rt)::[]
            getproperty "spaced name"
            setproperty total
            initproperty total
            deleteproperty total
            getdescendants child
            findpropstrict trace
            findproperty trace
            finddef trace
            getlex Math
            in
            checkfilter
            callproperty trace, 1
            callproplex trace, 2
            callpropvoid trace, 0
            callsuper toString, 0
            callsupervoid toString, 0
            callmethod 3, 1
            callstatic #0, 2
            call 2
            construct 1
            constructprop Looper, 0
            constructsuper 1
            applytype 1
            newobject 2
            newarray 3
            newactivation
            newfunction #0
            newclass Looper
            newcatch 0
            coerce int
            coerce Vector.<String>
            coerce __GS3__.vec.Vector.<glimt.test.Looper>
            astype String
            astypelate
            istype Looper
            istypelate
            instanceof
            typeof
            esc_xelem
            esc_xattr
            dxns "http://www.w3.org/1999/xhtml"
            dxnslate
            hasnext2 4, 5
            hasnext
            nextname
            nextvalue
            li8
            li16
            li32
            lf32
            lf64
            si8
            si16
            si32
            sf32
            sf64
            sxi1
            sxi8
            sxi16
            convert_s
            convert_i
            convert_u
            convert_d
            convert_b
            convert_o
            coerce_b
            coerce_a
            coerce_i
            coerce_d
            coerce_s
            coerce_u
            coerce_o
            negate
            increment
            decrement
            bitnot
            not
            increment_i
            decrement_i
            negate_i
            add
            subtract
            multiply
            divide
            modulo
            lshift
            rshift
            urshift
            bitand
            bitor
            bitxor
            equals
            strictequals
            lessthan
            lessequals
            greaterthan
            greaterequals
            add_i
            subtract_i
            multiply_i
            ifnlt end
            ifnle end
            ifngt end
            ifnge end
            iftrue end
            iffalse end
            ifeq end
            ifne end
            iflt end
            ifle end
            ifgt end
            ifge end
            ifstricteq end
            ifstrictne end
            debug 1, "local", 2, 0
            debugline 42
            debugfile "Bytecode.gs"
            bkptline 7
            .bytes 02 02
          end:
            returnvalue
            returnvoid
        }

        custom function tagged():void;
        static init asm {
            returnvoid
        }
    }
}
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    findpropstrict glimt.test.Looper
    pop
    returnvoid
}
