// The calls besides property calls that the interpreter runs in its dispatch loop: getters and
// setters, constructions (constructprop and construct, with the constructsuper of each
// constructor), super calls, calls of function values and calls by method index. Each runs in a
// recursion: one that fits, one too deep that raises error 1023 (caught, after which the deep
// one fits again), and one that throws at its bottom to a handler several levels up. The
// objects of a construction are held only by the frames of the recursion until it returns,
// which the collector's stress run checks.
package glimt.programs {
    public class Base {
        public var v:int = 0;

        public function Base(v:int) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty v
            returnvoid
        }

        // n > 0 ? this.down(n - 1) + 1 : 0, through the subclass's override.
        public function down(n:int):int asm {
            getlocal1
            pushbyte 0
            ifgt deeper
            pushbyte 0
            returnvalue
        deeper:
            getlocal0
            getlocal1
            decrement_i
            callproperty down, 1
            increment_i
            returnvalue
        }

        // Throws "step k" for a negative k, else v + k.
        public function step(k:int):int asm {
            getlocal1
            pushbyte 0
            ifge fine
            pushstring "step "
            getlocal1
            add
            throw
        fine:
            getlocal0
            getproperty v
            getlocal1
            add
            returnvalue
        }
    }

    // A chain of links, each made by the constructor of the one before it.
    public class Link extends Base {
        public var next:* = null;

        // super(n); if (n > 0) this.next = new Link(n - 1);
        public function Link(n:int) asm {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            constructsuper 1
            getlocal1
            pushbyte 0
            ifngt done
            getlocal0
            findpropstrict Link
            getlocal1
            decrement_i
            constructprop Link, 1
            setproperty next
        done:
            returnvoid
        }

        // super.down(n)
        override public function down(n:int):int asm {
            getlocal0
            getlocal1
            callsuper down, 1
            returnvalue
        }

        // super.step(k) + 1
        override public function step(k:int):int asm {
            getlocal0
            getlocal1
            callsuper step, 1
            increment_i
            returnvalue
        }

        // The count of links after this one, one getter call per link.
        public function get depth():int asm {
            getlocal0
            getproperty next
            iffalse last
            getlocal0
            getproperty next
            getproperty depth
            increment_i
            returnvalue
        last:
            pushbyte 0
            returnvalue
        }

        // v = k here, k + 1 in the next link and so on, one setter call per link.
        public function set fill(k:int):void asm {
            getlocal0
            getlocal1
            setproperty v
            getlocal0
            getproperty next
            iffalse last
            getlocal0
            getproperty next
            getlocal1
            increment_i
            setproperty fill
        last:
            returnvoid
        }

        // The sum of v over this link and the links after it.
        public function get total():int asm {
            getlocal0
            getproperty next
            iffalse last
            getlocal0
            getproperty v
            getlocal0
            getproperty next
            getproperty total
            add
            returnvalue
        last:
            getlocal0
            getproperty v
            returnvalue
        }

        // The last link throws "bottom " + v; each link reads the next one's.
        public function get bottom():* asm {
            getlocal0
            getproperty next
            iftrue deeper
            pushstring "bottom "
            getlocal0
            getproperty v
            add
            throw
        deeper:
            getlocal0
            getproperty next
            getproperty bottom
            returnvalue
        }
    }

    // Constructs an inner bomb until n reaches 0, whose constructor throws "boom".
    public class Bomb {
        public var inner:* = null;

        public function Bomb(n:int) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal1
            pushbyte 0
            ifgt deeper
            pushstring "boom"
            throw
        deeper:
            getlocal0
            findpropstrict Bomb
            getlocal1
            decrement_i
            constructprop Bomb, 1
            setproperty inner
            returnvoid
        }
    }

    // function (g, n, fail) { if (n > 0) return g(g, n - 1, fail) + 1; if (fail) throw "closure"; return 0; }
    closure function recur(g:*, n:int, fail:*):* asm {
        getlocal2
        pushbyte 0
        ifngt bottom
        getlocal1
        pushnull
        getlocal1
        getlocal2
        decrement_i
        getlocal3
        call 3
        increment
        returnvalue
    bottom:
        getlocal3
        iffalse zero
        pushstring "closure"
        throw
    zero:
        pushbyte 0
        returnvalue
    }

    // const g = recur; return g(g, n, fail);
    public function closureDepth(n:int, fail:*):* asm {
        newfunction #14  // recur
        setlocal3
        getlocal3
        pushnull
        getlocal3
        getlocal1
        getlocal2
        call 3
        returnvalue
    }

    // n links made one after another, the newest first: no recursion.
    public function chain(n:int):* asm {
        pushnull
        setlocal2
        jump test
    loop:
        label
        findpropstrict Link
        pushbyte 0
        constructprop Link, 1
        dup
        getlocal2
        setproperty next
        setlocal2
        declocal_i 1
    test:
        getlocal1
        pushbyte 0
        ifgt loop
        getlocal2
        returnvalue
    }

    // Base's down on the link, by its method index: down(n) on the subclass's override below.
    public function staticDown(link:*, n:int):* asm {
        getlocal1
        getlocal2
        callstatic #1, 1  // Base.down
        returnvalue
    }

    // try { return what(n); } catch (e) { return e is Error ? "overflow " + e.errorID : "caught " + e; }
    // for what the n-th of: new Link(n).depth, chain(n).depth, chain(n).fill = 1 (then
    // chain's total), new Link(0).down(n), closureDepth(n, false), staticDown(new Link(0), n).
    public function attempt(what:int, n:int):* asm {
        .catch start, end, handler
    start:
        getlocal1
        lookupswitch other, [link, getter, setter, super, closure, static]
    link:
        findpropstrict Link
        getlocal2
        constructprop Link, 1
        getproperty depth
        returnvalue
    getter:
        findpropstrict glimt.programs.chain
        getlocal2
        callproperty glimt.programs.chain, 1
        getproperty depth
        returnvalue
    setter:
        findpropstrict glimt.programs.chain
        getlocal2
        callproperty glimt.programs.chain, 1
        dup
        pushbyte 1
        setproperty fill
        getproperty total
        returnvalue
    super:
        findpropstrict Link
        pushbyte 0
        constructprop Link, 1
        getlocal2
        callproperty down, 1
        returnvalue
    closure:
        findpropstrict glimt.programs.closureDepth
        getlocal2
        pushfalse
        callproperty glimt.programs.closureDepth, 2
        returnvalue
    static:
        findpropstrict glimt.programs.staticDown
        findpropstrict Link
        pushbyte 0
        constructprop Link, 1
        getlocal2
        callproperty glimt.programs.staticDown, 2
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
        pushstring "overflow "
        getlocal3
        getproperty errorID
        add
        returnvalue
    thrown:
        pushstring "caught "
        getlocal3
        add
        returnvalue
    }

    // try { what; } catch (e) { return "caught " + e; } for what the n-th of:
    // new Link(1).step(-3), new Link(5).bottom, new Bomb(50), closureDepth(40, true).
    public function failure(what:int):* asm {
        .catch start, end, handler
    start:
        getlocal1
        lookupswitch other, [step, bottom, bomb, closure]
    step:
        findpropstrict Link
        pushbyte 1
        constructprop Link, 1
        pushbyte -3
        callproperty step, 1
        returnvalue
    bottom:
        findpropstrict Link
        pushbyte 5
        constructprop Link, 1
        getproperty bottom
        returnvalue
    bomb:
        findpropstrict Bomb
        pushbyte 50
        constructprop Bomb, 1
        pop
        pushstring "built"
        returnvalue
    closure:
        findpropstrict glimt.programs.closureDepth
        pushbyte 40
        pushtrue
        callproperty glimt.programs.closureDepth, 2
        returnvalue
    other:
        pushundefined
        returnvalue
    end:
    handler:
        setlocal2
        pushstring "caught "
        getlocal2
        add
        returnvalue
    }

    // The results, separated by spaces: first the small cases, then each kind at a depth
    // that fits, too deep, and at the depth that fits again.
    public function main():* asm {
        // const l = new Link(3); l.fill = 10; l.total + " " + l.depth
        findpropstrict Link
        pushbyte 3
        constructprop Link, 1
        setlocal1
        getlocal1
        pushbyte 10
        setproperty fill
        getlocal1
        getproperty total
        convert_s
        pushstring " "
        add
        getlocal1
        getproperty depth
        add
        pushstring " "
        add
        // new Link(2) through construct, its depth; new Link(4).step(5)
        getlex Link
        pushbyte 2
        construct 1
        getproperty depth
        add
        pushstring " "
        add
        findpropstrict Link
        pushbyte 4
        constructprop Link, 1
        pushbyte 5
        callproperty step, 1
        add
        setlocal1
        // failure(0) .. failure(3)
        pushbyte 0
        setlocal2
    failures:
        label
        getlocal1
        pushstring " "
        add
        findpropstrict glimt.programs.failure
        getlocal2
        callproperty glimt.programs.failure, 1
        add
        setlocal1
        inclocal_i 2
        getlocal2
        pushbyte 4
        iflt failures
        // attempt(k, fits), attempt(k, too deep), attempt(k, fits) for each kind k
        pushbyte 0
        setlocal2
    kinds:
        label
        getlocal1
        pushstring " "
        add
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
        setlocal1
        inclocal_i 2
        getlocal2
        pushbyte 6
        iflt kinds
        getlocal1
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
    initproperty package("glimt.programs")::Link
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #2
    popscope
    initproperty package("glimt.programs")::Bomb
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
