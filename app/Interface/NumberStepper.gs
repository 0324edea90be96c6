// The number ruler: a whole number picked by sliding a bar sideways.
package {
    import glimt.display.MovieClip;
    import glimt.display.Sprite;
    import glimt.events.Event;
    import glimt.events.MouseEvent;

    // The ruler's behaviour over the bar its symbol supplies (the instance's "iNbar"): dragged
    // sideways, flicked to glide, eased onto a graduation of 34.3 units; the value is kept in
    // iKnowEle under the bound element's name, in slot 1 for the ruler named "q1", else 2.
    public class iNumberStepper extends MovieClip {
        private var Ele:*;
        private var movecnt:uint;
        private var movex:Number;
        private var movesp:*;
        private var gomovesp:Number;
        private var px:Number;
        private var dx:Number;
        private var _pressListener:Function;
        private var _moveListener:Function;
        private var _releaseListener:Function;
        private var _timerListener:Function;
        private var _trayListener:Function;
        public function iNumberStepper();
        public function init():void;
        public function Set(value:Number, element:*):void;
        public function getValue():Number;
        public function pRel():*;
        // Public so that the compiled methods can bind them as listeners by name.
        public function md(event:MouseEvent):void;
        public function mmove(event:MouseEvent):void;
        public function mu(event:MouseEvent):void;
        public function timer(event:Event):void;
        public function traymove(event:Event):void;
    }

    // The ruler symbol's class: its bar.
    public class iNS1 extends iNumberStepper {
        public var iNbar:Sprite;
        public function iNS1();
    }
}
