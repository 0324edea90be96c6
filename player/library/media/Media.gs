package glimt.media {
    import glimt.events.EventDispatcher;

    // The choice of the audio output device, which this platform does not offer: there is no
    // instance to get, and an object reports no devices and keeps no choice.
    public final class AudioDeviceManager extends EventDispatcher {
        public function AudioDeviceManager();
        [answer(null)] public static function getInstance():AudioDeviceManager;
        [answer(false)] public static function get isSupported():Boolean;
        [answer(null)] public function get deviceNames():Array;
        [answer(0)] public function get selectedDeviceIndex():int;
        [answer] public function set selectedDeviceIndex(value:int):void;
    }
}
