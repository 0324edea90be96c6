// Frame-driven visual effects.
package {
    import glimt.display.MovieClip;
    import glimt.events.Event;
    import glimt.media.SoundChannel;
    import gt.transitions.Tween;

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

    // The boiling effect of a vessel: once started it loops the boiling sound and releases
    // bubbles, at most one a frame with the chance ist, which every further start lowers.
    public class AirBubble extends MovieClip {
        private var n:Number;
        private var ist:Number;
        private var ss:SoundChannel;
        private var _timerListener:Function;
        public function AirBubble();
        public function Start():void;
        public function Stop():void;
        // Public so that the compiled methods can bind it as a listener by name.
        public function timer(event:Event):void;
        private function addBubble():void;
    }

    // One bubble of the boiling effect: it swells over a tween in seconds while it rises and
    // drifts, falls back once it has risen far enough, and goes below the effect's origin.
    public class AirBubbleIn extends MovieClip {
        private var tw:Tween;
        private var scale:Number;
        private var xp:Number;
        private var yp:Number;
        private var ysp:Number;
        private var flag:Boolean;
        private var ht:Number;
        private var _timerListener:Function;
        public function AirBubbleIn();
        public function timer(event:Event):void;
    }
}
