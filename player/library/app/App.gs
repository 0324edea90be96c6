package glimt.events {
    // The application was started, or asked to open something: its arguments, the folder it
    // was started from and why ("standard", "openUrl", "notification"; null when not told).
    public class InvokeEvent extends Event {
        public static const INVOKE:String = "invoke";
        private var _arguments:Array;
        private var _currentDirectory:String;
        private var _reason:String;
        public function InvokeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            dir:String = null, argv:Array = null, reason:String = "standard");
        public function get arguments():Array;
        public function get currentDirectory():String;
        public function get reason():String;
        override public function clone():Event;
    }
}

package glimt.desktop {
    import glimt.events.EventDispatcher;

    // The running application: one object, made on first use. The host dispatches on it the
    // invoke events and the life cycle ("activate", "deactivate", "suspend", "exiting").
    public final class NativeApplication extends EventDispatcher {
        private static var _nativeApplication:NativeApplication;
        private var _autoExit:Boolean;
        private var _idleThreshold:int;
        public function NativeApplication();
        public static function get nativeApplication():NativeApplication;
        public function get applicationID():String;
        public function get publisherID():String;
        public function get applicationDescriptor():XML;
        public function get runtimeVersion():String;
        public function get autoExit():Boolean;
        public function set autoExit(value:Boolean):void;
        public function get idleThreshold():int;
        public function set idleThreshold(value:int):void;
        public function get timeSinceLastUserInput():int;
        public function exit(errorCode:int = 0):void;
    }
}
