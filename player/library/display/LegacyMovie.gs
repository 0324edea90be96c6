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
        private function get _interopAvailable():Boolean;
        private function _callGS2(functionName:String, arguments:Object):void;
        private function _setCallGS3(closure:Function):void;
    }
}
