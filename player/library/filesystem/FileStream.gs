package glimt.filesystem {
    // The modes FileStream opens a file in.
    public class FileMode {
        public static const READ:String = "read";
        public static const WRITE:String = "write";
        public static const UPDATE:String = "update";
        public static const APPEND:String = "append";
    }
}

package glimt.filesystem {
    import glimt.events.EventDispatcher;

    // Reads and writes the file a File names, in the byte order and object encoding chosen.
    // open works at once and throws; openAsync works on a thread of its own and reports by
    // "progress", "outputProgress", "complete", "close" and "ioError". Byte arrays are
    // glimt.utils.ByteArray objects (the core's class).
    [native(cls="::player::FileStreamClass", instance="::player::FileStreamObject", methods="auto")]
    [Event(name="progress", type="glimt.events.ProgressEvent")]
    [Event(name="outputProgress", type="glimt.events.OutputProgressEvent")]
    [Event(name="complete", type="glimt.events.Event")]
    [Event(name="close", type="glimt.events.Event")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    public class FileStream extends EventDispatcher {
        public function FileStream();
        public native function open(file:File, fileMode:String):void;
        public native function openAsync(file:File, fileMode:String):void;
        public native function close():void;
        public native function truncate():void;
        public native function get position():Number;
        public native function set position(value:Number):void;
        public native function get readAhead():Number;
        public native function set readAhead(value:Number):void;
        public native function get bytesAvailable():uint;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readUnsignedByte():uint;
        public native function readShort():int;
        public native function readUnsignedShort():uint;
        public native function readInt():int;
        public native function readUnsignedInt():uint;
        public native function readFloat():Number;
        public native function readDouble():Number;
        public native function readUTF():String;
        public native function readObject():*;
        public native function readBytes(bytes:Object, offset:uint = 0, length:uint = 0):void;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readUTFBytes(length:uint):String;
        public native function writeBoolean(value:Boolean):void;
        public native function writeByte(value:int):void;
        public native function writeShort(value:int):void;
        public native function writeInt(value:int):void;
        public native function writeUnsignedInt(value:uint):void;
        public native function writeFloat(value:Number):void;
        public native function writeDouble(value:Number):void;
        public native function writeUTF(value:String):void;
        public native function writeUTFBytes(value:String):void;
        public native function writeObject(object:*):void;
        public native function writeBytes(bytes:Object, offset:uint = 0, length:uint = 0):void;
        public native function writeMultiByte(value:String, charSet:String):void;
    }
}
