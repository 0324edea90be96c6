package glimt.text {
    // The static text of a display object container as DisplayObjectContainer.textSnapshot read
    // it: its characters, one per glyph, with searching, selection highlights, hit tests and
    // the placement of each glyph. Selection and hit tests find the texts again each time.
    [native(cls="::player::TextSnapshotClass", instance="::player::TextSnapshotObject")]
    public final class TextSnapshot {
        public function get charCount():int;
        public function findText(beginIndex:int, textToFind:String, caseSensitive:Boolean):int;
        public function getSelected(beginIndex:int, endIndex:int):Boolean;
        public function getSelectedText(includeLineEndings:Boolean = false):String;
        public function getText(beginIndex:int, endIndex:int, includeLineEndings:Boolean = false):String;
        public function getTextRunInfo(beginIndex:int, endIndex:int):Array;
        public function hitTestTextNearPos(x:Number, y:Number, maxDistance:Number = 0):Number;
        public function setSelectColor(hexColor:uint = 16776960):void;
        public function setSelected(beginIndex:int, endIndex:int, select:Boolean):void;
    }
}
