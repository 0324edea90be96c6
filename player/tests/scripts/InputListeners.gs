// The program of the input movie: attach listens on the stage for pointer, key, focus and
// orientation events, each listener tracing what it saw. A key down of 'x' (120) is cancelled,
// and so is a rotation to "upsideDown".
package {
    public function attach(stage:*):* asm {
        getlocal1
        pushstring "mouseDown"
        getlex onMouse
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "mouseUp"
        getlex onMouse
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "click"
        getlex onMouse
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "doubleClick"
        getlex onMouse
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "keyDown"
        getlex onKey
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "keyUp"
        getlex onKey
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "orientationChanging"
        getlex onOrientation
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "orientationChange"
        getlex onOrientation
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "resize"
        getlex onPlain
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "throttle"
        getlex onThrottle
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "softKeyboardActivate"
        getlex onSoftKeyboard
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "softKeyboardActivating"
        getlex onSoftKeyboard
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "softKeyboardDeactivate"
        getlex onSoftKeyboard
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "fullScreen"
        getlex onFullScreen
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "focusIn"
        getlex onFocus
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "focusOut"
        getlex onFocus
        callpropvoid addEventListener, 2
        returnvoid
    }

    // A release asks for full screen, as a button of the content would; the stage then traces
    // the display state it shows.
    public function enterFullScreenOnRelease(stage:*):* asm {
        getlocal1
        pushstring "mouseUp"
        getlex onReleaseEnterFullScreen
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function onReleaseEnterFullScreen(event:*):* asm {
        getlocal1
        getproperty currentTarget
        pushstring "fullScreen"
        setproperty displayState
        findpropstrict trace
        pushstring "displayState"
        getlocal1
        getproperty currentTarget
        getproperty displayState
        callpropvoid trace, 2
        returnvoid
    }

    public function listenForMoves(stage:*):* asm {
        getlocal1
        pushstring "mouseMove"
        getlex onMouse
        callpropvoid addEventListener, 2
        returnvoid
    }

    // Traces the type, the stage point, the button state and the target's class.
    public function onMouse(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty stageX
        getlocal1
        getproperty stageY
        getlocal1
        getproperty buttonDown
        getlocal1
        getproperty target
        getlocal1
        getproperty currentTarget
        strictequals
        callpropvoid trace, 5
        returnvoid
    }

    // Traces the type, the key code and the character code; cancels a key down of 'x'.
    public function onKey(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty keyCode
        getlocal1
        getproperty charCode
        callpropvoid trace, 3
        getlocal1
        getproperty charCode
        pushshort 120
        ifne done
        getlocal1
        callpropvoid preventDefault, 0
    done:
        returnvoid
    }

    // The text field takes the focus and traces its text events:
    // textInput and link with their text (a textInput of "#" is cancelled), change with the
    // field's text.
    public function listenOnField(stage:*, field:*):* asm {
        getlocal2
        pushstring "textInput"
        getlex onTextEvent
        callpropvoid addEventListener, 2
        getlocal2
        pushstring "link"
        getlex onTextEvent
        callpropvoid addEventListener, 2
        getlocal2
        pushstring "change"
        getlex onChange
        callpropvoid addEventListener, 2
        getlocal1
        getlocal2
        setproperty focus
        returnvoid
    }

    public function onTextEvent(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty text
        callpropvoid trace, 2
        getlocal1
        getproperty text
        pushstring "#"
        ifne done
        getlocal1
        callpropvoid preventDefault, 0
    done:
        returnvoid
    }

    public function onChange(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty target
        getproperty text
        callpropvoid trace, 2
        returnvoid
    }

    public function onOrientation(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty beforeOrientation
        getlocal1
        getproperty afterOrientation
        callpropvoid trace, 3
        getlocal1
        getproperty afterOrientation
        pushstring "upsideDown"
        ifne done
        getlocal1
        callpropvoid preventDefault, 0
    done:
        returnvoid
    }

    // Traces the type and trigger; cancels every "softKeyboardActivating".
    public function onSoftKeyboard(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty triggerType
        callpropvoid trace, 2
        getlocal1
        getproperty type
        pushstring "softKeyboardActivating"
        ifne done
        getlocal1
        callpropvoid preventDefault, 0
    done:
        returnvoid
    }

    public function onFullScreen(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty fullScreen
        getlocal1
        getproperty interactive
        callpropvoid trace, 3
        returnvoid
    }

    // Traces the type and whether the related object is the stage.
    public function onFocus(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty relatedObject
        getlocal1
        getproperty currentTarget
        strictequals
        callpropvoid trace, 2
        returnvoid
    }

    // Traces the type, the throttle state, the target frame rate and whether the event is a
    // ThrottleEvent.
    public function onThrottle(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty state
        getlocal1
        getproperty targetFrameRate
        getlocal1
        getlex glimt.events.ThrottleEvent
        istypelate
        callpropvoid trace, 4
        returnvoid
    }

    // The target's listener for the type traces the type (onPlain).
    public function listenPlain(target:*, type:*):* asm {
        getlocal1
        getlocal2
        getlex onPlain
        callpropvoid addEventListener, 2
        returnvoid
    }

    // Gestures on the target: the type, the phase and which gesture class carried it.
    public function listenForGestures(target:*, type:*):* asm {
        getlocal1
        getlocal2
        getlex onGesture
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function onGesture(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty phase
        getlocal1
        getlex glimt.events.TransformGestureEvent
        istypelate
        getlocal1
        getlex glimt.events.PressAndTapGestureEvent
        istypelate
        callpropvoid trace, 4
        returnvoid
    }

    // Presses on the target ask for the stage to be drawn right after the event.
    public function listenForUpdates(target:*):* asm {
        getlocal1
        pushstring "mouseDown"
        getlex onUpdate
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function onUpdate(event:*):* asm {
        getlocal1
        callpropvoid updateAfterEvent, 0
        returnvoid
    }

    // A new stage text, single-line or multi-line as asked.
    public function newStageText(multiline:*):* asm {
        findpropstrict glimt.text.StageText
        findpropstrict glimt.text.StageTextInitOptions
        getlocal1
        constructprop glimt.text.StageTextInitOptions, 1
        constructprop glimt.text.StageText, 1
        returnvalue
    }

    // Traces "change" and the stage text's text.
    public function onTextChange(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty target
        getproperty text
        callpropvoid trace, 2
        returnvoid
    }

    public function onPlain(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        callpropvoid trace, 1
        returnvoid
    }

    // Script-drawn sprites: makeSprite draws a filled square (x, y, size) or, with a thickness
    // above 0, only a horizontal stroke of that thickness from (x, y) size pixels long; the
    // sprite listens for presses, clicks, double clicks and roll overs through onTarget.
    public function makeSprite(name:*, x:*, y:*, size:*, thickness:*):* asm {
        findpropstrict glimt.display.Sprite
        constructprop glimt.display.Sprite, 0
        setlocal 6
        getlocal 6
        getlocal1
        setproperty name
        getlocal 5
        pushbyte 0
        ifgt stroke
        getlocal 6
        getproperty graphics
        pushint 16711680
        callpropvoid beginFill, 1
        getlocal 6
        getproperty graphics
        getlocal2
        getlocal3
        getlocal 4
        getlocal 4
        callpropvoid drawRect, 4
        jump listen
    stroke:
        getlocal 6
        getproperty graphics
        getlocal 5
        pushint 255
        callpropvoid lineStyle, 2
        getlocal 6
        getproperty graphics
        getlocal2
        getlocal3
        callpropvoid moveTo, 2
        getlocal 6
        getproperty graphics
        getlocal2
        getlocal 4
        add
        getlocal3
        callpropvoid lineTo, 2
    listen:
        getlocal 6
        pushstring "mouseDown"
        getlex onTarget
        callpropvoid addEventListener, 2
        getlocal 6
        pushstring "click"
        getlex onTarget
        callpropvoid addEventListener, 2
        getlocal 6
        pushstring "doubleClick"
        getlex onTarget
        callpropvoid addEventListener, 2
        getlocal 6
        returnvalue
    }

    // Presses and clicks heard on the target, traced through onTarget.
    public function listenForTargets(target:*):* asm {
        getlocal1
        pushstring "mouseDown"
        getlex onTarget
        callpropvoid addEventListener, 2
        getlocal1
        pushstring "click"
        getlex onTarget
        callpropvoid addEventListener, 2
        returnvoid
    }

    // Traces the type, the target's name and the listening object's name.
    public function onTarget(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty target
        getproperty name
        getlocal1
        getproperty currentTarget
        getproperty name
        callpropvoid trace, 3
        returnvoid
    }

    // Traces what a text line's mirror hears: "mirror", the type and the local point.
    public function onMirror(event:*):* asm {
        findpropstrict trace
        pushstring "mirror"
        getlocal1
        getproperty type
        getlocal1
        getproperty localX
        getlocal1
        getproperty localY
        callpropvoid trace, 4
        returnvoid
    }

    // The input-method client that onImeStart hands over (null: none).
    public var imeClientObject:* = null;

    // A sprite on the stage that takes the focus and composes through the client in
    // imeClientObject; its "imeStartComposition" and "textInput" are traced.
    public function makeImeSprite(stage:*):* asm {
        findpropstrict glimt.display.Sprite
        constructprop glimt.display.Sprite, 0
        setlocal2
        getlocal2
        pushstring "imeStartComposition"
        getlex onImeStart
        callpropvoid addEventListener, 2
        getlocal2
        pushstring "textInput"
        getlex onTextEvent
        callpropvoid addEventListener, 2
        getlocal1
        getlocal2
        callpropvoid addChild, 1
        getlocal1
        getlocal2
        setproperty focus
        getlocal2
        returnvalue
    }

    public function onImeStart(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        callpropvoid trace, 1
        getlocal1
        getlex imeClientObject
        setproperty imeClient
        returnvoid
    }

    // A client whose updateComposition is the given function; its confirmComposition traces
    // and its text is at (30, 40), 12 by 16 pixels.
    public function makeImeClient(update:*):* asm {
        findproperty imeClientObject
        pushstring "updateComposition"
        getlocal1
        pushstring "confirmComposition"
        getlex imeConfirm
        pushstring "getTextBounds"
        getlex imeBounds
        newobject 3
        setproperty imeClientObject
        returnvoid
    }

    public function imeUpdate(text:*, attributes:*, start:*, end:*):* asm {
        findpropstrict trace
        pushstring "updateComposition"
        getlocal1
        getlocal2
        getlocal3
        getlocal 4
        callpropvoid trace, 5
        returnvoid
    }

    public function imeThrow(text:*, attributes:*, start:*, end:*):* asm {
        pushstring "the client broke"
        throw
    }

    public function imeConfirm(text:*, preserveSelection:*):* asm {
        findpropstrict trace
        pushstring "confirmComposition"
        getlocal1
        getlocal2
        callpropvoid trace, 3
        returnvoid
    }

    public function imeBounds(start:*, end:*):* asm {
        findpropstrict glimt.geom.Rectangle
        pushbyte 30
        pushbyte 40
        pushbyte 12
        pushbyte 16
        constructprop glimt.geom.Rectangle, 4
        returnvalue
    }

    // A client's text, read from "abcdef": start to end as substring takes them.
    public function imeTextInRange(start:*, end:*):* asm {
        findpropstrict trace
        pushstring "getTextInRange"
        getlocal1
        getlocal2
        callpropvoid trace, 3
        pushstring "abcdef"
        getlocal1
        getlocal2
        callproperty substring, 2
        returnvalue
    }

    // A value whose conversion to a number throws.
    public function throwingNumber():* asm {
        pushstring "valueOf"
        getlex imeThrow
        newobject 1
        returnvalue
    }

    public function imeSelectRange(anchor:*, active:*):* asm {
        findpropstrict trace
        pushstring "selectRange"
        getlocal1
        getlocal2
        callpropvoid trace, 3
        returnvoid
    }

    // An event's stage position as the context menu's link query reads it.
    public function makeStagePosition(x:*, y:*):* asm {
        pushstring "stageX"
        getlocal1
        pushstring "stageY"
        getlocal2
        newobject 2
        returnvalue
    }

    public function makePoint(x:*, y:*):* asm {
        findpropstrict glimt.geom.Point
        getlocal1
        getlocal2
        constructprop glimt.geom.Point, 2
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    findpropstrict trace
    pushstring "input movie ready"
    callpropvoid trace, 1
    returnvoid
}
