// The sampler's test program: a hot function that takes most of the time, a cold one, and
// objects made along the way that nothing keeps.
package glimt.programs {
    // function spin(n) { var i = 0; while (i < n) i++; return i; }
    public function spin(n:*):* asm {
        pushbyte 0
        setlocal2
      loop:
        label
        getlocal2
        getlocal1
        ifnlt done
        inclocal_i 2
        jump loop
      done:
        getlocal2
        returnvalue
    }

    // function hot() { for (var k = 0; k < 20; k++) { spin(50000); new Object(); } }
    public function hot():* asm {
        pushbyte 0
        setlocal1
      again:
        label
        getlocal1
        pushbyte 20
        ifnlt finished
        findpropstrict glimt.programs.spin
        pushint 50000
        callpropvoid glimt.programs.spin, 1
        newobject 0
        pop
        inclocal_i 1
        jump again
      finished:
        returnvoid
    }

    // function cold() { spin(20000); }
    public function cold():* asm {
        findpropstrict glimt.programs.spin
        pushint 20000
        callpropvoid glimt.programs.spin, 1
        returnvoid
    }

    public function main():* asm {
        findpropstrict glimt.programs.hot
        callpropvoid glimt.programs.hot, 0
        findpropstrict glimt.programs.cold
        callpropvoid glimt.programs.cold, 0
        pushbyte 1
        returnvalue
    }
}
