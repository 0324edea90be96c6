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
        [answer(false)] public static function get isSupported():Boolean;
        public function start(info:NativeProcessStartupInfo):void;
        [answer(false)] public function get running():Boolean;
        [answer(null)] public function get standardOutput():IDataInput;
        [answer(null)] public function get standardError():IDataInput;
        [answer(null)] public function get standardInput():IDataOutput;
        [answer] public function closeInput():void;
        [answer] public function exit(force:Boolean = false):void;
    }

    // What a process would be started with: nothing is kept, every property reads null.
    public class NativeProcessStartupInfo {
        [answer(null)] public function get executable():File;
        [answer] public function set executable(value:File):void;
        [answer(null)] public function get workingDirectory():File;
        [answer] public function set workingDirectory(value:File):void;
        [answer(null)] public function get arguments():Vector.<String>;
        [answer] public function set arguments(value:Vector.<String>):void;
    }
}
