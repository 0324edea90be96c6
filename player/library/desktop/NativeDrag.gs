package glimt.desktop {
    import glimt.display.BitmapData;
    import glimt.display.InteractiveObject;
    import glimt.geom.Point;

    // What a drag and drop does with the data: the names of the actions.
    public final class NativeDragActions {
        public static const COPY:String = "copy";
        public static const MOVE:String = "move";
        public static const LINK:String = "link";
        public static const NONE:String = "none";
    }

    // Which actions a drag allows its drop target; all of them at first.
    public class NativeDragOptions {
        // Every action is allowed at first.
        public var allowCopy:Boolean = true;
        public var allowMove:Boolean = true;
        public var allowLink:Boolean = true;
        public function toString():String;
    }

    // Drag and drop between the application and the desktop: this device has none, so a drag
    // never starts, nothing is dragged and no drop is accepted; only missing arguments are refused.
    public final class NativeDragManager {
        [answer(false)] public static function get isSupported():Boolean;
        [answer("none")] public static function get dropAction():String;
        [answer] public static function set dropAction(value:String):void;
        public static function acceptDragDrop(target:InteractiveObject):void;
        [answer(false)] public static function get isDragging():Boolean;
        [answer(null)] public static function get dragInitiator():InteractiveObject;
        public static function doDrag(dragInitiator:InteractiveObject, clipboard:Clipboard, dragImage:BitmapData = null,
            offset:Point = null, allowedActions:NativeDragOptions = null):void;
    }
}
