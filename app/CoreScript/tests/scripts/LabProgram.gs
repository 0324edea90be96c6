// The program of the laboratory's test movie: the class of its main timeline traces what the
// laboratory's classes answer, and on its first frame what Window reads from the stage.
package lab.test {
    import glimt.display.MovieClip;

    public class Main extends MovieClip {
        public var target:Object;
        public var tween:Object;
        public var faded:Object;
        // A laboratory domain the test hands over: each frame steps it once, as the
        // laboratory's timeline does, and counts the steps.
        public var domain:Object;
        public var steps:int;
        // The laboratory view a domain's database restores once the data files are in: the
        // tests make the timeline its own view.
        public var myLab:Object;
        // The chemical database the pour dragger reads densities and molar masses from.
        public var myDb:Object;
        // The controller, as the widgets over the bench find it by name on the root.
        public var pPan:Object;
        public function Main() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "sub"
            getlex iSubscriptor
            pushstring "H2SO4"
            callproperty iSub, 1
            callpropvoid trace, 2
            findpropstrict trace
            pushstring "strings"
            getlex StringUtils
            pushstring ",a b,"
            callproperty trim, 1
            pushstring "|"
            add
            getlex StringUtils
            pushstring "\"\"x\""
            pushstring "\""
            callproperty count, 2
            add
            pushstring "|"
            add
            getlex StringUtils
            getproperty WHITESPACE_TOKENS
            getproperty length
            add
            callpropvoid trace, 2
            findpropstrict trace
            pushstring "ch"
            getlex CGN
            pushstring "H2O"
            callproperty Ch, 1
            getlex CGN
            pushstring "CO2"
            pushbyte 3
            callproperty Ch2, 2
            getlex CGN
            pushbyte 2
            callproperty Cn, 1
            callpropvoid trace, 4
            findpropstrict trace
            pushstring "action"
            getlex ActionType
            getproperty REACTION
            getlex ActionType
            getproperty SETLAB
            callpropvoid trace, 3
            getlex iKnowEle
            pushstring "X"
            pushbyte 7
            pushbyte 1
            callpropvoid Set, 3
            findpropstrict trace
            pushstring "know"
            getlex iKnowEle
            pushstring "X"
            pushbyte 1
            callproperty Get, 2
            getlex iKnowEle
            pushstring "X"
            pushbyte 2
            callproperty Get, 2
            getlex iKnowEle
            pushstring "Y"
            pushbyte 1
            callproperty Get, 2
            callpropvoid trace, 4
            findpropstrict trace
            pushstring "lang0"
            getlex iLoc
            getproperty LG
            callpropvoid trace, 2
            findpropstrict iLoc
            constructprop iLoc, 0
            pop
            findpropstrict trace
            pushstring "lang"
            getlex iLoc
            getproperty LG
            getlex iLoc
            getproperty LG2
            callpropvoid trace, 3
            findpropstrict gt.motion.Color
            constructprop gt.motion.Color, 0
            setlocal1
            getlocal1
            pushint 16744448
            pushdouble 0.5
            callpropvoid setTint, 2
            findpropstrict trace
            pushstring "tint"
            getlocal1
            getproperty redMultiplier
            getlocal1
            getproperty redOffset
            getlocal1
            getproperty greenOffset
            getlocal1
            getproperty blueOffset
            getlocal1
            getproperty tintColor
            callpropvoid trace, 6
            getlocal1
            pushdouble -0.25
            setproperty brightness
            findpropstrict trace
            pushstring "bright"
            getlocal1
            getproperty brightness
            getlocal1
            getproperty greenMultiplier
            getlocal1
            getproperty greenOffset
            callpropvoid trace, 4
            findpropstrict trace
            pushstring "mix"
            getlex gt.motion.Color
            pushdouble 4278190080
            pushint 16777215
            pushdouble 0.5
            callproperty interpolateColor, 3
            callpropvoid trace, 2
            getlex gt.motion.Color
            findpropstrict XML
            pushstring "<c a='9'><t tintMultiplier='1' tintColor='255'/></c>"
            constructprop XML, 1
            callproperty fromXML, 1
            setlocal1
            findpropstrict trace
            pushstring "xml"
            getlocal1
            getproperty blueOffset
            getlocal1
            getproperty redMultiplier
            getlocal1
            getproperty tintColor
            callpropvoid trace, 4
            findpropstrict gt.transitions.TweenEvent
            getlex gt.transitions.TweenEvent
            getproperty MOTION_CHANGE
            pushbyte 2
            pushbyte 5
            constructprop gt.transitions.TweenEvent, 3
            callproperty clone, 0
            setlocal1
            findpropstrict trace
            pushstring "tween event"
            getlocal1
            getproperty type
            getlocal1
            getproperty time
            getlocal1
            getproperty position
            getlocal1
            getproperty bubbles
            callpropvoid trace, 5
            findpropstrict trace
            pushstring "easing"
            getlex gt.transitions.easing.None
            pushbyte 1
            pushbyte 0
            pushbyte 10
            pushbyte 2
            callproperty easeNone, 4
            getlex gt.transitions.easing.Regular
            pushbyte 1
            pushbyte 0
            pushbyte 100
            pushbyte 2
            callproperty easeOut, 4
            getlex gt.transitions.easing.Regular
            pushbyte 1
            pushbyte 0
            pushbyte 10
            pushbyte 2
            callproperty easeInOut, 4
            callpropvoid trace, 4
            getlocal0
            findpropstrict Object
            constructprop Object, 0
            setproperty target
            getlocal0
            findpropstrict gt.transitions.Tween
            getlocal0
            getproperty target
            pushstring "x"
            getlex gt.transitions.easing.None
            getproperty easeNone
            pushbyte 0
            pushbyte 10
            pushbyte 2
            constructprop gt.transitions.Tween, 6
            setproperty tween
            findpropstrict trace
            pushstring "tween begins"
            getlocal0
            getproperty target
            getproperty x
            getlocal0
            getproperty tween
            getproperty isPlaying
            callpropvoid trace, 3
            getlocal0
            getproperty tween
            pushstring "motionFinish"
            getlocal0
            getproperty onFinish
            callpropvoid addEventListener, 2
            getlocal0
            findpropstrict glimt.display.Sprite
            constructprop glimt.display.Sprite, 0
            setproperty faded
            getlex eAlpha
            getlocal0
            getproperty faded
            pushbyte 1
            callpropvoid iAlpha, 2
            findpropstrict trace
            pushstring "fade starts"
            getlocal0
            getproperty faded
            getproperty mouseEnabled
            callpropvoid trace, 2
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onTick
            callpropvoid addEventListener, 2
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onStep
            callpropvoid addEventListener, 2
            getlocal0
            pushbyte 0
            getlocal0
            getproperty onFirstFrame
            callpropvoid addFrameScript, 2
            returnvoid
        }

        public function onTick(event:*):* asm {
            findpropstrict trace
            pushstring "x"
            getlocal0
            getproperty target
            getproperty x
            callpropvoid trace, 2
            findpropstrict trace
            pushstring "fade"
            getlocal0
            getproperty faded
            getproperty alpha
            getlocal0
            getproperty faded
            getproperty visible
            callpropvoid trace, 3
            returnvoid
        }

        public function onStep(event:*):* asm {
            getlocal0
            getproperty domain
            iffalse idle
            getlocal0
            getproperty domain
            callpropvoid cExist, 0
            getlocal0
            getlocal0
            getproperty steps
            increment_i
            setproperty steps
        idle:
            returnvoid
        }

        public function iLoad():* asm {
            findpropstrict trace
            pushstring "lab restored"
            callpropvoid trace, 1
            returnvoid
        }

        public function onFinish(event:*):* asm {
            findpropstrict trace
            pushstring "finished"
            getlocal1
            getproperty position
            getlocal0
            getproperty tween
            getproperty isPlaying
            callpropvoid trace, 3
            returnvoid
        }

        // Traces an error event's type and text (the tests' listener).
        public function onErrorEvent(event:*):* asm {
            findpropstrict trace
            pushstring "error"
            getlocal1
            getproperty type
            getlocal1
            getproperty text
            callpropvoid trace, 3
            returnvoid
        }

        // Traces an invoke event's reason and arguments (the application-event tests' listener).
        public function onInvokeEvent(event:*):* asm {
            findpropstrict trace
            pushstring "invoke"
            getlocal1
            getproperty reason
            getlocal1
            getproperty arguments
            callpropvoid trace, 3
            returnvoid
        }

        public function onFirstFrame():* asm {
            getlex Window
            getlocal0
            getproperty stage
            callpropvoid init, 1
            findpropstrict trace
            pushstring "window"
            getlex Window
            pushbyte 100
            callproperty getWidth, 1
            getlex Window
            pushbyte 50
            callproperty getWidth, 1
            getlex Window
            pushbyte 100
            callproperty getHeight, 1
            getlex Window
            callproperty getDev, 0
            getlex Window
            callproperty getRes, 0
            getlex Window
            callproperty getResBase, 0
            getlex Window
            callproperty getRes2, 0
            callpropvoid trace, 8
            returnvoid
        }
    }
    // The laboratory's controller as the bench and its apparatus use it: the name counters per
    // type, the creator panel (closed), the refresh button and the amount display; it counts
    // the resets and clears it is asked for.
    public dynamic class Pan extends MovieClip {
        public var iRolling:Object;
        public var iCreator:MovieClip;
        public var bset:Object;
        public var Ams:Object;
        public var resets:int;
        public var cleared:int;
        public function Pan() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            findpropstrict Object
            constructprop Object, 0
            setproperty iRolling
            getlocal0
            findpropstrict glimt.display.MovieClip
            constructprop glimt.display.MovieClip, 0
            setproperty iCreator
            getlocal0
            pushstring "pRefresh"
            findpropstrict glimt.display.Sprite
            constructprop glimt.display.Sprite, 0
            newobject 1
            setproperty bset
            getlocal0
            findpropstrict lab.test.Amount
            constructprop lab.test.Amount, 0
            setproperty Ams
            getlocal0
            pushstring "pPan"
            setproperty name
            returnvoid
        }

        // One more item of the type: the first is 1.
        public function iRollingAdd(type:*):void asm {
            getlocal0
            getproperty iRolling
            getlocal1
            getproperty [public]::[]
            pushnull
            ifne more
            getlocal0
            getproperty iRolling
            getlocal1
            pushbyte 1
            setproperty [public]::[]
            returnvoid
        more:
            getlocal0
            getproperty iRolling
            getlocal1
            getlocal0
            getproperty iRolling
            getlocal1
            getproperty [public]::[]
            increment
            setproperty [public]::[]
            returnvoid
        }

        public function iRollingClear():void asm {
            getlocal0
            findpropstrict Object
            constructprop Object, 0
            setproperty iRolling
            getlocal0
            getlocal0
            getproperty cleared
            increment_i
            setproperty cleared
            returnvoid
        }

        public function iReset():void asm {
            getlocal0
            getlocal0
            getproperty resets
            increment_i
            setproperty resets
            returnvoid
        }

        public function doblack1(e:*):void asm {
            returnvoid
        }

        public function doblack2(e:*):void asm {
            returnvoid
        }

        // Dims the bench while a tube is being made: the stand-in shows nothing.
        public function iDoDark(on:*):void asm {
            returnvoid
        }
    }

    // The controller's amount display: it counts how often it is closed.
    public class Amount {
        public var closes:int;
        public function Amount() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        public function iClose():void asm {
            getlocal0
            getlocal0
            getproperty closes
            increment_i
            setproperty closes
            returnvoid
        }
    }
    // A vessel's model as a heater sees it: it keeps every heat it is given.
    public class HeatProbe {
        public var heats:Array;
        public function HeatProbe() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            newarray 0
            setproperty heats
            returnvoid
        }

        public function cHeat(t:*):void asm {
            getlocal0
            getproperty heats
            getlocal1
            callpropvoid push, 1
            returnvoid
        }
    }
}
