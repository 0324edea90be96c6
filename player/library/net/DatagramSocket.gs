package glimt.net {
    import glimt.events.EventDispatcher;

    // A UDP socket for application content: bound to a numeric local address (explicitly, or
    // on first connect, receive or send), optionally connected to one peer, sending datagrams
    // from a ByteArray and, once receive is called, delivering each datagram that arrives as a
    // "data" DatagramSocketDataEvent from a receive thread of its own. A datagram too large for
    // the network is an "ioError" (3224); once closed it cannot be bound again.
    [native(cls="::player::DatagramSocketClass", instance="::player::DatagramSocketObject", methods="auto")]
    [Event(name="data", type="glimt.events.DatagramSocketDataEvent")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    [Event(name="close", type="glimt.events.Event")]
    public class DatagramSocket extends EventDispatcher {
        public function DatagramSocket();
        public static function get isSupported():Boolean;
        public native function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void;
        public native function connect(remoteAddress:String, remotePort:int):void;
        public native function receive():void;
        public native function close():void;
        public native function send(bytes:Object, offset:uint = 0, length:uint = 0, address:String = null, port:int = 0):void;
        public native function get connected():Boolean;
        public native function get bound():Boolean;
        public native function get localAddress():String;
        public native function get localPort():int;
        public native function get remoteAddress():String;
        public native function get remotePort():int;
    }
}
