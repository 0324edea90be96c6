// The script side of the haptic feedback extension "com.pelvanor.Vibration": one service over
// one extension context, and the feedback generators it makes. Without the extension the service
// still exists and does nothing: isSupported answers false and its generators are silent.
package com.pelvanor.extension.vibration {
    import glimt.events.EventDispatcher;
    import glimt.events.StatusEvent;
    import glimt.external.ExtensionContext;

    // The feedback type names the native side knows; TAP and IMPACT, CLICK and SELECTION are the
    // same name.
    public class FeedbackGeneratorType {
        public static const IMPACT:String = "tap";
        public static const SELECTION:String = "click";
        public static const NOTIFICATION:String = "notification";
        public static const TAP:String = "tap";
        public static const CLICK:String = "click";
        public static const LONG_PRESS:String = "long_press";
        public static const KEY:String = "key";
        private static const TAG:String = "FeedbackGeneratorType";
        public function FeedbackGeneratorType();
    }

    public interface FeedbackGenerator {
        function prepare():void;
        function performFeedback():void;
    }

    // One native generator, named by the identifier the native side gave it (null when its
    // creation failed); every call into the native side is guarded.
    class _FeedbackGeneratorImpl extends EventDispatcher implements FeedbackGenerator {
        private static const TAG:String = "_FeedbackGeneratorImpl";
        private var _extContext:ExtensionContext;
        private var _type:String;
        private var _identifier:String;
        public function _FeedbackGeneratorImpl(extContext:ExtensionContext, type:String);
        public function prepare():void;
        public function performFeedback():void;
    }

    class Version {
        public static const VERSION:String = "2.0.011";
        public function Version();
    }

    // The service: one instance at a time, made by the first read of service or isSupported.
    public class Vibration extends EventDispatcher {
        public static const EXT_CONTEXT_ID:String = "com.pelvanor.Vibration";
        private static const EXT_ID_NUMBER:int = 8;
        public static const VERSION:String = "2.0.011";
        private static const VERSION_DEFAULT:String = "0";
        private static const IMPLEMENTATION_DEFAULT:String = "unknown";
        private static const ERROR_CREATION:String = "The native extension context could not be created";
        private static const ERROR_SINGLETON:String = "The singleton has already been created. Use [ExtensionClass].instance to access the functionality";
        // The generators' class, which is internal to the package; set by the block's initializer.
        private static const _generatorClass:Class;
        private static var _instance:Vibration;
        private static var _shouldCreateInstance:Boolean;
        private static var _extContext:ExtensionContext;
        private var _extensionId:String;
        private var _extensionIdNumber:int;
        // The status listener bound once, so that the one added is the one removed.
        private var _statusListener:Function;

        public static function get service():Vibration;
        private static function createInstance():void;
        public static function get isSupported():Boolean;

        public function Vibration();
        public function get version():String;
        public function get nativeVersion():String;
        public function get implementation():String;
        public function dispose():void;
        public function get canVibrate():Boolean;
        public function vibrate(duration:Number = 1000, pattern:Array = null, repeat:int = -1):void;
        public function cancel():void;
        public function get canProvideFeedback():Boolean;
        public function createFeedbackGenerator(type:String):FeedbackGenerator;
        // Public so that the compiled methods can bind it as a listener by name.
        public function extension_statusHandler(event:StatusEvent):void;
    }
}
