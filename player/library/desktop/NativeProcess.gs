package glimt.desktop {
    import glimt.events.EventDispatcher;
    import glimt.filesystem.File;
    import glimt.utils.IDataInput;
    import glimt.utils.IDataOutput;

    // Other programs of the system cannot be started from this device's applications: the
    // class exists so that content naming it keeps working. isSupported is false, start
    // throws Error 3219 whatever it is given, every other member is inert and no event is
    // ever dispatched.
    public class NativeProcess extends EventDispatcher {
        public function NativeProcess();
        public static function get isSupported():Boolean;
        public function start(info:NativeProcessStartupInfo):void;
        public function get running():Boolean;
        public function get standardOutput():IDataInput;
        public function get standardError():IDataInput;
        public function get standardInput():IDataOutput;
        public function closeInput():void;
        public function exit(force:Boolean = false):void;
    }

    // What a process would be started with: nothing is kept, every property reads null.
    public class NativeProcessStartupInfo {
        public function NativeProcessStartupInfo();
        public function get executable():File;
        public function set executable(value:File):void;
        public function get workingDirectory():File;
        public function set workingDirectory(value:File):void;
        public function get arguments():Vector.<String>;
        public function set arguments(value:Vector.<String>):void;
    }
}
