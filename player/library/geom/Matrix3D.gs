package glimt.geom {
    // A point or direction in three dimensions, w its weight or an angle.
    public class Vector3D {
        public var x:Number;
        public var y:Number;
        public var z:Number;
        public var w:Number;
        public function Vector3D(x:Number = 0, y:Number = 0, z:Number = 0, w:Number = 0);
        public function get length():Number;
        public function toString():String;
    }

    public final class Orientation3D {
        public static const EULER_ANGLES:String = "eulerAngles";
        public static const AXIS_ANGLE:String = "axisAngle";
        public static const QUATERNION:String = "quaternion";
    }

    // Sixteen single-precision values, column-major (index = column * 4 + row); points are
    // column vectors, and append(m) makes the map this, then m. The number lists are
    // Vector.<Number> and the components Vector.<Vector3D>, declared as Object: the library
    // block cannot name a vector type of the core library yet.
    [native(cls="::api::display::Matrix3DClass", instance="::api::display::Matrix3DObject")]
    public class Matrix3D {
        public function Matrix3D(v:Object = null);
        public function get rawData():Object;
        public function set rawData(v:Object):void;
        public function clone():Matrix3D;
        public function copyFrom(sourceMatrix3D:Matrix3D):void;
        public function copyToMatrix3D(dest:Matrix3D):void;
        public function copyRawDataFrom(vector:Object, index:uint = 0, transpose:Boolean = false):void;
        public function copyRawDataTo(vector:Object, index:uint = 0, transpose:Boolean = false):void;
        public function copyRowTo(row:uint, vector3D:Vector3D):void;
        public function copyColumnTo(column:uint, vector3D:Vector3D):void;
        public function copyRowFrom(row:uint, vector3D:Vector3D):void;
        public function copyColumnFrom(column:uint, vector3D:Vector3D):void;
        public function append(lhs:Matrix3D):void;
        public function prepend(rhs:Matrix3D):void;
        public function invert():Boolean;
        public function identity():void;
        public function transpose():void;
        public function get determinant():Number;
        public function get position():Vector3D;
        public function set position(pos:Vector3D):void;
        public function appendTranslation(x:Number, y:Number, z:Number):void;
        public function prependTranslation(x:Number, y:Number, z:Number):void;
        public function appendRotation(degrees:Number, axis:Vector3D, pivotPoint:Vector3D = null):void;
        public function prependRotation(degrees:Number, axis:Vector3D, pivotPoint:Vector3D = null):void;
        public function appendScale(xScale:Number, yScale:Number, zScale:Number):void;
        public function prependScale(xScale:Number, yScale:Number, zScale:Number):void;
        public function transformVector(v:Vector3D):Vector3D;
        public function deltaTransformVector(v:Vector3D):Vector3D;
        public function transformVectors(vin:Object, vout:Object):void;
        public function decompose(orientationStyle:String = "eulerAngles"):Object;
        public function recompose(components:Object, orientationStyle:String = "eulerAngles"):Boolean;
        public function interpolateTo(toMat:Matrix3D, percent:Number):void;
        public static function interpolate(thisMat:Matrix3D, toMat:Matrix3D, percent:Number):Matrix3D;
        public function pointAt(pos:Vector3D, at:Vector3D = null, up:Vector3D = null):void;
    }

    public class Utils3D {
        public static function projectVector(m:Matrix3D, v:Vector3D):Vector3D;
        public static function projectVectors(m:Matrix3D, verts:Object, projectedVerts:Object,
            uvts:Object):void;
        // mat turned by percent (0 to 1) of the way toward facing pos with its own axis at
        // and its up direction up; a new matrix, mat itself unchanged.
        public static function pointTowards(percent:Number, mat:Matrix3D, pos:Vector3D, at:Vector3D = null,
            up:Vector3D = null):Matrix3D;
    }

    // The perspective of a standalone projection: a 500-pixel viewport (10000 twips) whose
    // focal length follows the field of view.
    public class PerspectiveProjection {
        private var _fieldOfView:Number;
        private var _centerX:Number;
        private var _centerY:Number;
        public function PerspectiveProjection();
        public function get fieldOfView():Number;
        public function set fieldOfView(value:Number):void;
        public function get focalLength():Number;
        public function set focalLength(value:Number):void;
        public function get projectionCenter():Point;
        public function set projectionCenter(p:Point):void;
        // The projection as a matrix from the eye's space to pixels about the viewport's
        // middle: x and y scaled by the focal length, w the depth.
        public function toMatrix3D():Matrix3D;
    }
}
