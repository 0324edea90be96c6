// Frame-driven visual effects.
package {
    import glimt.events.Event;

    // Fades one display object out (ignoring the pointer while it is faded) or in, a tenth of
    // its opacity per frame; one fade at a time.
    public class eAlpha {
        private static var iAlphaObj:*;
        private static var fadeOut:Function;
        private static var fadeIn:Function;
        public function eAlpha();
        public static function iAlpha(obj:*, direction:Number):void;
        // Public so that the compiled methods can bind them as listeners by name.
        public static function alphaTimer1(event:Event):void;
        public static function alphaTimer2(event:Event):void;
        private static function StopAlpha():void;
    }
}
