// The short form of a share link, from a link-shortening web service.
package {
    import glimt.events.Event;
    import glimt.events.EventDispatcher;
    import glimt.net.URLLoader;
    import glimt.net.URLRequest;

    // Asks the service (its address a setting, empty until the application sets it) for the
    // short form of a long link with a GET of "/api.php?longurl=" and the link escaped; the
    // answer's whole body is the short link. Event.COMPLETE when it has come (url then holds
    // it), an IOErrorEvent when it could not be had.
    public class URLShortener extends EventDispatcher {
        public static var serviceAddress:String;
        private var urlLoader:URLLoader;
        private var urlRequest:URLRequest;
        private var _url:String;
        private var _completeListener:Function;
        private var _errorListener:Function;
        public function URLShortener();
        public function shorten(longUrl:String):void;
        public function get url():String;
        public function destroy():void;
        // Public so that the compiled methods can bind them as listeners by name.
        public function handleComplete(event:Event):void;
        public function handleError(event:Event):void;
    }
}
