package glimt.events {
    // A status report: the code and level a native extension (or another service) gave.
    public class StatusEvent extends Event {
        public static const STATUS:String = "status";
        private var _code:String;
        private var _level:String;
        public function StatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            code:String = "", level:String = "");
        [field("_code")] public function get code():String;
        [field("_code")] public function set code(value:String):void;
        [field("_level")] public function get level():String;
        [field("_level")] public function set level(value:String):void;
        override public function clone():Event;
    }
}

package glimt.external {
    import glimt.events.EventDispatcher;
    import glimt.filesystem.File;

    // A context of a native extension of the application: its native functions called by name,
    // a script value kept with it, and the "status" events its native code posts.
    public final class ExtensionContext extends EventDispatcher {
        private var _context:int;
        private var _scriptData:*;
        private var _handles:Array;
        private var _acquired:Array;
        public function ExtensionContext();
        public static function createExtensionContext(extensionID:String, contextType:String):ExtensionContext;
        public static function getExtensionDirectory(extensionID:String):File;
        public function call(functionName:String, ...args):Object;
        public function get glimtScriptData():Object;
        public function set glimtScriptData(value:Object):void;
        public function dispose():void;
    }
}
