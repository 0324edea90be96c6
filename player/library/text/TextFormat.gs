package glimt.text {
    // Character and paragraph formatting of classic text fields. Every property may be unset
    // (null): an unset property leaves text unchanged when the format is applied, and a
    // property read back from a range is unset where its values differ over the range.
    [native(cls="::player::TextFormatClass", instance="::player::TextFormatObject")]
    public class TextFormat {
        public function TextFormat(font:String = null, size:* = null, color:* = null, bold:* = null,
            italic:* = null, underline:* = null, url:String = null, target:String = null, align:String = null,
            leftMargin:* = null, rightMargin:* = null, indent:* = null, leading:* = null);
        public function get font():String;
        public function set font(value:String):void;
        public function get size():*;
        public function set size(value:*):void;
        public function get color():*;
        public function set color(value:*):void;
        public function get bold():*;
        public function set bold(value:*):void;
        public function get italic():*;
        public function set italic(value:*):void;
        public function get underline():*;
        public function set underline(value:*):void;
        public function get url():String;
        public function set url(value:String):void;
        public function get target():String;
        public function set target(value:String):void;
        public function get align():String;
        public function set align(value:String):void;
        public function get leftMargin():*;
        public function set leftMargin(value:*):void;
        public function get rightMargin():*;
        public function set rightMargin(value:*):void;
        public function get indent():*;
        public function set indent(value:*):void;
        public function get blockIndent():*;
        public function set blockIndent(value:*):void;
        public function get leading():*;
        public function set leading(value:*):void;
        public function get bullet():*;
        public function set bullet(value:*):void;
        public function get kerning():*;
        public function set kerning(value:*):void;
        public function get letterSpacing():*;
        public function set letterSpacing(value:*):void;
        public function get tabStops():Array;
        public function set tabStops(value:Array):void;
        public function get display():String;
        public function set display(value:String):void;
    }
}
