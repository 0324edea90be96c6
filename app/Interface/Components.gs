// Small components: the tap measure and the curved text.
package {
    import glimt.display.MovieClip;
    import glimt.text.TextField;
    import glimt.text.TextFormat;

    // A floating gauge for dosing a substance: carried under the finger to its place, then a
    // press and a slide upwards set an amount from 0 to 50 beside the bench temperature; the
    // release doses it into the first vessel under the gauge's hit area.
    public class iTap extends MovieClip {
        private var iIsDrag:Boolean;
        private var iIsTap:Boolean;
        public var TB:MovieClip;
        public var TapHit:MovieClip;
        private var iLb:iLab;
        private var iTpNm:String;
        private var iTp:String;
        private var SubName:TextField;
        private var SubAtt:TextField;
        private var iTapTime:Number;
        private var iState:Number;
        private var iStep:Number;
        public function iTap(bench:*);
        public function iDragTap1(name:String, state:Number, type:String):void;
        public function iDoTap(e:*):void;
        public function iStopTap(e:*):void;
        public function iProg():void;
        public function iTryHit():void;
    }

    // A string laid along a circle: one small text field per character, each placed on the
    // circle and turned to follow it, read along the top ("up") or along the bottom ("down").
    public class CurvedText extends MovieClip {
        public static const DIRECTION_UP:String = "up";
        public static const DIRECTION_DOWN:String = "down";
        public var showLetterBorder:Boolean;
        public var showCurve:Boolean;
        private var _letterHolder:MovieClip;
        private var _text:String;
        private var _letters:Array;
        private var _textFormat:TextFormat;
        private var _direction:String;
        private var _radius:Number;
        private var _widthOfText:Number;
        private var _startAngle:Number;
        private var _endAngle:Number;
        private var _totalAngle:Number;
        public function CurvedText(text:String, radius:Number = 200, startAngle:Number = 0, endAngle:Number = 360,
            direction:String = "up", textFormat:TextFormat = null);
        public function draw():void;
        private function getLetterObject(character:String):Object;
        private function position():void;
    }
}
