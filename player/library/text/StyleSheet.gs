package glimt.text {
    import glimt.events.EventDispatcher;

    // Named text styles that classic text fields apply to their HTML text: set from CSS text or
    // from objects of CSS properties, kept as TextFormats under lower-case names (_styles),
    // which the fields that use the sheet look up as they read their HTML.
    [native(cls="::player::StyleSheetClass", instance="::player::StyleSheetObject")]
    public dynamic class StyleSheet extends EventDispatcher {
        public function StyleSheet();
        public function get styleNames():Array;
        public function getStyle(styleName:String):Object;
        public function setStyle(styleName:String, styleObject:Object):void;
        public function clear():void;
        public function transform(formatObject:Object):TextFormat;
        public function parseCSS(CSSText:String):void;
        public function get _styles():*;
        public function set _styles(value:*):void;
        [forward("refreshUsers")] public function _update():void;
        public function _parseCSSInternal(cssText:String):Object;
        public function _parseCSSFontFamily(fontFamily:String):String;
        public function _parseColor(color:String):uint;
    }
}
