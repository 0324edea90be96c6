package glimt.media {
    import glimt.events.EventDispatcher;
    import glimt.net.URLRequest;

    // How a Sound loads from a URL: the milliseconds it buffers before playing, and whether the
    // server's policy file is read first.
    public class SoundLoaderContext {
        public var bufferTime:Number;
        public var checkPolicyFile:Boolean;
        public function SoundLoaderContext(bufferTime:Number = 1000, checkPolicyFile:Boolean = false);
    }

    // Volume and the stereo matrix of a sound; pan is computed from the matrix.
    [native(cls="::player::SoundTransformClass", instance="::player::SoundTransformObject", methods="auto")]
    public final class SoundTransform {
        public function SoundTransform(vol:Number = 1, panning:Number = 0);
        public native function get volume():Number;
        public native function set volume(value:Number):void;
        public native function get leftToLeft():Number;
        public native function set leftToLeft(value:Number):void;
        public native function get leftToRight():Number;
        public native function set leftToRight(value:Number):void;
        public native function get rightToRight():Number;
        public native function set rightToRight(value:Number):void;
        public native function get rightToLeft():Number;
        public native function set rightToLeft(value:Number):void;
        public function get pan():Number;
        public function set pan(value:Number):void;
    }

    // The tags of an MP3 sound; frames of an ID3v2 tag add properties named by their ids.
    public dynamic class ID3Info {
        public var songName:String;
        public var artist:String;
        public var album:String;
        public var year:String;
        public var comment:String;
        public var genre:String;
        public var track:String;
    }

    // Byte arrays are glimt.utils.ByteArray objects (the core's class).
    // A sound of the movie's library, of a byte array or of raw samples, played through
    // SoundChannels by the process mixer.
    [native(cls="::player::SoundClass", instance="::player::SoundObject", methods="auto")]
    [Event(name="complete", type="glimt.events.Event")]
    [Event(name="id3", type="glimt.events.Event")]
    [Event(name="progress", type="glimt.events.ProgressEvent")]
    public class Sound extends EventDispatcher {
        public function Sound(stream:URLRequest = null, context:SoundLoaderContext = null);
        public function load(stream:URLRequest, context:SoundLoaderContext = null):void;
        private native function _load(stream:URLRequest, checkPolicyFile:Boolean, bufferTime:Number):void;
        public native function loadCompressedDataFromByteArray(bytes:Object, bytesLength:uint):void;
        public native function loadPCMFromByteArray(bytes:Object, samples:uint, format:String = "float",
            stereo:Boolean = true, sampleRate:Number = 44100):void;
        public native function play(startTime:Number = 0, loops:int = 0, sndTransform:SoundTransform = null):SoundChannel;
        public native function get length():Number;
        public native function get isBuffering():Boolean;
        public native function get bytesLoaded():uint;
        public native function get bytesTotal():uint;
        public native function get id3():ID3Info;
        public native function close():void;
        public native function get url():String;
        public native function get isURLInaccessible():Boolean;
        public native function extract(target:Object, length:Number, startPosition:Number = -1):Number;
    }

    // One playing instance of a Sound.
    [native(cls="::player::SoundChannelClass", instance="::player::SoundChannelObject", methods="auto")]
    [Event(name="soundComplete", type="glimt.events.Event")]
    public final class SoundChannel extends EventDispatcher {
        public function SoundChannel();
        public native function get position():Number;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        public native function stop():void;
        public native function get leftPeak():Number;
        public native function get rightPeak():Number;
    }

    // The process mixer as scripts see it: every sound at once.
    [native(cls="::player::SoundMixerClass", methods="auto")]
    public final class SoundMixer {
        public static native function stopAll():void;
        public static native function computeSpectrum(outputArray:Object, FFTMode:Boolean = false,
            stretchFactor:int = 0):void;
        public static native function get bufferTime():int;
        public static native function set bufferTime(bufferTime:int):void;
        public static native function get soundTransform():SoundTransform;
        public static native function set soundTransform(sndTransform:SoundTransform):void;
        public static native function areSoundsInaccessible():Boolean;
        public static native function get audioPlaybackMode():String;
        public static native function set audioPlaybackMode(value:String):void;
        public static native function get useSpeakerphoneForVoice():Boolean;
        public static native function set useSpeakerphoneForVoice(value:Boolean):void;
    }
}
