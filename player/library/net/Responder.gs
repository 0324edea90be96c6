package glimt.net {
    // The two functions an operation's outcome goes to in place of events: the result
    // function with a success, the status function with a failure. Either may be null, and
    // the outcome is then dropped.
    [native(cls="::player::ResponderClass", instance="::player::ResponderObject", methods="auto")]
    public class Responder {
        public function Responder(result:Function, status:Function = null);
        private native function ctor(result:Function, status:Function):void;
    }
}
