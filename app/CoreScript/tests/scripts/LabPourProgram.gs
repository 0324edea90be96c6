// Stand-ins for what pouring and the vessel's effects use of the rest of the laboratory.
package lab.test {
    import glimt.display.MovieClip;

    // The controller: every call it gets is kept by name, in order, in `calls` (its amount
    // display's too).
    public dynamic class PourPan extends Pan {
        public var calls:Array;
        public function PourPan() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            newarray 0
            setproperty calls
            getlocal0
            findpropstrict lab.test.PourAmount
            getlocal0
            getproperty calls
            constructprop lab.test.PourAmount, 1
            setproperty Ams
            returnvoid
        }
        public function iStopByExp():void asm {
            getlocal0
            getproperty calls
            pushstring "iStopByExp"
            callpropvoid push, 1
            returnvoid
        }
        public function doExp(view:*):void asm {
            getlocal0
            getproperty calls
            pushstring "doExp"
            callpropvoid push, 1
            returnvoid
        }
        public function iStopIgn():void asm {
            getlocal0
            getproperty calls
            pushstring "iStopIgn"
            callpropvoid push, 1
            returnvoid
        }
        public function iBlastIgn():void asm {
            getlocal0
            getproperty calls
            pushstring "iBlastIgn"
            callpropvoid push, 1
            returnvoid
        }
        public function iMoreIgn():void asm {
            getlocal0
            getproperty calls
            pushstring "iMoreIgn"
            callpropvoid push, 1
            returnvoid
        }
    }

    // The amount display: shown (iN 1) or not, and the calls that set it on a vessel.
    public class PourAmount extends Amount {
        public var iN:int;
        public var calls:Array;
        public function PourAmount(calls:Array) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty calls
            returnvoid
        }
        public function iSet(target:*):void asm {
            getlocal0
            getproperty calls
            pushstring "Ams.iSet"
            callpropvoid push, 1
            returnvoid
        }
        public function iStart(kind:*):void asm {
            getlocal0
            getproperty calls
            pushstring "Ams.iStart"
            callpropvoid push, 1
            returnvoid
        }
        public function iMag():void asm {
            getlocal0
            getproperty calls
            pushstring "Ams.iMag"
            callpropvoid push, 1
            getlocal0
            pushbyte 1
            setproperty iN
            returnvoid
        }
        override public function iClose():void asm {
            getlocal0
            getproperty calls
            pushstring "Ams.iClose"
            callpropvoid push, 1
            returnvoid
        }
    }
    // A vessel's contents as the flame and freezing tools see them: the portions and layers
    // it is given, and every heat it gets kept as [temperature, depth].
    public dynamic class GroupProbe {
        public var portions:Array;
        public var cStack:Array;
        public var depth:Number;
        public var cFather:Object;
        public var cFire:Boolean;
        public var heats:Array;
        public function GroupProbe() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            newarray 0
            setproperty heats
            getlocal0
            newarray 0
            setproperty portions
            getlocal0
            newarray 0
            setproperty cStack
            returnvoid
        }
        public function cG():Array asm {
            getlocal0
            getproperty portions
            returnvalue
        }
        public function cGetMaxDepth():Number asm {
            getlocal0
            getproperty depth
            returnvalue
        }
        public function cHeat(t:Number, d:Number):void asm {
            getlocal0
            getproperty heats
            getlocal1
            getlocal2
            newarray 2
            callpropvoid push, 1
            returnvoid
        }
    }
    // The document's sound player: the labels it is asked to play from, in order.
    public dynamic class SounderProbe extends MovieClip {
        public var labels:Array;
        public function SounderProbe() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            newarray 0
            setproperty labels
            getlocal0
            pushstring "Sounder"
            setproperty name
            returnvoid
        }
        override public function gotoAndPlay(frame:Object, scene:String = null):void asm {
            getlocal0
            getproperty labels
            getlocal1
            callpropvoid push, 1
            returnvoid
        }
    }

    // The controller, made without its start-up by the tests; the vessels it is asked to create
    // are kept by kind in `created`.
    public dynamic class AddChemPan extends iPan {
        public var created:Array;
        public function AddChemPan() asm {
            getlocal0
            pushscope
            getlocal0
            pushnull
            constructsuper 1
            returnvoid
        }
        override public function pCreate(kind:*, type:*, event:* = null):void asm {
            getlocal0
            getproperty created
            getlocal1
            callpropvoid push, 1
            returnvoid
        }
    }
}
