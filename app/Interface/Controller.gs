// The laboratory's controller `iPan`: one instance, made by the main timeline's last frame with
// the timeline as its argument. Every user action that builds or changes an experiment passes
// through it: the create menu and its pages, the substance shelf, adding substances, content
// labels, settings, saving and loading. Its methods are grouped by area; each area's bodies are
// in the compiled file its comment names.
package {
    import glimt.display.MovieClip;
    import glimt.media.SoundChannel;
    import glimt.net.SharedObject;
    import glimt.text.StageText;
    import glimt.utils.Dictionary;

    public class iPan extends MovieClip {
        // Flags and 32-bit integers.
        public var iShowLabel:Boolean;
        public var iNote:Boolean;
        public var iTap:Boolean;
        public var iActive:Boolean;
        public var crsn:Boolean;
        public var isSnap:Boolean;
        public var seton:Boolean;
        public var iFRZTID:int;
        public var iIgning:Boolean;
        public var iGring:Boolean;
        public var iDting:Boolean;
        public var iDring:Boolean;
        public var iPhing:Boolean;
        public var iFrzing:Boolean;
        public var iEdit:Boolean;
        public var pIsMove:Boolean;
        // The children the symbol's timeline places.
        public var bset:MovieClip;
        public var btnSet:MovieClip;
        public var iBlack:MovieClip;
        public var iCreator:MovieClip;
        public var iMenu:MovieClip;
        public var mClean:MovieClip;
        public var pAchGet:MovieClip;
        public var starts:MovieClip;
        public var iNotice:MovieClip;
        // References and untyped values.
        public var addedChem:String;
        public var iRolling:Object;
        public var iStage:*;
        public var iEle:Dictionary;
        public var ConfigSo:SharedObject;
        public var msdPickUp:*;
        public var msdPickUp2:*;
        public var msdNote:*;
        public var msdPickUpSolid:*;
        public var msdPickUpLiquid:*;
        public var iZm:iZoomer;
        public var iTube:*;
        public var iLid:*;
        public var iFlm:*;
        public var iFrz:*;
        public var iGr:*;
        public var iDt:*;
        public var iDr:*;
        public var ipH:*;
        public var Ams:*;
        public var iTapper:*;
        public var noteName:*;
        public var noteName2:String;
        public var chemiName:String;
        public var mFlameStream:SoundChannel;
        public var mFreezeStream:SoundChannel;
        public var iPHTID:*;
        public var iDRTID:*;
        public var iDTTID:*;
        public var iIGNTID:*;
        public var iGRTID:*;
        public var iIgnTX:*;
        public var IgnObj:*;
        public var iGringObj:*;
        public var FrzObj:*;
        public var iFrzTX:*;
        public var tween_Device:*;
        public var tween_btn:*;
        public var myTextField:StageText;
        public var prealphabet:String;
        public var pretag:String;
        public var movex:*;
        public var movesp:*;
        public var gomovesp:*;
        public var alphaTween:*;
        public var iPreSet:String;
        // Numbers.
        public var num:Number;
        public var iRankTp:Number;
        public var iPhase:Number;
        public var iDeskColor:Number;
        public var iNewNum:Number;
        public var fade_out_time:Number;
        public var LabelType:Number;
        public var iSexPx:Number;
        public var mcleanX:Number;
        public var minitcleanX:Number;
        public var d_labeltime:Number;
        public var temp_k:Number;
        public var cleaningx:Number;
        public var iIgnTY:Number;
        public var iFrzTY:Number;
        public var pre_rt:Number;
        public var move_Device_my:Number;
        public var leftx:Number;
        public var rightx:Number;
        public var epx:Number;
        public var ztotal:Number;
        public var elex:Number;
        public var elex2:Number;
        public var noticeFrames:Number;

        // --- Start-up, the panel's fade, zoom forwarding, the dropper tool, the achievement
        // pop-up and sharing (ControllerCompiled.cpp).
        public function iPan(stage:*);
        public function iStart():void;
        public function starter(e:*):void;
        public function pFade():void;
        public function fade():void;
        public function fade_in(e:*):void;
        public function fade_out(e:*):void;
        public function iActivate(active:Boolean):void;
        public function btnSetShow():void;
        public function btnSetHide():void;
        public function iViewer():void;
        public function iZoomTo(target:*, e:*):void;
        public function iZoomTo2(target:*, e:*):void;
        public function iDisZoom():void;
        public function iStopByExp():void;
        public function pCreateDropper():void;
        public function pAchPlay(n:*):void;
        // A message to the user on the bench (a save the storage refused, a saved bench that
        // could not be read): shown for ten seconds, fading out over its last second.
        public function iNotify(text:String):void;
        public function noticeStep(e:*):void;
        // Public so that they can add and remove themselves as listeners by name.
        public function createshow(e:*):void;
        private function createmove(e:*):void;
        public function settraymove(e:*):void;
        private function getAmount(name:String, amount:Number, mode:Number):Number;
        private function doChemAdd(e:*):void;
        private function d_fb(e:*):void;
        private function d_tt(e:*):void;
        private function d_email(e:*):void;
        private function UpSend():void;
        public function upsendcomp(e:*):void;
        private function onShortenComplete(e:*):void;
        private function openPage(url:String, windowName:String = "_blank", size:Array = null):void;
        // The hosts of the share pages, settings: empty until the application sets them, and
        // then no share page opens.
        public static var socialShareAddress:String;
        public static var messageShareAddress:String;
        // The strip's coasting speed, the amount doChemAdd adds, and the share in progress.
        public var gosetmovesp:Number;
        public var chemiAddMass:Number;
        private var shareTarget:String;
        private var shareId:String;
        // --- End of start-up.

        // --- The create menu: pulling it down from the icon bar and dismissing it, closing it
        // and the equipment strip, creating apparatus, report entries and kind counters
        // (CreateMenuCompiled.cpp).
        public function add_Device(e:*):void;
        public function add_Sub(e:*):void;
        public function add_Tool(e:*):void;
        public function move_Device(e:*):void;
        public function move_Sub(e:*):void;
        public function move_Tool(e:*):void;
        public function up_Device(e:*):void;
        public function up_Sub(e:*):void;
        public function up_Tool(e:*):void;
        public function doblack1(e:*):void;
        public function doblack2(e:*):void;
        public function closeCreate():void;
        public function doCreate():void;
        public function doCreatetool():void;
        public function doAddChem(e:*):void;
        public function eCD(page:Number):void;
        public function createhide(e:*):void;
        public function setmd(e:*):void;
        public function setmm(e:*):void;
        public function setmu(e:*):void;
        public function pCreate(kind:*, type:*, event:* = null):void;
        public function iSet(name:String):void;
        public function iReset():void;
        public function ReportDevice(uid:*):void;
        public function ReportSub(a:*, b:*, c:*, d:*):void;
        public function iRollingAdd(kind:String):void;
        public function iRollingClear():void;
        // The strip's factories, one per item button: each creates its item while the strip
        // is armed.
        public function cCreateBeaker1(e:*):void;
        public function cCreateBeaker2(e:*):void;
        public function cCreateAwl(e:*):void;
        public function cCreateAwl2(e:*):void;
        public function cCreateGasBottle(e:*):void;
        public function cCreateBoiler(e:*):void;
        public function cCreateBoiler2(e:*):void;
        public function cCreateTT(e:*):void;
        public function cCreateWatch(e:*):void;
        public function cCreateBowl(e:*):void;
        public function cCreateFunnel(e:*):void;
        public function cCreateHeater1(e:*):void;
        public function cCreateHeater2(e:*):void;
        public function cCreateTripod(e:*):void;
        public function cCreateSteelStand(e:*):void;
        public function cCreateTube(e:*):void;
        public function cCreateTubeSuper():void;
        public function cCreateM(el:iElement):void;
        public function ranke1(e:*):void;
        public function ranke2(e:*):void;
        public function iGetName(dev:iDevice):String;
        // A tube view calls it when it links to a vessel; it does nothing.
        [answer(undefined)] public function iDoDark(dark:Boolean):*;
        // The opening tween's end: the action is recorded in the settings store.
        public function openFinished(e:*):void;
        // Dismissal variants nothing binds.
        public function doblack2_1(e:*):void;
        public function doblack2_2(e:*):void;
        public function doblackz():void;
        public function doblack3(e:*):void;
        private function up_Sub2(e:*):void;
        private function qTimer(e:*):void;
        // --- End of the create menu.

        // --- The substance shelf: listing, categories, search, scrolling and taking a bottle
        // (ShelfCompiled.cpp). Listeners are public so that the bodies can bind them by name.
        public function pCD(n:*):void;
        public function doAlp():void;
        public function rank1(e:*):void;
        public function rank2(e:*):void;
        public function rank3(e:*):void;
        public function rank4(e:*):void;
        public function rank5(e:*):void;
        public function rank6(e:*):void;
        public function rank7(e:*):void;
        public function rankSearch(e:*):void;
        public function refreshSearch(e:*):void;
        private function initSearch():void;
        private function hideSearch():void;
        public function pDrag(e:*):void;
        public function pMove(e:*):void;
        public function pRel(e:*):void;
        public function traymove(e:*):void;
        public function stopMove():void;
        private function iScroll():void;
        private function iVisScroll():void;
        public function scmd(e:*):void;
        public function scmm(e:*):void;
        public function scmu(e:*):void;
        public function pHideAlp(show:Boolean):void;
        public function cCreateTap(el:*):void;
        public function do_edit(on:*):void;
        // --- End of the substance shelf.

        // --- Adding a substance to a vessel (AddChemCompiled.cpp).
        // The dragger's bottle poured into the target: amount in grams.
        public function AddChem(target:*, amount:Number):void;
        // --- End of adding a substance.

        // --- The settings store and the lab menu's pages (SettingsCompiled.cpp).
        public function saveDesk():void;
        public function saveLabel():void;
        public function d_saveConfif():void;
        public function d_loadConfig():void;
        public function d_saveAct():void;
        public function Acted():Boolean;
        public function d_saveAtm():void;
        public function d_loadAtm():void;
        private function SetSound():void;
        public function d_stset(e:*):void;
        public function d_reset(e:*):void;
        public function d_store(e:*):void;
        public function d_load(e:*):void;
        public function d_share(e:*):void;
        public function d_atmbtn(e:*):void;
        // --- End of the settings store.

        // --- Substance texts: formulas, the note tab and localised tags (SubstanceTextsCompiled.cpp).
        public function getFml(name:String):String;
        public function getFmlNumber(name:String):Number;
        private function getCompFml(name:String):String;
        public function showDetail(display:String, element:*, name:*):void;
        public function localTag(tag:String):String;
        // --- End of this area.

        // --- The label button and the lab menu's closing and settings relays (LabMenuCompiled.cpp).
        public function d_label(e:*):void;
        public function d_labelloop(e:*):void;
        public function dShowLabel():void;
        public function d_labelmu(e:*):void;
        public function d_atmset(n:*):void;
        // The atmosphere page's switches: true shows the world's in the page's check boxes, false
        // writes the check boxes' into the world.
        public function iLoadStSet(n:*):void;
        // A switch of the atmosphere page changed: written into the world and stored.
        public function d_atmswitch(e:*):void;
        // The atmosphere page's presets: the list of gases, the temperature shown, the store.
        public function d_ideal(e:*):void;
        public function d_po(e:*):void;
        public function d_ss2(e:*):void;
        public function d_dft2(e:*):void;
        public function d_quit(n:*):void;
        // The fade's listener; public so that it can add and remove itself by name.
        public function menuquit(e:*):void;
        public function d_stsetsave(e:*):void;
        public function d_stsetsave2(e:*):void;
        public function d_magn(e:*):void;
        // --- End of this area.

        // --- Wiping up after an explosion and clearing the bench (CleaningCompiled.cpp).
        // The drag's and the sweep's handlers are public: they are registered as listeners by name.
        public function doExp(view:*):void;
        public function cleandown(e:*):void;
        public function cleanmove(e:*):void;
        public function cleanup(e:*):void;
        public function Clean():void;
        public function cleanevent(e:*):void;
        public function d_ac(e:*):void;
        // --- End of this area.

        // --- The lid and tube drag (LidTubeDragCompiled.cpp): the strip's lid and tube buttons
        // carry a ghost under the finger while the bench's flag tells the vessels what comes;
        // the next release anywhere takes both down. The releases are the stage's listeners.
        public function cDragTube(e:*):void;
        public function cDragLid(e:*):void;
        private function DragTube():void;
        private function DragLid():void;
        public function DragTubeStop(e:*):void;
        public function DragLidStop(e:*):void;
        // --- End of this area.

        // --- The hand-held instruments: freezer, igniter, pH panel, thermometer, glass rod and
        // dropper (InstrumentsCompiled.cpp).
        // Each instrument belongs to the touch that started it on its button; its follow and
        // release handlers are public so that the bodies bind and unbind them by name.
        public function d_frz(e:*):void;
        public function moveFrz(e:*):void;
        public function moveFrz2(e:*):void;
        public function stopFrz(e:*):void;
        public function d_frz2(e:*):void;
        public function d_ign(e:*):void;
        public function moveIgn(e:*):void;
        public function moveIgn2(e:*):void;
        public function stopIgn(e:*):void;
        // Nothing calls it, and it does nothing.
        [answer] public function d_ign2(e:*):void;
        // A vessel's burning reports back: the flame went out, or its gas exploded.
        public function iStopIgn():void;
        public function iBlastIgn():void;
        public function iMoreIgn():void;
        public function d_ph(e:*):void;
        public function movepH(e:*):void;
        public function stoppH(e:*):void;
        public function d_ph2(e:*):void;
        private function getpHColor(p:Number):Number;
        public function d_dt(e:*):void;
        public function moveDt(e:*):void;
        public function stopDt(e:*):void;
        public function d_gr(e:*):void;
        public function moveGr(e:*):void;
        public function stopGr(e:*):void;
        public function d_dr(e:*):void;
        public function moveDr(e:*):void;
        public function stopDr(e:*):void;
        // The dropper let go without its touch: an explosion on the bench interrupts it.
        public function stopDr2():void;
        // --- End of this area.

        // --- Keeping a vessel's contents as a named mixture in the database's store
        // (ShareCompiled.cpp).
        public function cAddM(dev:*, name:String):void;
        // --- End of this area.
    }
}
