package glimt.desktop {
    // The names of the clipboard's standard formats. Formats that begin with "qor:" or "glimt:"
    // belong to the system; any other name is a script's own.
    public class ClipboardFormats {
        internal static const GLIMT_PREFIX:String = "glimt:";
        internal static const QOR_PREFIX:String = "qor:";
        internal static const REFERENCE_PREFIX:String = "qor:reference:";
        internal static const SERIALIZATION_PREFIX:String = "qor:serialization:";
        public static const TEXT_FORMAT:String = "qor:text";
        public static const HTML_FORMAT:String = "qor:html";
        public static const RICH_TEXT_FORMAT:String = "qor:rtf";
        public static const URL_FORMAT:String = "qor:url";
        public static const FILE_LIST_FORMAT:String = "qor:file list";
        public static const BITMAP_FORMAT:String = "qor:bitmap";
        public static const FILE_PROMISE_LIST_FORMAT:String = "qor:file promise list";
    }

    // Whether getData answers the object that was stored or a copy made from its serialisation.
    public class ClipboardTransferMode {
        public static const ORIGINAL_PREFERRED:String = "originalPreferred";
        public static const ORIGINAL_ONLY:String = "originalOnly";
        public static const CLONE_PREFERRED:String = "clonePreferred";
        public static const CLONE_ONLY:String = "cloneOnly";
    }

    // A clipboard: the general one, shared with the desktop (its text goes through the window
    // system), or one a script made, which lives in memory as long as its object. Data goes in
    // by format: the standard formats by type, a script's own formats as the object itself and,
    // when serializable, its serialised bytes as well. A handler set for a format makes the
    // data when it is first asked for.
    [native(cls="::player::ClipboardClass", instance="::player::ClipboardObject", methods="auto")]
    public class Clipboard {
        public function Clipboard();
        public static native function get generalClipboard():Clipboard;
        public native function get formats():Array;
        public native function clear():void;
        public native function clearData(format:String):void;
        public native function get alive():Boolean;
        public native function get canReadContents():Boolean;
        public native function get canWriteContents():Boolean;
        public native function get supportsFilePromise():Boolean;
        public function setData(format:String, data:Object, serializable:Boolean = true):Boolean;
        public function setDataHandler(format:String, handler:Function, serializable:Boolean = true):Boolean;
        public function getData(format:String, transferMode:String = "originalPreferred"):Object;
        public function hasFormat(format:String):Boolean;
        private native function get zktVersion():int;
        private native function setHandlerStoringData(flag:Boolean):void;
        private native function nativeSetHandler(format:String, handler:Function, serializable:Boolean):void;
        private native function getObjectReference(format:String):Object;
        private native function putObjectReference(format:String, object:Object):void;
        private native function getString():String;
        private native function putString(string:String):void;
        private native function getHTML():String;
        private native function putHTML(html:String):void;
        private native function getRTF():Object;
        private native function putRTF(rtf:Object):void;
        private native function getByteArray(format:String):Object;
        private native function putByteArray(format:String, bytes:Object):void;
        private native function getURL():String;
        private native function putURL(url:String):void;
        private native function getBitmapData():Object;
        private native function putBitmapData(bitmapData:Object):void;
        private native function getFileList():Array;
        private native function nativePutFileList(osPaths:Array):void;
        private native function nativeGetFilePromiseList():Array;
        private native function nativePutFilePromiseList(filePromises:Array):void;
    }
}
