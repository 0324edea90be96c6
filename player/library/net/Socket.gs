package glimt.net {
    import glimt.events.EventDispatcher;
    import glimt.events.TimerEvent;
    import glimt.security.X509Certificate;
    import glimt.utils.Timer;

    // Byte arrays are glimt.utils.ByteArray objects (the core's class).
    // A binary TCP client: connect to a host and port (after the sandbox and socket policy
    // checks), then typed reads of what arrived and typed writes that flush sends. Events:
    // "connect", "socketData" (bytesLoaded = the bytes of one arrival), "close", "ioError"
    // (2031) and "securityError" (2048). A connection attempt that neither connects nor fails
    // within `timeout` milliseconds (20000, at least 250) ends in "securityError" (2048), or in
    // "ioError" (2031) for application content.
    [native(cls="::player::SocketClass", instance="::player::SocketObject", methods="auto")]
    [Event(name="connect", type="glimt.events.Event")]
    [Event(name="socketData", type="glimt.events.ProgressEvent")]
    [Event(name="outputProgress", type="glimt.events.OutputProgressEvent")]
    [Event(name="close", type="glimt.events.Event")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    [Event(name="securityError", type="glimt.events.SecurityErrorEvent")]
    public class Socket extends EventDispatcher {
        public static const MIN_TIMEOUT:uint = 250;
        // The time-out of a connection attempt: made once, running while an attempt is pending.
        private var _timeoutTimer:Timer;
        public function Socket(host:String = null, port:int = 0);
        public function connect(host:String, port:int):void;
        public function close():void;
        public native function get timeout():uint;
        public native function set timeout(value:uint):void;
        private native function internalConnect(host:String, port:int):void;
        private native function internalClose():void;
        private native function didFailureOccur():Boolean;
        private native function internalGetSecurityErrorMessage(host:String, port:int):String;
        private function onTimeout(event:TimerEvent):void;
        public native function get connected():Boolean;
        public native function flush():void;
        public native function get bytesAvailable():uint;
        public native function get bytesPending():uint;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function get localAddress():String;
        public native function get localPort():int;
        public native function get remoteAddress():String;
        public native function get remotePort():int;
        public native function readBytes(bytes:Object, offset:uint = 0, length:uint = 0):void;
        public native function writeBytes(bytes:Object, offset:uint = 0, length:uint = 0):void;
        public native function writeBoolean(value:Boolean):void;
        public native function writeByte(value:int):void;
        public native function writeShort(value:int):void;
        public native function writeInt(value:int):void;
        public native function writeUnsignedInt(value:uint):void;
        public native function writeFloat(value:Number):void;
        public native function writeDouble(value:Number):void;
        public native function writeMultiByte(value:String, charSet:String):void;
        public native function writeUTF(value:String):void;
        public native function writeUTFBytes(value:String):void;
        public native function writeObject(object:*):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readUnsignedByte():uint;
        public native function readShort():int;
        public native function readUnsignedShort():uint;
        public native function readInt():int;
        public native function readUnsignedInt():uint;
        public native function readFloat():Number;
        public native function readDouble():Number;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function readObject():*;
    }

    // A Socket over TLS: the server's certificate is checked against the system's trusted roots
    // and the host name connected to, and a socket policy file read over TLS must grant the
    // port. After a connect, serverCertificateStatus tells what the check found ("unknown"
    // before any). Made only where supported (IllegalOperationError 2014 elsewhere).
    [native(cls="::player::SecureSocketClass", instance="::player::SecureSocketObject", methods="auto")]
    public class SecureSocket extends Socket {
        public function SecureSocket();
        public static native function get isSupported():Boolean;
        public function get serverCertificateStatus():String;
        public native function get serverCertificate():X509Certificate;
        public native function addBinaryChainBuildingCertificate(certificate:Object, trusted:Boolean):void;
        private native function getConnectionResultSet():Boolean;
        private native function getConnectionResult():uint;
    }
}
