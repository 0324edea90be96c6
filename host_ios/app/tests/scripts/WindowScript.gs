// The program of the window movie: its main timeline stops on its first frame, which traces
// the stage's native window as the descriptor opened it, then gives it a title, bounds and a
// two by two icon of 0xFF336699, and traces the window and the icon's size again. From then on
// it traces the window's events: "event move" and "event resize" with the bounds after, "event
// displayStateChanging" and "event displayStateChange" with the states before and after,
// "event activate", "event deactivate", "event closing" and "event close", and its stage's "event
// fullScreen" with the event's flags and the stage's display state.
package glimt.windowtest {
    import glimt.display.MovieClip;

    public function onBoundsEvent(event:*):* asm {
        findpropstrict trace
        pushstring "event"
        getlocal1
        getproperty type
        getlocal1
        getproperty afterBounds
        getproperty x
        getlocal1
        getproperty afterBounds
        getproperty y
        getlocal1
        getproperty afterBounds
        getproperty width
        getlocal1
        getproperty afterBounds
        getproperty height
        callpropvoid trace, 6
        returnvoid
    }

    public function onStateEvent(event:*):* asm {
        findpropstrict trace
        pushstring "event"
        getlocal1
        getproperty type
        getlocal1
        getproperty beforeDisplayState
        getlocal1
        getproperty afterDisplayState
        callpropvoid trace, 4
        returnvoid
    }

    public function onPlainEvent(event:*):* asm {
        findpropstrict trace
        pushstring "event"
        getlocal1
        getproperty type
        callpropvoid trace, 2
        returnvoid
    }

    public function onFullScreenEvent(event:*):* asm {
        findpropstrict trace
        pushstring "event"
        getlocal1
        getproperty type
        getlocal1
        getproperty fullScreen
        getlocal1
        getproperty interactive
        getlocal1
        getproperty target
        getproperty displayState
        callpropvoid trace, 5
        returnvoid
    }

    // Listens to the window's events, each kind with its tracer, and to its stage's full screen.
    public function listenToWindow(window:*):* asm {
        getlocal1
        getproperty stage
        pushstring "fullScreen"
        getlex glimt.windowtest.onFullScreenEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "move"
        getlex glimt.windowtest.onBoundsEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "resize"
        getlex glimt.windowtest.onBoundsEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "displayStateChanging"
        getlex glimt.windowtest.onStateEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "displayStateChange"
        getlex glimt.windowtest.onStateEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "activate"
        getlex glimt.windowtest.onPlainEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "deactivate"
        getlex glimt.windowtest.onPlainEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "closing"
        getlex glimt.windowtest.onPlainEvent
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "close"
        getlex glimt.windowtest.onPlainEvent
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function traceWindow(label:*, window:*):* asm {
        findpropstrict trace
        getlocal1
        getlocal2
        getproperty title
        getlocal2
        getproperty x
        getlocal2
        getproperty y
        getlocal2
        getproperty width
        getlocal2
        getproperty height
        getlocal2
        getproperty visible
        callpropvoid trace, 7
        returnvoid
    }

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
            callpropvoid stop, 0
            getlocal0
            getproperty stage
            getproperty nativeWindow
            setlocal1
            findpropstrict glimt.windowtest.traceWindow
            pushstring "opened"
            getlocal1
            callpropvoid glimt.windowtest.traceWindow, 2
            getlocal1
            pushstring "glimt scripted window"
            setproperty title
            getlocal1
            findpropstrict glimt.geom.Rectangle
            pushbyte 30
            pushbyte 40
            pushshort 220
            pushshort 130
            constructprop glimt.geom.Rectangle, 4
            setproperty bounds
            findpropstrict glimt.display.BitmapData
            pushbyte 2
            pushbyte 2
            pushtrue
            pushdouble 4281558681
            constructprop glimt.display.BitmapData, 4
            setlocal2
            getlocal1
            getproperty icon
            getlocal2
            newarray 1
            setproperty bitmaps
            findpropstrict glimt.windowtest.traceWindow
            pushstring "changed"
            getlocal1
            callpropvoid glimt.windowtest.traceWindow, 2
            findpropstrict trace
            pushstring "icon"
            getlocal1
            getproperty icon
            getproperty width
            getlocal1
            getproperty icon
            getproperty height
            callpropvoid trace, 3
            findpropstrict glimt.windowtest.listenToWindow
            getlocal1
            callpropvoid glimt.windowtest.listenToWindow, 1
            returnvoid
        }
    }
}
