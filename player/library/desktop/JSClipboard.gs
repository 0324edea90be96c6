package glimt.desktop {
    // The clipboard as HTML content sees it during copy, paste and drag events: the HTML side's
    // type names over the formats of a Clipboard, and a drag's drop effect and allowed effects.
    // A clipboard that is not writable refuses setData (false) and ignores clearData and the
    // allowed effects, though clearAllData still clears it.
    public class JSClipboard {
        private static const TEXT_TYPE:String = "text/plain";
        private static const HTML_TYPE:String = "text/html";
        private static const URI_LIST_TYPE:String = "text/uri-list";
        private static const BITMAP_TYPE:String = "image/x-vnd.korva.qor.bitmap";
        private static const FILE_LIST_TYPE:String = "application/x-vnd.korva.qor.file-list";
        private var _writable:Boolean;
        private var _forDragging:Boolean;
        private var _propagationStopped:Boolean;
        private var _clipboard:Clipboard;
        private var _dragOptions:NativeDragOptions;
        private var _dropAction:String;
        public function JSClipboard(writable:Boolean, forDragging:Boolean, clipboard:Clipboard = null,
            dragOptions:NativeDragOptions = null);
        [field("_clipboard")] public function get clipboard():Clipboard;
        [field("_dragOptions")] public function get dragOptions():NativeDragOptions;
        [field("_dragOptions")] public function set dragOptions(value:NativeDragOptions):void;
        [field("_dropAction")] public function get dropEffect():String;
        // Only on a drag's clipboard, and only one of NativeDragActions' names.
        public function set dropEffect(value:String):void;
        // The allowed actions as one name ("none", "copy", "move", "copyMove", "link",
        // "copyLink", "linkMove", "all"); "all" without drag options.
        public function get effectAllowed():String;
        public function set effectAllowed(value:String):void;
        [field("_propagationStopped")] public function get propagationStopped():Boolean;
        [field("_propagationStopped")] public function set propagationStopped(value:Boolean):void;
        public function get types():Array;
        public function getData(type:String):Object;
        public function setData(type:String, data:Object):Boolean;
        public function clearData(type:String):void;
        public function clearAllData():void;
        // The lines of a URI list (split only between two word characters), without a leading
        // comment line.
        public static function urisFromURIList(text:String):Array;
    }
}
