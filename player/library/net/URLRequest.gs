package glimt.net {
    // Everything a load asks for: the URL, the method, the body (data), its content type, the
    // header lines, and the HTTP options that only application code may change. The method and
    // the header list are checked as they are set; the loading natives read the rest.
    [native(cls="::player::URLRequestClass", instance="::player::URLRequestObject", methods="auto")]
    public final class URLRequest {
        public function URLRequest(url:String = null);
        public native function get url():String;
        public native function set url(value:String):void;
        public native function get data():Object;
        public native function set data(value:Object):void;
        public native function get method():String;
        public function set method(value:String):void;
        public native function get contentType():String;
        public native function set contentType(value:String):void;
        // Objects with a name and a value (URLRequestHeader): header lines the request sends.
        public native function get requestHeaders():Object;
        public function set requestHeaders(value:Object):void;
        public native function get digest():String;
        public native function set digest(value:String):void;
        public native function get followRedirects():Boolean;
        public native function set followRedirects(value:Boolean):void;
        public native function get useCache():Boolean;
        public native function set useCache(value:Boolean):void;
        public native function get cacheResponse():Boolean;
        public native function set cacheResponse(value:Boolean):void;
        public native function get manageCookies():Boolean;
        public native function set manageCookies(value:Boolean):void;
        public native function get authenticate():Boolean;
        public native function set authenticate(value:Boolean):void;
        public native function get userAgent():String;
        public native function set userAgent(value:String):void;
        public native function get idleTimeout():Number;
        public function set idleTimeout(value:Number):void;
        public native function useRedirectedURL(sourceRequest:URLRequest, wholeURL:Boolean = false,
            pattern:* = null, replace:String = null):void;
        private native function setMethod(value:String):void;
        private native function setRequestHeaders(value:Object):void;
        private native function _SetIdleTimeout(value:Number):void;
        private function filterRequestHeaders(item:*, index:int, array:Object):Boolean;
        // Application requests may send any header: none is filtered on this account.
        [answer(false)] private function shouldFilterHTTPHeader(name:String):Boolean;
    }

    // One header line of a request.
    public final class URLRequestHeader {
        public var name:String;
        public var value:String;
        public function URLRequestHeader(name:String = "", value:String = "");
    }

    // The HTTP options every new URLRequest starts with, and the login credentials of hosts;
    // only application code may read or change them.
    public final class URLRequestDefaults {
        private static var _followRedirects:Boolean;
        private static var _manageCookies:Boolean;
        private static var _authenticate:Boolean;
        private static var _useCache:Boolean;
        private static var _cacheResponse:Boolean;
        private static var _loginCredentials:*;
        private static var _idleTimeout:Number;
        private static var _userAgent:String;
        private static var _defaultUserAgent:String;
        public static function get followRedirects():Boolean;
        public static function set followRedirects(value:Boolean):void;
        public static function get manageCookies():Boolean;
        public static function set manageCookies(value:Boolean):void;
        public static function get authenticate():Boolean;
        public static function set authenticate(value:Boolean):void;
        public static function get useCache():Boolean;
        public static function set useCache(value:Boolean):void;
        public static function get cacheResponse():Boolean;
        public static function set cacheResponse(value:Boolean):void;
        public static function get idleTimeout():Number;
        public static function set idleTimeout(value:Number):void;
        public static function get userAgent():String;
        public static function set userAgent(value:String):void;
        public static function setLoginCredentialsForHost(hostname:String, user:String, password:String):*;
    }

    // The methods a request names.
    public final class URLRequestMethod {
        public static const POST:String = "POST";
        public static const GET:String = "GET";
        public static const PUT:String = "PUT";
        public static const DELETE:String = "DELETE";
        public static const HEAD:String = "HEAD";
        public static const OPTIONS:String = "OPTIONS";
    }
}
