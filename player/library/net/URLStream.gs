package glimt.net {
    import glimt.events.Event;
    import glimt.events.EventDispatcher;
    import glimt.events.ProgressEvent;

    // Byte arrays are glimt.utils.ByteArray objects (the core's class).
    // Downloads what a URLRequest names and lets scripts read the bytes as they come, in the
    // byte order and object encoding chosen: "open", "progress", "httpStatus" (and
    // "httpResponseStatus" for its listeners), then "complete", "ioError" or "securityError".
    [native(cls="::player::URLStreamClass", instance="::player::URLStreamObject", methods="auto")]
    [Event(name="open", type="glimt.events.Event")]
    [Event(name="progress", type="glimt.events.ProgressEvent")]
    [Event(name="httpStatus", type="glimt.events.HTTPStatusEvent")]
    [Event(name="httpResponseStatus", type="glimt.events.HTTPStatusEvent")]
    [Event(name="complete", type="glimt.events.Event")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    [Event(name="securityError", type="glimt.events.SecurityErrorEvent")]
    public class URLStream extends EventDispatcher {
        public function URLStream();
        public native function load(request:URLRequest):void;
        public native function close():void;
        public native function stop():void;
        public native function get connected():Boolean;
        public native function get bytesAvailable():uint;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function get diskCacheEnabled():Boolean;
        public native function get position():Number;
        public native function set position(offset:Number):void;
        public native function get length():Number;
        public native function readBytes(bytes:Object, offset:uint = 0, length:uint = 0):void;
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

    // How a URLLoader hands over what it loaded.
    public final class URLLoaderDataFormat {
        public static const TEXT:String = "text";
        public static const BINARY:String = "binary";
        public static const VARIABLES:String = "variables";
    }

    // Names and values of a query string or a form body ("a=1&b=x%20y"): each name is a
    // dynamic property, its value a String, or an Array of Strings for a repeated name.
    public dynamic class URLVariables {
        public function URLVariables(source:String = null);
        public function decode(source:String):void;
        public function toString():String;
    }

    // Loads a whole resource through a URLStream of its own and hands it over as text, bytes
    // or URLVariables; every event of the stream is dispatched again from the loader.
    [Event(name="open", type="glimt.events.Event")]
    [Event(name="progress", type="glimt.events.ProgressEvent")]
    [Event(name="httpStatus", type="glimt.events.HTTPStatusEvent")]
    [Event(name="httpResponseStatus", type="glimt.events.HTTPStatusEvent")]
    [Event(name="complete", type="glimt.events.Event")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    [Event(name="securityError", type="glimt.events.SecurityErrorEvent")]
    public class URLLoader extends EventDispatcher {
        public var data:*;
        public var dataFormat:String;
        private var stream:URLStream;
        public var bytesLoaded:uint;
        public var bytesTotal:uint;
        public function URLLoader(request:URLRequest = null);
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
            priority:int = 0, useWeakReference:Boolean = false):void;
        public function load(request:URLRequest):void;
        public function close():void;
        private function redirectEvent(event:Event):void;
        private function onComplete(event:Event):void;
        private function onProgress(event:ProgressEvent):void;
    }
}
