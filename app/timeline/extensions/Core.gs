// The script side of the application-event extension "com.pelvanor.Core": one service over one
// extension context, which turns the native half's reports into the application's invoke events
// (and its error reports into error events of the service). Without the extension the service
// still exists and does nothing: isSupported answers false.
package com.pelvanor.extension.core {
    import glimt.events.EventDispatcher;
    import glimt.events.StatusEvent;
    import glimt.external.ExtensionContext;

    class Version {
        public static const VERSION:String = "3.2.216";
        public function Version();
    }

    // The service: one instance at a time, made by the first read of service or isSupported.
    public class Core extends EventDispatcher {
        public static const EXT_CONTEXT_ID:String = "com.pelvanor.Core";
        public static const VERSION:String = "3.2.216";
        private static const VERSION_DEFAULT:String = "0";
        private static const IMPLEMENTATION_DEFAULT:String = "unknown";
        private static const ERROR_CREATION:String = "The native extension context could not be created";
        private static const ERROR_SINGLETON:String = "The singleton has already been created. Use Core.service to access the functionality";
        private static var _extContext:ExtensionContext;
        private static var _instance:Core;
        private static var _shouldCreateInstance:Boolean;
        private var _extensionId:String;
        // The status listener bound once, so that the one added is the one removed.
        private var _statusListener:Function;

        public static function get service():Core;
        private static function createInstance():void;
        public static function get isSupported():Boolean;

        public function Core();
        public function dispose():void;
        public function get version():String;
        public function get nativeVersion():String;
        public function get implementation():String;
        private function getReason(reason:String):String;
        // Public so that the compiled methods can bind it as a listener by name.
        public function extension_statusHandler(event:StatusEvent):void;
    }
}
