package glimt.net {
    import glimt.events.EventDispatcher;

    // A text-message client: each message travels as UTF-8 text ended by one zero byte. It
    // connects as a Socket does (the same checks, events and errors) and dispatches one "data"
    // DataEvent per complete message, in arrival order. A message still incomplete is dropped by
    // close and by a new connect; a peer whose message grows past the receive limit is dropped
    // with an "ioError".
    [native(cls="::player::XMLSocketClass", instance="::player::XMLSocketObject", methods="auto")]
    [Event(name="connect", type="glimt.events.Event")]
    [Event(name="data", type="glimt.events.DataEvent")]
    [Event(name="close", type="glimt.events.Event")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    [Event(name="securityError", type="glimt.events.SecurityErrorEvent")]
    public class XMLSocket extends EventDispatcher {
        public function XMLSocket(host:String = null, port:int = 0);
        public native function connect(host:String, port:int):void;
        public native function close():void;
        // An XML value travels as its XML string, anything else as its string.
        public native function send(object:*):void;
        public native function get connected():Boolean;
        public native function get timeout():int;
        // Stored as an unsigned value, at least 250 ms.
        public native function set timeout(value:int):void;
    }
}
