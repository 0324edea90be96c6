// The lab bench: the scene that owns the desk, the apparatus layer and the table of every item
// on the bench, its hit tests, linking and stacking order, and the base of the item views.
package {
    import glimt.display.MovieClip;
    import glimt.display.Sprite;
    import glimt.events.Event;
    import glimt.events.MouseEvent;

    // The base of every view standing on the bench: the fields the bench, the controller and
    // the other views read on any item, sized to the screen's base scale.
    public class iBase extends MovieClip {
        public var iLabs:*;
        public var iPans:*;
        public var iNumber:Number;
        public var iName:String;
        public var cDv:*;
        public var iType:String;
        public var iLife:Boolean;
        public var iIsExp:Boolean;
        public var iCap:Boolean;
        public var iLinkBox:Array;
        public var iLink:*;
        public var iFirst:Boolean;
        public var iKind:String;
        public var px:*;
        public var py:Number;
        public var Forb:Boolean;
        public var iGenr:*;
        public function iBase();
    }

    // The bench scene.
    public class iLab extends Sprite {
        public var iBox:Object;
        public var iDrag:Boolean;
        public var iDsk:*;
        public var iDeviceBox:MovieClip;
        public var LabSo:*;
        public var cDm:*;
        public var iFmls:*;
        public var iTap:Boolean;
        public var iShowHelp:Boolean;
        public var iShowDevice:Boolean;
        public var iSelect:*;
        public var iObject:*;
        public var iIsIgn:Boolean;
        public var iIsFrz:Boolean;
        public var ipH:Boolean;
        public var iGr:Boolean;
        public var iDt:Boolean;
        public var iDr:Boolean;
        public var iDoLink:Number;
        public var iDoLink1:*;
        public var iDoLink2:*;
        public var iTheLink:*;
        public var iIsTube:Boolean;
        public var iIsLid:Boolean;
        public var iCtrl:*;
        public var shineObj:*;
        public var mSd:*;
        public var myReport:*;
        public var LoadLoader:*;
        public var iFmlBox:String;
        public var iPhase:Number;
        public var iDvNum:Number;
        public var rollingX:Number;
        public var rollingY:Number;
        private var iStoreTime:Number;
        // A save the storage refused (a full or read-only volume): told once, until one passes
        // again. A saved bench that could not be read and could not be kept aside either: the
        // store is left as it is for this run, so that nothing overwrites it.
        public var iSaveFailed:Boolean;
        public var iStoreHeld:Boolean;
        // The user has been told that the bench holds more than a save keeps.
        public var iFitTold:Boolean;
        // The last reaction told to the achievement book.
        public var iAchFml:String;
        // The names of the table's items in the order they were created: every walk over the
        // table follows it, so the first match is the earliest item.
        private var _order:Array;
        public function iLab(domain:*);
        public function get iSelected():*;
        public function set iSelected(v:*):void;
        public function get iIgn():Boolean;
        public function set iIgn(v:Boolean):void;
        public function get iFrz():Boolean;
        public function set iFrz(v:Boolean):void;
        public function cancelAll():void;
        public function cancelAll2():void;
        public function d_cancelAll(event:*):void;
        public function iDoPhase(n:Number):void;
        public function iDvNumSet(delta:Number):void;
        public function iCreate(name:*, kind:*, model:*):void;
        public function iRemove(item:*):void;
        public function iClear(mode:*):void;
        public function iProg():void;
        public function iFmlShow():void;
        public function iStore():void;
        // The save code: the bench as one line of text, kept in LabSo and read back.
        public function iCode():String;
        public function iRound(v:Number):Number;
        public function iLoad():void;
        public function iLoadMain(code:String):void;
        public function iLoadViewer(id:String):void;
        // Public so that the compiled methods can bind them as the shared lab's listeners.
        public function loadcmp(event:*):void;
        public function loadfail(event:*):void;
        public function accelRollingAvg(event:*):void;
        public function iHitDev(item:*):*;
        public function iHitForHeater(heater:*):*;
        public function iHitTripod(tripod:*):Object;
        public function iHitHeater(cap:*):Boolean;
        public function iHitDsk(item:*):Boolean;
        public function iHitCm(item:*):Boolean;
        public function iHitTap(arg:*):*;
        public function iHitTool(item:*):*;
        public function iHitToolPoint(x:*, y:*):*;
        public function iHitToolPointDr(x:*, y:*):*;
        public function iHitToolPointHeat(x:*, y:*):*;
        public function iCleanMove(dx:Number):void;
        public function iLink(support:*, item:*, code:*):void;
        public function iInitLink():void;
        public function iCreateLink():void;
        public function iSortDepth():void;
        // The notice of a stand's ring: its gauze was pressed off (true) or put on (false).
        public function iDoAwg(flag:*):void;
    }
}
