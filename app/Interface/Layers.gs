// The substance layers drawn inside a vessel, the tags that label them, and the interface's
// small widgets: the press-feedback button, the localised text clip, the flame, the options
// strip, the debug clip, the ruler number and the spotlight. Each is the class of a library
// symbol whose named children are its fields.
package {
    import glimt.display.MovieClip;
    import glimt.display.Sprite;
    import glimt.display.Stage;
    import glimt.text.TextField;
    import glimt.utils.Dictionary;

    // One substance portion inside one vessel: its coloured body (bottom, middle and top
    // pieces) sized by its volume, the pattern and surface of its state, bubbles, precipitate,
    // mist, evaporation smoke and flames. Frame 1 shows nothing, 2 a solid, 3 a liquid or a
    // dissolved substance, 4 a gas. The vessel keeps one per portion under iName.
    public class iSub extends MovieClip {
        public var iLife:Boolean;
        public var iFlag:Boolean;
        public var iIsIgn:Boolean;
        public var iIsShow:Boolean;
        private var isAdding:Boolean;
        public var Sub:MovieClip;
        public var cM:cMatter;
        public var iCtn:*;
        public var iName:String;
        public var iF:iFire;
        public var mSd:Object;
        public var iPreState:Number;
        public var iWdth:Number;
        private var realSize:Number;
        private var last_vol:Number;
        public function iSub(m:cMatter, container:*);
        public function frame1():*;
        public function iRefresh():void;
        public function iShow():void;
        public function iGetHt(mode:Number):Number;
        public function iRemove():void;
        public function iScanLife():void;
        public function iSweep():void;
        public function iClear():void;
        // Frame listeners: the fade-in of a new look and the growth after a pour.
        public function Colorchange(event:*):void;
        public function newevt(event:*):void;
        private function DoSize():void;
        private function DoSurf():void;
        private function DoSurf2():void;
        private function DoBubble():void;
        private function DoPrec():void;
        private function DoMist():void;
        private function DoEva():void;
        private function DoIf():void;
    }

    // The stack of tags beside a vessel's layers, one per layer with mass, shown while the
    // controller's label switch is on and only on containers.
    public class iLabel extends MovieClip {
        private var isShow:Boolean;
        private var isOn:Boolean;
        public var Board:MovieClip;
        private var iBox:Dictionary;
        private var iDv:*;
        private var iBg:Sprite;
        private var iDAList:Dictionary;
        public function iLabel(view:*);
        public function iProg():void;
        private function showLabel():void;
        private function hideLabel():void;
        private function iShow():void;
    }

    // One tag: the layer's name over its chosen quantity, coloured by the layer's state.
    public class iLabelBg extends MovieClip {
        public var iLife:Boolean;
        public var txtL1:TextField;
        public var txtName:TextField;
        private var iLbk1:String;
        private var iLbk2:String;
        private var iDv:*;
        private var iColk1:Number;
        private var iColk2:Number;
        private var iColk3:Number;
        private var iColk4:Number;
        public var ids:Number;
        public function iLabelBg(view:*, index:Number);
        public function iProg():void;
        private function remove():void;
    }

    // A button clip that looks pressed while held and plays its release animation afterwards;
    // the panel that holds it registers what it does.
    public class iBtnCo extends MovieClip {
        private var iStage:Stage;
        public function iBtnCo();
        public function frame1():*;
        public function md(event:*):void;
        public function mu(event:*):void;
    }

    // The base of the localised texts: one frame per language, labelled with its code.
    public class iLS extends MovieClip {
        public var movBack:MovieClip;
        public function iLS();
    }

    // A flame of up to 30 particles over a burning layer, one more each time it is stepped.
    public class iFire extends MovieClip {
        private var iBox:Dictionary;
        private var iN:Number;
        public function iFire();
        public function iProg():void;
    }

    // The display options strip with its label switch.
    public class iOut extends MovieClip {
        public var pShowLabel:MovieClip;
        public var iStage:*;
        public function iOut(document:*);
        public function show_Label(event:*):void;
        public function show_Help(event:*):void;
        public function show_Device(event:*):void;
    }

    // The debug clip; its trace does nothing.
    public class iDebug extends MovieClip {
        public var itxt:TextField;
        public function iDebug();
        public static function iTrace(message:String):void;
    }

    // A ruler's number: a line and a number field.
    public class iRulerNum extends MovieClip {
        public var iLine:MovieClip;
        public var iRulerN:TextField;
        public function iRulerNum();
    }

    public class iSpotlight extends MovieClip {
        public function iSpotlight();
    }
}
