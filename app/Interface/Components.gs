// Small components: the curved text.
package {
    import glimt.display.MovieClip;
    import glimt.text.TextFormat;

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
