package glimt.events {
    // How far a load has come: the bytes received and the bytes expected (0 when unknown).
    public class ProgressEvent extends Event {
        public static const PROGRESS:String = "progress";
        public var bytesLoaded:Number;
        public var bytesTotal:Number;
        public function ProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            bytesLoaded:Number = 0, bytesTotal:Number = 0);
        override public function clone():Event;
    }

    // The status code a load's server answered (0 when the load had none to tell).
    public class HTTPStatusEvent extends Event {
        public static const HTTP_STATUS:String = "httpStatus";
        public var status:int;
        public var redirected:Boolean;
        public var responseURL:String;
        // The response's header lines (URLRequestHeader objects), in order.
        public var responseHeaders:Array;
        public function HTTPStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            status:int = 0, redirected:Boolean = false);
        override public function clone():Event;
    }

    // A load or access the security sandbox refused after it began.
    public class SecurityErrorEvent extends ErrorEvent {
        public static const SECURITY_ERROR:String = "securityError";
        public function SecurityErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            text:String = "", id:int = 0);
        override public function clone():Event;
    }

    // An error thrown where no script could catch it, such as in a listener the player called.
    public class AsyncErrorEvent extends ErrorEvent {
        public static const ASYNC_ERROR:String = "asyncError";
        public var error:Error;
        public function AsyncErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            text:String = "", error:Error = null);
        override public function clone():Event;
    }
}
