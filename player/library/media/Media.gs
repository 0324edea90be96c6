package glimt.media {
    import glimt.events.EventDispatcher;

    // The choice of the audio output device, which this platform does not offer: there is no
    // instance to get, and an object reports no devices and keeps no choice.
    public final class AudioDeviceManager extends EventDispatcher {
        public function AudioDeviceManager();
        public static function getInstance():AudioDeviceManager;
        public static function get isSupported():Boolean;
        public function get deviceNames():Array;
        public function get selectedDeviceIndex():int;
        public function set selectedDeviceIndex(value:int):void;
    }
}
