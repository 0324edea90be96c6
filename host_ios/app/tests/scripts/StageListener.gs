// The program of the stage input movie: its main timeline's first frame listens on the stage
// for pointer, key, gesture, touch and orientation events, and each listener traces what it
// saw.
package glimt.stagetest {
    import glimt.display.MovieClip;

    public class Main extends MovieClip {
        public function Main() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushbyte 0
            getlocal0
            getproperty onFirstFrame
            callpropvoid addFrameScript, 2
            returnvoid
        }

        public function onFirstFrame():* asm {
            getlocal0
            getproperty stage
            pushstring "mouseDown"
            getlex glimt.stagetest.onMouse
            callpropvoid addEventListener, 2
            getlocal0
            getproperty stage
            pushstring "mouseUp"
            getlex glimt.stagetest.onMouse
            callpropvoid addEventListener, 2
            getlocal0
            getproperty stage
            pushstring "doubleClick"
            getlex glimt.stagetest.onMouse
            callpropvoid addEventListener, 2
            getlocal0
            getproperty stage
            pushstring "keyDown"
            getlex glimt.stagetest.onKey
            callpropvoid addEventListener, 2
            getlocal0
            getproperty stage
            pushstring "keyUp"
            getlex glimt.stagetest.onKey
            callpropvoid addEventListener, 2
            getlocal0
            getproperty stage
            pushstring "orientationChanging"
            getlex glimt.stagetest.onOrientation
            callpropvoid addEventListener, 2
            getlocal0
            getproperty stage
            pushstring "orientationChange"
            getlex glimt.stagetest.onOrientation
            callpropvoid addEventListener, 2
            getlocal0
            getproperty stage
            pushstring "gestureTwoFingerTap"
            getlex glimt.stagetest.onGesture
            callpropvoid addEventListener, 2
            getlocal0
            getproperty stage
            pushstring "touchBegin"
            getlex glimt.stagetest.onGesture
            callpropvoid addEventListener, 2
            findpropstrict trace
            pushstring "stage listening"
            callpropvoid trace, 1
            returnvoid
        }
    }

    // The type, the stage point and the button state.
    public function onMouse(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty stageX
        getlocal1
        getproperty stageY
        getlocal1
        getproperty buttonDown
        callpropvoid trace, 4
        returnvoid
    }

    // The type, the key code, the character code and the shift key.
    public function onKey(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty keyCode
        getlocal1
        getproperty charCode
        getlocal1
        getproperty shiftKey
        callpropvoid trace, 4
        returnvoid
    }

    // Gestures and touch points: the type (the player sends them as plain events for now).
    public function onGesture(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        callpropvoid trace, 1
        returnvoid
    }

    public function onOrientation(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty beforeOrientation
        getlocal1
        getproperty afterOrientation
        callpropvoid trace, 3
        returnvoid
    }
}
