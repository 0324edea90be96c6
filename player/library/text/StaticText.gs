package glimt.display {
    // Exists only for shapes a timeline placed: scripts cannot make one.
    public class MorphShape extends DisplayObject {
        public function MorphShape();
    }
}

package glimt.text {
    import glimt.display.DisplayObject;

    // Exists only for text a timeline placed: scripts cannot make one.
    public final class StaticText extends DisplayObject {
        public function StaticText();
        public function get text():String;
    }
}
