// The sampled program of the runner's sampler test: two functions that spin for a known share
// of the time (hot three times as long as warm) and two allocation sites of known counts, whose
// objects nothing keeps.
package glimt.programs {
    public class Particle {
        public function Particle() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Spark {
        public function Spark() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    // function hot(n) { var i = 0; while (i < 3 * n) i++; return i; }
    public function hot(n:int):int asm {
        pushbyte 0
        setlocal2
        getlocal1
        pushbyte 3
        multiply_i
        setlocal3
      loop:
        label
        getlocal2
        getlocal3
        ifnlt done
        inclocal_i 2
        jump loop
      done:
        getlocal2
        returnvalue
    }

    // function warm(n) { var i = 0; while (i < n) i++; return i; }
    public function warm(n:int):int asm {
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

    // function makeParticles() { for (var i = 0; i < 300; i++) new Particle(); }
    public function makeParticles():* asm {
        pushbyte 0
        setlocal1
      loop:
        label
        getlocal1
        pushshort 300
        ifnlt done
        findpropstrict Particle
        constructprop Particle, 0
        pop
        inclocal_i 1
        jump loop
      done:
        returnvoid
    }

    // function makeSparks() { for (var i = 0; i < 100; i++) new Spark(); }
    public function makeSparks():* asm {
        pushbyte 0
        setlocal1
      loop:
        label
        getlocal1
        pushbyte 100
        ifnlt done
        findpropstrict Spark
        constructprop Spark, 0
        pop
        inclocal_i 1
        jump loop
      done:
        returnvoid
    }

    // The figure of work is the argument: spin loops of hot and warm, then the objects.
    public function work(n:int):* asm {
        findpropstrict glimt.programs.hot
        getlocal1
        callpropvoid glimt.programs.hot, 1
        findpropstrict glimt.programs.warm
        getlocal1
        callpropvoid glimt.programs.warm, 1
        findpropstrict glimt.programs.makeParticles
        callpropvoid glimt.programs.makeParticles, 0
        findpropstrict glimt.programs.makeSparks
        callpropvoid glimt.programs.makeSparks, 0
        returnvoid
    }

    public function main():* asm {
        findpropstrict glimt.programs.work
        pushint 800000
        callpropvoid glimt.programs.work, 1
        pushbyte 1
        returnvalue
    }

    // Called after main has returned, so that no frame of the program holds its objects.
    public function collect():* asm {
        findpropstrict package("glimt.runner")::collect
        callpropvoid package("glimt.runner")::collect, 0
        pushbyte 1
        returnvalue
    }
}

// The entry script makes the classes; the runner calls main, the test main and collect.
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #0
    popscope
    initproperty package("glimt.programs")::Particle
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #1
    popscope
    initproperty package("glimt.programs")::Spark
    returnvoid
}
