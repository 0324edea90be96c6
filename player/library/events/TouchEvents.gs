package glimt.events {
    import glimt.display.InteractiveObject;

    // A touch point's event: where it is in the target's space and on the stage.
    public class TouchEvent extends Event {
        public static const TOUCH_BEGIN:String = "touchBegin";
        public static const TOUCH_END:String = "touchEnd";
        public static const TOUCH_MOVE:String = "touchMove";
        public static const TOUCH_OVER:String = "touchOver";
        public static const TOUCH_OUT:String = "touchOut";
        public static const TOUCH_ROLL_OVER:String = "touchRollOver";
        public static const TOUCH_ROLL_OUT:String = "touchRollOut";
        public static const TOUCH_TAP:String = "touchTap";
        public var touchPointID:int;
        public var isPrimaryTouchPoint:Boolean;
        public var localX:Number;
        public var localY:Number;
        public var sizeX:Number;
        public var sizeY:Number;
        public var pressure:Number;
        public var relatedObject:InteractiveObject;
        public var ctrlKey:Boolean;
        public var altKey:Boolean;
        public var shiftKey:Boolean;
        // The touch's position samples (x and y in stage pixels, then pressure), attached by the
        // player; the tool buttons down, one bit each.
        private var _samples:Array;
        private var _toolButtons:uint;
        public function TouchEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, touchPointID:int = 0,
            isPrimaryTouchPoint:Boolean = false, localX:Number = NaN, localY:Number = NaN, sizeX:Number = NaN,
            sizeY:Number = NaN, pressure:Number = NaN, relatedObject:InteractiveObject = null, ctrlKey:Boolean = false,
            altKey:Boolean = false, shiftKey:Boolean = false);
        public function get stageX():Number;
        public function get stageY():Number;
        public function updateAfterEvent():void;
        // Writes the samples as floats to the byte array (emptied first unless appending) and
        // answers their count.
        public function getSamples(buffer:Object, append:Boolean = false):uint;
        public function isToolButtonDown(index:int):Boolean;
    }

    // A gesture's event: its phase and where it is in the target's space and on the stage.
    public class GestureEvent extends Event {
        public static const GESTURE_TWO_FINGER_TAP:String = "gestureTwoFingerTap";
        public var phase:String;
        public var localX:Number;
        public var localY:Number;
        public var ctrlKey:Boolean;
        public var altKey:Boolean;
        public var shiftKey:Boolean;
        public function GestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, phase:String = null,
            localX:Number = 0, localY:Number = 0, ctrlKey:Boolean = false, altKey:Boolean = false,
            shiftKey:Boolean = false);
        public function get stageX():Number;
        public function get stageY():Number;
        public function updateAfterEvent():void;
    }

    // A two-finger step (zoom, pan, rotate, swipe): its scale, rotation and offset, and the speed of
    // a swipe.
    public class TransformGestureEvent extends GestureEvent {
        public static const GESTURE_ZOOM:String = "gestureZoom";
        public static const GESTURE_PAN:String = "gesturePan";
        public static const GESTURE_ROTATE:String = "gestureRotate";
        public static const GESTURE_SWIPE:String = "gestureSwipe";
        public static const GESTURE_DIRECTIONAL_TAP:String = "gestureDirectionalTap";
        public var scaleX:Number;
        public var scaleY:Number;
        public var rotation:Number;
        public var offsetX:Number;
        public var offsetY:Number;
        public var velocity:Number;
        public function TransformGestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
            phase:String = null, localX:Number = 0, localY:Number = 0, scaleX:Number = 1, scaleY:Number = 1,
            rotation:Number = 0, offsetX:Number = 0, offsetY:Number = 0, ctrlKey:Boolean = false,
            altKey:Boolean = false, shiftKey:Boolean = false);
    }

    // A press held with one finger while another taps: where the tap landed.
    public class PressAndTapGestureEvent extends GestureEvent {
        public static const GESTURE_PRESS_AND_TAP:String = "gesturePressAndTap";
        public var tapLocalX:Number;
        public var tapLocalY:Number;
        public function PressAndTapGestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
            phase:String = null, localX:Number = 0, localY:Number = 0, tapLocalX:Number = 0, tapLocalY:Number = 0,
            ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false);
        public function get tapStageX():Number;
        public function get tapStageY():Number;
    }
}
