package glimt.display {
    import glimt.filters.BitmapFilter;
    import glimt.geom.Point;
    import glimt.geom.Rectangle;

    // Pixels live in a canvas of the native object: premultiplied for transparent bitmaps;
    // every colour that crosses this interface is straight 0xAARRGGBB.
    [native(cls="::api::display::BitmapDataClass", instance="::api::display::BitmapDataObject")]
    public class BitmapData {
        public function BitmapData(width:int, height:int, transparent:Boolean = true, fillColor:uint = 0xFFFFFFFF);
        public function get width():int;
        public function get height():int;
        public function get transparent():Boolean;
        public function get rect():Rectangle;
        public function clone():BitmapData;
        public function dispose():void;
        public function getPixel(x:int, y:int):uint;
        public function getPixel32(x:int, y:int):uint;
        public function setPixel(x:int, y:int, color:uint):void;
        public function setPixel32(x:int, y:int, color:uint):void;
        public function fillRect(rect:Rectangle, color:uint):void;
        public function copyPixels(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
            alphaBitmapData:BitmapData = null, alphaPoint:Point = null, mergeAlpha:Boolean = false):void;
        public function scroll(x:int, y:int):void;
        public function lock():void;
        public function unlock(changeRect:Rectangle = null):void;
        public function applyFilter(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
            filter:BitmapFilter):void;
        public function generateFilterRect(sourceRect:Rectangle, filter:BitmapFilter):Rectangle;
    }
}
