// The TCP sockets of scripts: ServerSocket listens and hands each connection it accepts to
// the script as a connected Socket in a ServerSocketConnectEvent.
package glimt.net {
    import glimt.events.EventDispatcher;

    // A binary TCP connection. Each keeps the number of its native link in a private field
    // (0: none). Data that arrives is announced by "socketData" (a ProgressEvent whose
    // bytesLoaded counts the bytes of one arrival) and read with the read methods; what the
    // write methods queue is sent by flush. The peer's close sends "close". The byte arrays of
    // readBytes and writeBytes are typed Object: the library's declarations cannot name the
    // core library's ByteArray yet.
    [Event(name="socketData", type="glimt.events.ProgressEvent")]
    [Event(name="close", type="glimt.events.Event")]
    [Event(name="connect", type="glimt.events.Event")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    [Event(name="securityError", type="glimt.events.SecurityErrorEvent")]
    [Event(name="outputProgress", type="glimt.events.OutputProgressEvent")]
    public class Socket extends EventDispatcher {
        private var _link:int;
        public function Socket(host:String = null, port:int = 0);
        public function connect(host:String, port:int):void;
        public function get connected():Boolean;
        public function get bytesAvailable():uint;
        public function get bytesPending():uint;
        public function get timeout():uint;
        public function set timeout(value:uint):void;
        public function get endian():String;
        public function set endian(value:String):void;
        public function get objectEncoding():uint;
        public function set objectEncoding(value:uint):void;
        public function get localAddress():String;
        public function get localPort():int;
        public function get remoteAddress():String;
        public function get remotePort():int;
        public function close():void;
        public function flush():void;
        public function readBytes(bytes:Object, offset:uint = 0, length:uint = 0):void;
        public function writeBytes(bytes:Object, offset:uint = 0, length:uint = 0):void;
        public function readUTFBytes(length:uint):String;
        public function writeUTFBytes(value:String):void;
        public function readBoolean():Boolean;
        public function readByte():int;
        public function readUnsignedByte():uint;
        public function readShort():int;
        public function readUnsignedShort():uint;
        public function readInt():int;
        public function readUnsignedInt():uint;
        public function readFloat():Number;
        public function readDouble():Number;
        public function readUTF():String;
        public function readMultiByte(length:uint, charSet:String):String;
        public function readObject():*;
        public function writeBoolean(value:Boolean):void;
        public function writeByte(value:int):void;
        public function writeShort(value:int):void;
        public function writeInt(value:int):void;
        public function writeUnsignedInt(value:uint):void;
        public function writeFloat(value:Number):void;
        public function writeDouble(value:Number):void;
        public function writeUTF(value:String):void;
        public function writeMultiByte(value:String, charSet:String):void;
        public function writeObject(object:*):void;
    }

    // A listening TCP socket of application content. It keeps the number of its native state
    // in a private field (0 before bind, -1 once closed). A bound socket stays alive until it
    // is closed: connections it accepts reach it even when the script keeps no reference.
    [Event(name="connect", type="glimt.events.ServerSocketConnectEvent")]
    [Event(name="close", type="glimt.events.Event")]
    public class ServerSocket extends EventDispatcher {
        private var _server:int;
        public function ServerSocket();
        public static function get isSupported():Boolean;
        public function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void;
        public function listen(backlog:int = 0):void;
        public function close():void;
        public function get bound():Boolean;
        public function get listening():Boolean;
        public function get localAddress():String;
        public function get localPort():int;
    }
}
