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
        [answer(false)] public static function get isSupported():Boolean;
        // HTMLPDFCapability.ERROR_INSTALLED_READER_NOT_FOUND.
        public static function get pdfCapability():int;
        // HTMLZKTCapability.ERROR_INSTALLED_PLAYER_NOT_FOUND.
        public static function get zktCapability():int;
        // Null: no window is made.
        [answer(null)] public static function createRootWindow(visible:Boolean = true, windowInitOptions:NativeWindowInitOptions = null,
            scrollBarsVisible:Boolean = true, bounds:Rectangle = null):HTMLLoader;
        [answer] public function load(urlRequestToLoad:URLRequest):void;
        [answer] public function loadString(htmlContent:String):void;
        [answer] public function reload():void;
        [answer] public function cancelLoad():void;
        [answer] public function historyBack():void;
        [answer] public function historyForward():void;
        [answer] public function historyGo(steps:int):void;
        [answer(null)] public function getHistoryAt(position:uint):HTMLHistoryItem;
        [answer(0)] public function get historyLength():uint;
        [answer(0)] public function get historyPosition():uint;
        [answer] public function set historyPosition(value:uint):void;
        [answer(false)] public function get loaded():Boolean;
        [answer(false)] public function get hasFocusableContent():Boolean;
        [answer(false)] public function get navigateInSystemBrowser():Boolean;
        [answer] public function set navigateInSystemBrowser(value:Boolean):void;
        [answer(false)] public function get paintsDefaultBackground():Boolean;
        [answer] public function set paintsDefaultBackground(value:Boolean):void;
        [answer(false)] public function get placeLoadStringContentInApplicationSandbox():Boolean;
        [answer] public function set placeLoadStringContentInApplicationSandbox(value:Boolean):void;
        [answer(false)] public function get authenticate():Boolean;
        [answer] public function set authenticate(value:Boolean):void;
        [answer(false)] public function get cacheResponse():Boolean;
        [answer] public function set cacheResponse(value:Boolean):void;
        [answer(false)] public function get useCache():Boolean;
        [answer] public function set useCache(value:Boolean):void;
        [answer(false)] public function get manageCookies():Boolean;
        [answer] public function set manageCookies(value:Boolean):void;
        [answer(0)] override public function get width():Number;
        [answer] override public function set width(value:Number):void;
        [answer(0)] override public function get height():Number;
        [answer] override public function set height(value:Number):void;
        [answer(0)] public function get contentWidth():Number;
        [answer(0)] public function get contentHeight():Number;
        [answer(0)] public function get scrollH():Number;
        [answer] public function set scrollH(value:Number):void;
        [answer(0)] public function get scrollV():Number;
        [answer] public function set scrollV(value:Number):void;
        [answer(0)] public function get idleTimeout():Number;
        [answer] public function set idleTimeout(value:Number):void;
        [answer(null)] public function get location():String;
        [answer(null)] public function get userAgent():String;
        [answer] public function set userAgent(value:String):void;
        [answer(null)] public function get textEncodingOverride():String;
        [answer] public function set textEncodingOverride(value:String):void;
        [answer(null)] public function get textEncodingFallback():String;
        [answer] public function set textEncodingFallback(value:String):void;
        [answer(null)] public function get window():Object;
        [answer(null)] public function get htmlHost():HTMLHost;
        [answer] public function set htmlHost(value:HTMLHost):void;
        [answer(null)] public function get runtimeApplicationDomain():ApplicationDomain;
        [answer] public function set runtimeApplicationDomain(value:ApplicationDomain):void;
    }
}
