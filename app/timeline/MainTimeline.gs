// The main movie's document: it configures the stage, builds the laboratory's scene-wide
// objects on its last frame, starts the controller (or has the welcome tutorial start it on a
// first launch) and steps the simulation every frame; the sound-effect player placed on the
// main timeline.
package Alembra_doc {
    import glimt.display.MovieClip;
    import glimt.display.SimpleButton;
    import glimt.events.Event;
    import glimt.events.StageOrientationEvent;
    import glimt.text.TextField;
    import glimt.net.SharedObject;
    import gt.controls.List;

    // The root display object of the main movie. Every other class reaches the laboratory's
    // objects through it, by name on the display list's root.
    public dynamic class MainTimeline extends MovieClip {
        public var Sounder:MovieClip;
        public var lc:iLoc;
        public var Life:Boolean;
        public var myDebug:*;
        public var myDomain:cDomain;
        public var myLab:iLab;
        public var myDb:cDb;
        public var myReporter:*;
        public var myPT:*;
        public var pPan:iPan;
        public var wso:SharedObject;
        public var iWc:iWelcome;
        public var myAch:iAch;
        public function MainTimeline();
        public function orientationChangeListener(event:StageOrientationEvent):void;
        public function Report():void;
        public function PT():void;
        public function frameHandler(event:Event):void;
        public function frame1():void;
        public function frame115():void;
    }

    // The sound-effect player: rests on frame 1; a labelled frame sounds and the frame after it
    // sends the clip back to rest.
    public class Sounder_3 extends MovieClip {
        public function Sounder_3();
        public function frame1():void;
        public function frameRest():void;
    }

    // The controller's icon bar: the three drawer buttons and their pull handles; it rests on
    // frames 1, 14 and 20.
    public class iconSet_260 extends MovieClip {
        public var btnEquip:SimpleButton;
        public var btnSave:SimpleButton;
        public var btnSub:SimpleButton;
        public var movEquip:MovieClip;
        public var movSub:MovieClip;
        public var movSub2:MovieClip;
        public var movTool:MovieClip;
        public function iconSet_260();
        public function frameStop():void;
    }

    // The dark backdrop behind the create menu: rests hidden on frame 1, faded in on frame 9
    // (with its tip over an empty bench), and comes back to frame 1 after fading out.
    public class iBlack_208 extends MovieClip {
        public var iTip:MovieClip;
        public function iBlack_208();
        public function frame1():void;
        public function frame9():void;
        public function frame16():void;
    }

    // The lab menu: rests closed on frame 1; the controller shows its pages by their labels.
    // Its own scripts set up the label-kind page (frame 3) and the reset page (frame 4).
    public class iMenu_265 extends MovieClip {
        public var Sel:MovieClip;
        public var btnNone:iBtnCo;
        public var btnMass:iBtnCo;
        public var btnVol:iBtnCo;
        public var btnMolar:iBtnCo;
        public var btnTemp:iBtnCo;
        public var btnMol:iBtnCo;
        public var btnReset:iBtnCo;
        public var Board:MovieClip;
        public var movSet:MovieClip;
        public var pClose:SimpleButton;
        public var pReturn:SimpleButton;
        public var SharePane:MovieClip;
        public var lMass:iBtnCo;
        public var lVolume:iBtnCo;
        public var lMolarity:iBtnCo;
        public var lTemp:iBtnCo;
        public var lMol:iBtnCo;
        // The atmosphere page (frame 7): the world's switches, the list of a preset's gases, its
        // temperature and the presets' buttons.
        public var sExp:MovieClip;
        public var sFml:MovieClip;
        public var sAch:MovieClip;
        public var sSound:MovieClip;
        public var sAtm:List;
        public var txtTemp:TextField;
        public var btnIdeal:iBtnCo;
        public var btnPo:iBtnCo;
        public var btnSs2:iBtnCo;
        public var btnDft2:iBtnCo;
        public function iMenu_265();
        public function frame1():void;
        public function frame2():void;
        public function frame3():void;
        public function frame4():void;
        public function frame7():void;
        public function SetLabel(n:Number):void;
        public function iReset(e:*):*;
        // A press on a label-kind button of frame 3: the kind its name stands for.
        public function pickLabel(e:*):void;
    }

    // The achievement banner: rests hidden on frame 1 until played.
    public class pAchGet_207 extends MovieClip {
        public var inst:TextField;
        public var pt:TextField;
        public function pAchGet_207();
        public function frame1():void;
    }

    // The corner panel's label-kind badge: frame n shows label kind n - 1; it rests where the
    // controller sends it.
    public class LabelKindIcon extends MovieClip {
        public function LabelKindIcon();
        public function frame1():void;
    }
}
