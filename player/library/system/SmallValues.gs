package glimt.media {
    // How a microphone's echo cancellation runs: its mode, the length of the echo path in
    // milliseconds (128 or 256), non-linear processing and voice detection. Values outside the
    // choices are ignored; this device has no automatic gain.
    public final class MicrophoneEnhancedOptions {
        // Full duplex, the short echo path, non-linear processing on, no voice known yet (-1).
        private var m_mode:String = "fullDuplex";
        private var m_echoPath:int = 128;
        private var m_nlp:Boolean = true;
        private var m_isVoiceDetected:int = -1;
        [field("m_mode")] public function get mode():String;
        public function set mode(value:String):void;
        [field("m_echoPath")] public function get echoPath():int;
        public function set echoPath(value:int):void;
        [field("m_nlp")] public function get nonLinearProcessing():Boolean;
        [field("m_nlp")] public function set nonLinearProcessing(value:Boolean):void;
        [answer(false)] public function get autoGain():Boolean;
        [answer] public function set autoGain(value:Boolean):void;
        [field("m_isVoiceDetected")] public function get isVoiceDetected():int;
        [field("m_isVoiceDetected")] public function set isVoiceDetected(value:int):void;
    }

    // The settings a published video stream is encoded with. Every setting starts unset (-1);
    // the setters clamp what they are given into the encoder's ranges.
    public class VideoStreamSettings {
        private var m_height:int;
        private var m_width:int;
        private var m_bandwidth:int;
        private var m_quality:int;
        private var m_keyFrameInterval:int;
        private var m_fps:Number;
        // Sets the settings unset itself: the subclass's constructor runs this one as a plain
        // call, which does not fill the declared values of this class's variables.
        public function VideoStreamSettings();
        [answer("Sorenson")] public function get codec():String;
        public function setMode(width:int, height:int, fps:Number):void;
        public function setQuality(bandwidth:int, quality:int):void;
        public function setKeyFrameInterval(keyFrameInterval:int):void;
        [field("m_width")] public function get width():int;
        [field("m_height")] public function get height():int;
        [field("m_fps")] public function get fps():Number;
        [field("m_quality")] public function get quality():int;
        [field("m_bandwidth")] public function get bandwidth():int;
        [field("m_keyFrameInterval")] public function get keyFrameInterval():int;
    }

    // H.264 settings: a profile and level, "baseline" and "2.1" until set.
    public class H264VideoStreamSettings extends VideoStreamSettings {
        private var m_profile:String = "baseline";
        private var m_level:String = "2.1";
        [answer("H264Avc")] override public function get codec():String;
        public function setProfileLevel(profile:String, level:String):void;
        [field("m_profile")] public function get profile():String;
        [field("m_level")] public function get level():String;
    }
}

package glimt.desktop {
    // Application updates: this device installs none.
    public final class Updater {
        [answer(false)] public static function get isSupported():Boolean;
        public function update(airFile:Object, version:String):void;
    }
}

package glimt.html {
    // One entry of an HTML page's history.
    public final class HTMLHistoryItem {
        private var _url:String;
        private var _originalUrl:String;
        private var _isPost:Boolean;
        private var _title:String;
        public function HTMLHistoryItem(url:String, originalUrl:String, isPost:Boolean, title:String);
        [field("_url")] public function get url():String;
        [field("_originalUrl")] public function get originalUrl():String;
        [field("_isPost")] public function get isPost():Boolean;
        [field("_title")] public function get title():String;
    }

    // What a page asks of a window it opens.
    public class HTMLWindowCreateOptions {
        // The place and size start unset (NaN, as a Number declared without a value does).
        public var x:Number;
        public var y:Number;
        public var width:Number;
        public var height:Number;
        public var menuBarVisible:Boolean;
        public var statusBarVisible:Boolean;
        public var toolBarVisible:Boolean;
        public var locationBarVisible:Boolean;
        public var scrollBarsVisible:Boolean = true;
        public var resizable:Boolean;
        public var fullscreen:Boolean;
    }

    // What an HTML page's window requests are answered with: this base answers each without
    // effect; subclasses override them.
    public class HTMLHost {
        public function HTMLHost(defaultBehaviors:Boolean = true);
        [answer] public function windowClose():void;
        [answer] public function windowFocus():void;
        [answer] public function windowBlur():void;
        [answer] public function updateLocation(locationURL:String):void;
        [answer] public function updateStatus(status:String):void;
        [answer] public function updateTitle(title:String):void;
        [answer(null)] public function get windowRect():Object;
        [answer] public function set windowRect(value:Object):void;
        [answer(null)] public function createWindow(windowCreateOptions:HTMLWindowCreateOptions):Object;
        [answer(null)] public function get htmlLoader():Object;
    }
}
