// The substance note panel and the formula board of reactions found.
package {
    import glimt.display.MovieClip;

    // The formula board at the top of the bench: the equations of the reactions of the current
    // experiment, newest at the bottom. It slides in with each new equation, hides itself 360
    // frames after the last news or touch, and can be pulled down by its bar to read older ones;
    // released, it glides and stays within its bounds. Its list of reaction names is what a saved
    // laboratory keeps.
    public class iFml extends MovieClip {
        private var iHide:Boolean;
        private var pIsMove:Boolean;
        public var cmovecnt:uint;
        // The sheet: the text `pFml`, the panel `FmlBoard`, its mask `FmlMask` and the bar `movBar`.
        public var movTxt:MovieClip;
        private var iText:String;
        private var iList:Array;
        public var movex:*;
        public var movesp:*;
        public var gomovesp:*;
        public var cmovesp:*;
        private var iTime:Number;
        private var iFmlN:Number;
        public var cmovex:Number;
        public var cgomovesp:Number;
        public function iFml();
        public function iShowFml(name:String, act:*):void;
        public function iLoad(names:String, count:Number):void;
        public function iClear():void;
        public function iGetFml():String;
        public function iGetFmlN():String;
        public function pRel(x:*):void;
        public function stopMove():void;
        // The frame and touch listeners, public so that the bodies bind them by name.
        public function et(e:*):void;
        public function et2(e:*):void;
        public function et3(e:*):void;
        public function traymove(e:*):void;
        public function md(e:*):void;
        public function mu(e:*):void;
        public function mm(e:*):void;
        private function pMove():void;
        private function Flip():void;
        public function onScroll(e:*):void;
    }
}

package Alembra_doc {
    import glimt.display.MovieClip;
    import glimt.display.SimpleButton;
    import glimt.text.TextField;

    // The note card that opens beside a shelf bottle: the substance's data, its reactions, or a
    // mixture's components. Frame 1 is closed; the opening runs from frame 2 to 9, whose script
    // fills the card; the closing runs from frame 12 back to frame 1.
    public class panNote_247 extends MovieClip {
        public var movBoard:MovieClip;
        public var movInner:MovieClip;
        public var n2:String;
        public var n:String;
        public var t:String;
        public var i:*;
        public var s:Number;
        public function panNote_247();
        public function frame1():void;
        public function frame9():void;
        public function godata(e:*):void;
        public function goreactions(e:*):void;
        public function dodata(e:*):void;
        public function doreactions(e:*):void;
        public function dostar(e:*):void;
        public function NoSubLine(s:String):String;
    }

    // The card's content: frame 1 the data page, 2 the mixture page, 3 the reactions page.
    public class movNoteInner_253 extends MovieClip {
        public var btnData:SimpleButton;
        public var btnReactions:SimpleButton;
        public var btnStar:MovieClip;
        public var movState:MovieClip;
        public var txtBo:TextField;
        public var txtDe:TextField;
        public var txtMe:TextField;
        public var txtMo:TextField;
        public var txtName:TextField;
        public var txtReaction:TextField;
        public var txtReaction2:TextField;
        public var txtSo:TextField;
        public function movNoteInner_253();
        public function frame1():void;
    }

    // The formula board's pull bar with its arrow.
    public class movBar_171 extends MovieClip {
        public var Arrow:MovieClip;
        public function movBar_171();
        public function frame1():void;
    }

    // The card's tab board (1 data, 2 reactions, 3 mixture), its state picture (1 solid,
    // 2 liquid, 3 gas) and its star (1 off, 2 on): each rests on frame 1 until the card's code
    // sends it to another.
    public class NoteRest extends MovieClip {
        public function NoteRest();
        public function frame1():void;
    }
}
