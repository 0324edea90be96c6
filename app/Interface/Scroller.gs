// The paging scroller: a box with paddings, and a container the user drags sideways by pages.
package {
    import glimt.display.DisplayObject;
    import glimt.display.Sprite;
    import glimt.events.Event;
    import glimt.events.MouseEvent;
    import gt.transitions.Tween;

    // A sprite with a box and inner margins.
    public class Div extends Sprite {
        public var divHeight:Number;
        public var divWidth:Number;
        public var topPadding:Number;
        public var leftPadding:Number;
        public var rightPadding:Number;
        public var bottomPadding:Number;
        public var contentHeight:Number;
        public var contentWidth:Number;
        public function Div();
        public function setDiv(height:Number, width:Number, left:Number = 0, right:Number = 0, top:Number = 0,
            bottom:Number = 0):void;
        public function getParent():Div;
    }

    // Dragged by presses on its parent, damped beyond its ends, settled on a page (or sprung
    // back from beyond an end) when released; "SCROLLSTART" when a drag starts, "SCROLLEND"
    // when it has settled.
    public class ScrollerContainer extends Div {
        private var positions:Array;
        private var initMouseX:Number;
        private var initMouseY:Number;
        private var initX:Number;
        private var speed:*;
        private var acceleration:*;
        private var goBackTween:Tween;
        private var leftBound:Number;
        private var rightBound:Number;
        private var _downListener:Function;
        private var _upListener:Function;
        private var _beforeListener:Function;
        private var _withListener:Function;
        private var _frameListener:Function;
        private var _changeListener:Function;
        private var _endListener:Function;
        public var realWidth:Number;
        public var sectionWidth:Number;
        public var moving:Boolean;
        public var page:uint;
        public var pageTotal:uint;
        public var hitter:DisplayObject;
        public function ScrollerContainer();
        public function init():void;
        public function setPage(total:uint, current:uint = 0):void;
        public function mouseTerm():void;
        public function cancelListener():void;
        protected function updateContent():void;
        // Public so that the compiled methods can bind them as listeners by name.
        public function mouseDownHandler(event:MouseEvent):void;
        public function onFrameBeforeMouse(event:Event):void;
        public function onFrameWithMouse(event:Event):void;
        public function mouseUpHandler(event:MouseEvent):void;
        public function onFrame(event:Event):void;
        public function goBackTweenHandler(event:Event):void;
        public function goBackTweenEndHandler(event:Event):void;
        private function afterDrag():void;
        private function getFingerSpeed():Number;
        private function resetSpeed():void;
        private function getAcceleration():Number;
    }

    // The desk's colour strip.
    public class deskColorScroller extends ScrollerContainer {
        public function deskColorScroller();
    }
}
