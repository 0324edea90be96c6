// The create menu's symbol: one page per frame, the named children of its pages, and a rest on
// frame 1 (closed) until the controller sends it to a page.
package Alembra_doc {
    import glimt.display.MovieClip;

    public class movCreator_210 extends MovieClip {
        public var Scroll:MovieClip;
        public var Tools:MovieClip;
        public var ele:MovieClip;
        public var iSet:MovieClip;
        public var iTS:MovieClip;
        public var movNote:MovieClip;
        public var movAlp:MovieClip;
        public var pBack:MovieClip;
        public function movCreator_210();
        public function frame1():void;
    }
}
