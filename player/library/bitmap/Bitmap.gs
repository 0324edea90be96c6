package glimt.display {
    // Shows a BitmapData's pixels; every change of them is drawn again.
    public class Bitmap extends DisplayObject {
        private var _bitmapData:BitmapData;
        public function Bitmap(bitmapData:BitmapData = null, pixelSnapping:String = "auto", smoothing:Boolean = false);
        public function get bitmapData():BitmapData;
        public function set bitmapData(value:BitmapData):void;
        public function get pixelSnapping():String;
        public function set pixelSnapping(value:String):void;
        public function get smoothing():Boolean;
        public function set smoothing(value:Boolean):void;
    }
}
