package glimt.display {
    import glimt.geom.Point;

    // The vector drawing interface of a sprite or shape. Its methods append drawing commands
    // to the owner's display node, in twips; the renderer draws them under the owner's children.
    // Matrices are read by their a, b, c, d, tx and ty properties.
    public final class Graphics {
        private var _owner:DisplayObject;
        public function clear():void;
        public function beginFill(color:uint, alpha:Number = 1.0):void;
        public function beginGradientFill(type:String, colors:Array, alphas:Array, ratios:Array, matrix:Object = null,
            spreadMethod:String = "pad", interpolationMethod:String = "rgb", focalPointRatio:Number = 0):void;
        public function lineGradientStyle(type:String, colors:Array, alphas:Array, ratios:Array, matrix:Object = null,
            spreadMethod:String = "pad", interpolationMethod:String = "rgb", focalPointRatio:Number = 0):void;
        public function beginBitmapFill(bitmap:BitmapData, matrix:Object = null, repeat:Boolean = true,
            smooth:Boolean = false):void;
        public function lineBitmapStyle(bitmap:BitmapData, matrix:Object = null, repeat:Boolean = true,
            smooth:Boolean = false):void;
        // Shader fills and strokes return at once and record nothing: no shader has a program to fill
        // with.
        [answer] public function beginShaderFill(shader:Object, matrix:Object = null):void;
        [answer] public function lineShaderStyle(shader:Object, matrix:Object = null):void;
        public function lineStyle(thickness:Number = NaN, color:uint = 0, alpha:Number = 1.0, pixelHinting:Boolean = false,
            scaleMode:String = "normal", caps:String = null, joints:String = null, miterLimit:Number = 3):void;
        public function moveTo(x:Number, y:Number):void;
        public function lineTo(x:Number, y:Number):void;
        public function curveTo(controlX:Number, controlY:Number, anchorX:Number, anchorY:Number):void;
        public function cubicCurveTo(controlX1:Number, controlY1:Number, controlX2:Number, controlY2:Number,
            anchorX:Number, anchorY:Number):void;
        public function drawRect(x:Number, y:Number, width:Number, height:Number):void;
        public function drawRoundRect(x:Number, y:Number, width:Number, height:Number, ellipseWidth:Number,
            ellipseHeight:Number = NaN):void;
        public function drawRoundRectComplex(x:Number, y:Number, width:Number, height:Number, topLeftRadius:Number,
            topRightRadius:Number, bottomLeftRadius:Number, bottomRightRadius:Number):void;
        public function drawCircle(x:Number, y:Number, radius:Number):void;
        public function drawEllipse(x:Number, y:Number, width:Number, height:Number):void;
        public function endFill():void;
        public function drawPath(commands:Object, data:Object, winding:String = "evenOdd"):void;
        public function drawTriangles(vertices:Object, indices:Object = null,
            uvtData:Object = null, culling:String = "none"):void;
        public function drawGraphicsData(graphicsData:Object):void;
        public function drawPathObject(path:IGraphicsPath):void;
        public function beginFillObject(fill:IGraphicsFill):void;
        public function beginStrokeObject(stroke:IGraphicsStroke):void;
        public function copyFrom(sourceGraphics:Graphics):void;
        public function readGraphicsData(recurse:Boolean = true):Object;
        private function nativeGetGraphicsData(result:Object, recurse:Boolean):void;
    }

    // A display object that only draws: its graphics and no children.
    public class Shape extends DisplayObject {
        private var _graphics:Graphics;
        public function Shape();
        public function get graphics():Graphics;
    }

    // The graphics-data objects: drawing calls as values, drawn by drawGraphicsData and made by
    // readGraphicsData.
    public interface IGraphicsData {
    }

    public interface IGraphicsFill {
    }

    public interface IGraphicsPath {
    }

    public interface IGraphicsStroke {
    }

    public final class GraphicsSolidFill implements IGraphicsFill, IGraphicsData {
        public var color:uint;
        public var alpha:Number;
        public function GraphicsSolidFill(color:uint = 0, alpha:Number = 1.0);
    }

    public final class GraphicsGradientFill implements IGraphicsFill, IGraphicsData {
        private var _type:String;
        public var colors:Array;
        public var alphas:Array;
        public var ratios:Array;
        public var matrix:Object;
        private var _spreadMethod:String;
        private var _interpolationMethod:String;
        public var focalPointRatio:Number;
        public function GraphicsGradientFill(type:String = "linear", colors:Array = null, alphas:Array = null,
            ratios:Array = null, matrix:* = null, spreadMethod:* = "pad", interpolationMethod:String = "rgb",
            focalPointRatio:Number = 0.0);
        [field("_type")] public function get type():String;
        [field("_type")] public function set type(value:String):void;
        [field("_spreadMethod")] public function get spreadMethod():String;
        [field("_spreadMethod")] public function set spreadMethod(value:String):void;
        [field("_interpolationMethod")] public function get interpolationMethod():String;
        [field("_interpolationMethod")] public function set interpolationMethod(value:String):void;
    }

    public final class GraphicsBitmapFill implements IGraphicsFill, IGraphicsData {
        public var bitmapData:BitmapData;
        public var matrix:Object;
        public var repeat:Boolean;
        public var smooth:Boolean;
        public function GraphicsBitmapFill(bitmapData:BitmapData = null, matrix:Object = null, repeat:Boolean = true,
            smooth:Boolean = false);
    }

    public final class GraphicsShaderFill implements IGraphicsFill, IGraphicsData {
        public var shader:Object;
        public var matrix:Object;
        public function GraphicsShaderFill(shader:Object = null, matrix:Object = null);
    }

    public final class GraphicsEndFill implements IGraphicsFill, IGraphicsData {
    }

    public final class GraphicsPath implements IGraphicsPath, IGraphicsData {
        public var commands:Object;
        public var data:Object;
        private var _winding:String;
        public function GraphicsPath(commands:Object = null, data:Object = null,
            winding:String = "evenOdd");
        [field("_winding")] public function get winding():String;
        [field("_winding")] public function set winding(value:String):void;
    }

    public final class GraphicsTrianglePath implements IGraphicsPath, IGraphicsData {
        public var indices:Object;
        public var vertices:Object;
        public var uvtData:Object;
        private var _culling:String;
        public function GraphicsTrianglePath(vertices:Object = null, indices:Object = null,
            uvtData:Object = null, culling:String = "none");
        [field("_culling")] public function get culling():String;
        [field("_culling")] public function set culling(value:String):void;
    }

    public final class GraphicsStroke implements IGraphicsStroke, IGraphicsData {
        public var thickness:Number;
        public var pixelHinting:Boolean;
        private var _caps:String;
        private var _joints:String;
        public var miterLimit:Number;
        private var _scaleMode:String;
        public var fill:IGraphicsFill;
        public function GraphicsStroke(thickness:Number = NaN, pixelHinting:Boolean = false, scaleMode:String = "normal",
            caps:String = "none", joints:String = "round", miterLimit:Number = 3.0, fill:IGraphicsFill = null);
        [field("_caps")] public function get caps():String;
        [field("_caps")] public function set caps(value:String):void;
        [field("_joints")] public function get joints():String;
        [field("_joints")] public function set joints(value:String):void;
        [field("_scaleMode")] public function get scaleMode():String;
        [field("_scaleMode")] public function set scaleMode(value:String):void;
    }
}
