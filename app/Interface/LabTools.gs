// The bench's small tools: the connecting tube between two vessels, the dropper that moves
// liquids a few millilitres at a time, and the spoon that moves solids. Each is the class of a
// library symbol whose named children are its public fields.
package {
    import glimt.display.MovieClip;
    import glimt.display.SimpleButton;

    // A tube from the mouth of one vessel to the mouth of another, linking their models.
    public class iTube extends iBase {
        public var btnClose:SimpleButton;
        public var d1:MovieClip;
        public var d2:MovieClip;
        public var d3:MovieClip;
        public var movDes:MovieClip;
        public var y1:MovieClip;
        public var y2:MovieClip;
        public var iIsIgn:Boolean;
        public var iUID:String;
        public var iDvNm1:String;
        public var iDvNm2:String;
        public var iDv1:*;
        public var iDv2:*;
        public var iLinking:Boolean;
        public var iDvId1:*;
        public var leakToObj:*;
        public var iDvId2:Number;
        public function iTube(model:*, lab:*, name:*);
        public function iLinkUp():void;
        // The stage's and the close button's listeners.
        public function dolink(event:*):void;
        public function stoplink(event:*):void;
        public function iLinkTo1(dev:*):void;
        private function initTube():void;
        public function iLinkTo2(dev:*):void;
        private function iProgLink():void;
        public function dodelete(event:*):void;
        private function iProgLabel():void;
        public function iDelete(flag:Boolean = true):void;
        public function iInit():void;
        public function iProg():void;
        private function iProgShine():void;
        public function iShine(flag:*):void;
        public function frame1():*;
    }

    // The dropper tool: over a vessel, squeezing its bulb takes up or releases 5 mL of every
    // liquid and dissolved substance.
    public class iDropper extends iBase {
        public var iAction:MovieClip;
        public var iD:MovieClip;
        public var iHitObj:MovieClip;
        public var iShadow:MovieClip;
        public static var iSignAll:Number;
        public var iSign:Number;
        public var iIsTap:Boolean;
        public var iTapTime:Number;
        public var iTapMt:Number;
        public var iMove:Boolean;
        public var pre_y:Number;
        public var isSucked:Boolean;
        public var act:Number;
        public var leakToObj:*;
        // Kept so that the bench's walk and clear treat a dropper made as an item like the others.
        public var iUID:String;
        public function iDropper(model:*, lab:*, name:*);
        public function iStart(target:*):void;
        public function iStop():void;
        // The stage's listener of touch moves.
        public function ActionMove(event:*):void;
        public function iTrySuck():void;
        public function iTryLeak():void;
        public function iProg():void;
        public function iDelete(flag:Boolean = true):void;
        // Stops the squeeze animation on its resting frames.
        public function stopAction():*;
    }

    // A spoon that scoops solids from a container and pours what it holds when turned.
    public class iSpoon extends iBase {
        public var Btn:MovieClip;
        public var TB:MovieClip;
        public var TapHit:MovieClip;
        public var iD:MovieClip;
        public var iExp:MovieClip;
        private var iLb:*;
        public static var iSignAll:Number;
        public var iSign:Number;
        private var iIsTap:Boolean;
        private var iTapTime:Number;
        private var iTapMt:Number;
        public var iUID:String;
        public function iSpoon(model:*, lab:*, name:*);
        public function iInit():void;
        public function iProg():void;
        private function iProgTB():void;
        private function iProgLabel():void;
        public function iGoStep(event:*):void;
        public function iDoStep(event:*):void;
        public function startDrag_Press(event:*):void;
        public function stopDrag_Release(event:*):void;
        public function iDrag():void;
        public function iRotate(event:*):void;
        public function iStopDrag():void;
        public function iTrySuck():void;
        public function iSpread(amount:*, colour:*, state:*):void;
        public function iTryLeak():void;
        public function iDelete(flag:Boolean = true):void;
    }
}
