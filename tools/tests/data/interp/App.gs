// A block that builds on another: it names its classes and depends on it at load time.
package glimt.app {
    import glimt.interp.Shape;
    import glimt.interp.Square;

    public class Board extends Square {
        public var cells:Vector.<Shape>;
        public function Board();
    }
}
