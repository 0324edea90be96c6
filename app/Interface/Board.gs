// The widgets over the bench's items: the control board of the selected item, the steel stand's
// ring with its wire gauze, and the magnifying lens. Each is the class of a library symbol whose
// named children are its fields.
package {
    import glimt.display.Bitmap;
    import glimt.display.MovieClip;
    import glimt.display.SimpleButton;
    import glimt.geom.Matrix;
    import glimt.geom.Rectangle;
    import glimt.text.TextField;

    // The board of buttons over the selected item: clear, tube, light, delete, and for a
    // stand's ring the heat readout that follows the ring while it is dragged. It fades in and
    // out by a tenth a frame.
    public class iControl extends MovieClip {
        private var iVisible:Boolean;
        public var Board:MovieClip;
        public var btnClear:SimpleButton;
        public var btnClose:SimpleButton;
        public var btnLit:SimpleButton;
        public var btnStore:SimpleButton;
        public var btnTube:SimpleButton;
        public var movLit:MovieClip;
        public var txtNum:TextField;
        public var iDv:*;
        public function iControl();
        public function iSet(item:*):void;
        public function iProg():void;
        public function iDelete(event:*):void;
        // Public so that the compiled methods can bind them as listeners by name.
        public function timer(event:*):void;
        public function iStore(event:*):void;
        public function iClear(event:*):void;
        public function iLit(event:*):void;
        public function iAddTube(event:*):void;
        public function iAddChemical(event:*):void;
        public function frame2():void;
        public function frame10():void;
        private function iDisplay():void;
        private function iElude():void;
        private function iHide():void;
    }

    // The stand's ring, dragged up and down the rod; it may carry a gauze.
    public class iSteelRing extends MovieClip {
        public var iIsAwg:Boolean;
        public var iMove:Boolean;
        public var iBody:MovieClip;
        public var iHitObj:MovieClip;
        public var iStr:*;
        public var iAwgs:iAwg;
        public var iType:String;
        public var iGenr:String;
        public function iSteelRing(stand:*);
        public function iDoAwg(flag:*):void;
        public function iDelete():void;
        // Public so that the compiled methods can bind them as listeners by name.
        public function startDrag_press(event:*):void;
        public function stopDrag_press(event:*):void;
        public function iProg(event:*):void;
        public function frame1():void;
    }

    // The wire gauze on a ring: frame 1 shows none, frame 2 the gauze; a press takes it off.
    public class iAwg extends MovieClip {
        public var iStl:*;
        public function iAwg(ring:*);
        public function startDrag_press(event:*):void;
    }

    // The magnifying lens over a held item: at twice the size under the finger, or at four
    // times on the item's column while a substance is being added.
    public class iZoomer extends MovieClip {
        private var iTID:int;
        private var Adding:Boolean;
        private var iMove:Boolean;
        public var b2:MovieClip;
        public var mag:MovieClip;
        private var iMagd:*;
        private var matrix:Matrix;
        private var rect:Rectangle;
        private var b:Bitmap;
        public function iZoomer();
        public function iZoomTo(target:*, touch:*, adding:Boolean = false):void;
        public function iMagnify(target:*):void;
        public function iDisZoom():void;
        public function iReZoom():void;
        public function iHideZoom():void;
        public function initZoom():void;
        public function initZoom2():void;
        // Public so that the compiled methods can bind them as listeners by name.
        public function tm(touch:*):void;
        public function domg(event:*):void;
        public function frameStop():void;
    }
}
