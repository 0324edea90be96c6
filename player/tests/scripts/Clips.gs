// The program of the clips movie: its main timeline's class adds a sprite of its own in its
// constructor, and the class of its ticker sprite traces each frame its timeline enters.
package glimt.clips {
    import glimt.display.MovieClip;
    import glimt.display.Sprite;

    public class Ticker extends MovieClip {
        public function Ticker() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushbyte 0
            getlocal0
            getproperty onFrame
            pushbyte 1
            getlocal0
            getproperty onFrame
            pushbyte 2
            getlocal0
            getproperty onFrame
            callpropvoid addFrameScript, 6
            returnvoid
        }

        public function onFrame():* asm {
            findpropstrict trace
            pushstring "tick"
            getlocal0
            getproperty currentFrame
            callpropvoid trace, 2
            returnvoid
        }
    }

    // A clip of a linked symbol that scripts make: its constructor's own code already sees the
    // symbol's child by name, and says what it sees.
    public class Framed extends MovieClip {
        public var inner:*;
        public var seen:String;
        public function Framed() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal0
            getproperty inner
            getproperty name
            pushstring " "
            add
            getlocal0
            getproperty numChildren
            add
            pushstring " "
            add
            getlocal0
            getproperty totalFrames
            add
            pushstring " "
            add
            getlocal0
            getproperty currentFrame
            add
            setproperty seen
            returnvoid
        }
    }

    public dynamic class Main extends MovieClip {
        public function Main() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict glimt.display.Sprite
            constructprop glimt.display.Sprite, 0
            coerce_a
            setlocal1
            getlocal1
            pushstring "added"
            setproperty name
            getlocal0
            getlocal1
            callpropvoid addChild, 1
            returnvoid
        }

        // The names of the children, bottom first.
        public function childNames():* asm {
            pushstring ""
            setlocal1
            pushbyte 0
            setlocal2
        loop:
            label
            getlocal2
            getlocal0
            getproperty numChildren
            ifge done
            getlocal1
            getlocal0
            getlocal2
            callproperty getChildAt, 1
            getproperty name
            add
            pushstring " "
            add
            setlocal1
            getlocal2
            increment_i
            setlocal2
            jump loop
        done:
            getlocal1
            returnvalue
        }
    }
}
