package glimt.filters {
    // Every filter class's native objects hold their own engine filter, in the units the
    // display list's filter lists carry; the accessors convert, clamp and read back. A plain
    // BitmapFilter holds none.
    [native(cls="::api::display::BitmapFilterClass", instance="::api::display::BitmapFilterObject")]
    public class BitmapFilter {
        public function clone():BitmapFilter;
    }

    public final class BitmapFilterQuality {
        public static const LOW:int = 1;
        public static const MEDIUM:int = 2;
        public static const HIGH:int = 3;
    }

    public final class BitmapFilterType {
        public static const INNER:String = "inner";
        public static const OUTER:String = "outer";
        public static const FULL:String = "full";
    }

    [native(cls="::api::display::BlurFilterClass", instance="::api::display::BlurFilterObject")]
    public final class BlurFilter extends BitmapFilter {
        public function BlurFilter(blurX:Number = 4.0, blurY:Number = 4.0, quality:int = 1);
        public function get blurX():Number;
        public function set blurX(value:Number):void;
        public function get blurY():Number;
        public function set blurY(value:Number):void;
        public function get quality():int;
        public function set quality(value:int):void;
    }

    [native(cls="::api::display::DropShadowFilterClass", instance="::api::display::DropShadowFilterObject")]
    public final class DropShadowFilter extends BitmapFilter {
        public function DropShadowFilter(distance:Number = 4.0, angle:Number = 45, color:uint = 0, alpha:Number = 1.0,
            blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1.0, quality:int = 1, inner:Boolean = false,
            knockout:Boolean = false, hideObject:Boolean = false);
        public function get distance():Number;
        public function set distance(value:Number):void;
        public function get angle():Number;
        public function set angle(value:Number):void;
        public function get color():uint;
        public function set color(value:uint):void;
        public function get alpha():Number;
        public function set alpha(value:Number):void;
        public function get blurX():Number;
        public function set blurX(value:Number):void;
        public function get blurY():Number;
        public function set blurY(value:Number):void;
        public function get strength():Number;
        public function set strength(value:Number):void;
        public function get quality():int;
        public function set quality(value:int):void;
        public function get inner():Boolean;
        public function set inner(value:Boolean):void;
        public function get knockout():Boolean;
        public function set knockout(value:Boolean):void;
        public function get hideObject():Boolean;
        public function set hideObject(value:Boolean):void;
    }

    [native(cls="::api::display::GlowFilterClass", instance="::api::display::GlowFilterObject")]
    public final class GlowFilter extends BitmapFilter {
        public function GlowFilter(color:uint = 0xFF0000, alpha:Number = 1.0, blurX:Number = 6.0, blurY:Number = 6.0,
            strength:Number = 2, quality:int = 1, inner:Boolean = false, knockout:Boolean = false);
        public function get color():uint;
        public function set color(value:uint):void;
        public function get alpha():Number;
        public function set alpha(value:Number):void;
        public function get blurX():Number;
        public function set blurX(value:Number):void;
        public function get blurY():Number;
        public function set blurY(value:Number):void;
        public function get strength():Number;
        public function set strength(value:Number):void;
        public function get quality():int;
        public function set quality(value:int):void;
        public function get inner():Boolean;
        public function set inner(value:Boolean):void;
        public function get knockout():Boolean;
        public function set knockout(value:Boolean):void;
    }

    [native(cls="::api::display::BevelFilterClass", instance="::api::display::BevelFilterObject")]
    public final class BevelFilter extends BitmapFilter {
        public function BevelFilter(distance:Number = 4.0, angle:Number = 45, highlightColor:uint = 0xFFFFFF,
            highlightAlpha:Number = 1.0, shadowColor:uint = 0x000000, shadowAlpha:Number = 1.0, blurX:Number = 4.0,
            blurY:Number = 4.0, strength:Number = 1, quality:int = 1, type:String = "inner", knockout:Boolean = false);
        public function get distance():Number;
        public function set distance(value:Number):void;
        public function get angle():Number;
        public function set angle(value:Number):void;
        public function get highlightColor():uint;
        public function set highlightColor(value:uint):void;
        public function get highlightAlpha():Number;
        public function set highlightAlpha(value:Number):void;
        public function get shadowColor():uint;
        public function set shadowColor(value:uint):void;
        public function get shadowAlpha():Number;
        public function set shadowAlpha(value:Number):void;
        public function get blurX():Number;
        public function set blurX(value:Number):void;
        public function get blurY():Number;
        public function set blurY(value:Number):void;
        public function get strength():Number;
        public function set strength(value:Number):void;
        public function get quality():int;
        public function set quality(value:int):void;
        public function get type():String;
        public function set type(value:String):void;
        public function get knockout():Boolean;
        public function set knockout(value:Boolean):void;
    }

    [native(cls="::api::display::ColorMatrixFilterClass", instance="::api::display::ColorMatrixFilterObject")]
    public final class ColorMatrixFilter extends BitmapFilter {
        public function ColorMatrixFilter(matrix:Array = null);
        public function get matrix():Array;
        public function set matrix(value:Array):void;
    }

    [native(cls="::api::display::ConvolutionFilterClass", instance="::api::display::ConvolutionFilterObject")]
    public class ConvolutionFilter extends BitmapFilter {
        public function ConvolutionFilter(matrixX:Number = 0, matrixY:Number = 0, matrix:Array = null,
            divisor:Number = 1.0, bias:Number = 0.0, preserveAlpha:Boolean = true, clamp:Boolean = true,
            color:uint = 0, alpha:Number = 0.0);
        public function get matrix():Array;
        public function set matrix(value:Array):void;
        public function get matrixX():Number;
        public function set matrixX(value:Number):void;
        public function get matrixY():Number;
        public function set matrixY(value:Number):void;
        public function get divisor():Number;
        public function set divisor(value:Number):void;
        public function get bias():Number;
        public function set bias(value:Number):void;
        public function get preserveAlpha():Boolean;
        public function set preserveAlpha(value:Boolean):void;
        public function get clamp():Boolean;
        public function set clamp(value:Boolean):void;
        public function get color():uint;
        public function set color(value:uint):void;
        public function get alpha():Number;
        public function set alpha(value:Number):void;
    }

    public final class DisplacementMapFilterMode {
        public static const WRAP:String = "wrap";
        public static const CLAMP:String = "clamp";
        public static const IGNORE:String = "ignore";
        public static const COLOR:String = "color";
    }

    // The map is a BitmapData and the point a Point; both are checked by the natives.
    [native(cls="::api::display::DisplacementMapFilterClass", instance="::api::display::DisplacementMapFilterObject")]
    public final class DisplacementMapFilter extends BitmapFilter {
        public function DisplacementMapFilter(mapBitmap:Object = null, mapPoint:Object = null, componentX:uint = 0,
            componentY:uint = 0, scaleX:Number = 0.0, scaleY:Number = 0.0, mode:String = "wrap", color:uint = 0,
            alpha:Number = 0.0);
        public function get mapBitmap():Object;
        public function set mapBitmap(value:Object):void;
        public function get mapPoint():Object;
        public function set mapPoint(value:Object):void;
        public function get componentX():uint;
        public function set componentX(value:uint):void;
        public function get componentY():uint;
        public function set componentY(value:uint):void;
        public function get scaleX():Number;
        public function set scaleX(value:Number):void;
        public function get scaleY():Number;
        public function set scaleY(value:Number):void;
        public function get mode():String;
        public function set mode(value:String):void;
        public function get color():uint;
        public function set color(value:uint):void;
        public function get alpha():Number;
        public function set alpha(value:Number):void;
    }

    [native(cls="::api::display::GradientGlowFilterClass", instance="::api::display::GradientGlowFilterObject")]
    public final class GradientGlowFilter extends BitmapFilter {
        public function GradientGlowFilter(distance:Number = 4.0, angle:Number = 45, colors:Array = null,
            alphas:Array = null, ratios:Array = null, blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1,
            quality:int = 1, type:String = "inner", knockout:Boolean = false);
        public function get distance():Number;
        public function set distance(value:Number):void;
        public function get angle():Number;
        public function set angle(value:Number):void;
        public function get colors():Array;
        public function set colors(value:Array):void;
        public function get alphas():Array;
        public function set alphas(value:Array):void;
        public function get ratios():Array;
        public function set ratios(value:Array):void;
        public function get blurX():Number;
        public function set blurX(value:Number):void;
        public function get blurY():Number;
        public function set blurY(value:Number):void;
        public function get strength():Number;
        public function set strength(value:Number):void;
        public function get quality():int;
        public function set quality(value:int):void;
        public function get type():String;
        public function set type(value:String):void;
        public function get knockout():Boolean;
        public function set knockout(value:Boolean):void;
    }

    [native(cls="::api::display::GradientBevelFilterClass", instance="::api::display::GradientBevelFilterObject")]
    public final class GradientBevelFilter extends BitmapFilter {
        public function GradientBevelFilter(distance:Number = 4.0, angle:Number = 45, colors:Array = null,
            alphas:Array = null, ratios:Array = null, blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1,
            quality:int = 1, type:String = "inner", knockout:Boolean = false);
        public function get distance():Number;
        public function set distance(value:Number):void;
        public function get angle():Number;
        public function set angle(value:Number):void;
        public function get colors():Array;
        public function set colors(value:Array):void;
        public function get alphas():Array;
        public function set alphas(value:Array):void;
        public function get ratios():Array;
        public function set ratios(value:Array):void;
        public function get blurX():Number;
        public function set blurX(value:Number):void;
        public function get blurY():Number;
        public function set blurY(value:Number):void;
        public function get strength():Number;
        public function set strength(value:Number):void;
        public function get quality():int;
        public function set quality(value:int):void;
        public function get type():String;
        public function set type(value:String):void;
        public function get knockout():Boolean;
        public function set knockout(value:Boolean):void;
    }

    // Runs a shader's program over every pixel of its input. The player compiles no shader
    // bytecode into a program, so applying one (to bitmap data or in a display object's list)
    // refuses with error 2004.
    [native(cls="::api::display::ShaderFilterClass", instance="::api::display::ShaderFilterObject")]
    public class ShaderFilter extends BitmapFilter {
        private var _shader:Object;
        public function ShaderFilter(shader:Object = null);
        [field("_shader")] public function get shader():Object;
        public function set shader(value:Object):void;
        public function get leftExtension():int;
        public function set leftExtension(value:int):void;
        public function get rightExtension():int;
        public function set rightExtension(value:int):void;
        public function get topExtension():int;
        public function set topExtension(value:int):void;
        public function get bottomExtension():int;
        public function set bottomExtension(value:int):void;
    }
}
