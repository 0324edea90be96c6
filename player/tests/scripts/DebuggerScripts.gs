// Values and code the debugger glue's tests read and run.
package {
    public var answer:int = 42;

    // Never ends: an evaluation's time limit stops it.
    public function spinForever():* asm {
    loop:
        label
        jump loop
    }

    // Box's class under a public name, for a debugger to construct with.
    public var Shape:*;

    public function twice(x:*):* asm {
        getlocal1
        getlocal1
        add
        returnvalue
    }

    public function makeObject():* asm {
        newobject 0
        returnvalue
    }

    // A method far down a long source file:
    // function farAway() {           // line 70000 of Far.gs
    //     var step = 1;              // line 70001
    //     return step + 1;           // line 70002
    // }
    public function farAway():* asm {
        debugfile "src;glimt;Far.gs"
        debug 1, "step", 1, 0
        debugline 70001
        pushbyte 1
        setlocal1
        debugline 70002
        getlocal1
        pushbyte 1
        add
        returnvalue
    }
}

package glimt.debugged {
    // A class with a variable, a constant, a private variable, a getter, a getter that throws, a
    // method and a method that throws.
    public class Box {
        public var width:int = 3;
        public const label:String = "box";
        private var secret:* = 7;

        public function Box() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        public function get area():int asm {
            pushbyte 12
            returnvalue
        }

        public function scale(by:*):* asm {
            getlocal0
            getproperty width
            getlocal1
            multiply
            returnvalue
        }

        public function fail():* asm {
            findpropstrict Error
            pushstring "no call"
            constructprop Error, 1
            throw
        }

        public function get broken():* asm {
            findpropstrict Error
            pushstring "no area"
            constructprop Error, 1
            throw
        }
    }

    // function pause() {                // line 1 of Pause.gs
    //     enterDebugger();              // line 2
    //     return 1;                     // line 3
    // }
    public function pause():* asm {
        debugfile "src;glimt/debugged;Pause.gs"
        debugline 2
        findpropstrict glimt.debugger.enterDebugger
        callpropvoid glimt.debugger.enterDebugger, 0
        debugline 3
        pushbyte 1
        returnvalue
    }

    // function inspect(count) {          // line 1 of Inspect.gs
    //     var box = new Box();           // line 2
    //     var total = count + 1;         // line 3
    //     return total;                  // line 4
    // }
    public function inspect(count:*):* asm {
        debugfile "src;glimt/debugged;Inspect.gs"
        debug 1, "count", 1, 0
        debug 1, "box", 2, 0
        debug 1, "total", 3, 0
        debugline 2
        findpropstrict glimt.debugged.Box
        constructprop glimt.debugged.Box, 0
        setlocal2
        debugline 3
        getlocal1
        pushbyte 1
        add
        setlocal3
        debugline 4
        getlocal3
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    findproperty answer
    pushbyte 42
    setproperty answer
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #0
    popscope
    initproperty glimt.debugged.Box
    findproperty Shape
    getlex glimt.debugged.Box
    setproperty Shape
    returnvoid
}
