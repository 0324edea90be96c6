package glimt.html {
    import glimt.display.NativeWindowInitOptions;
    import glimt.display.Sprite;
    import glimt.geom.Rectangle;
    import glimt.net.URLRequest;
    import glimt.system.ApplicationDomain;

    // This device renders no HTML in the display list (web pages go through StageWebView):
    // an HTMLLoader can be made and placed, but isSupported is false, it loads nothing, its
    // properties read fixed neutral values (width and height 0 whatever is set) and its setters
    // and methods do nothing.
    public class HTMLLoader extends Sprite {
        public static function get isSupported():Boolean;
        // HTMLPDFCapability.ERROR_INSTALLED_READER_NOT_FOUND.
        public static function get pdfCapability():int;
        // HTMLZKTCapability.ERROR_INSTALLED_PLAYER_NOT_FOUND.
        public static function get zktCapability():int;
        // Null: no window is made.
        public static function createRootWindow(visible:Boolean = true, windowInitOptions:NativeWindowInitOptions = null,
            scrollBarsVisible:Boolean = true, bounds:Rectangle = null):HTMLLoader;
        public function load(urlRequestToLoad:URLRequest):void;
        public function loadString(htmlContent:String):void;
        public function reload():void;
        public function cancelLoad():void;
        public function historyBack():void;
        public function historyForward():void;
        public function historyGo(steps:int):void;
        public function getHistoryAt(position:uint):HTMLHistoryItem;
        public function get historyLength():uint;
        public function get historyPosition():uint;
        public function set historyPosition(value:uint):void;
        public function get loaded():Boolean;
        public function get hasFocusableContent():Boolean;
        public function get navigateInSystemBrowser():Boolean;
        public function set navigateInSystemBrowser(value:Boolean):void;
        public function get paintsDefaultBackground():Boolean;
        public function set paintsDefaultBackground(value:Boolean):void;
        public function get placeLoadStringContentInApplicationSandbox():Boolean;
        public function set placeLoadStringContentInApplicationSandbox(value:Boolean):void;
        public function get authenticate():Boolean;
        public function set authenticate(value:Boolean):void;
        public function get cacheResponse():Boolean;
        public function set cacheResponse(value:Boolean):void;
        public function get useCache():Boolean;
        public function set useCache(value:Boolean):void;
        public function get manageCookies():Boolean;
        public function set manageCookies(value:Boolean):void;
        override public function get width():Number;
        override public function set width(value:Number):void;
        override public function get height():Number;
        override public function set height(value:Number):void;
        public function get contentWidth():Number;
        public function get contentHeight():Number;
        public function get scrollH():Number;
        public function set scrollH(value:Number):void;
        public function get scrollV():Number;
        public function set scrollV(value:Number):void;
        public function get idleTimeout():Number;
        public function set idleTimeout(value:Number):void;
        public function get location():String;
        public function get userAgent():String;
        public function set userAgent(value:String):void;
        public function get textEncodingOverride():String;
        public function set textEncodingOverride(value:String):void;
        public function get textEncodingFallback():String;
        public function set textEncodingFallback(value:String):void;
        public function get window():Object;
        public function get htmlHost():HTMLHost;
        public function set htmlHost(value:HTMLHost):void;
        public function get runtimeApplicationDomain():ApplicationDomain;
        public function set runtimeApplicationDomain(value:ApplicationDomain):void;
    }
}
