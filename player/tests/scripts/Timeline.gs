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
            getproperty loaderInfo
            getproperty uncaughtErrorEvents
            pushstring "uncaughtError"
            getlocal0
            getproperty onUncaught
            callpropvoid addEventListener, 2
            getlocal0
            pushbyte 0
            getlocal0
            getproperty onFirstFrame
            pushbyte 1
            getlocal0
            getproperty onSecondFrame
            callpropvoid addFrameScript, 4
            returnvoid
        }

        // Throws an error naming the spinner's frame.
        public function onSecondFrame():* asm {
            findpropstrict Error
            pushstring "spinner at "
            getlocal0
            getproperty spinner
            getproperty currentFrame
            add
            constructprop Error, 1
            throw
        }

        // Traces every uncaught error and keeps the one thrown at the spinner's second frame
        // off the console.
        public function onUncaught(event:*):* asm {
            findpropstrict trace
            pushstring "uncaught"
            getlocal1
            getproperty error
            getproperty message
            callpropvoid trace, 2
            getlocal1
            getproperty error
            getproperty message
            pushstring "spinner at 2"
            ifne done
            getlocal1
            callpropvoid preventDefault, 0
        done:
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
            getlocal0
            getproperty spinner
            getproperty scaleX
            getlocal0
            getproperty spinner
            getproperty scaleY
            callpropvoid trace, 6
            returnvoid
        }
    }
}
