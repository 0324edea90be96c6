// Pouring a substance from the shelf: the bottle the user carries to a vessel and tilts over it,
// and the bubble that shows the vessel's volume while something is added. Both are classes of
// library symbols whose named children are their fields; the controller owns one of each.
package {
    import glimt.display.MovieClip;
    import glimt.text.TextField;

    // The amount indicator: frame 1 the pour's look (amount and moles in txtGroup, whose layout
    // follows the amount), frame 2 the dropper's (the total volume in txtAmount).
    public class iAms extends MovieClip {
        private var iIsDraw:Boolean;
        public var backs:MovieClip;
        public var iSnap:MovieClip;
        public var txtAmount:TextField;
        public var txtAmount1:TextField;
        public var txtGroup:MovieClip;
        public var iDv:*;
        public var iN:Number;
        private var iTime:Number;
        public function iAms();
        public function iSet(view:*):void;
        public function iStart(n:Number):void;
        public function iMag():void;
        // Public so that the compiled methods can bind it as the frame listener by name.
        public function domag(event:*):void;
        public function iClose():void;
        public function iMagn():void;
        public function frame1():*;
    }

    // The pour dragger: a bottle in the look of its substance's state that follows the finger,
    // stands tilted over the vessel under it, sets the amount by the finger's height and pours
    // on release.
    public class iDragger extends MovieClip {
        public var iHasSnap:Boolean;
        public var Fluid:MovieClip;
        public var Powder:MovieClip;
        public var iInner1:MovieClip;
        public var iInner2:MovieClip;
        public var iInner3:MovieClip;
        public var iInner4:MovieClip;
        public var e:iElement;
        public var iHasObj:*;
        private var nm:String;
        private var db:cDb;
        private var M:Number;
        private var iType:Number;
        public var tapy:Number;
        public var iHt:Number;
        public function iDragger();
        public function iSet(element:iElement, database:cDb):void;
        public function iDrag():void;
        public function iGo(target:*):void;
        public function iGoBack():void;
        public function iStopDrag():void;
        public function iSetAms():void;
        private function getFrame(t:Number):Number;
        private function iPrecise(x:Number):Number;
        private function iDo():void;
        // The stage's listeners, public so that the compiled methods can bind them by name.
        public function domove(event:*):void;
        public function tdo(event:*):void;
        public function cancel(event:*):void;
        // Frame scripts: the waits of the timeline and the ends of its segments.
        public function frameStop():*;
        public function frameHide():*;
    }
}
