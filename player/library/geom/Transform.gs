package glimt.geom {
    import glimt.display.DisplayObject;

    // An affine map of points: x' = a x + c y + tx, y' = b x + d y + ty (tx, ty in pixels).
    public class Matrix {
        public var a:Number;
        public var b:Number;
        public var c:Number;
        public var d:Number;
        public var tx:Number;
        public var ty:Number;
        public function Matrix(a:Number = 1, b:Number = 0, c:Number = 0, d:Number = 1, tx:Number = 0, ty:Number = 0);
        public function clone():Matrix;
        public function concat(m:Matrix):void;
        public function invert():void;
        public function identity():void;
        public function createBox(scaleX:Number, scaleY:Number, rotation:Number = 0, tx:Number = 0, ty:Number = 0):void;
        public function createGradientBox(width:Number, height:Number, rotation:Number = 0, tx:Number = 0, ty:Number = 0):void;
        public function rotate(angle:Number):void;
        public function translate(dx:Number, dy:Number):void;
        public function scale(sx:Number, sy:Number):void;
        public function transformPoint(point:Point):Point;
        public function deltaTransformPoint(point:Point):Point;
        public function setTo(aa:Number, ba:Number, ca:Number, da:Number, txa:Number, tya:Number):void;
        public function copyFrom(sourceMatrix:Matrix):void;
        public function toString():String;
    }

    // Colour channels mapped as value * multiplier + offset, alpha included.
    public class ColorTransform {
        public var redMultiplier:Number;
        public var greenMultiplier:Number;
        public var blueMultiplier:Number;
        public var alphaMultiplier:Number;
        public var redOffset:Number;
        public var greenOffset:Number;
        public var blueOffset:Number;
        public var alphaOffset:Number;
        public function ColorTransform(redMultiplier:Number = 1, greenMultiplier:Number = 1, blueMultiplier:Number = 1,
            alphaMultiplier:Number = 1, redOffset:Number = 0, greenOffset:Number = 0, blueOffset:Number = 0,
            alphaOffset:Number = 0);
        public function get color():uint;
        public function set color(value:uint):void;
        public function concat(second:ColorTransform):void;
        public function toString():String;
    }

    // The matrix and colour transform of one display object, read from its node and written to it.
    public class Transform {
        private var _displayObject:DisplayObject;
        public function Transform(displayObject:DisplayObject);
        public function get matrix():Matrix;
        public function set matrix(value:Matrix):void;
        public function get colorTransform():ColorTransform;
        public function set colorTransform(value:ColorTransform):void;
        public function get concatenatedMatrix():Matrix;
        public function get concatenatedColorTransform():ColorTransform;
        public function get pixelBounds():Rectangle;
        public function get matrix3D():Matrix3D;
        public function set matrix3D(value:Matrix3D):void;
        public function get perspectiveProjection():PerspectiveProjection;
        public function set perspectiveProjection(value:PerspectiveProjection):void;
        public function getRelativeMatrix3D(relativeTo:DisplayObject):Matrix3D;
    }
}
