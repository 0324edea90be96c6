package glimt.display {
    import glimt.filters.BitmapFilter;
    import glimt.geom.ColorTransform;
    import glimt.geom.Matrix;
    import glimt.geom.Point;
    import glimt.geom.Rectangle;

    // Pixels live in a canvas of the native object: premultiplied for transparent bitmaps;
    // every colour that crosses this interface is straight 0xAARRGGBB.
    [native(cls="::api::display::BitmapDataClass", instance="::api::display::BitmapDataObject")]
    public class BitmapData implements IBitmapDrawable {
        public function BitmapData(width:int, height:int, transparent:Boolean = true, fillColor:uint = 0xFFFFFFFF);
        public function get width():int;
        public function get height():int;
        public function get transparent():Boolean;
        public function get rect():Rectangle;
        public function clone():BitmapData;
        // Disposing twice changes nothing.
        [forward("dispose")] public function dispose():void;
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
        public function colorTransform(rect:Rectangle, colorTransform:ColorTransform):void;
        public function compare(otherBitmapData:BitmapData):Object;
        public function copyChannel(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
            sourceChannel:uint, destChannel:uint):void;
        // source is an IBitmapDrawable: declared Object so that other values reach the
        // method's own argument error.
        public function draw(source:Object, matrix:Matrix = null, colorTransform:ColorTransform = null,
            blendMode:String = null, clipRect:Rectangle = null, smoothing:Boolean = false):void;
        public function drawWithQuality(source:Object, matrix:Matrix = null, colorTransform:ColorTransform = null,
            blendMode:String = null, clipRect:Rectangle = null, smoothing:Boolean = false, quality:String = null):void;
        public function floodFill(x:int, y:int, color:uint):void;
        public function getColorBoundsRect(mask:uint, color:uint, findColor:Boolean = true):Rectangle;
        // data is a glimt.utils.ByteArray.
        public function getPixels(rect:Rectangle):Object;
        public function copyPixelsToByteArray(rect:Rectangle, data:Object):void;
        // A Vector.<uint>.
        public function getVector(rect:Rectangle):Object;
        public function hitTest(firstPoint:Point, firstAlphaThreshold:uint, secondObject:Object,
            secondBitmapDataPoint:Point = null, secondAlphaThreshold:uint = 1):Boolean;
        public function merge(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
            redMultiplier:uint, greenMultiplier:uint, blueMultiplier:uint, alphaMultiplier:uint):void;
        public function noise(randomSeed:int, low:uint = 0, high:uint = 255, channelOptions:uint = 7,
            grayScale:Boolean = false):void;
        public function paletteMap(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
            redArray:Array = null, greenArray:Array = null, blueArray:Array = null, alphaArray:Array = null):void;
        public function perlinNoise(baseX:Number, baseY:Number, numOctaves:uint, randomSeed:int, stitch:Boolean,
            fractalNoise:Boolean, channelOptions:uint = 7, grayScale:Boolean = false, offsets:Array = null):void;
        public function pixelDissolve(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
            randomSeed:int = 0, numPixels:int = 0, fillColor:uint = 0):int;
        // inputByteArray is a glimt.utils.ByteArray.
        public function setPixels(rect:Rectangle, inputByteArray:Object):void;
        // inputVector is a Vector.<uint>.
        public function setVector(rect:Rectangle, inputVector:Object):void;
        public function threshold(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
            operation:String, threshold:uint, color:uint = 0, mask:uint = 0xFFFFFFFF, copySource:Boolean = false):uint;
        // A Vector.<Vector.<Number>> of red, green, blue and alpha counts.
        public function histogram(hRect:Rectangle = null):Object;
        // byteArray is a glimt.utils.ByteArray.
        public function encode(rect:Rectangle, compressor:Object, byteArray:Object = null):Object;
    }

    public final class PNGEncoderOptions {
        public var fastCompression:Boolean;
        public function PNGEncoderOptions(fastCompression:Boolean = false);
    }

    public final class JPEGEncoderOptions {
        public var quality:uint;
        public function JPEGEncoderOptions(quality:uint = 80);
    }

    public final class JPEGXREncoderOptions {
        public var quantization:uint;
        public var colorSpace:String;
        public var trimFlexBits:uint;
        public function JPEGXREncoderOptions(quantization:uint = 20, colorSpace:String = "auto", trimFlexBits:uint = 0);
    }
}
