// The program of the end-to-end movie: its script initializer adds an enterFrame listener that
// counts the frames and traces each.
package glimt.endtoend {
    public var frames:int = 0;

    public function onFrame(event:*):* asm {
        findproperty glimt.endtoend.frames
        getlex glimt.endtoend.frames
        increment_i
        setproperty glimt.endtoend.frames
        findpropstrict trace
        pushstring "frame"
        getlex glimt.endtoend.frames
        callpropvoid trace, 2
        returnvoid
    }
}

script init asm {
    getlocal0
    pushscope
    findpropstrict glimt.display.Sprite
    constructprop glimt.display.Sprite, 0
    pushstring "enterFrame"
    getlex glimt.endtoend.onFrame
    callpropvoid addEventListener, 2
    findpropstrict trace
    pushstring "initialised"
    callpropvoid trace, 1
    returnvoid
}
