package glimt.system {
    import glimt.events.EventDispatcher;

    public final class WorkerState {
        public static const NEW:String = "new";
        public static const RUNNING:String = "running";
        public static const TERMINATED:String = "terminated";
    }

    public final class MessageChannelState {
        public static const OPEN:String = "open";
        public static const CLOSING:String = "closing";
        public static const CLOSED:String = "closed";
    }

    // A worker: an isolate of the process's workers, seen from this worker's scripts. Worker
    // objects are made by the player (Worker.current, WorkerDomain.createWorker, a Worker that
    // arrives in a message); scripts cannot construct them (ArgumentError 2012).
    public final class Worker extends EventDispatcher {
        public function Worker();
        public static function get current():Worker;
        [answer(true)] public static function get isSupported():Boolean;
        public function get isPrimordial():Boolean;
        public function get state():String;
        public function start():void;
        public function terminate():Boolean;
        public function createMessageChannel(receiver:Worker):MessageChannel;
        public function setSharedProperty(key:String, value:*):void;
        public function getSharedProperty(key:String):*;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
            priority:int = 0, useWeakReference:Boolean = false):void;
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
    }

    public final class WorkerDomain {
        public function WorkerDomain();
        public static function get current():WorkerDomain;
        [answer(true)] public static function get isSupported():Boolean;
        public function createWorker(movie:Object, giveAppPrivileges:Boolean = false):Worker;
        public function listWorkers():Vector.<Worker>;
    }

    // One end of a channel between two workers: the worker it was created on sends, the
    // receiver worker receives.
    public final class MessageChannel extends EventDispatcher {
        public function MessageChannel();
        public function send(arg:*, queueLimit:int = -1):void;
        public function get messageAvailable():Boolean;
        public function receive(blockUntilReceived:Boolean = false):*;
        public function close():void;
        public function get state():String;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
            priority:int = 0, useWeakReference:Boolean = false):void;
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        [answer("[object MessageChannel]")] public function toString():String;
    }
}
