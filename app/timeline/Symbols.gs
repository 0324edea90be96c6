// The library's symbols with classes: the controller's tool clips, the lab-report and
// periodic-table screens, the overlays, the plain pictures the movie places and the localised
// labels; and the library's sounds that the bench does not keep. A symbol's named children are
// its public fields, filled when its timeline places them; its frame scripts are registered by
// its constructor under the frame's index from 0.
package {
    import glimt.display.MovieClip;
    import glimt.display.SimpleButton;
    import glimt.media.Sound;
    import glimt.text.TextField;
    import gt.transitions.Tween;

    // The black veil over the scene at start-up: fades out over 16 frames and takes itself away.
    public class FadeIn extends MovieClip {
        public function FadeIn();
        public function frame16():void;
    }

    // The buttons of the lab menu and the settings panel: at rest on frame 1.
    public class btnCo2 extends MovieClip {
        public function btnCo2();
        public function frame1():void;
    }

    // Shards of a broken vessel.
    public class iBroken extends MovieClip {
        public function iBroken();
        public function frame1():void;
    }

    // The igniter: 1 idle, 2 lit, 3 out, 4 blast, 5 more flame.
    public class iFlame extends MovieClip {
        public function iFlame();
        public function frame1():void;
        public function frame3():void;
    }

    // The freezer: 1 idle, 2 spraying.
    public class iFreeze extends MovieClip {
        public function iFreeze();
        public function frame1():void;
    }

    // The loading spinner: turns once over 45 frames and takes itself away.
    public class iLoading extends MovieClip {
        public function iLoading();
        public function frame45():void;
    }

    // A hint bubble with its text.
    public class iTip extends MovieClip {
        public var iTipText:TextField;
        public function iTip();
        public function frame1():void;
    }

    // The desk's reset animation: rests empty on frame 1, plays from frame 2 when the bench is
    // reset, and comes back to rest after its last frame.
    public class iDeskReset extends MovieClip {
        public function iDeskReset();
        public function frame1():void;
        public function frame13():void;
    }

    // A shelf bottle's highlight: it rests empty on frame 1 and, sent to one of its labels
    // "Con1" to "Con3", glows once and comes back to rest.
    public class iBottleGlow extends MovieClip {
        public function iBottleGlow();
        public function frame1():void;
    }

    // The pH paper: 1 idle, 2-7 taken out, 8-20 dipped and read, "error" without water.
    public class ipHPanel extends MovieClip {
        public var movColor:MovieClip;
        public var movPointer:MovieClip;
        public var movPointer2:MovieClip;
        public function ipHPanel();
        public function frame7():void;
        public function frame20():void;
    }

    // The periodic-table screen, hidden by its back button.
    public class iPT extends MovieClip {
        public var btnBack:SimpleButton;
        public function iPT();
        public function frame1():void;
        public function bk(event:*):void;
    }

    // The lab-report screen: its text, date, back button and the share pane it fades in.
    public class iReporter extends MovieClip {
        public var MainTxt:TextField;
        public var SharePane:MovieClip;
        public var btnBack:SimpleButton;
        public var btnShare:SimpleButton;
        public var datetxt:TextField;
        public var t:Tween;
        public function iReporter();
        public function frame1():void;
        public function bk(event:*):void;
        public function share(event:*):void;
    }

    // Plain symbols: their class gives typed access to their children.
    public class MaskCorner extends MovieClip { public function MaskCorner(); }
    public class dHeart extends MovieClip {
        public var Pul:MovieClip;
        public function dHeart();
    }
    public class iChemical extends MovieClip {
        public var iExp:MovieClip;
        public var iHitObj:MovieClip;
        public var iHitObj2:MovieClip;
        public var movLeak:MovieClip;
        public function iChemical();
    }
    public class iDTMeter extends MovieClip {
        public var Value:MovieClip;
        public function iDTMeter();
    }
    public class iDragBalloon extends MovieClip { public function iDragBalloon(); }
    public class iDragLid extends MovieClip { public function iDragLid(); }
    public class iDragTube extends MovieClip { public function iDragTube(); }
    public class iFireInd extends MovieClip { public function iFireInd(); }
    public class iGlassRod extends MovieClip {
        public var GrShadow:MovieClip;
        public var Rod:MovieClip;
        public var Rotation:MovieClip;
        public function iGlassRod();
    }
    public class iLogo extends MovieClip { public function iLogo(); }
    public class iPullDesk extends MovieClip { public function iPullDesk(); }
    public class iSolid extends MovieClip { public function iSolid(); }
    public class iSteelRingMode extends MovieClip { public function iSteelRingMode(); }
    public class movFml extends MovieClip {
        public var pFml:TextField;
        public function movFml();
    }
    public class sb_C6H6 extends MovieClip { public function sb_C6H6(); }
    public class LSControl1 extends MovieClip { public function LSControl1(); }
    public class LSbtnDone extends MovieClip {
        public var btnDone:SimpleButton;
        public function LSbtnDone();
    }

    // The library's sounds kept by the controller or played by effects, and those no code makes.
    public class mBoil1 extends Sound { public function mBoil1(); }
    public class mBoil2 extends Sound { public function mBoil2(); }
    public class mNote extends Sound { public function mNote(); }
    public class mPickUp extends Sound { public function mPickUp(); }
    public class mPickUp2 extends Sound { public function mPickUp2(); }
    public class mPickUpLiquid extends Sound { public function mPickUpLiquid(); }
    public class mPickUpSolid extends Sound { public function mPickUpSolid(); }
    public class Au_Wrong extends Sound { public function Au_Wrong(); }
    public class mDevice extends Sound { public function mDevice(); }
}

package components {
    import glimt.display.MovieClip;
    import glimt.text.TextField;

    // A text field in a clip.
    public class xTextField extends MovieClip {
        public var txt:TextField;
        public function xTextField();
    }
}
