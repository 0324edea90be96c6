package glimt.desktop {
    // What a drag and drop does with the data: the names of the actions.
    public final class NativeDragActions {
        public static const COPY:String = "copy";
        public static const MOVE:String = "move";
        public static const LINK:String = "link";
        public static const NONE:String = "none";
    }

    // Which actions a drag allows its drop target; all of them at first.
    public class NativeDragOptions {
        public var allowCopy:Boolean;
        public var allowMove:Boolean;
        public var allowLink:Boolean;
        public function NativeDragOptions();
        public function toString():String;
    }
}
