// The application-event extension's script side, as far as the laboratory's start-up needs it:
// the service singleton over the extension context "com.pelvanor.Core". Without the extension
// the service still exists and answers isSupported false, so that the controller's construction
// goes on.
package com.pelvanor.extension.core {
    import glimt.events.EventDispatcher;
    import glimt.external.ExtensionContext;

    public class Core extends EventDispatcher {
        public static const EXT_CONTEXT_ID:String = "com.pelvanor.Core";
        public static const VERSION:String = "3.2.216";
        private static var _extContext:ExtensionContext;
        private static var _instance:Core;
        private static var _shouldCreateInstance:Boolean;
        private var _extensionId:String;
        public function Core();
        public static function get service():Core;
        public static function get isSupported():Boolean;
        public function dispose():void;
        public function get version():String;
    }
}
