// Calls that the interpreter runs in its dispatch loop, without a machine-stack frame each: an
// accessor pair read and written in every level of a recursion, exceptions thrown several such
// levels deep and caught by a method with a handler half way down, the caller's with scope
// after a call returns, objects held only by deep frames while the collector runs, and the
// depth limit (a deep recursion that fits, one that does not and raises error 1023, and the
// same deep recursion once more after the error was caught).
package glimt.programs {
    public class Box {
        public var v:int = 0;

        public function Box(v:int) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty v
            returnvoid
        }

        public function get twice():int asm {
            getlocal0
            getproperty v
            getlocal0
            getproperty v
            add
            returnvalue
        }

        public function set twice(k:int):void asm {
            getlocal0
            getlocal1
            pushbyte 2
            divide
            convert_i
            setproperty v
            returnvoid
        }

        // this.twice = this.twice + 2 in every level, then n + walk(n - 1); twice at the bottom.
        public function walk(n:int):int asm {
            getlocal1
            pushbyte 0
            ifgt deeper
            getlocal0
            getproperty twice
            returnvalue
        deeper:
            getlocal0
            getlocal0
            getproperty twice
            pushbyte 2
            add
            setproperty twice
            getlocal0
            getlocal1
            decrement_i
            callproperty walk, 1
            getlocal1
            add
            returnvalue
        }
    }

    // Throws n once d reaches 0, recursing until then; no handler.
    public function sink(d:int, n:int):* asm {
        getlocal1
        pushbyte 0
        ifgt deeper
        getlocal2
        throw
    deeper:
        findpropstrict glimt.programs.sink
        getlocal1
        decrement_i
        getlocal2
        callproperty glimt.programs.sink, 2
        returnvalue
    }

    // try { return sink(d, n); } catch (e) { return "caught " + e; }
    public function catcher(d:int, n:int):* asm {
        .catch start, end, handler
    start:
        findpropstrict glimt.programs.sink
        getlocal1
        getlocal2
        callproperty glimt.programs.sink, 2
        returnvalue
    end:
    handler:
        setlocal3
        pushstring "caught "
        getlocal3
        add
        returnvalue
    }

    // relay(k - 1) + "|" + catcher(5, k); "" for k = 0.
    public function relay(k:int):* asm {
        getlocal1
        pushbyte 0
        ifgt deeper
        pushstring ""
        returnvalue
    deeper:
        findpropstrict glimt.programs.relay
        getlocal1
        decrement_i
        callproperty glimt.programs.relay, 1
        pushstring "|"
        add
        findpropstrict glimt.programs.catcher
        pushbyte 5
        getlocal1
        callproperty glimt.programs.catcher, 2
        add
        returnvalue
    }

    // with (o) { relay(2); return k; }
    public function scoped(o:*):* asm {
        getlocal1
        pushwith
        findpropstrict glimt.programs.relay
        pushbyte 2
        callproperty glimt.programs.relay, 1
        pop
        findproperty k
        getproperty k
        returnvalue
    }

    // The boxes n, n - 1, ..., 0 in an array: each level makes its box before the deeper
    // levels allocate theirs, and holds it only in a local until they return.
    public function build(n:int):* asm {
        findpropstrict Box
        getlocal1
        constructprop Box, 1
        setlocal2
        getlocal1
        pushbyte 0
        ifgt deeper
        newarray 0
        dup
        getlocal2
        callpropvoid push, 1
        returnvalue
    deeper:
        findpropstrict glimt.programs.build
        getlocal1
        decrement_i
        callproperty glimt.programs.build, 1
        dup
        getlocal2
        callpropvoid push, 1
        returnvalue
    }

    // The sum of the boxes' values, taking them off the array one call each.
    public function total(a:*):int asm {
        getlocal1
        getproperty length
        pushbyte 0
        ifgt more
        pushbyte 0
        returnvalue
    more:
        getlocal1
        callproperty pop, 0
        getproperty v
        findpropstrict glimt.programs.total
        getlocal1
        callproperty glimt.programs.total, 1
        add
        returnvalue
    }

    // down(n) = n, one call per level.
    public function down(n:int):int asm {
        getlocal1
        pushbyte 0
        ifgt deeper
        pushbyte 0
        returnvalue
    deeper:
        findpropstrict glimt.programs.down
        getlocal1
        decrement_i
        callproperty glimt.programs.down, 1
        increment_i
        returnvalue
    }

    // try { return down(n); } catch (e) { return "overflow " + e.errorID; }
    public function tryDown(n:int):* asm {
        .catch start, end, handler
    start:
        findpropstrict glimt.programs.down
        getlocal1
        callproperty glimt.programs.down, 1
        returnvalue
    end:
    handler:
        getproperty errorID
        setlocal2
        pushstring "overflow "
        getlocal2
        add
        returnvalue
    }

    public function main():* asm {
        // new Box(5).walk(100)
        findpropstrict Box
        pushbyte 5
        constructprop Box, 1
        pushbyte 100
        callproperty walk, 1
        convert_s
        pushstring " "
        add
        findpropstrict glimt.programs.relay
        pushbyte 3
        callproperty glimt.programs.relay, 1
        add
        pushstring " "
        add
        findpropstrict glimt.programs.scoped
        pushstring "k"
        pushbyte 42
        newobject 1
        callproperty glimt.programs.scoped, 1
        add
        pushstring " "
        add
        findpropstrict glimt.programs.total
        findpropstrict glimt.programs.build
        pushshort 300
        callproperty glimt.programs.build, 1
        callproperty glimt.programs.total, 1
        add
        pushstring " "
        add
        findpropstrict glimt.programs.tryDown
        pushshort 3000
        callproperty glimt.programs.tryDown, 1
        add
        pushstring " "
        add
        findpropstrict glimt.programs.tryDown
        pushint 100000
        callproperty glimt.programs.tryDown, 1
        add
        pushstring " "
        add
        findpropstrict glimt.programs.tryDown
        pushshort 3000
        callproperty glimt.programs.tryDown, 1
        add
        returnvalue
    }
}

// The entry script prints what main answers.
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
