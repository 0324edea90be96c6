// Stand-ins for the create menu's tests: the document with a welcome tutorial, the controller's
// placed children, its library sounds, and the controller itself with the operations of other
// areas that the menu calls counted instead of run.
package lab.test {
    import glimt.display.MovieClip;

    // The document: the bench's timeline, with the world and the welcome tutorial the
    // controller reaches through it.
    public dynamic class MenuMain extends Main {
        public var myDomain:Object;
        public var iWc:*;
        public function MenuMain() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    // The icon bar, the corner panel, the dark backdrop and the welcome tutorial of the test
    // movie: their named children are the ones the menu uses.
    public dynamic class IconBar extends MovieClip {
        public function IconBar() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public dynamic class Corner extends MovieClip {
        public function Corner() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public dynamic class Backdrop extends MovieClip {
        public function Backdrop() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            callpropvoid stop, 0
            returnvoid
        }
    }

    public dynamic class Welcome extends MovieClip {
        public function Welcome() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            callpropvoid stop, 0
            returnvoid
        }
    }

    // A library sound: it counts its plays from the start without loops.
    public class SoundProbe {
        public var plays:int;
        public var odd:int;
        public function SoundProbe() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        public function play(start:Number = 0, loops:int = 0):* asm {
            getlocal1
            pushbyte 0
            equals
            iffalse odd
            getlocal2
            pushbyte 0
            equals
            iffalse odd
            getlocal0
            getlocal0
            getproperty plays
            increment_i
            setproperty plays
            pushnull
            returnvalue
        odd:
            getlocal0
            getlocal0
            getproperty odd
            increment_i
            setproperty odd
            pushnull
            returnvalue
        }
    }

    // The controller, made without its start-up by the tests; the icon bar's buttons shown
    // again, the settings store's flag, the shelf's listing and the carry of the lid and tube
    // are counted.
    public dynamic class MenuPan extends iPan {
        public var shows:int;
        public var saves:int;
        public var listings:Array;
        public function MenuPan() asm {
            getlocal0
            pushscope
            getlocal0
            pushnull
            constructsuper 1
            returnvoid
        }

        override public function btnSetShow():void asm {
            getlocal0
            getlocal0
            getproperty shows
            increment_i
            setproperty shows
            returnvoid
        }

        override public function d_saveAct():void asm {
            getlocal0
            getlocal0
            getproperty saves
            increment_i
            setproperty saves
            returnvoid
        }

        override public function pCD(n:*):void asm {
            getlocal0
            getproperty listings
            getlocal1
            callpropvoid push, 1
            returnvoid
        }
    }
}
