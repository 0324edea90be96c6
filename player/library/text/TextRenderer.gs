package glimt.text {
    // The stroke parameters of advanced anti-aliasing for one font size.
    public final class CSMSettings {
        public var fontSize:Number;
        public var insideCutoff:Number;
        public var outsideCutoff:Number;
        public function CSMSettings(fontSize:Number, insideCutoff:Number, outsideCutoff:Number);
    }

    // How classic text fields draw advanced anti-aliased text, player-wide.
    public final class TextRenderer {
        public static function get antiAliasType():String;
        public static function set antiAliasType(value:String):void;
        public static function get maxLevel():int;
        public static function set maxLevel(value:int):void;
        // Only the CRT mode is drawn.
        [answer("crt")] public static function get displayMode():String;
        [answer] public static function set displayMode(value:String):void;
        public static function setAdvancedAntiAliasingTable(fontName:String, fontStyle:String, colorType:String,
            advancedAntiAliasingTable:Array):void;
    }
}
