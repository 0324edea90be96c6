// Edge cases of the interpreter's frame, branches and scope stack.
package glimt.interptest {
    // Runs until the interrupt handling stops it.
    public function spin():* asm {
    top:
        label
        jump top
    }

    // A switch whose chosen case branches to the switch itself.
    public function spinBySwitch():* asm {
    top:
        label
        pushbyte 0
        lookupswitch top, [top]
    }

    // pushshort keeps the low 16 bits as a signed value.
    public function shortOperand():* asm {
        .maxstack 1
        .locals 1
        .maxscope 0
        .bytes 25 80 80 06
        returnvalue
    }

    // 1 when the branch is taken, 0 otherwise.
    public function addValues(a:*, b:*):* asm {
        getlocal1
        getlocal2
        add
        returnvalue
    }

    public function subtractValues(a:*, b:*):* asm {
        getlocal1
        getlocal2
        subtract
        returnvalue
    }

    public function multiplyValues(a:*, b:*):* asm {
        getlocal1
        getlocal2
        multiply
        returnvalue
    }

    public function divideValues(a:*, b:*):* asm {
        getlocal1
        getlocal2
        divide
        returnvalue
    }

    public function moduloValues(a:*, b:*):* asm {
        getlocal1
        getlocal2
        modulo
        returnvalue
    }

    // A run the loop keeps unboxed: (a * b + a) - 3.
    public function multiplyAddRun(a:*, b:*):* asm {
        getlocal1
        getlocal2
        multiply
        getlocal1
        add
        pushbyte 3
        subtract
        returnvalue
    }

    public function notLessThan(a:*, b:*):* asm {
        getlocal1
        getlocal2
        ifnlt taken
        pushbyte 0
        returnvalue
    taken:
        pushbyte 1
        returnvalue
    }

    public function lessThan(a:*, b:*):* asm {
        getlocal1
        getlocal2
        iflt taken
        pushbyte 0
        returnvalue
    taken:
        pushbyte 1
        returnvalue
    }

    // The first value pushed at depth 0 becomes the global scope when the outer chain is empty.
    public function globalScopeAfterPush(v:*):* asm {
        .maxscope 1
        getlocal1
        pushscope
        getglobalscope
        popscope
        returnvalue
    }

    public function pushScopeOf(v:*):* asm {
        .maxscope 1
        getlocal1
        pushscope
        pushbyte 1
        returnvalue
    }

    public function outerScope():* asm {
        getouterscope 0
        returnvalue
    }

    // An instruction whose object model is not built yet.
    public function readProperty(o:*):* asm {
        getlocal1
        getproperty length
        returnvalue
    }

    // Locals enough for a frame in the scratch area; throws when its argument is true.
    public function largeFrame(fail:*):* asm {
        .locals 600
        pushbyte 42
        setlocal 599
        getlocal1
        iffalse done
        getlocal 599
        throw
    done:
        getlocal 599
        returnvalue
    }

    // A handler in a large frame: the thrown value comes back with "!" appended.
    public function largeFrameCatch(v:*):* asm {
        .locals 600
        .catch start, end, handler
    start:
        getlocal1
        throw
    end:
        returnvoid
    handler:
        pushstring "!"
        add
        returnvalue
    }

    // A nested catch: the inner handler rethrows, the outer one answers.
    public function rethrow(v:*):* asm {
        .catch innerStart, innerEnd, innerHandler
        .catch outerStart, outerEnd, outerHandler
    outerStart:
    innerStart:
        getlocal1
        throw
    innerEnd:
        returnvoid
    innerHandler:
        pushstring "inner "
        swap
        add
        throw
    outerEnd:
        returnvoid
    outerHandler:
        pushstring "outer "
        swap
        add
        returnvalue
    }

    public function escapeAttribute(v:*):* asm {
        getlocal1
        esc_xattr
        returnvalue
    }

    public function escapeElement(v:*):* asm {
        getlocal1
        esc_xelem
        returnvalue
    }

    // The namespace set by dxns is the default while the call runs.
    public function defaultNamespaceText(uri:*):* asm {
        .flags setsdxns
        getlocal1
        dxnslate
        dxns "http://first"
        pushstring "x"
        returnvalue
    }

    // Domain memory: stores a value with the store instruction, reads it back with the load.
    public function memoryInt(address:*, value:*):* asm {
        getlocal2
        getlocal1
        si32
        getlocal1
        li32
        returnvalue
    }

    public function memoryDouble(address:*, value:*):* asm {
        getlocal2
        getlocal1
        sf64
        getlocal1
        lf64
        returnvalue
    }

    public function memoryFloat(address:*, value:*):* asm {
        getlocal2
        getlocal1
        sf32
        getlocal1
        lf32
        returnvalue
    }

    // The byte and 16-bit loads are unsigned; sxi8 after li8 sign-extends.
    public function memoryBytes(address:*, value:*):* asm {
        getlocal2
        getlocal1
        si16
        getlocal1
        li8
        getlocal1
        li16
        add
        getlocal1
        li8
        sxi8
        add
        returnvalue
    }
}
