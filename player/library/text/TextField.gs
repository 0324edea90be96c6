package glimt.text {
    import glimt.display.InteractiveObject;

    // A classic text field: plain or HTML text laid out, scrolled and drawn by the text field
    // engine of its display node. Placed by timelines for edit-text characters, or made by
    // scripts (dynamic, HTML, 100 x 100 pixels).
    public class TextField extends InteractiveObject {
        public function TextField();
        public function get text():String;
        public function set text(value:String):void;
        public function get htmlText():String;
        public function set htmlText(value:String):void;
        public function appendText(newText:String):void;
        public function getRawText():String;
        public function get length():int;
        public function get type():String;
        public function set type(value:String):void;
        public function get autoSize():String;
        public function set autoSize(value:String):void;
        public function get background():Boolean;
        public function set background(value:Boolean):void;
        public function get backgroundColor():uint;
        public function set backgroundColor(value:uint):void;
        public function get border():Boolean;
        public function set border(value:Boolean):void;
        public function get borderColor():uint;
        public function set borderColor(value:uint):void;
        public function get textColor():uint;
        public function set textColor(value:uint):void;
        public function get multiline():Boolean;
        public function set multiline(value:Boolean):void;
        public function get wordWrap():Boolean;
        public function set wordWrap(value:Boolean):void;
        public function get selectable():Boolean;
        public function set selectable(value:Boolean):void;
        public function get displayAsPassword():Boolean;
        public function set displayAsPassword(value:Boolean):void;
        public function get embedFonts():Boolean;
        public function set embedFonts(value:Boolean):void;
        public function get condenseWhite():Boolean;
        public function set condenseWhite(value:Boolean):void;
        public function get maxChars():int;
        public function set maxChars(value:int):void;
        public function get textWidth():Number;
        public function get textHeight():Number;
        public function get numLines():int;
        public function get scrollV():int;
        public function set scrollV(value:int):void;
        public function get maxScrollV():int;
        public function get bottomScrollV():int;
        public function get scrollH():int;
        public function set scrollH(value:int):void;
        public function get maxScrollH():int;
        public function getLineText(lineIndex:int):String;
        public function getLineLength(lineIndex:int):int;
        public function getLineOffset(lineIndex:int):int;
        public function getLineIndexOfChar(charIndex:int):int;
        public function getFirstCharInParagraph(charIndex:int):int;
        public function getParagraphLength(charIndex:int):int;
        public function getCharIndexAtPoint(x:Number, y:Number):int;
        public function getLineIndexAtPoint(x:Number, y:Number):int;
        public function replaceText(beginIndex:int, endIndex:int, newText:String):void;
        public function setSelection(beginIndex:int, endIndex:int):void;
        public function get selectionBeginIndex():int;
        public function get selectionEndIndex():int;
        public function get caretIndex():int;
        public function get antiAliasType():String;
        public function set antiAliasType(value:String):void;
        public function get gridFitType():String;
        public function set gridFitType(value:String):void;
        public function get thickness():Number;
        public function set thickness(value:Number):void;
        public function get sharpness():Number;
        public function set sharpness(value:Number):void;
        public function get mouseWheelEnabled():Boolean;
        public function set mouseWheelEnabled(value:Boolean):void;
        public function get styleSheet():StyleSheet;
        public function set styleSheet(value:StyleSheet):void;
        public function get defaultTextFormat():TextFormat;
        public function set defaultTextFormat(format:TextFormat):void;
        public function getTextFormat(beginIndex:int = -1, endIndex:int = -1):TextFormat;
        public function setTextFormat(format:TextFormat, beginIndex:int = -1, endIndex:int = -1):void;
        public function getCharBoundaries(charIndex:int):Object;
        public function getLineMetrics(lineIndex:int):Object;
        public function replaceSelectedText(value:String):void;
        public static function isFontCompatible(fontName:String, fontStyle:String):Boolean;
    }
}
