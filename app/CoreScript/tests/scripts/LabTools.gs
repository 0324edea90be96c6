// Stand-ins for the hand-held instruments' tests: the lab menu with the instruments' marks, the
// pads a finger presses to take an instrument up, and the controller, whose closing of the create
// menu is counted instead of run.
package lab.test {
    import glimt.display.MovieClip;
    import glimt.media.SoundChannel;

    // The lab menu: five frames, the marks on every one; it rests where the test puts it.
    public dynamic class ToolMenu extends MovieClip {
        public function ToolMenu() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            callpropvoid stop, 0
            returnvoid
        }
    }

    // A square a finger presses: the test binds its touch to an instrument's start.
    public dynamic class ToolPad extends MovieClip {
        public function ToolPad() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    // A bench sound whose every play gives a new channel, so that the streams' transforms can be
    // read where the mixer has no output.
    public class ToolSound {
        public function ToolSound() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        public function play(start:Number = 0, loops:int = 0):* asm {
            findpropstrict glimt.media.SoundChannel
            constructprop glimt.media.SoundChannel, 0
            returnvalue
        }
    }

    public dynamic class ToolPan extends iPan {
        public var closes:int;
        public function ToolPan() asm {
            getlocal0
            pushscope
            getlocal0
            pushnull
            constructsuper 1
            returnvoid
        }

        override public function doCreatetool():void asm {
            getlocal0
            getlocal0
            getproperty closes
            increment_i
            setproperty closes
            returnvoid
        }
    }
}
