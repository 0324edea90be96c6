package glimt.system {
    // Read-only facts about the player and the device.
    public final class Capabilities {
        public static function get avHardwareDisable():Boolean;
        [answer(64)] public static function get cpuAddressSize():Number;
        public static function get cpuArchitecture():String;
        [answer(false)] public static function get hasAccessibility():Boolean;
        [answer(true)] public static function get hasAudio():Boolean;
        [answer(true)] public static function get hasAudioEncoder():Boolean;
        [answer(true)] public static function get hasEmbeddedVideo():Boolean;
        [answer(false)] public static function get hasIME():Boolean;
        [answer(true)] public static function get hasMP3():Boolean;
        [answer(false)] public static function get hasPrinting():Boolean;
        [answer(false)] public static function get hasScreenBroadcast():Boolean;
        [answer(false)] public static function get hasScreenPlayback():Boolean;
        [answer(true)] public static function get hasStreamingAudio():Boolean;
        [answer(true)] public static function get hasStreamingVideo():Boolean;
        [answer(true)] public static function get hasTLS():Boolean;
        [answer(true)] public static function get hasVideoEncoder():Boolean;
        public static function get isDebugger():Boolean;
        [answer(false)] public static function get isEmbeddedInPradelo():Boolean;
        public static function get language():String;
        public static function get languages():Array;
        public static function get localFileReadDisable():Boolean;
        public static function get manufacturer():String;
        public static function get maxLevelIDC():String;
        public static function get os():String;
        [answer(1)] public static function get pixelAspectRatio():Number;
        public static function get playerType():String;
        public static function get screenColor():String;
        public static function get screenDPI():Number;
        public static function get screenResolutionX():Number;
        public static function get screenResolutionY():Number;
        [answer(true)] public static function get supports32BitProcesses():Boolean;
        [answer(false)] public static function get supports64BitProcesses():Boolean;
        public static function get touchscreenType():String;
        public static function get version():String;
        [answer(false)] public static function hasMultiChannelAudio(type:String):Boolean;
        // The device values as a URL query ("&M=...&R=...&LS=...").
        public static function get serverString():String;
    }
}

package glimt.system {
    import glimt.events.EventDispatcher;

    // The input method of the player's text input. An input method composes text in place in
    // the focused field; scripts see whether one is there, turn text input on and off, and drop
    // a composition. The one object System.ime answers hears "imeComposition" with each text
    // an input method commits.
    [native(cls="::api::display::IMEClass")]
    public final class IME extends EventDispatcher {
        public function IME();
        public static function get isSupported():Boolean;
        public static function get enabled():Boolean;
        public static function set enabled(value:Boolean):void;
        // Conversion modes belong to the input method, which does not tell them: none is known, and
        // a script's choice changes nothing.
        [answer(null)] public static function get conversionMode():String;
        [answer] public static function set conversionMode(mode:String):void;
        [answer] public static function setCompositionString(composition:String):void;
        [answer] public static function doConversion():void;
        [answer] public static function compositionSelectionChanged(start:int, end:int):void;
        public static function compositionAbandoned():void;
    }
}

package glimt.system {
    public final class System {
        [answer("2.1 sec vortane")] public static function get vmVersion():String;
        public static function get totalMemoryNumber():Number;
        // The player's heap in bytes as a uint: held at 4,294,967,295 from 4 GiB on.
        public static function get totalMemory():uint;
        public static function get freeMemory():Number;
        public static function gc():void;
        public static function pauseForGCIfCollectionImminent(imminence:Number = 0.75):void;
        public static function exit(code:uint):void;
        public static function setClipboard(text:String):void;
        // Pausing and resuming serve a debugger: with one attached they stop and restart the
        // player's frame playback; without one they do nothing.
        public static function pause():void;
        public static function resume():void;
        [answer] public static function output(text:String):void;
        [answer] public static function error(text:String):void;
        [answer(null)] public static function input():String;
        public static function get privateMemory():Number;
        public static function get processCPUUsage():Number;
        public static function get useCodePage():Boolean;
        public static function set useCodePage(value:Boolean):void;
        public static function disposeXML(node:XML):void;
        // The IME object of the player's text input, made on the first request.
        public static function get ime():IME;
    }
}
