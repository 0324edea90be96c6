package glimt.media {
    import glimt.display.DisplayObject;
    import glimt.net.NetStream;

    // Shows the pictures of a stream (attachNetStream) or the frames of a camera (attachCamera,
    // which needs the camera's permission) stretched over its box of width x height pixels.
    // Size and settings live on its display-list node; the picture it shows stays until clear()
    // or the next picture of its source.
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
        public function attachCamera(camera:Camera):void;
    }
}
