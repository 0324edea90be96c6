package glimt.system {
    // A set of definitions that code is loaded into, looked up by name, with the fast memory
    // of compiled code. Domains form a chain: a definition of a parent hides a child's.
    [native(cls="::player::ApplicationDomainClass", instance="::player::ApplicationDomainObject")]
    public final class ApplicationDomain {
        public function ApplicationDomain(parentDomain:ApplicationDomain = null);
        public static function get currentDomain():ApplicationDomain;
        public static function get MIN_DOMAIN_MEMORY_LENGTH():uint;
        public function get parentDomain():ApplicationDomain;
        public function getDefinition(definitionName:String):Object;
        public function hasDefinition(name:String):Boolean;
        public function getQualifiedDefinitionNames():Vector.<String>;
        // A ByteArray of at least MIN_DOMAIN_MEMORY_LENGTH bytes, or null.
        public function get domainMemory():Object;
        public function set domainMemory(mem:Object):void;
    }

    // Where and how a Loader loads: the application domain of the loaded code (a child of the
    // current domain when none is given), the parameters handed to it.
    public class LoaderContext {
        public var checkPolicyFile:Boolean;
        public var applicationDomain:ApplicationDomain;
        public var securityDomain:Object;
        public var allowCodeImport:Boolean;
        public var requestedContentParent:Object;
        public var parameters:Object;
        public var imageDecodingPolicy:String;
        public function LoaderContext(checkPolicyFile:Boolean = false, applicationDomain:ApplicationDomain = null,
            securityDomain:Object = null);
        // The older name of allowCodeImport.
        [field("allowCodeImport")] public function get allowLoadBytesCodeExecution():Boolean;
        [field("allowCodeImport")] public function set allowLoadBytesCodeExecution(value:Boolean):void;
    }
}

package glimt.display {
    import glimt.events.EventDispatcher;
    import glimt.events.UncaughtErrorEvents;
    import glimt.system.ApplicationDomain;
    import glimt.system.LoaderContext;

    // What the player knows of a movie: of a main movie, made by the player; of loaded
    // content, the Loader's, on which every event of the load is dispatched.
    public class LoaderInfo extends EventDispatcher {
        public function LoaderInfo();
        public function get uncaughtErrorEvents():UncaughtErrorEvents;
        public function get loaderURL():String;
        public function get url():String;
        public function get isURLInaccessible():Boolean;
        public function get bytesLoaded():uint;
        public function get bytesTotal():uint;
        public function get applicationDomain():ApplicationDomain;
        public function get zktVersion():uint;
        public function get glimtScriptVersion():uint;
        public function get frameRate():Number;
        public function get width():int;
        public function get height():int;
        public function get contentType():String;
        public function get sharedEvents():EventDispatcher;
        public function get sameDomain():Boolean;
        public function get childAllowsParent():Boolean;
        public function get parentAllowsChild():Boolean;
        public function get loader():DisplayObject;
        public function get content():DisplayObject;
        // The loaded bytes as a ByteArray.
        public function get bytes():Object;
        public function get parameters():Object;
        // Objects the two sides of a load offer each other across their security domains: set
        // by code that may reach the other side; to code of any context but the setter's,
        // read as a proxy whose calls copy their arguments and results between the domains.
        private var _parentSandboxBridge:Object;
        private var _childSandboxBridge:Object;
        public function get parentSandboxBridge():Object;
        public function set parentSandboxBridge(value:*):void;
        public function get childSandboxBridge():Object;
        public function set childSandboxBridge(value:*):void;
    }

    // Loads a movie from a URL or from bytes into a child display object of its own.
    public class Loader extends DisplayObjectContainer {
        public function Loader();
        public function get content():DisplayObject;
        public function get contentLoaderInfo():LoaderInfo;
        public function get uncaughtErrorEvents():UncaughtErrorEvents;
        // request is a URLRequest.
        public function load(request:Object, context:LoaderContext = null):void;
        // bytes is a ByteArray.
        public function loadBytes(bytes:Object, context:LoaderContext = null):void;
        public function unload():void;
        public function unloadAndStop(gc:Boolean = true):void;
        public function close():void;
        // Loads the file a promise (a glimt.desktop.IFilePromise) stands for, read through the
        // data input its open gives: at once when it is synchronous, else as its events come.
        public function loadFilePromise(promise:Object, context:LoaderContext = null):void;
        private function _loadFilePromiseStart(checkPolicyFile:Boolean, applicationDomain:ApplicationDomain,
            securityDomain:Object, requestedContentParent:DisplayObjectContainer, parameters:Object,
            deblockingFilter:Number, allowCodeImport:Boolean):void;
        // bytes is a ByteArray; it is emptied.
        private function _promiseLoadProgress(bytes:Object):void;
        private function _promiseLoadCompleted():void;
        private function _promiseLoadClose():void;
        private function _dispatchIOErrorEvent(errorId:int):void;
        // The listener of the events of a promise's data input.
        private function _onPromiseEvent(event:Object):void;
    }
}

package glimt.utils {
    // The definition of a qualified name in the running code's application domain.
    [native("player::libraryGetDefinitionByName")]
    public native function getDefinitionByName(name:String):Object;
    // The class alias registered for the value's class, or null.
    [native("player::libraryGetAliasName")]
    internal native function getAliasName(value:*):String;
}
