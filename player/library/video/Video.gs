package glimt.media {
    import glimt.display.DisplayObject;
    import glimt.net.NetStream;

    // Shows the pictures of a stream (attachNetStream) stretched over its box of width x height
    // pixels. Size and settings live on its display-list node; the picture it shows stays until
    // clear() or another stream's first picture. attachCamera is not built yet and raises 1001.
    public class Video extends DisplayObject {
        // The stream or camera last attached, or null.
        private var _source:Object;
        public function Video(width:int = 320, height:int = 240);
        public function get deblocking():int;
        public function set deblocking(value:int):void;
        public function get smoothing():Boolean;
        public function set smoothing(value:Boolean):void;
        public function get videoWidth():int;
        public function get videoHeight():int;
        public function clear():void;
        public function attachNetStream(netStream:NetStream):void;
        public function attachCamera(camera:Object):void;
    }
}
