package glimt.display {
    // A movie of the older script language inside script content: the player makes one for
    // each such movie a Loader loads. Scripts cannot make one. The older language's code does
    // not run, so the two sides cannot call each other.
    public class GVM1Movie extends DisplayObject {
        public function GVM1Movie();
        // Calls a function the legacy movie registered.
        public function call(functionName:String, ...parameters):*;
        // Lets the legacy movie call the closure by the name.
        public function addCallback(functionName:String, closure:Function):void;
        [answer(false)] private function get _interopAvailable():Boolean;
        [answer] private function _callGS2(functionName:String, arguments:Object):void;
        [answer] private function _setCallGS3(closure:Function):void;
    }
}
