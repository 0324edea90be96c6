// The program of the placed movie: its main timeline's class traces what scripts see of the
// objects the timeline placed, and steps the placed clip's timeline; the package functions
// make the argument errors of those objects.
package glimt.placed {
    import glimt.display.MovieClip;

    // The main timeline's object, once constructed.
    public var main:*;

    // The error number a function throws when called, or "none".
    public function errorOf(f:*):* asm {
        .catch start, end, caught
    start:
        getlocal1
        pushnull
        call 0
        pop
    end:
        pushstring "none"
        returnvalue
    caught:
        getproperty errorID
        returnvalue
    }

    public function makeMorph():* asm {
        findpropstrict glimt.display.MorphShape
        constructprop glimt.display.MorphShape, 0
        returnvalue
    }

    public function makeText():* asm {
        findpropstrict glimt.text.StaticText
        constructprop glimt.text.StaticText, 0
        returnvalue
    }

    public function missingLabel():* asm {
        getlex glimt.placed.main
        getproperty clip
        pushstring "nowhere"
        callpropvoid gotoAndStop, 1
        returnvoid
    }

    public function missingScene():* asm {
        getlex glimt.placed.main
        getproperty clip
        pushbyte 1
        pushstring "none"
        callpropvoid gotoAndStop, 2
        returnvoid
    }

    public function oddFrameScripts():* asm {
        getlex glimt.placed.main
        getproperty clip
        pushbyte 1
        getlex glimt.placed.makeMorph
        pushbyte 2
        callpropvoid addFrameScript, 3
        returnvoid
    }

    public function nullMetaData():* asm {
        getlex glimt.placed.main
        getproperty box
        pushnull
        setproperty metaData
        returnvoid
    }

    public function checkErrors():* asm {
        findpropstrict trace
        pushstring "errors"
        findpropstrict glimt.placed.errorOf
        getlex glimt.placed.makeMorph
        callproperty glimt.placed.errorOf, 1
        findpropstrict glimt.placed.errorOf
        getlex glimt.placed.makeText
        callproperty glimt.placed.errorOf, 1
        findpropstrict glimt.placed.errorOf
        getlex glimt.placed.missingLabel
        callproperty glimt.placed.errorOf, 1
        findpropstrict glimt.placed.errorOf
        getlex glimt.placed.missingScene
        callproperty glimt.placed.errorOf, 1
        findpropstrict glimt.placed.errorOf
        getlex glimt.placed.oddFrameScripts
        callproperty glimt.placed.errorOf, 1
        findpropstrict glimt.placed.errorOf
        getlex glimt.placed.nullMetaData
        callproperty glimt.placed.errorOf, 1
        callpropvoid trace, 7
        returnvoid
    }

    // The placed bitmap's BitmapData: its size and its first pixel.
    public function bitmapFacts():* asm {
        findpropstrict trace
        pushstring "bitmap"
        getlex glimt.placed.main
        pushbyte 3
        callproperty getChildAt, 1
        getproperty bitmapData
        dup
        getproperty width
        swap
        dup
        getproperty height
        swap
        pushbyte 0
        pushbyte 0
        callproperty getPixel32, 2
        callpropvoid trace, 4
        returnvoid
    }

    public function findNull():* asm {
        getlex glimt.placed.main
        getproperty textSnapshot
        pushbyte 0
        pushnull
        pushfalse
        callpropvoid findText, 3
        returnvoid
    }

    // What the main timeline's snapshot of its two-line static text answers: its text with and
    // without line endings, searches, a selection, a glyph's run information; the clip, which
    // holds shapes only, has none.
    public function snapshotFacts():* asm {
        getlex glimt.placed.main
        getproperty textSnapshot
        setlocal1
        findpropstrict trace
        pushstring "snapshot"
        getlocal1
        getproperty charCount
        getlocal1
        pushbyte 0
        pushbyte 3
        pushfalse
        callproperty getText, 3
        getlocal1
        pushbyte 0
        pushbyte 3
        pushtrue
        callproperty getText, 3
        getlocal1
        pushbyte 0
        pushstring "ih"
        pushfalse
        callproperty findText, 3
        getlocal1
        pushbyte 0
        pushstring "ih"
        pushtrue
        callproperty findText, 3
        callpropvoid trace, 6
        getlocal1
        pushbyte 1
        pushbyte 3
        pushtrue
        callpropvoid setSelected, 3
        getlocal1
        pushint 255
        callpropvoid setSelectColor, 1
        findpropstrict trace
        pushstring "selected"
        getlocal1
        pushbyte 0
        pushbyte 1
        callproperty getSelected, 2
        getlocal1
        pushbyte 1
        pushbyte 2
        callproperty getSelected, 2
        getlocal1
        pushfalse
        callproperty getSelectedText, 1
        getlocal1
        pushtrue
        callproperty getSelectedText, 1
        callpropvoid trace, 5
        getlocal1
        pushbyte 2
        pushbyte 2
        callproperty getTextRunInfo, 2
        setlocal2
        findpropstrict trace
        pushstring "run"
        getlocal2
        getproperty length
        getlocal2
        pushbyte 0
        getproperty [public]::[]
        setlocal3
        getlocal3
        getproperty font
        getlocal3
        getproperty color
        getlocal3
        getproperty height
        getlocal3
        getproperty indexInRun
        getlocal3
        getproperty selected
        callpropvoid trace, 7
        findpropstrict trace
        pushstring "clip"
        getlex glimt.placed.main
        getproperty clip
        getproperty textSnapshot
        findpropstrict glimt.placed.errorOf
        getlex glimt.placed.findNull
        callproperty glimt.placed.errorOf, 1
        callpropvoid trace, 3
        returnvoid
    }

    public function onLabel(event:*):* asm {
        findpropstrict trace
        pushstring "frameLabel"
        getlocal1
        getproperty target
        getproperty name
        callpropvoid trace, 2
        returnvoid
    }

    // Both labels of the placed clip's scene listen for frameLabel.
    public function listenForLabels():* asm {
        getlex glimt.placed.main
        getproperty clip
        getproperty currentLabels
        setlocal1
        getlocal1
        callproperty pop, 0
        pushstring "frameLabel"
        getlex glimt.placed.onLabel
        callpropvoid addEventListener, 2
        getlocal1
        callproperty pop, 0
        pushstring "frameLabel"
        getlex glimt.placed.onLabel
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function labelListenerOnClip():* asm {
        getlex glimt.placed.main
        pushstring "frameLabel"
        getlex glimt.placed.onLabel
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function checkLabelListener():* asm {
        findpropstrict trace
        pushstring "label listener on a clip"
        findpropstrict glimt.placed.errorOf
        getlex glimt.placed.labelListenerOnClip
        callproperty glimt.placed.errorOf, 1
        callpropvoid trace, 2
        returnvoid
    }

    public dynamic class Main extends MovieClip {
        public function Main() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findproperty glimt.placed.main
            getlocal0
            setproperty glimt.placed.main
            getlocal0
            pushbyte 0
            getlocal0
            getproperty onFirstFrame
            callpropvoid addFrameScript, 2
            returnvoid
        }

        public function onClipSecondFrame():* asm {
            findpropstrict trace
            pushstring "clip script at"
            getlocal0
            getproperty clip
            getproperty currentFrame
            getlocal0
            getproperty clip
            getproperty currentLabel
            callpropvoid trace, 3
            returnvoid
        }

        public function onFirstFrame():* asm {
            findpropstrict trace
            pushstring "children"
            getlocal0
            getproperty numChildren
            getlocal0
            pushbyte 0
            callproperty getChildAt, 1
            getlocal0
            pushbyte 1
            callproperty getChildAt, 1
            getlocal0
            pushbyte 2
            callproperty getChildAt, 1
            getlocal0
            pushbyte 3
            callproperty getChildAt, 1
            getlocal0
            pushbyte 4
            callproperty getChildAt, 1
            getlocal0
            pushbyte 5
            callproperty getChildAt, 1
            getlocal0
            pushbyte 6
            callproperty getChildAt, 1
            callpropvoid trace, 9

            findpropstrict trace
            pushstring "names"
            getlocal0
            getproperty box
            getproperty name
            getlocal0
            getproperty caption
            getproperty name
            getlocal0
            getproperty morph
            getproperty name
            getlocal0
            getproperty unlinked
            getproperty name
            getlocal0
            getproperty clip
            getproperty parent
            getlocal0
            ifstrictne notParent
            pushstring "parent is main"
            jump traceNames
        notParent:
            pushstring "parent is not main"
        traceNames:
            callpropvoid trace, 6

            findpropstrict trace
            pushstring "text"
            getlocal0
            getproperty caption
            getproperty text
            callpropvoid trace, 2

            findpropstrict trace
            pushstring "button"
            getlocal0
            getproperty button
            getproperty upState
            getlocal0
            getproperty button
            getproperty overState
            getlocal0
            getproperty button
            getproperty downState
            getlocal0
            getproperty button
            getproperty hitTestState
            getlocal0
            getproperty button
            getproperty enabled
            getlocal0
            getproperty button
            getproperty useHandCursor
            getlocal0
            getproperty button
            getproperty trackAsMenu
            getlocal0
            getproperty button
            getproperty overState
            getproperty numChildren
            callpropvoid trace, 9

            findpropstrict trace
            pushstring "clip"
            getlocal0
            getproperty clip
            getproperty currentFrame
            getlocal0
            getproperty clip
            getproperty totalFrames
            getlocal0
            getproperty clip
            getproperty framesLoaded
            getlocal0
            getproperty clip
            getproperty currentLabel
            getlocal0
            getproperty clip
            getproperty numChildren
            getlocal0
            getproperty clip
            getproperty metaData
            getproperty a
            getlocal0
            getproperty box
            getproperty metaData
            callpropvoid trace, 8

            getlocal0
            getproperty clip
            pushstring "middle"
            callpropvoid gotoAndStop, 1
            findpropstrict trace
            pushstring "middle"
            getlocal0
            getproperty clip
            getproperty currentFrame
            getlocal0
            getproperty clip
            getproperty currentLabel
            getlocal0
            getproperty clip
            getproperty currentFrameLabel
            getlocal0
            getproperty clip
            getproperty numChildren
            getlocal0
            getproperty clip
            getproperty inner
            getlocal0
            getproperty clip
            getproperty isPlaying
            callpropvoid trace, 7

            getlocal0
            getproperty clip
            callpropvoid nextFrame, 0
            findpropstrict trace
            pushstring "last"
            getlocal0
            getproperty clip
            getproperty currentFrame
            getlocal0
            getproperty clip
            getproperty currentLabel
            getlocal0
            getproperty clip
            getproperty currentFrameLabel
            getlocal0
            getproperty clip
            getproperty numChildren
            callpropvoid trace, 5

            getlocal0
            getproperty clip
            pushbyte 1
            getlocal0
            getproperty onClipSecondFrame
            callpropvoid addFrameScript, 2
            getlocal0
            getproperty clip
            pushbyte 1
            callpropvoid gotoAndPlay, 1
            findpropstrict trace
            pushstring "first"
            getlocal0
            getproperty clip
            getproperty currentFrame
            getlocal0
            getproperty clip
            getproperty numChildren
            getlocal0
            getproperty clip
            getproperty isPlaying
            getlocal0
            getproperty clip
            getproperty currentLabels
            getproperty length
            getlocal0
            getproperty clip
            getproperty currentLabels
            callproperty pop, 0
            getproperty name
            getlocal0
            getproperty clip
            getproperty currentLabels
            callproperty pop, 0
            getproperty frame
            getlocal0
            getproperty clip
            getproperty scenes
            getproperty length
            getlocal0
            getproperty clip
            getproperty currentScene
            getproperty numFrames
            callpropvoid trace, 9
            returnvoid
        }
    }

    // The main timeline of the scenes movie: one frame script, registered under the whole
    // timeline's index of its last frame (the second frame of its second scene).
    public dynamic class Scenes extends MovieClip {
        public function Scenes() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushbyte 3
            getlocal0
            getproperty onLastFrame
            callpropvoid addFrameScript, 2
            returnvoid
        }

        public function onLastFrame():* asm {
            findpropstrict trace
            pushstring "scene script at"
            getlocal0
            getproperty currentScene
            getproperty name
            getlocal0
            getproperty currentFrame
            callpropvoid trace, 3
            getlocal0
            callpropvoid stop, 0
            returnvoid
        }
    }
}
