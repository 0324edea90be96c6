// Methods with exception handlers called in the interpreter's dispatch loop: an exception that
// crosses many levels whose handlers rethrow it until one keeps it, a recursion whose every
// level has a handler (deep enough to raise error 1023, which each level passes on), a return
// value whose coercion fails (the callee's own handler must not see it), a getter whose handler
// catches an error of its own body, and handlers reached from callers without handlers of their
// own, all while the strings of the messages are made in the frames; at the end the frames of
// all those calls are given back.
package glimt.programs {
    public class Box {
        public var next:* = null;

        public function Box(n:int) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal1
            pushbyte 0
            ifngt done
            getlocal0
            findpropstrict Box
            getlocal1
            decrement_i
            constructprop Box, 1
            setproperty next
        done:
            returnvoid
        }

        // try { return this.next.safe + 1; } catch (e) { return 0; }: the last box reads
        // null's property and keeps its own error.
        public function get safe():int asm {
            .catch start, end, handler
        start:
            getlocal0
            getproperty next
            getproperty safe
            increment_i
            returnvalue
        end:
        handler:
            pop
            pushbyte 0
            returnvalue
        }
    }

    // try { if (n == 0) throw "bottom"; return relay(n - 1, k); }
    // catch (e) { if (n != k) throw e; return "caught at " + n + " " + e; }
    public function relay(n:int, k:int):* asm {
        .catch start, end, handler
    start:
        getlocal1
        pushbyte 0
        ifne deeper
        pushstring "bottom"
        throw
    deeper:
        findpropstrict glimt.programs.relay
        getlocal1
        decrement_i
        getlocal2
        callproperty glimt.programs.relay, 2
        returnvalue
    end:
    handler:
        setlocal3
        getlocal1
        getlocal2
        ifeq keep
        getlocal3
        throw
    keep:
        pushstring "caught at "
        getlocal1
        add
        pushstring " "
        add
        getlocal3
        add
        returnvalue
    }

    // try { return n > 0 ? guarded(n - 1) + 1 : 0; } catch (e) { throw e; }
    public function guarded(n:int):int asm {
        .catch start, end, handler
    start:
        getlocal1
        pushbyte 0
        ifgt deeper
        pushbyte 0
        returnvalue
    deeper:
        findpropstrict glimt.programs.guarded
        getlocal1
        decrement_i
        callproperty glimt.programs.guarded, 1
        increment_i
        returnvalue
    end:
    handler:
        throw
    }

    // try { return relay(20, -1); } catch (e) { return echo(e) + " at " + n; }: the handler
    // calls in place, so the frames it takes must lie above the frame of the call it landed in.
    public function recover(n:int):* asm {
        .catch start, end, handler
    start:
        findpropstrict glimt.programs.relay
        pushbyte 20
        pushbyte -1
        callproperty glimt.programs.relay, 2
        returnvalue
    end:
    handler:
        setlocal2
        findpropstrict glimt.programs.echo
        getlocal2
        callproperty glimt.programs.echo, 1
        pushstring " at "
        add
        getlocal1
        add
        returnvalue
    }

    public function echo(value:*):* asm {
        pushstring "echo "
        getlocal1
        add
        returnvalue
    }

    // try { return "not a box"; } catch (e) { return null; } with Box as the result type.
    public function notABox():Box asm {
        .catch start, end, handler
    start:
        pushstring "not a box"
        returnvalue
    end:
    handler:
        pop
        pushnull
        returnvalue
    }

    // The n-th of: relay(40, 15), guarded(n), notABox(), new Box(n).safe, relay(n, -1),
    // recover(n); the error number of an Error that reaches here, else what was thrown.
    public function attempt(what:int, n:int):* asm {
        .catch start, end, handler
    start:
        getlocal1
        lookupswitch other, [relays, guard, coerced, getter, deep, recovered]
    relays:
        findpropstrict glimt.programs.relay
        pushbyte 40
        pushbyte 15
        callproperty glimt.programs.relay, 2
        returnvalue
    guard:
        findpropstrict glimt.programs.guarded
        getlocal2
        callproperty glimt.programs.guarded, 1
        returnvalue
    coerced:
        findpropstrict glimt.programs.notABox
        callproperty glimt.programs.notABox, 0
        returnvalue
    getter:
        findpropstrict Box
        getlocal2
        constructprop Box, 1
        getproperty safe
        returnvalue
    deep:
        findpropstrict glimt.programs.relay
        getlocal2
        pushbyte -1
        callproperty glimt.programs.relay, 2
        returnvalue
    recovered:
        findpropstrict glimt.programs.recover
        getlocal2
        callproperty glimt.programs.recover, 1
        returnvalue
    other:
        pushundefined
        returnvalue
    end:
    handler:
        setlocal3
        getlocal3
        getlex Error
        istypelate
        iffalse thrown
        pushstring "error "
        getlocal3
        getproperty errorID
        add
        returnvalue
    thrown:
        pushstring "thrown "
        getlocal3
        add
        returnvalue
    }

    // attempt(k, 600), attempt(k, 5000), attempt(k, 600) for each k, separated by spaces, then
    // whether the interpreter's stack area holds as many bytes as before: every landing gave
    // back the frames it left, those of the 600 and 5000 levels deep that did not fit in the
    // area and went to the collector's scratch area among them.
    public function main():* asm {
        getlex glimt.runner.interpreterStackUse
        pushnull
        call 0
        setlocal3
        pushstring ""
        setlocal1
        pushbyte 0
        setlocal2
    kinds:
        label
        getlocal1
        findpropstrict glimt.programs.attempt
        getlocal2
        pushshort 600
        callproperty glimt.programs.attempt, 2
        add
        pushstring " "
        add
        findpropstrict glimt.programs.attempt
        getlocal2
        pushshort 5000
        callproperty glimt.programs.attempt, 2
        add
        pushstring " "
        add
        findpropstrict glimt.programs.attempt
        getlocal2
        pushshort 600
        callproperty glimt.programs.attempt, 2
        add
        pushstring " "
        add
        setlocal1
        inclocal_i 2
        getlocal2
        pushbyte 6
        iflt kinds
        getlocal1
        pushstring "frames given back "
        add
        getlex glimt.runner.interpreterStackUse
        pushnull
        call 0
        getlocal3
        equals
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
    initproperty package("glimt.programs")::Box
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
