package glimt.net {
    import glimt.events.EventDispatcher;

    // Messaging between movies on one machine is not offered to this language's movies: the
    // class exists so that content naming it keeps working. isSupported is false, every call is
    // accepted and does nothing, no event is ever dispatched, and client reads back what was
    // written. (The legacy engine's LocalConnection does connect movies: legacy/runtime.)
    public class LocalConnection extends EventDispatcher {
        private var m_client:Object;
        public function LocalConnection();
        // An undefined client reads as null.
        public function get client():Object;
        [field("m_client")] public function set client(value:Object):void;
        public function connect(connectionName:String):void;
        public function close():void;
        public function send(connectionName:String, methodName:String, ...rest):void;
        public function allowDomain(...domains):void;
        public function allowInsecureDomain(...domains):void;
        public function get domain():String;
        public function get isPerUser():Boolean;
        public function set isPerUser(value:Boolean):void;
        public static function get isSupported():Boolean;
    }
}
