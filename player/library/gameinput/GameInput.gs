package glimt.ui {
    import glimt.events.EventDispatcher;

    // One game controller: its numbered controls, whether they report, and a cache of timed
    // samples of chosen controls that scripts read in bulk.
    public final class GameInputDevice {
        public static const MAX_BUFFER_SIZE:int = 32000;
        private var _device:int;
        public function get numControls():int;
        public function getControlAt(i:int):GameInputControl;
        public function get enabled():Boolean;
        public function set enabled(value:Boolean):void;
        public function get sampleInterval():int;
        public function set sampleInterval(value:int):void;
        public function startCachingSamples(numSamples:int, controls:*):void;
        public function stopCachingSamples():void;
        public function getCachedSamples(data:*, append:Boolean = false):int;
        public function get id():String;
        public function get name():String;
    }

    // One button or axis of a device; "change" when its value changed in a frame.
    public class GameInputControl extends EventDispatcher {
        private var _control:int;
        public function GameInputControl();
        public function get value():Number;
        public function get minValue():Number;
        public function get maxValue():Number;
        public function get device():GameInputDevice;
        public function get id():String;
    }

    // The game controllers of the application: "deviceAdded" and "deviceRemoved" reach every
    // GameInput object made.
    public final class GameInput extends EventDispatcher {
        public function GameInput();
        public static function get isSupported():Boolean;
        public static function get numDevices():int;
        public static function getDeviceAt(index:int):GameInputDevice;
    }
}

package glimt.events {
    import glimt.ui.GameInputDevice;

    // A game controller came ("deviceAdded") or went ("deviceRemoved"), or a device cannot be
    // used ("deviceUnusable").
    public final class GameInputEvent extends Event {
        public static const DEVICE_ADDED:String = "deviceAdded";
        public static const DEVICE_REMOVED:String = "deviceRemoved";
        public static const DEVICE_UNUSABLE:String = "deviceUnusable";
        private var _device:GameInputDevice;
        public function GameInputEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            device:GameInputDevice = null);
        [field("_device")] public function get device():GameInputDevice;
    }
}
