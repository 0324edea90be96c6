// The demo movie's program: the class of its main timeline has a frame script on the first
// frame that draws a wheel (a rim, two crossed spokes and a hub) with the Graphics calls and
// puts it on the hills above the timeline's content (once: the movie loops); on every frame
// the wheel turns by 12 degrees, rolls 5 pixels to the right (wrapping at 520 pixels) and its
// alpha breathes.
package glimt.demo {
    import glimt.display.MovieClip;

    public var wheel:*;
    public var frames:*;

    public class Main extends MovieClip {
        // The timeline's named instance is set here when it is placed.
        public var star:*;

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
            getlex glimt.demo.wheel
            iftrue placed
            findproperty glimt.demo.frames
            pushbyte 0
            setproperty glimt.demo.frames
            findproperty glimt.demo.wheel
            findpropstrict glimt.display.Shape
            constructprop glimt.display.Shape, 0
            setproperty glimt.demo.wheel
            // The rim: an orange disc.
            getlex glimt.demo.wheel
            getproperty graphics
            pushint 15777097
            callpropvoid beginFill, 1
            getlex glimt.demo.wheel
            getproperty graphics
            pushbyte 0
            pushbyte 0
            pushbyte 30
            callpropvoid drawCircle, 3
            // Two crossed spokes, each its own fill so that their overlap stays filled.
            getlex glimt.demo.wheel
            getproperty graphics
            pushint 1776442
            callpropvoid beginFill, 1
            getlex glimt.demo.wheel
            getproperty graphics
            pushbyte -30
            pushbyte -5
            pushbyte 60
            pushbyte 10
            callpropvoid drawRect, 4
            getlex glimt.demo.wheel
            getproperty graphics
            pushint 1776442
            callpropvoid beginFill, 1
            getlex glimt.demo.wheel
            getproperty graphics
            pushbyte -5
            pushbyte -30
            pushbyte 10
            pushbyte 60
            callpropvoid drawRect, 4
            // The hub.
            getlex glimt.demo.wheel
            getproperty graphics
            pushint 13715803
            callpropvoid beginFill, 1
            getlex glimt.demo.wheel
            getproperty graphics
            pushbyte 0
            pushbyte 0
            pushbyte 8
            callpropvoid drawCircle, 3
            getlex glimt.demo.wheel
            pushbyte 40
            setproperty x
            getlex glimt.demo.wheel
            pushshort 262
            setproperty y
            getlocal0
            getlex glimt.demo.wheel
            callpropvoid addChild, 1
            getlocal0
            pushstring "enterFrame"
            getlex glimt.demo.onFrame
            callpropvoid addEventListener, 2
        placed:
            returnvoid
        }
    }

    public function onFrame(event:*):* asm {
        findproperty glimt.demo.frames
        getlex glimt.demo.frames
        pushbyte 1
        add
        setproperty glimt.demo.frames
        getlex glimt.demo.wheel
        getlex glimt.demo.wheel
        getproperty rotation
        pushbyte 12
        add
        setproperty rotation
        getlex glimt.demo.wheel
        getlex glimt.demo.wheel
        getproperty x
        pushbyte 5
        add
        pushshort 520
        modulo
        setproperty x
        // Alpha between 0.4 and 1, a period of 20 frames: 0.7 + 0.3 cos(frames x pi / 10).
        getlex glimt.demo.wheel
        pushdouble 0.7
        getlex Math
        getlex glimt.demo.frames
        pushdouble 0.3141592653589793
        multiply
        callproperty cos, 1
        pushdouble 0.3
        multiply
        add
        setproperty alpha
        returnvoid
    }
}
