// The remaining timeline symbols and the panel and part symbols of the main movie: each gives
// typed access to its named children and stops its timeline on the frames its owner relies on,
// so that the owner chooses the frame shown. No code makes them; the movie places them. The
// first-launch hint, the repeating arrow, the powder puff and the desk's colour chooser do more.
package Alembra_doc {
    import glimt.display.MovieClip;
    import glimt.display.SimpleButton;
    import glimt.net.SharedObject;
    import glimt.text.TextField;

    // The arrow hint: rests on frame 1; once started it repeats frames 2 to 30.
    public class ArrowNotice_172 extends MovieClip {
        public function ArrowNotice_172();
        public function frame1():void;
        public function frame30():void;
    }

    // The powder puff: rests on frame 1; each start plays it once back to rest.
    public class Powder_88 extends MovieClip {
        public function Powder_88();
        public function frame1():void;
        public function frame10():void;
    }

    // The first-launch hint: shown while the welcome store has no pass, 40 further left on
    // larger screens; it plays in and stops on frame 36.
    public class StartHere_199 extends MovieClip {
        public var wso:SharedObject;
        public function StartHere_199();
        public function frame1():void;
        public function frame36():void;
    }

    // The desk and its colour chooser, laid out from the stage's size on frame 1.
    public class iDesk_26 extends MovieClip {
        public var deskColor:deskColorScroller;
        public function iDesk_26();
        public function frame1():void;
    }

    // Symbols whose frame scripts only stop the clip.
    public class Active_152 extends MovieClip {
        public function Active_152();
        public function frameStop():void;
    }
    public class AlphaObj_36 extends MovieClip {
        public function AlphaObj_36();
        public function frameStop():void;
    }
    public class AmsSnap_11 extends MovieClip {
        public function AmsSnap_11();
        public function frameStop():void;
    }
    public class BoardAmount_7 extends MovieClip {
        public function BoardAmount_7();
        public function frameStop():void;
    }
    public class Bubble_327 extends MovieClip {
        public function Bubble_327();
        public function frameStop():void;
    }
    public class CheckBoxBall_271 extends MovieClip {
        public function CheckBoxBall_271();
        public function frameStop():void;
    }
    public class DownEquip_212 extends MovieClip {
        public var btnAb:SimpleButton;
        public var btnAl:SimpleButton;
        public var btnBeaker:SimpleButton;
        public var btnBeaker2:SimpleButton;
        public var btnBowl:SimpleButton;
        public var btnCF:SimpleButton;
        public var btnCF2:SimpleButton;
        public var btnFlask:SimpleButton;
        public var btnFlask2:SimpleButton;
        public var btnFunnel:SimpleButton;
        public var btnGC:SimpleButton;
        public var btnLid:SimpleButton;
        public var btnSs:SimpleButton;
        public var btnTesttube:SimpleButton;
        public var btnTripod:SimpleButton;
        public var btnTube:SimpleButton;
        public var btnWatch:SimpleButton;
        public var qAb:MovieClip;
        public var qAwl:MovieClip;
        public var qAwl2:MovieClip;
        public var qBeaker:MovieClip;
        public var qBeaker2:MovieClip;
        public var qBoiler:MovieClip;
        public var qBoiler2:MovieClip;
        public var qBowl:MovieClip;
        public var qFunnel:MovieClip;
        public var qGB:MovieClip;
        public var qHeater:MovieClip;
        public var qLid:MovieClip;
        public var qSs:MovieClip;
        public var qTT:MovieClip;
        public var qTripod:MovieClip;
        public var qTube:MovieClip;
        public var qWatch:MovieClip;
        public function DownEquip_212();
        public function frameStop():void;
    }
    public class DropperActionBall_141 extends MovieClip {
        public function DropperActionBall_141();
        public function frameStop():void;
    }
    public class DropperBall_140 extends MovieClip {
        public function DropperBall_140();
        public function frameStop():void;
    }
    public class EleSub_91 extends MovieClip {
        public function EleSub_91();
        public function frameStop():void;
    }
    public class Fire_185 extends MovieClip {
        public function Fire_185();
        public function frameStop():void;
    }
    public class Fluid_133 extends MovieClip {
        public function Fluid_133();
        public function frameStop():void;
    }
    public class IconLabel_205 extends MovieClip {
        public function IconLabel_205();
        public function frameStop():void;
    }
    public class Lables_101 extends MovieClip {
        public var Str:MovieClip;
        public function Lables_101();
        public function frameStop():void;
    }
    public class LiquidPtnEle_126 extends MovieClip {
        public function LiquidPtnEle_126();
        public function frameStop():void;
    }
    public class LiquidPtn_324 extends MovieClip {
        public function LiquidPtn_324();
        public function frameStop():void;
    }
    public class Logo_1 extends MovieClip {
        public function Logo_1();
        public function frameStop():void;
    }
    public class MenuBoard_267 extends MovieClip {
        public function MenuBoard_267();
        public function frameStop():void;
    }
    public class PrecipitationAll_330 extends MovieClip {
        public function PrecipitationAll_330();
        public function frameStop():void;
    }
    public class Precipitation_331 extends MovieClip {
        public function Precipitation_331();
        public function frameStop():void;
    }
    public class ResetAnm_27 extends MovieClip {
        public function ResetAnm_27();
        public function frameStop():void;
    }
    public class Sol_PEle_147 extends MovieClip {
        public function Sol_PEle_147();
        public function frameStop():void;
    }
    public class Sol_P_32 extends MovieClip {
        public function Sol_P_32();
        public function frameStop():void;
    }
    public class StBar_234 extends MovieClip {
        public var go1:SimpleButton;
        public var go2:SimpleButton;
        public var go3:SimpleButton;
        public var go4:SimpleButton;
        public var go5:SimpleButton;
        public var goSearch:SimpleButton;
        public var movSearch:MovieClip;
        public var txtSearch2:TextField;
        public function StBar_234();
        public function frameStop():void;
    }
    public class SurfaceSolid_320 extends MovieClip {
        public function SurfaceSolid_320();
        public function frameStop():void;
    }
    public class TempBoard_55 extends MovieClip {
        public function TempBoard_55();
        public function frameStop():void;
    }
    public class Tripod_340 extends MovieClip {
        public var iHitObj:MovieClip;
        public var movGn:MovieClip;
        public function Tripod_340();
        public function frameStop():void;
    }
    public class addEquip_261 extends MovieClip {
        public function addEquip_261();
        public function frameStop():void;
    }
    public class bac3_97 extends MovieClip {
        public function bac3_97();
        public function frameStop():void;
    }
    public class bottleReagent_161 extends MovieClip {
        public function bottleReagent_161();
        public function frameStop():void;
    }
    public class btnStar_255 extends MovieClip {
        public function btnStar_255();
        public function frameStop():void;
    }
    public class iColorPan_125 extends MovieClip {
        public function iColorPan_125();
        public function frameStop():void;
    }
    public class iHitObj2_37 extends MovieClip {
        public function iHitObj2_37();
        public function frameStop():void;
    }
    public class iLidUp_75 extends MovieClip {
        public var btnDelete:SimpleButton;
        public function iLidUp_75();
        public function frameStop():void;
    }
    public class iSaver_123 extends MovieClip {
        public var PsCol:MovieClip;
        public var light:MovieClip;
        public var movText:MovieClip;
        public var movText2:MovieClip;
        public var texture:MovieClip;
        public var txtName:TextField;
        public function iSaver_123();
        public function frameStop():void;
    }
    public class iSelectorCo2_281 extends MovieClip {
        public function iSelectorCo2_281();
        public function frameStop():void;
    }
    public class iSelectorCo_283 extends MovieClip {
        public function iSelectorCo_283();
        public function frameStop():void;
    }
    public class iSelectorLabel_287 extends MovieClip {
        public function iSelectorLabel_287();
        public function frameStop():void;
    }
    public class movBoardNote_248 extends MovieClip {
        public var movBoard:LSNote;
        public function movBoardNote_248();
        public function frameStop():void;
    }
    public class movLeakObj_85 extends MovieClip {
        public function movLeakObj_85();
        public function frameStop():void;
    }
    public class movLeak_40 extends MovieClip {
        public function movLeak_40();
        public function frameStop():void;
    }
    public class movLit_50 extends MovieClip {
        public function movLit_50();
        public function frameStop():void;
    }
    public class movSub_263 extends MovieClip {
        public function movSub_263();
        public function frameStop():void;
    }
    public class movTool_262 extends MovieClip {
        public function movTool_262();
        public function frameStop():void;
    }
    public class movTubeDes_347 extends MovieClip {
        public function movTubeDes_347();
        public function frameStop():void;
    }
    public class txtGroup_8 extends MovieClip {
        public var txt1:MovieClip;
        public var txt2:MovieClip;
        public function txtGroup_8();
        public function frameStop():void;
    }
    public class yp_39 extends MovieClip {
        public function yp_39();
        public function frameStop():void;
    }
    // The base plate of a substance widget: its colour panel and patterns.
    public class 元素底板_124 extends MovieClip {
        public var SubPt:MovieClip;
        public var SubPtn:MovieClip;
        public var iColorPan:MovieClip;
        public function 元素底板_124();
        public function frameStop():void;
    }
}
