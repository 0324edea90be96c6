// The program of the timeline movie: the class of its main timeline and the class linked to
// its spinner sprite. Each traces what the player built for it.
package glimt.timeline {
    import glimt.display.MovieClip;

    public class Spinner extends MovieClip {
        public function Spinner() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "constructed"
            getlocal0
            getproperty name
            callpropvoid trace, 2
            getlocal0
            pushbyte 1
            getlocal0
            getproperty onSecondFrame
            callpropvoid addFrameScript, 2
            returnvoid
        }

        public function onSecondFrame():* asm {
            findpropstrict trace
            pushstring "second frame of"
            getlocal0
            getproperty name
            getlocal0
            getproperty currentFrame
            pushstring "in"
            getlocal0
            getproperty parent
            getproperty numChildren
            callpropvoid trace, 5
            returnvoid
        }
    }

    public dynamic class Main extends MovieClip {
        public function Main() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "constructed main, children"
            getlocal0
            getproperty numChildren
            callpropvoid trace, 2
            getlocal0
            pushbyte 0
            getlocal0
            getproperty onFirstFrame
            callpropvoid addFrameScript, 2
            returnvoid
        }

        public function onFirstFrame():* asm {
            findpropstrict trace
            pushstring "first frame of main:"
            getlocal0
            getproperty spinner
            getproperty name
            getlocal0
            getproperty numChildren
            getlocal0
            getproperty totalFrames
            callpropvoid trace, 4
            returnvoid
        }
    }
}
