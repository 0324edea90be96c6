// The program of the field input movie: its main timeline stops on its first frame, which
// listens on its field "entry" for changes (traced as "change" and the field's text), puts a
// stage text below the field (at (10, 70), 150 by 24 pixels) whose changes are traced as
// "stagetext" and its text, and listens on the stage for Escape, which traces "done" and ends
// the run.
package glimt.fieldtest {
    import glimt.display.MovieClip;

    public function onChange(event:*):* asm {
        findpropstrict trace
        pushstring "change"
        getlocal1
        getproperty target
        getproperty text
        callpropvoid trace, 2
        returnvoid
    }

    public function onStageTextChange(event:*):* asm {
        findpropstrict trace
        pushstring "stagetext"
        getlocal1
        getproperty target
        getproperty text
        callpropvoid trace, 2
        returnvoid
    }

    public function onKey(event:*):* asm {
        getlocal1
        getproperty keyCode
        pushbyte 27
        ifne done
        findpropstrict trace
        pushstring "done"
        callpropvoid trace, 1
        getlex glimt.desktop.NativeApplication
        getproperty nativeApplication
        pushbyte 0
        callpropvoid exit, 1
    done:
        returnvoid
    }

    public class Main extends MovieClip {
        // The timeline's named field, set when it is placed.
        public var entry:*;
        // The stage text below it.
        public var below:*;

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
            callpropvoid stop, 0
            getlocal0
            getproperty entry
            pushstring "change"
            getlex glimt.fieldtest.onChange
            callpropvoid addEventListener, 2
            getlocal0
            getproperty stage
            pushstring "keyDown"
            getlex glimt.fieldtest.onKey
            callpropvoid addEventListener, 2
            getlocal0
            findpropstrict glimt.text.StageText
            constructprop glimt.text.StageText, 0
            setproperty below
            getlocal0
            getproperty below
            getlocal0
            getproperty stage
            setproperty stage
            getlocal0
            getproperty below
            findpropstrict glimt.geom.Rectangle
            pushbyte 10
            pushbyte 70
            pushshort 150
            pushbyte 24
            constructprop glimt.geom.Rectangle, 4
            setproperty viewPort
            getlocal0
            getproperty below
            pushstring "change"
            getlex glimt.fieldtest.onStageTextChange
            callpropvoid addEventListener, 2
            findpropstrict trace
            pushstring "field ready"
            callpropvoid trace, 1
            returnvoid
        }
    }
}

