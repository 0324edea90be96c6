package glimt.external {
    // Calls between scripts and the container that hosts the player (a page's script engine),
    // both ways. Values cross as an XML value format, or as script literals of the container.
    // The transport is the player's container, if it has one (ExternalInterfaceState.h); a
    // desktop application has none, so the interface is unavailable and call and addCallback
    // refuse with 2067.
    public final class ExternalInterface {
        // When true, script errors cross as exception values instead of being thrown or dropped.
        public static var marshallExceptions:Boolean;

        public static function get available():Boolean;
        public static function get objectID():String;
        private static function get activeX():Boolean;
        private static function _initJS():void;
        private static function _getPropNames(obj:Object):Array;
        private static function _addCallback(functionName:String, closure:Function, hasNullCallback:Boolean):void;
        private static function _evalJS(expression:String):String;
        private static function _callOut(request:String):String;
        private static function _quotedStringFromError(error:Error):String;
        private static function _quotedStringFromString(str:String):String;

        public static function call(functionName:String, ...arguments):*;
        public static function addCallback(functionName:String, closure:Function):void;
        private static function _callIn(closure:Function, request:String, args:Array):String;
        private static function _toXML(value:*):String;
        private static function _arrayToXML(obj:Array):String;
        private static function _argumentsToXML(obj:Array):String;
        private static function _objectToXML(obj:*):String;
        private static function _escapeXML(s:String):String;
        private static function _toAS(obj:*):*;
        private static function _objectToAS(obj:*):*;
        private static function _arrayToAS(obj:*):*;
        private static function _argumentsToAS(obj:*):Array;
        private static function _toJS(value:*):String;
        private static function _arrayToJS(value:Array):String;
        private static function _objectToJS(value:*):String;
    }
}
