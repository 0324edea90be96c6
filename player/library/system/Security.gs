package glimt.system {
    // Domain permissions and the caller's sandbox. The settings live in the class object.
    [native(cls="::api::display::SecurityClass")]
    public final class Security {
        public static const REMOTE:String = "remote";
        public static const LOCAL_WITH_FILE:String = "localWithFile";
        public static const LOCAL_WITH_NETWORK:String = "localWithNetwork";
        public static const LOCAL_TRUSTED:String = "localTrusted";
        public static const APPLICATION:String = "application";
        public static function allowDomain(...domains):void;
        public static function allowInsecureDomain(...domains):void;
        public static function loadPolicyFile(url:String):void;
        public static function get sandboxType():String;
        // An application has no host page.
        // The server root of the page around the player, of http and https pages only; null
        // without a page (a desktop application's case), or when one side is https.
        public static function get pageDomain():String;
        public static function get exactSettings():Boolean;
        public static function set exactSettings(value:Boolean):void;
        [answer] public static function showSettings(panel:String = "default"):void;
        public static function get disableGVM1Loading():Boolean;
        public static function set disableGVM1Loading(value:Boolean):void;
        // The values a sandbox bridge hands over (SandboxBridge.h): the arguments copied from
        // the calling code's domain into the domain of thisArg, a result from the domain of
        // thisArg into the caller's. Null when thisArg is no object, args is null or holds
        // 2^29 elements or more.
        public static function duplicateSandboxBridgeInputArguments(thisArg:*, args:Array):Array;
        public static function duplicateSandboxBridgeOutputArgument(thisArg:*, arg:*):*;
        // A function of the calling code's domain that calls f on thisObject with the
        // arguments copied into the domain of inputContext and returns its result copied from
        // the domain of outputContext.
        private static function createSandboxBridgeProxyFunction(f:Object, thisObject:Object, inputContext:Object,
            outputContext:Object):Function;
    }
}

package glimt.system {
    import glimt.utils.*;

    // A sandbox bridge as code of another security domain sees it: reads, presence tests,
    // enumeration and calls go to the bridge, and every value that crosses is copied into the
    // receiving domain (functions become bridged functions, errors the bridge's code throws
    // arrive as copies); writes do nothing and deletes answer false. An object of this class
    // with a _function is a bridged function's holder: callBridged, bound to it, calls the
    // function on _bridge.
    [native(cls="::player::bridge::SandboxBridgeProxyClass", instance="::player::bridge::SandboxBridgeProxyObject")]
    internal class SandboxBridgeProxy extends Proxy {
        private var _bridge:Object;
        private var _function:Object;
        public function SandboxBridgeProxy();
        override glimt_proxy function getProperty(name:*):*;
        // The published object belongs to its own domain: nothing the other side sets reaches it.
        [answer] override glimt_proxy function setProperty(name:*, value:*):void;
        override glimt_proxy function callProperty(name:*, ...rest):*;
        override glimt_proxy function hasProperty(name:*):Boolean;
        [answer(false)] override glimt_proxy function deleteProperty(name:*):Boolean;
        [forward("bridgeNextNameIndex")] override glimt_proxy function nextNameIndex(index:int):int;
        [forward("bridgeNextName")] override glimt_proxy function nextName(index:int):String;
        [forward("bridgeNextValue")] override glimt_proxy function nextValue(index:int):*;
        private function callBridged(...rest):*;
    }
}
