// Calls and returns whose types the verifier proves, and their near misses, each made in two
// rounds of a loop so that the calls run in the dispatch loop itself: an int argument made by
// int arithmetic passes unchecked, one that is an int on one way in and a Number on the other,
// or a local that a loop turns from an int into a Number, is coerced; an int method whose every
// return gives an int returns it as it is, one that also returns a Number or nothing has that
// coerced.
package glimt.programs {
    // n, as the method received it.
    public function echo(n:int):* asm {
        getlocal1
        returnvalue
    }

    // n > 0 ? n : n / 2, an int result: the second return gives a Number.
    public function halve(n:int):int asm {
        getlocal1
        pushbyte 0
        ifngt negative
        getlocal1
        returnvalue
    negative:
        getlocal1
        pushbyte 2
        divide
        returnvalue
    }

    // Nothing for 0 (an int result of 0), else n.
    public function orNothing(n:int):int asm {
        getlocal1
        pushbyte 0
        ifne some
        returnvoid
    some:
        getlocal1
        returnvalue
    }

    // n < 1 ? 0 : count(n - 1) + 1, in ints.
    public function count(n:int):int asm {
        getlocal1
        pushbyte 1
        iflt zero
        findpropstrict glimt.programs.count
        getlocal1
        decrement_i
        callproperty glimt.programs.count, 1
        increment_i
        returnvalue
    zero:
        pushbyte 0
        returnvalue
    }

    // s + value + " "
    public function join(s:*, value:*):* asm {
        getlocal1
        getlocal2
        add
        pushstring " "
        add
        returnvalue
    }

    // For each round: echo(7 - 1), echo(round != 0 ? 10 : 10 / 4) (the way that falls through
    // to the call has an int, the branch a Number), halve(5), halve(-3),
    // orNothing(0), orNothing(4), count(300), then echo(x) for x = 9, 4.5, 2.25 (x = x / 2 in
    // a loop whose first turn has an int).
    public function main():* asm {
        pushstring ""
        setlocal2
        pushbyte 0
        setlocal1
    round:
        label
        findpropstrict glimt.programs.join
        getlocal2
        findpropstrict glimt.programs.echo
        pushbyte 7
        decrement_i
        callproperty glimt.programs.echo, 1
        callproperty glimt.programs.join, 2
        setlocal2
        findpropstrict glimt.programs.join
        getlocal2
        findpropstrict glimt.programs.echo
        pushbyte 10
        pushbyte 4
        divide
        getlocal1
        pushbyte 0
        ifeq joined
        pop
        pushbyte 10
    joined:
        callproperty glimt.programs.echo, 1
        callproperty glimt.programs.join, 2
        setlocal2
        findpropstrict glimt.programs.join
        getlocal2
        findpropstrict glimt.programs.halve
        pushbyte 5
        callproperty glimt.programs.halve, 1
        callproperty glimt.programs.join, 2
        setlocal2
        findpropstrict glimt.programs.join
        getlocal2
        findpropstrict glimt.programs.halve
        pushbyte -3
        callproperty glimt.programs.halve, 1
        callproperty glimt.programs.join, 2
        setlocal2
        findpropstrict glimt.programs.join
        getlocal2
        findpropstrict glimt.programs.orNothing
        pushbyte 0
        callproperty glimt.programs.orNothing, 1
        callproperty glimt.programs.join, 2
        setlocal2
        findpropstrict glimt.programs.join
        getlocal2
        findpropstrict glimt.programs.orNothing
        pushbyte 4
        callproperty glimt.programs.orNothing, 1
        callproperty glimt.programs.join, 2
        setlocal2
        findpropstrict glimt.programs.join
        getlocal2
        findpropstrict glimt.programs.count
        pushshort 300
        callproperty glimt.programs.count, 1
        callproperty glimt.programs.join, 2
        setlocal2
        pushbyte 9
        setlocal3
        pushbyte 0
        setlocal 4
    halving:
        label
        findpropstrict glimt.programs.join
        getlocal2
        findpropstrict glimt.programs.echo
        getlocal3
        callproperty glimt.programs.echo, 1
        callproperty glimt.programs.join, 2
        setlocal2
        getlocal3
        pushbyte 2
        divide
        setlocal3
        inclocal_i 4
        getlocal 4
        pushbyte 3
        iflt halving
        getlocal2
        pushstring "\n"
        add
        setlocal2
        inclocal_i 1
        getlocal1
        pushbyte 2
        iflt round
        getlocal2
        returnvalue
    }
}

// The entry script prints what main answers.
script init asm {
    getlocal0
    pushscope
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
