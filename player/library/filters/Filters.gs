package glimt.filters {
    // Every filter keeps its settings in its native object, in the units the display list's
    // filter lists carry; the accessors convert, clamp and read back.
    [native(cls="::api::display::BitmapFilterClass", instance="::api::display::BitmapFilterObject")]
    public class BitmapFilter {
        public function BitmapFilter();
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

    [native(cls="::api::display::BitmapFilterClass", instance="::api::display::BitmapFilterObject")]
    public final class BlurFilter extends BitmapFilter {
        public function BlurFilter(blurX:Number = 4.0, blurY:Number = 4.0, quality:int = 1);
        public function get blurX():Number;
        public function set blurX(value:Number):void;
        public function get blurY():Number;
        public function set blurY(value:Number):void;
        public function get quality():int;
        public function set quality(value:int):void;
    }

    [native(cls="::api::display::BitmapFilterClass", instance="::api::display::BitmapFilterObject")]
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

    [native(cls="::api::display::BitmapFilterClass", instance="::api::display::BitmapFilterObject")]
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

    [native(cls="::api::display::BitmapFilterClass", instance="::api::display::BitmapFilterObject")]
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

    [native(cls="::api::display::BitmapFilterClass", instance="::api::display::BitmapFilterObject")]
    public final class ColorMatrixFilter extends BitmapFilter {
        public function ColorMatrixFilter(matrix:Array = null);
        public function get matrix():Array;
        public function set matrix(value:Array):void;
    }
}
