// The writing interface of byte streams.
package glimt.utils {
    public interface IDataOutput {
        function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        function writeBoolean(value:Boolean):void;
        function writeByte(value:int):void;
        function writeShort(value:int):void;
        function writeInt(value:int):void;
        function writeUnsignedInt(value:uint):void;
        function writeFloat(value:Number):void;
        function writeDouble(value:Number):void;
        function writeMultiByte(value:String, charSet:String):void;
        function writeUTF(value:String):void;
        function writeUTFBytes(value:String):void;
        function writeObject(object:*):void;
        function get objectEncoding():uint;
        function set objectEncoding(version:uint):void;
        function get endian():String;
        function set endian(type:String):void;
    }
}
