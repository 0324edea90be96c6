package glimt.media {
    import glimt.events.EventDispatcher;

    // A microphone of the device, handed out by Microphone.getMicrophone (null when there is
    // none): its capture and encoding settings, its activity level and "activity" events, and
    // its samples in "sampleData" events while a listener wants them. The synthetic microphone
    // ("SyntheticMicrophone" in the configuration) plays a 1000 Hz tone; otherwise the system's
    // recording devices are listed. setLoopBack plays the microphone through the speaker as its
    // codec gives it (one microphone at a time). The enhanced microphone is not built yet and
    // raises 1001.
    [native(cls="::player::MicrophoneClass", instance="::player::MicrophoneObject", methods="auto")]
    [Event(name="activity", type="glimt.events.ActivityEvent")]
    [Event(name="sampleData", type="glimt.events.SampleDataEvent")]
    [Event(name="status", type="glimt.events.StatusEvent")]
    [Event(name="permissionStatus", type="glimt.events.PermissionEvent")]
    public final class Microphone extends EventDispatcher {
        public function Microphone();
        public static native function get names():Array;
        public static native function get isSupported():Boolean;
        public static native function get permissionStatus():String;
        public static native function getMicrophone(index:int = -1):Microphone;
        public static native function getEnhancedMicrophone(index:int = -1):Microphone;
        public native function get gain():Number;
        public native function set gain(value:Number):void;
        public native function get rate():int;
        public native function set rate(value:int):void;
        public native function get codec():String;
        public native function set codec(codecString:String):void;
        public native function get framesPerPacket():int;
        public native function set framesPerPacket(value:int):void;
        public native function get encodeQuality():int;
        public native function set encodeQuality(value:int):void;
        public native function get noiseSuppressionLevel():int;
        public native function set noiseSuppressionLevel(value:int):void;
        public native function get enableVAD():Boolean;
        public native function set enableVAD(value:Boolean):void;
        public native function setSilenceLevel(silenceLevel:Number, timeout:int = -1):void;
        public native function get silenceLevel():Number;
        public native function get silenceTimeout():int;
        public native function setUseEchoSuppression(useEchoSuppression:Boolean):void;
        public native function get useEchoSuppression():Boolean;
        public native function setLoopBack(state:Boolean = true):void;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        public native function get activityLevel():Number;
        public native function get muted():Boolean;
        public native function get index():int;
        public native function get name():String;
        public native function get enhancedOptions():MicrophoneEnhancedOptions;
        public native function set enhancedOptions(value:MicrophoneEnhancedOptions):void;
        public native function requestPermission():void;
    }
}
