// The program of the window movie: its main timeline's first frame traces the stage's native
// window as the descriptor opened it, then gives it a title, bounds and a two by two icon of
// 0xFF336699, and traces the window and the icon's size again.
package glimt.windowtest {
    import glimt.display.MovieClip;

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
            returnvoid
        }
    }
}
