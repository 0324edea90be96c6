package glimt.text {
    // A font a movie can use: an embedded classic or compact font, or a device font.
    [native(cls="::player::FontClass", instance="::player::FontObject")]
    public class Font {
        public static function enumerateFonts(enumerateDeviceFonts:Boolean = false):Array;
        public static function registerFont(font:Class):void;
        public function get fontName():String;
        public function get fontStyle():String;
        public function get fontType():String;
        public function hasGlyphs(str:String):Boolean;
    }
}
