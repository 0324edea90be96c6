// Listeners and helpers for the event and display tests. Each listener traces what it saw,
// so that a test reads the order of the calls from the trace output.
package {
    // A fresh function for each call: weakly added, nothing else holds it.
    closure function weakBody(event:*):* asm {
        findpropstrict trace
        pushstring "weak"
        callpropvoid trace, 1
        returnvoid
    }

    public function makeListener():* asm {
        newfunction #0  // weakBody
        returnvalue
    }

    // Traces "A", the current target's name and the phase.
    public function recordA(event:*):* asm {
        findpropstrict trace
        pushstring "A"
        getlocal1
        getproperty currentTarget
        getproperty name
        getlocal1
        getproperty eventPhase
        callpropvoid trace, 3
        returnvoid
    }

    // Traces "B", the current target's name and the phase.
    public function recordB(event:*):* asm {
        findpropstrict trace
        pushstring "B"
        getlocal1
        getproperty currentTarget
        getproperty name
        getlocal1
        getproperty eventPhase
        callpropvoid trace, 3
        returnvoid
    }

    // Traces "C", the current target's name and the phase.
    public function recordC(event:*):* asm {
        findpropstrict trace
        pushstring "C"
        getlocal1
        getproperty currentTarget
        getproperty name
        getlocal1
        getproperty eventPhase
        callpropvoid trace, 3
        returnvoid
    }

    public function stopper(event:*):* asm {
        findpropstrict trace
        pushstring "stop"
        getlocal1
        getproperty currentTarget
        getproperty name
        callpropvoid trace, 2
        getlocal1
        callpropvoid stopPropagation, 0
        returnvoid
    }

    public function immediateStopper(event:*):* asm {
        findpropstrict trace
        pushstring "stopNow"
        getlocal1
        getproperty currentTarget
        getproperty name
        callpropvoid trace, 2
        getlocal1
        callpropvoid stopImmediatePropagation, 0
        returnvoid
    }

    public function preventer(event:*):* asm {
        findpropstrict trace
        pushstring "prevent"
        getlocal1
        getproperty currentTarget
        getproperty name
        callpropvoid trace, 2
        getlocal1
        callpropvoid preventDefault, 0
        returnvoid
    }

    public function adder(event:*):* asm {
        findpropstrict trace
        pushstring "adder"
        getlocal1
        getproperty currentTarget
        getproperty name
        callpropvoid trace, 2
        getlocal1
        getproperty currentTarget
        getlocal1
        getproperty type
        getlex recordC
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function remover(event:*):* asm {
        findpropstrict trace
        pushstring "remover"
        getlocal1
        getproperty currentTarget
        getproperty name
        callpropvoid trace, 2
        getlocal1
        getproperty currentTarget
        getlocal1
        getproperty type
        getlex recordB
        callpropvoid removeEventListener, 2
        returnvoid
    }

    public function redispatcher(event:*):* asm {
        findpropstrict trace
        pushstring "redispatch"
        getlocal1
        getproperty currentTarget
        getproperty name
        callpropvoid trace, 2
        getlocal1
        getproperty currentTarget
        findpropstrict glimt.events.Event
        getlocal1
        getproperty type
        constructprop glimt.events.Event, 1
        callpropvoid dispatchEvent, 1
        returnvoid
    }

    // The clip the frame scripts below work on.
    public var clip:*;

    public function traceFrame():* asm {
        findpropstrict trace
        pushstring "frame"
        getlex clip
        getproperty currentFrame
        callpropvoid trace, 2
        returnvoid
    }

    // Goes to frame "3" from inside a frame script, then traces where the clip is meanwhile.
    public function jumpInScript():* asm {
        getlex clip
        pushstring "3"
        callpropvoid gotoAndStop, 1
        findpropstrict trace
        pushstring "jumped"
        getlex clip
        getproperty currentFrame
        callpropvoid trace, 2
        returnvoid
    }

    public function failInScript():* asm {
        pushstring "frame script failed"
        throw
    }

    public function thrower(event:*):* asm {
        pushstring "listener failed"
        throw
    }

    // Traces the stage position of a touch or gesture event while it is dispatched.
    public function traceStage(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty stageX
        getlocal1
        getproperty stageY
        callpropvoid trace, 2
        returnvoid
    }

    // Traces the event's type, the timer's delay (which names it here) and its count.
    public function traceTimer(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty currentTarget
        getproperty delay
        getlocal1
        getproperty currentTarget
        getproperty currentCount
        callpropvoid trace, 3
        returnvoid
    }

    // A sandbox bridge's function: an Array of its two arguments.
    public function bridgeEcho(a:*, b:*):* asm {
        getlocal1
        getlocal2
        newarray 2
        returnvalue
    }

    // Calls echo on the bridge as the code of another domain does.
    public function callEcho(bridge:*, a:*, b:*):* asm {
        getlocal1
        getlocal2
        getlocal3
        callproperty echo, 2
        returnvalue
    }

    // Sets a bold format on characters 1 to 3 of a new field and answers the range's bold
    // read back, then the bold of character 0 (the two locals are the field and the format).
    public function formatRoundTrip(field:*, format:*):* asm {
        findpropstrict glimt.text.TextField
        constructprop glimt.text.TextField, 0
        setlocal1
        getlocal1
        pushstring "abcdef"
        setproperty text
        findpropstrict glimt.text.TextFormat
        constructprop glimt.text.TextFormat, 0
        setlocal2
        getlocal2
        pushtrue
        setproperty bold
        getlocal1
        getlocal2
        pushbyte 1
        pushbyte 3
        callpropvoid setTextFormat, 3
        getlocal1
        pushbyte 1
        pushbyte 3
        callproperty getTextFormat, 2
        getproperty bold
        getlocal1
        pushbyte 0
        callproperty getTextFormat, 1
        getproperty bold
        newarray 2
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
