// Method bodies for the verifier's tests. Methods named ok_* must verify; every other method
// is refused with the error number its test row names. Methods named top_* run with an empty
// outer scope chain (script code); the others see the global object as their outer scope.
package glimt.verify {
    public class Cases {
        public var total:int;
        public const limit:int;

        public function Cases() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushbyte 1
            initproperty limit
            returnvoid
        }

        public function checked(a:int):* asm {
            returnvoid
        }

        public function ok_stackAndLocals(a:int, b:String):int asm {
            .maxstack 4
            .locals 4
            bkpt
            nop
            timestamp
            pushnull
            pushundefined
            pop
            pop
            pushtrue
            pushfalse
            swap
            pop
            pop
            pushnan
            pushbyte -5
            pushshort 300
            pushint 100000
            pop
            pop
            pop
            pop
            pushuint 4294967295
            pushdouble 2.5
            pop
            pop
            pushstring "text"
            pushnamespace public
            pop
            dup
            pop
            pop
            getlocal 1
            setlocal 3
            getlocal0
            getlocal1
            getlocal2
            getlocal3
            setlocal3
            setlocal2
            setlocal1
            setlocal0
            kill 3
            inclocal 3
            declocal 3
            inclocal_i 1
            declocal_i 1
            debugline 10
            debugfile "file.gs"
            debug 1, "a", 1, 0
            bkptline 11
            getlocal1
            returnvalue
        }

        public function ok_arithmetic(a:int, b:Number):* asm {
            .maxstack 3
            getlocal1
            getlocal2
            add
            getlocal1
            subtract
            getlocal2
            multiply
            getlocal1
            divide
            getlocal1
            modulo
            negate
            increment
            decrement
            convert_i
            getlocal1
            lshift
            getlocal1
            rshift
            getlocal1
            urshift
            getlocal1
            bitand
            getlocal1
            bitor
            getlocal1
            bitxor
            bitnot
            increment_i
            decrement_i
            negate_i
            getlocal1
            add_i
            getlocal1
            subtract_i
            getlocal1
            multiply_i
            getlocal1
            equals
            getlocal1
            strictequals
            getlocal1
            lessthan
            getlocal1
            lessequals
            getlocal1
            greaterthan
            getlocal1
            greaterequals
            not
            getlocal0
            instanceof
            getlocal0
            istypelate
            getlocal0
            in
            typeof
            esc_xelem
            esc_xattr
            convert_s
            convert_u
            convert_d
            convert_b
            convert_o
            checkfilter
            coerce_a
            coerce_b
            coerce_i
            coerce_d
            coerce_s
            coerce_u
            coerce_o
            coerce String
            astype String
            getlocal0
            astypelate
            istype int
            pop
            pushbyte 1
            li8
            sxi8
            li16
            sxi16
            li32
            sxi1
            lf32
            convert_i
            lf64
            convert_i
            getlocal1
            si8
            getlocal1
            getlocal1
            si16
            getlocal1
            getlocal1
            si32
            getlocal2
            getlocal1
            sf32
            getlocal2
            getlocal1
            sf64
            returnvoid
        }

        public function ok_branches(a:int):int asm {
            .maxstack 3
            .locals 3
            getlocal1
            getlocal1
            ifnlt one
            getlocal1
            getlocal1
            ifnle one
            getlocal1
            getlocal1
            ifngt one
            getlocal1
            getlocal1
            ifnge one
            getlocal1
            getlocal1
            ifeq one
            getlocal1
            getlocal1
            ifne one
            getlocal1
            getlocal1
            iflt one
            getlocal1
            getlocal1
            ifle one
            getlocal1
            getlocal1
            ifgt one
            getlocal1
            getlocal1
            ifge one
            getlocal1
            getlocal1
            ifstricteq one
            getlocal1
            getlocal1
            ifstrictne one
            getlocal1
            iftrue one
            getlocal1
            iffalse one
            jump one
          one:
            getlocal1
            lookupswitch two, [two, three]
          two:
            label
            pushbyte 0
            setlocal2
          loop:
            label
            inclocal_i 2
            getlocal2
            pushbyte 10
            iflt loop
            getlocal2
            returnvalue
          three:
            pushstring "x"
            throw
        }

        public function ok_objects(o:*):* asm {
            .maxstack 6
            .locals 4
            .maxscope 3
            getlocal0
            pushscope
            getlocal1
            pushwith
            popscope
            getscopeobject 0
            pop
            getouterscope 0
            pop
            getglobalscope
            pop
            findpropstrict trace
            findproperty trace
            pop
            pushstring "x"
            callproperty trace, 1
            pop
            findpropstrict trace
            callproplex trace, 0
            pop
            findpropstrict trace
            callpropvoid trace, 0
            getlex Math
            getproperty PI
            pop
            getlocal1
            getlocal1
            setproperty total
            getlocal1
            getlocal1
            initproperty total
            getlocal1
            deleteproperty total
            pop
            getlocal1
            getdescendants child
            pop
            getlocal1
            pushstring "k"
            getproperty [public]::[]
            pop
            finddef trace
            pop
            getlocal1
            pushbyte 1
            call 0
            pop
            getlocal1
            construct 0
            pop
            findpropstrict Cases
            constructprop Cases, 0
            pop
            getlocal1
            pushbyte 1
            applytype 1
            pop
            pushstring "a"
            pushbyte 1
            newobject 1
            pop
            pushbyte 1
            pushbyte 2
            newarray 2
            pop
            newfunction #0
            pop
            getlocal0
            getsuper toString
            pop
            getlocal0
            getlocal1
            setsuper toString
            getlocal0
            callsuper toString, 0
            pop
            getlocal0
            callsupervoid toString, 0
            getlocal0
            callstatic #0, 0
            pop
            pushbyte 0
            setlocal3
            getlocal1
            coerce_a
            setlocal2
          next:
            label
            hasnext2 2, 3
            iffalse done
            getlocal2
            getlocal3
            nextname
            pop
            getlocal2
            getlocal3
            nextvalue
            pop
            getlocal2
            getlocal3
            hasnext
            pop
            jump next
          done:
            getglobalslot 1
            setglobalslot 1
            returnvoid
        }

        public function ok_activation():* asm {
            .maxstack 3
            .maxscope 2
            .slot captured:int
            newactivation
            dup
            pushscope
            pushbyte 3
            setslot 1
            getscopeobject 0
            getslot 1
            returnvalue
        }

        public function ok_handler():* asm {
            .maxstack 2
            .maxscope 2
            .catch start, end, handler, Error, e
          start:
            pushstring "boom"
            throw
          end:
            returnvoid
          handler:
            newcatch 0
            pop
            returnvoid
        }

        public function ok_xmlNamespace():* asm {
            .flags setsdxns
            dxns "urn:x"
            pushstring "urn:y"
            dxnslate
            returnvoid
        }

        public function ok_newclass():* asm {
            getlocal0
            pushscope
            getlex Object
            pushscope
            getlex Object
            newclass Cases
            popscope
            popscope
            returnvalue
        }

        public function branchPastEnd():* asm {
            jump 100
        }

        public function branchToCodeEnd():* asm {
            jump end
          end:
        }

        // The branch lands on the last byte of pushshort's operand, which reads as nop.
        public function branchIntoInstruction(a:Boolean):* asm {
            .maxstack 1
            getlocal1
            iftrue 2
            pushshort 258
            returnvoid
        }

        public function backwardWithoutLabel():* asm {
            .maxstack 1
          top:
            pushbyte 1
            pop
            jump top
        }

        public function stackOverflow():* asm {
            .maxstack 1
            pushnull
            pushnull
            returnvoid
        }

        public function stackUnderflow():* asm {
            .locals 1
            .maxscope 1
            .maxstack 1
            .bytes 29
            returnvoid
        }

        public function scopeOverflow():* asm {
            .maxstack 1
            .maxscope 0
            getlocal0
            pushscope
            returnvoid
        }

        public function scopeUnderflow():* asm {
            popscope
            returnvoid
        }

        public function badLocal():* asm {
            .maxstack 1
            .locals 2
            getlocal 2
            returnvoid
        }

        public function killBadLocal():* asm {
            .locals 2
            kill 5
            returnvoid
        }

        public function mergeStackDepths(a:Boolean):* asm {
            .maxstack 2
            getlocal1
            iftrue join
            pushnull
          join:
            returnvoid
        }

        public function mergeScopeDepths(a:Boolean):* asm {
            .maxstack 2
            .maxscope 1
            getlocal1
            iftrue join
            getlocal0
            pushscope
          join:
            returnvoid
        }

        public function mergeWithScope(a:Boolean):* asm {
            .maxstack 2
            .maxscope 1
            getlocal1
            iffalse plain
            getlocal0
            pushwith
            jump join
          plain:
            getlocal0
            pushscope
          join:
            popscope
            returnvoid
        }

        public function illegalOpcode():* asm {
            .maxstack 1
            .locals 1
            .maxscope 1
            .bytes FF
            returnvoid
        }

        public function engineOpcodeInInput():* asm {
            .locals 1
            .maxscope 1
            .maxstack 1
            pushbyte 0
            .bytes 33
            returnvoid
        }

        public function handlerTargetInRange():* asm {
            .catch start, end, start
          start:
            nop
          end:
            returnvoid
        }

        public function fallOffEnd():* asm {
            .maxstack 1
            pushnull
            pop
        }

        public function emptyBody():* asm {
        }

        public function truncatedOperand():* asm {
            .locals 1
            .maxscope 1
            .maxstack 1
            .bytes 2D
        }

        public function switchOnNumber():* asm {
            .maxstack 1
            pushnan
            lookupswitch out, [out]
          out:
            returnvoid
        }

        public function hasnext2SameRegister():* asm {
            .maxstack 1
            .locals 3
            hasnext2 1, 1
            returnvoid
        }

        public function scopeObjectOutOfRange():* asm {
            .maxstack 1
            getscopeobject 0
            returnvoid
        }

        public function outerScopeOutOfRange():* asm {
            .maxstack 1
            getouterscope 3
            returnvoid
        }

        public function stringIndexRange():* asm {
            .maxstack 1
            pushstring #999
            returnvoid
        }

        public function intIndexRange():* asm {
            .maxstack 1
            pushint #999
            returnvoid
        }

        public function multinameIndexRange():* asm {
            .maxstack 1
            getlocal0
            getproperty #999
            returnvoid
        }

        public function methodIndexRange():* asm {
            .maxstack 1
            newfunction #999
            returnvoid
        }

        public function classIndexRange():* asm {
            .maxstack 1
            getlocal0
            newclass #99
            returnvoid
        }

        public function dxnsWithoutFlag():* asm {
            dxns "urn:x"
            returnvoid
        }

        public function activationWithoutFlag():* asm {
            .locals 1
            .maxscope 1
            .maxstack 1
            .bytes 57
            returnvoid
        }

        public function callmethodInInput():* asm {
            .maxstack 1
            getlocal0
            callmethod 3, 0
            returnvoid
        }

        public function callmethodDispatchZero():* asm {
            .maxstack 1
            getlocal0
            callmethod 0, 0
            returnvoid
        }

        public function callstaticArgumentCount():* asm {
            .maxstack 1
            getlocal0
            callstatic #1, 0
            returnvoid
        }

        public function callstaticIndexRange():* asm {
            .maxstack 1
            getlocal0
            callstatic #999, 0
            returnvoid
        }

        public function coerceUnknownClass():* asm {
            .maxstack 1
            pushnull
            coerce glimt.verify.Missing
            returnvoid
        }

        public function slotOfUnknownType():* asm {
            .maxstack 1
            getlocal1
            getslot 1
            returnvoid
        }

        public function slotBeyondCount():* asm {
            .maxstack 1
            .slot captured:int
            newactivation
            getslot 5
            returnvoid
        }

        public function superAttribute():* asm {
            .maxstack 1
            getlocal0
            getsuper @total
            returnvoid
        }

        public function finddefRuntimeName():* asm {
            .maxstack 2
            pushstring "x"
            finddef [public]::[]
            returnvoid
        }

        public function getlexRuntimeName():* asm {
            .maxstack 2
            pushstring "x"
            getlex [public]::[]
            returnvoid
        }

        public function newobjectNameNotString():* asm {
            .maxstack 2
            pushbyte 1
            pushbyte 2
            newobject 1
            returnvoid
        }

        public function runtimeNamespaceNotNamespace():* asm {
            .maxstack 3
            getlocal0
            pushstring "ns"
            getproperty (rt)::name
            returnvoid
        }

        public function newcatchWithoutHandlers():* asm {
            .maxstack 1
            newcatch 0
            returnvoid
        }

        public function returnWithoutValue():* asm {
            .maxstack 1
            .locals 1
            .maxscope 1
            .bytes 48
        }

        public function top_findWithoutScope():* asm {
            .maxstack 1
            findpropstrict trace
            returnvoid
        }

        public function top_globalSlotWithoutScope():* asm {
            .maxstack 1
            pushbyte 1
            setglobalslot 1
            returnvoid
        }

        public function top_globalScopeWithoutScope():* asm {
            .maxstack 1
            getglobalscope
            returnvoid
        }

        public function pushscopeOfWrongType():* asm {
            .maxstack 1
            .maxscope 2
            pushstring "s"
            pushscope
            returnvoid
        }
        public function eb_mathMinInt(a:int, b:int):Number asm {
            .maxstack 3
            getlex Math
            getlocal1
            getlocal2
            callproperty min, 2
            returnvalue
        }

        public function eb_mathMinString(a:String, b:int):Number asm {
            .maxstack 3
            getlex Math
            getlocal1
            getlocal2
            callproperty min, 2
            returnvalue
        }

        public function eb_intConversion(a:*):int asm {
            .maxstack 2
            findpropstrict int
            getlocal1
            callproperty int, 1
            returnvalue
        }

        public function eb_intTwoArguments(a:*):* asm {
            .maxstack 3
            findpropstrict int
            getlocal1
            getlocal1
            callproperty int, 2
            returnvalue
        }

        public function top_findOwnDefinition():* asm {
            .maxstack 1
            .maxscope 1
            getlocal0
            pushscope
            findpropstrict globalCount
            returnvalue
        }

        public function eb_unknownName():* asm {
            .maxstack 1
            findpropstrict nowhere
            returnvalue
        }

        public function eb_behindWith(o:*):* asm {
            .maxstack 1
            .maxscope 1
            getlocal1
            pushwith
            findpropstrict trace
            returnvalue
        }

        public function eb_vectorIntIndex(v:Vector.<int>, i:int):* asm {
            .maxstack 2
            getlocal1
            getlocal2
            getproperty [public]::[]
            returnvalue
        }

        public function eb_vectorStringIndex(v:Vector.<int>, i:String):* asm {
            .maxstack 2
            getlocal1
            getlocal2
            getproperty [public]::[]
            returnvalue
        }

        public function eb_slotRead():* asm {
            .maxstack 1
            getlocal0
            getproperty total
            returnvalue
        }

        public function eb_initConstElsewhere():* asm {
            .maxstack 2
            getlocal0
            pushbyte 1
            initproperty limit
            returnvoid
        }

        public function eb_addString(a:String, b:int):* asm {
            .maxstack 2
            getlocal1
            getlocal2
            add
            pop
            pushstring "x"
            getlocal2
            add
            returnvalue
        }

        public function eb_astype(a:String):* asm {
            .maxstack 2
            getlocal1
            astype String
            pop
            pushstring "1"
            astype int
            returnvalue
        }
        public function closureOuter():* asm {
            .maxstack 1
            newfunction #0
            returnvalue
        }

        public function closureInScope():* asm {
            .maxstack 1
            .maxscope 1
            getlocal0
            pushscope
            newfunction #0
            returnvalue
        }
        public function ok_loopHeaderInTry(a:Boolean):* asm {
            .maxstack 1
            .catch start, end, handler
          start:
            label
            getlocal1
            iftrue start
          end:
            returnvoid
          handler:
            pop
            returnvoid
        }

        public function ok_nothingThrowsInTry(a:Boolean):* asm {
            .maxstack 1
            .catch start, end, handler
          start:
            getlocal1
            iftrue end
          end:
            returnvoid
          handler:
            pop
            returnvoid
        }

        public function paramsFillLocals(a:int):* asm {
            .maxstack 1
            .locals 1
            .maxscope 1
            .bytes 47
        }
    }
}
