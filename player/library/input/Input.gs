package glimt.events {
    import glimt.display.InteractiveObject;

    // The pointer events of the player's input: the fields are public variables that the player
    // fills before it dispatches the event.
    public class MouseEvent extends Event {
        public static const CLICK:String = "click";
        public static const DOUBLE_CLICK:String = "doubleClick";
        public static const MOUSE_DOWN:String = "mouseDown";
        public static const MOUSE_MOVE:String = "mouseMove";
        public static const MOUSE_OUT:String = "mouseOut";
        public static const MOUSE_OVER:String = "mouseOver";
        public static const MOUSE_UP:String = "mouseUp";
        public static const MOUSE_WHEEL:String = "mouseWheel";
        public static const RELEASE_OUTSIDE:String = "releaseOutside";
        public static const ROLL_OUT:String = "rollOut";
        public static const ROLL_OVER:String = "rollOver";
        public static const RIGHT_CLICK:String = "rightClick";
        public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP:String = "rightMouseUp";
        public static const MIDDLE_CLICK:String = "middleClick";
        public static const MIDDLE_MOUSE_DOWN:String = "middleMouseDown";
        public static const MIDDLE_MOUSE_UP:String = "middleMouseUp";

        public var localX:Number;
        public var localY:Number;
        public var stageX:Number;
        public var stageY:Number;
        public var relatedObject:InteractiveObject;
        public var ctrlKey:Boolean;
        public var altKey:Boolean;
        public var shiftKey:Boolean;
        public var buttonDown:Boolean;
        public var delta:int;
        public var clickCount:int;
        public var movementX:Number;
        public var movementY:Number;

        public function MouseEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, localX:Number = 0,
            localY:Number = 0, relatedObject:InteractiveObject = null, ctrlKey:Boolean = false, altKey:Boolean = false,
            shiftKey:Boolean = false, buttonDown:Boolean = false, delta:int = 0);
        override public function clone():Event;
        public function updateAfterEvent():void;
    }

    public class KeyboardEvent extends Event {
        public static const KEY_DOWN:String = "keyDown";
        public static const KEY_UP:String = "keyUp";

        public var charCode:uint;
        public var keyCode:uint;
        public var keyLocation:uint;
        public var ctrlKey:Boolean;
        public var altKey:Boolean;
        public var shiftKey:Boolean;

        public function KeyboardEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
            charCodeValue:uint = 0, keyCodeValue:uint = 0, keyLocationValue:uint = 0, ctrlKeyValue:Boolean = false,
            altKeyValue:Boolean = false, shiftKeyValue:Boolean = false);
        override public function clone():Event;
        public function updateAfterEvent():void;
    }

    public class FocusEvent extends Event {
        public static const FOCUS_IN:String = "focusIn";
        public static const FOCUS_OUT:String = "focusOut";
        public static const KEY_FOCUS_CHANGE:String = "keyFocusChange";
        public static const MOUSE_FOCUS_CHANGE:String = "mouseFocusChange";

        public var relatedObject:InteractiveObject;
        public var shiftKey:Boolean;
        public var keyCode:uint;
        // How focus arrived: "none", "top" or "bottom" (null when not told).
        public var direction:String;

        public function FocusEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
            relatedObject:InteractiveObject = null, shiftKey:Boolean = false, keyCode:uint = 0,
            direction:String = "none");
        override public function clone():Event;
    }

    // "orientationChanging" (cancelable) and "orientationChange" from the view to the stage.
    public class StageOrientationEvent extends Event {
        public static const ORIENTATION_CHANGE:String = "orientationChange";
        public static const ORIENTATION_CHANGING:String = "orientationChanging";

        public var beforeOrientation:String;
        public var afterOrientation:String;

        public function StageOrientationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            beforeOrientation:String = null, afterOrientation:String = null);
        override public function clone():Event;
    }

    // "throttle" to every listener when the player throttles, pauses or resumes.
    public class ThrottleEvent extends Event {
        public static const THROTTLE:String = "throttle";

        public var state:String;
        public var targetFrameRate:Number;

        public function ThrottleEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            state:String = null, targetFrameRate:Number = 0);
        override public function clone():Event;
    }

    // "softKeyboardActivate", "softKeyboardActivating" (cancelable) and "softKeyboardDeactivate".
    public class SoftKeyboardEvent extends Event {
        public static const SOFT_KEYBOARD_ACTIVATE:String = "softKeyboardActivate";
        public static const SOFT_KEYBOARD_ACTIVATING:String = "softKeyboardActivating";
        public static const SOFT_KEYBOARD_DEACTIVATE:String = "softKeyboardDeactivate";

        public var relatedObject:InteractiveObject;
        public var triggerType:String;

        public function SoftKeyboardEvent(type:String, bubbles:Boolean, cancelable:Boolean,
            relatedObjectVal:InteractiveObject, triggerTypeVal:String);
        override public function clone():Event;
    }

    // "fullScreen" to the stage when the view enters or leaves full screen.
    public class FullScreenEvent extends Event {
        public static const FULL_SCREEN:String = "fullScreen";

        public var fullScreen:Boolean;
        public var interactive:Boolean;

        public function FullScreenEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            fullScreen:Boolean = false, interactive:Boolean = false);
        override public function clone():Event;
    }
}
