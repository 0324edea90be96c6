// The apparatus views on the bench: the vessel with its stack of substance layers, the heaters
// and the heater cap, the steel stand and the tripod. Each is the class of a library symbol
// whose named children are its public fields.
package {
    import glimt.display.MovieClip;

    // One vessel over its model (a cDevice with its contents).
    public class iDevice extends iBase {
        public var iD:MovieClip;
        public var iExp:MovieClip;
        public var iHitObj:MovieClip;
        public var iHitObj2:MovieClip;
        public var iPour:MovieClip;
        public var iShadow:MovieClip;
        public var movLeak:MovieClip;
        public var iCtn:MovieClip;
        public var iLb:*;
        public var iBox:*;
        public var iUID:String;
        public var iHt:Number;
        public var iWater:Number;
        public var iHasWater:Boolean;
        public var iCircle:Number;
        public var iEffect:String;
        public var mSc:*;
        public var mSt:*;
        public var mFlameStream:*;
        public var mDrop:*;
        public var iValue:Number;
        public var iValueX:Number;
        public var Zaxx:*;
        public var Zaxy:Number;
        public var isLeging:Boolean;
        public var isSmall:Boolean;
        public var isSmallOpen:Boolean;
        public var iIsLid:Boolean;
        public var iIsCap:Boolean;
        public var iIsTube:Boolean;
        public var iLidNum:uint;
        public var iIsLink:Boolean;
        public var iLinked:String;
        public var iReadytoPour:Boolean;
        public var glimttime:Number;
        public var iPouring:Boolean;
        public var iPouringReported:Boolean;
        public var iIsLeak:Boolean;
        public var leakToObj:*;
        public var leakMeObj:*;
        public var iPourTID:int;
        public var iMovetoX:*;
        public var iMovetoY:Number;
        public var iZoomed:Boolean;
        public var iBlasted:Boolean;
        public var iMove:Boolean;
        // The hand on the vessel: the touch that holds it, where the drag began, the pour
        // target under it and the shaking count.
        public var iTID:int;
        public var iTouchEvent:*;
        public var _px:Number;
        public var _py:Number;
        public var iPotObj:*;
        public var mixTime:Number;
        public var pastx:Number;
        public var pasty:Number;
        public var MixDistance:Number;
        // Frames of the current hold, shared by every vessel.
        public static var iTouchHoldTime:Number;
        public function iDevice(cDv:*, lab:*, name:*);
        public function iProg():*;
        public function iDelete(sound:Boolean = false):void;
        public function iClear():void;
        public function iGetTemp():Number;
        public function getpH():Number;
        public function iRot(tilted:Boolean):void;
        public function ref(y:Number):void;
        public function iBlur(on:Boolean):void;
        public function iSetLid(on:Boolean):void;
        // Pouring: the target's highlight, the move to the pouring position, the slider and the
        // ends of a pour; the frame and touch listeners among them are reached by name.
        public function iGlimt():void;
        public function iStopGlimt():void;
        public function glimtevt(e:*):void;
        public function iMoveTo(target:*):void;
        public function imovehdl(e:*):void;
        public function imovehdl2(e:*):void;
        public function imovehdlx1(e:*):void;
        public function imovehdlx2(e:*):void;
        public function imovehdly1(e:*):void;
        public function imovehdly2(e:*):void;
        public function iDragPourMove(e:*):void;
        public function iDragPourStop(e:*):void;
        public function iDoPourBack(e:*):void;
        public function iLeakTo(rate:*):void;
        public function iPutDown():void;
        public function iPutDownQuick():void;
        public function iSetDown():void;
        // A flame or the freezing tool applied to the vessel.
        public function iDoIgn(on:Boolean):void;
        public function iDoFrz(on:*):*;
        private function iStopPourBack():void;
        private function iRotateAll():void;
        private function iHideCompByExp():void;
        private function iClearLink():void;
        private function iClearSoundStream():void;
        public function iRemove(key:String):void;
        public function iSubRefresh():void;
        public function doEffect(sub:*, name:String):void;
        // Touch, pouring and the lid's tools: the listeners the constructor registers.
        public function iTouchBegin(event:*):void;
        public function MouseRelease(event:*):void;
        public function iDragPour(event:*):void;
        // Touch, drag and drop; the lid, tube and zoom tools. The frame and touch listeners
        // among them are public so that they can be registered.
        public function iDrag(e:* = null):*;
        public function iTouchEnd(e:*):*;
        public function iStopDrag(e:*):void;
        public function iTestHit(ignored:Boolean = false):void;
        public function iTestHitDev():void;
        public function iMix(on:Boolean):*;
        public function iTouchHold(e:*):void;
        public function iTouchMove(e:*):void;
        public function RaiseUp(e:*):void;
        public function RaiseDown(e:*):void;
        public function iLidUp():void;
        public function iLidUpHide(e:*):void;
        public function iTouchOver(e:*):void;
        public function iZoomOverEnd():void;
        public function iTouchOverHold(e:*):void;
        public function iTouchHoldOverEnd(e:*):void;
        public function iZoomEnd2(e:*):void;
        private function iTouchHoldStop():void;
        private function iProgMove():void;
        private function iRaise():void;
        private function iDrop():void;
        private function iLinkSetSmallShadow(o:*):void;
        private function iScanTool():void;
        private function iTouchHoldOverStop():void;
        private function iZoom2():void;
        private function GetUID():String;
        private function iProgZax():void;
        private function changeScale(y:Number):void;
        private function iProgExp():void;
        private function iLeak():void;
        private function iScanMix():void;
        private function iScanSub():void;
        private function iProgSub(m:*):void;
        private function iClearSub():void;
        private function iSweep():void;
        private function iDoClearance():void;
    }

    // An alcohol lamp (type 1) or a blast burner (type 2) over its cHeater.
    public class iHeater extends iBase {
        public var iD:MovieClip;
        public var iHitObj:MovieClip;
        public var iHitObj2:MovieClip;
        public var iShadow:MovieClip;
        public var movLeak:MovieClip;
        public var iIsIgn:Boolean;
        public var iUID:String;
        public var iHeaterType:Number;
        public var MaxCap:Number;
        public var iIsLink:Boolean;
        public var iLinked:String;
        public var leakToObj:*;
        private var iValue:Number;
        private var iValueX:Number;
        private var mDrop:*;
        private var Zaxx:*;
        private var Zaxy:Number;
        private var isLeging:Boolean;
        private var iMove:Boolean;
        public function iHeater(model:*, lab:*, name:*, type:*);
        public function iInit():void;
        public function startDrag_Press(e:*):void;
        public function iDrag():void;
        public function stopDrag_Move(e:*):void;
        public function stopDrag_Release(e:*):void;
        public function iStopDrag():void;
        public function iTestHit():void;
        public function iProg():void;
        public function iHeatDv():void;
        public function iDoIgn(flag:*):void;
        public function iDoIgn2():void;
        public function ref(y:Number):void;
        public function iSetDown():void;
        public function iDelete(withSound:Boolean = false):void;
        public function RaiseUp(e:*):void;
        public function RaiseDown(e:*):void;
        private function changeScale(y:Number = -999):void;
        private function iProgZax():void;
        private function iRaise():void;
        private function iDrop():void;
    }

    // The cap that puts out a lit heater it is dropped on.
    public class iHeaterCap extends iBase {
        public var iD:MovieClip;
        public function iHeaterCap(ignored:*, lab:*, name:*);
        public function iInit():void;
        public function startDrag_Press(e:*):void;
        public function iDrag():void;
        public function stopDrag_Release(e:*):void;
        public function iStopDrag():void;
        public function iProg():void;
        public function iDelete(withSound:Boolean = false):void;
    }

    // The steel stand: a base position (a heater, or a vessel under a funnel) and a ring.
    public class iStructure extends iBase {
        public var Device_1:MovieClip;
        public var Blurs:MovieClip;
        public var iHit:MovieClip;
        public var iHitObj2:MovieClip;
        public var movLeak:MovieClip;
        public var movLeak2:MovieClip;
        public var iUID:String;
        public var iIsLink:Boolean;
        public var iIsSteelRing:Boolean;
        public var iSr:*;
        private var iValue:Number;
        private var iValueX:Number;
        private var mDrop:*;
        private var Zaxx:*;
        private var Zaxy:Number;
        private var iMove:Boolean;
        public function iStructure(model:*, lab:*, name:*);
        public function iInit():void;
        public function startDrag_Press(e:*):void;
        public function iDrag():void;
        public function startMove_Press(e:*):void;
        public function stopDrag_Release(e:*):void;
        public function iStopDrag():void;
        public function iLinkTo(obj:*, code:*):void;
        public function iScanLink(obj:*, index:*):Boolean;
        public function iDisLink(obj:*):void;
        public function iDragLink():void;
        public function iDoSteelRing(flag:*):void;
        public function iProg():void;
        public function iShine(kind:*):void;
        public function iSetDown():void;
        public function iTestHit():void;
        public function iDelete(ignored:Boolean = false):void;
        private function changeScale():void;
        private function iProgZax():void;
    }

    // The tripod: a heater under it and a vessel on its top.
    public class iTripod extends iBase {
        public var Device_1:MovieClip;
        public var Blurs:MovieClip;
        public var iHitObj:MovieClip;
        public var iHitObj2:MovieClip;
        public var iSr:MovieClip;
        public var movLeak:MovieClip;
        public var movLeak2:MovieClip;
        public var iUID:String;
        public var iIsLink:Boolean;
        private var isGn:Boolean;
        private var iValue:Number;
        private var iValueX:Number;
        private var mDrop:*;
        private var Zaxx:*;
        private var Zaxy:Number;
        private var iMove:Boolean;
        public function iTripod(model:*, lab:*, name:*);
        public function iInit():void;
        public function startDrag_Press(e:*):void;
        public function iDrag():void;
        public function startMove_Press(e:*):void;
        public function stopDrag_Release(e:*):void;
        public function iStopDrag():void;
        public function iTestHit():void;
        public function iLinkTo(obj:*, code:*):void;
        public function iScanLink(obj:*, index:*):Boolean;
        public function iDisLink(obj:*):void;
        public function iDragLink():void;
        public function iProg():void;
        public function iShine(kind:*):void;
        public function iSetDown():void;
        public function iDelete(ignored:Boolean = false):void;
        private function Hg(flag:*):void;
        private function Gn(flag:*):void;
        private function changeScale():void;
        private function iProgZax():void;
    }

    // The vessel's effect clip: flames, smoke, bursts and the still electrolysis frame. Its frame
    // scripts hold it at rest on frame 1, loop the burning and smoking parts and bring every
    // other part back to rest at its end.
    public class iGlow_113 extends MovieClip {
        public var Ele:MovieClip;
        public function iGlow_113();
        public function frameRest():void;
        public function frameLoop():void;
    }

    // The explosion clip: at rest on frame 1, then the ordinary explosion from frame 2 and the
    // gas explosion from frame 15, each ending on a still frame.
    public class iExp_38 extends MovieClip {
        public function iExp_38();
        public function frameStop():void;
    }

    // A funnel's stream: at rest on frame 1 until the funnel shows what runs through it.
    public class iStream extends MovieClip {
        public function iStream();
        public function frameStop():void;
    }

    // The pour target's highlight: at rest on frame 1, pulsing from frame 2 on.
    public class RTP_100 extends MovieClip {
        public function RTP_100();
        public function frameStop():void;
        public function frameLoop():void;
    }
}
