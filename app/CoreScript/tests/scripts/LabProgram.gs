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
}
