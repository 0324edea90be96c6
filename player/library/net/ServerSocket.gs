package glimt.net {
    import glimt.events.EventDispatcher;

    // A TCP listener for application content: bind to a port of a numeric local address (all
    // IPv4 interfaces when none is given), listen, and each accepted connection arrives as a
    // "connect" ServerSocketConnectEvent carrying a connected Socket. Once closed it cannot be
    // bound again. "close" comes when the socket goes while bound; close() sends none.
    [native(cls="::player::ServerSocketClass", instance="::player::ServerSocketObject", methods="auto")]
    [Event(name="connect", type="glimt.events.ServerSocketConnectEvent")]
    [Event(name="close", type="glimt.events.Event")]
    public class ServerSocket extends EventDispatcher {
        public function ServerSocket();
        public static function get isSupported():Boolean;
        [forward("internalBind")] public function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void;
        [forward("internalListen")] public function listen(backlog:int = 0):void;
        [forward("internalClose")] public function close():void;
        [forward("internalBound")] public function get bound():Boolean;
        [forward("internalListening")] public function get listening():Boolean;
        public native function get localAddress():String;
        public native function get localPort():int;
        private native function internalBind(port:int, address:String):void;
        private native function internalListen(backlog:int):void;
        private native function internalClose():void;
        private native function internalListening():Boolean;
        private native function internalBound():Boolean;
    }
}
