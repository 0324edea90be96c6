// The bottles of the controller's chemical shelf: one widget per substance, showing its formula
// label, a patch of its colour and a pattern, and turning a touch into a tap (the note on the
// substance), a pull downwards (the substance taken out into the lab) or a sideways swipe (handed
// to the shelf, which scrolls). Each member is the class of a library symbol whose named children
// are its fields.
package {
    import glimt.display.MovieClip;
    import glimt.text.TextField;

    // The type under which other code holds any bottle.
    public class iElement extends MovieClip {
        public function iElement();
    }

    // A solid: its label in movText, its pattern, the tutorial step of frame 363 on take-out.
    public class iElement1 extends iElement {
        public var Btn:MovieClip;
        public var iColorPan:MovieClip;
        public var ShadowCol:MovieClip;
        public var SubPt:MovieClip;
        public var movText:MovieClip;
        public var alphabetSec:MovieClip;
        public var iNew:MovieClip;
        public var movActive:MovieClip;
        public var iRNm:String;
        public var iNm:*;
        public var iSt:*;
        public var iPt:*;
        private var iLabs:*;
        private var iPans:*;
        private var inMoving:Boolean;
        private var iMp:Number;
        private var px:Number;
        public var mix:*;
        public var mixr:Array;
        private var _moveListener:Function;
        private var _releaseListener:Function;
        private var iIsNew:Boolean;
        private var iActiveNumber:Number;
        private var _actListener:Function;
        public function iActive(n:Number):void;
        // Public so that the compiled methods can bind it as the frame listener by name.
        public function act(e:*):void;
        public function iElement1(label:String, unused:String, state:*, lab:*, pan:*, colour:*, pattern:*, alpha:*, key:*, flag:*);
        public function iTap():*;
        public function iDrag():void;
        public function startTap_Press(e:*):void;
        public function stopMove_Press(e:*):void;
        // Public so that the compiled methods can bind it as the stage's listener by name.
        public function startMove_Press(e:*):void;
        public function iDelete():void;
        public function iTestNew():void;
        private function NoSubLine(s:String):String;
    }

    // A liquid: the type text kept, the tutorial step of frame 257 on take-out.
    public class iElement2 extends iElement {
        public var Btn:MovieClip;
        public var iColorPan:MovieClip;
        public var ShadowCol:MovieClip;
        public var SubPt:MovieClip;
        public var SubName:TextField;
        public var alphabetSec:MovieClip;
        public var iNew:MovieClip;
        public var movActive:MovieClip;
        public var iRNm:String;
        public var iNm:*;
        public var iSt:*;
        public var iPt:*;
        private var iLabs:*;
        private var iPans:*;
        private var inMoving:Boolean;
        private var iMp:Number;
        private var px:Number;
        public var mix:*;
        public var mixr:Array;
        private var _moveListener:Function;
        private var _releaseListener:Function;
        private var iIsNew:Boolean;
        public var iTp:*;
        private var iActiveNumber:Number;
        private var _actListener:Function;
        public function iActive(n:Number):void;
        // Public so that the compiled methods can bind it as the frame listener by name.
        public function act(e:*):void;
        public function iElement2(label:String, unused:String, state:*, lab:*, pan:*, colour:*, pattern:*, alpha:*, key:*, flag:*, type:*);
        public function iTap():*;
        public function iDrag():void;
        public function startTap_Press(e:*):void;
        public function stopMove_Press(e:*):void;
        // Public so that the compiled methods can bind it as the stage's listener by name.
        public function startMove_Press(e:*):void;
        public function iDelete():void;
        public function iTestNew():void;
        private function NoSubLine(s:String):String;
    }

    // A gas: no pattern, one tinted patch.
    public class iElement3 extends iElement {
        public var Btn:MovieClip;
        public var iColorPan:MovieClip;
        public var SubName:TextField;
        public var alphabetSec:MovieClip;
        public var iNew:MovieClip;
        public var movActive:MovieClip;
        public var iRNm:String;
        public var iNm:*;
        public var iSt:*;
        public var iPt:*;
        private var iLabs:*;
        private var iPans:*;
        private var inMoving:Boolean;
        private var iMp:Number;
        private var px:Number;
        public var mix:*;
        public var mixr:Array;
        private var _moveListener:Function;
        private var _releaseListener:Function;
        private var iIsNew:Boolean;
        private var iActiveNumber:Number;
        private var _actListener:Function;
        public function iActive(n:Number):void;
        // Public so that the compiled methods can bind it as the frame listener by name.
        public function act(e:*):void;
        public function iElement3(label:String, unused:String, state:*, lab:*, pan:*, colour:*, pattern:*, alpha:*, key:*, flag:*);
        public function iTap():*;
        public function iDrag():void;
        public function startTap_Press(e:*):void;
        public function stopMove_Press(e:*):void;
        // Public so that the compiled methods can bind it as the stage's listener by name.
        public function startMove_Press(e:*):void;
        public function iDelete():void;
        public function iTestNew():void;
        private function NoSubLine(s:String):String;
    }

    // An organic compound: a frame per state, a label raised for ring glyphs, the just-added animation.
    public class iElement4 extends iElement {
        public var Btn:MovieClip;
        public var iColorPan:MovieClip;
        public var ShadowCol:MovieClip;
        public var SubPt:MovieClip;
        public var SubName:TextField;
        public var alphabetSec:MovieClip;
        public var movBottle:MovieClip;
        public var iRNm:String;
        public var iNm:*;
        public var iSt:*;
        public var iPt:*;
        private var iLabs:*;
        private var iPans:*;
        private var inMoving:Boolean;
        private var iMp:Number;
        private var px:Number;
        public var mix:*;
        public var mixr:Array;
        private var _moveListener:Function;
        private var _releaseListener:Function;
        private var iIsNew:Number;
        public function iElement4(label:String, unused:String, state:*, lab:*, pan:*, colour:*, pattern:*, alpha:*, key:*, flag:*);
        public function iTap():*;
        public function iDrag():void;
        public function startTap_Press(e:*):void;
        public function stopMove_Press(e:*):void;
        // Public so that the compiled methods can bind it as the stage's listener by name.
        public function startMove_Press(e:*):void;
        public function iDelete():void;
        public function iTestNew():void;
        private function NoSubLine(s:String):String;
        public function resizeBar():void;
    }
}
