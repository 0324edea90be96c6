// A colour transform with a tint, a brightness and interpolation; read from a small XML
// description.
package gt.motion {
    import glimt.geom.ColorTransform;

    public class Color extends ColorTransform {
        private var _tintColor:Number;
        private var _tintMultiplier:Number;
        public function Color(redMultiplier:Number = 1, greenMultiplier:Number = 1, blueMultiplier:Number = 1,
            alphaMultiplier:Number = 1, redOffset:Number = 0, greenOffset:Number = 0, blueOffset:Number = 0,
            alphaOffset:Number = 0);
        public function setTint(tintColor:uint, tintMultiplier:Number):void;
        public function get tintColor():uint;
        public function set tintColor(value:uint):void;
        public function get tintMultiplier():Number;
        public function set tintMultiplier(value:Number):void;
        public function get brightness():Number;
        public function set brightness(value:Number):void;
        public static function fromXML(xml:XML):Color;
        private function parseXML(xml:XML = null):Color;
        public static function interpolateColor(fromColor:uint, toColor:uint, progress:Number):uint;
        public static function interpolateTransform(fromColor:ColorTransform, toColor:ColorTransform,
            progress:Number):ColorTransform;
    }
}
