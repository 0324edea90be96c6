package glimt.data {
    import glimt.events.EventDispatcher;

    // A connection to one SQL database file (a File) or an in-memory one (null), plain or
    // encrypted with a 16-byte key. After open every operation works at once and throws its
    // failure as a SQLError; after openAsync the operations run in order on a thread of the
    // connection's own and report as events. Either way a Responder given with a call hears
    // the outcome in place of events and thrown errors.
    [native(cls="::player::SQLConnectionClass", instance="::player::SQLConnectionObject", methods="auto")]
    public class SQLConnection extends EventDispatcher {
        public function SQLConnection();
        [answer(true)] public static function get isSupported():Boolean;
        public native function open(reference:Object = null, openMode:String = "create", autoCompact:Boolean = false,
            pageSize:int = 1024, encryptionKey:Object = null):void;
        public native function openAsync(reference:Object = null, openMode:String = "create", responder:Object = null,
            autoCompact:Boolean = false, pageSize:int = 1024, encryptionKey:Object = null):void;
        public native function close(responder:Object = null):void;
        public native function begin(option:String = null, responder:Object = null):void;
        public native function commit(responder:Object = null):void;
        public native function rollback(responder:Object = null):void;
        public native function get connected():Boolean;
        public native function get inTransaction():Boolean;
        public native function get lastInsertRowID():Number;
        public native function get totalChanges():Number;
        public native function get autoCompact():Boolean;
        public native function get pageSize():uint;
        public native function get cacheSize():uint;
        public native function set cacheSize(value:uint):void;
        public native function get columnNameStyle():String;
        public native function set columnNameStyle(value:String):void;
        public native function reencrypt(newEncryptionKey:Object, responder:Object = null):void;
        public native function setSavepoint(name:String = null, responder:Object = null):void;
        public native function releaseSavepoint(name:String = null, responder:Object = null):void;
        public native function rollbackToSavepoint(name:String = null, responder:Object = null):void;
        public native function attach(name:String, reference:Object = null, responder:Object = null,
            encryptionKey:Object = null):void;
        public native function detach(name:String, responder:Object = null):void;
        public native function analyze(resourceName:String = null, responder:Object = null):void;
        public native function deanalyze(responder:Object = null):void;
        public native function compact(responder:Object = null):void;
        public native function cancel(responder:Object = null):void;
        public native function loadSchema(type:Class = null, name:String = null, database:String = "main",
            includeColumnSchema:Boolean = true, responder:Object = null):void;
        public native function getSchemaResult():SQLSchemaResult;
        // Listeners for "insert", "update" and "delete" make statements report the rows they change.
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
            priority:int = 0, useWeakReference:Boolean = false):void;
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        private native function registerUpdateNotification():void;
        private native function unregisterUpdateNotification():void;
    }

    // One SQL text with its parameters, run on a connection; the result goes to the responder,
    // or is queued for getResult with a "result" event. On a connection opened at once a
    // failure without a responder is thrown as a SQLError.
    [native(cls="::player::SQLStatementClass", instance="::player::SQLStatementObject", methods="auto")]
    public class SQLStatement extends EventDispatcher {
        public function SQLStatement();
        public native function get text():String;
        public native function set text(value:String):void;
        public native function get parameters():Object;
        public native function clearParameters():void;
        public native function get sqlConnection():SQLConnection;
        public native function set sqlConnection(value:SQLConnection):void;
        public native function get itemClass():Class;
        public native function set itemClass(value:Class):void;
        public native function get executing():Boolean;
        public native function execute(prefetch:int = -1, responder:Object = null):void;
        public native function next(prefetch:int = -1, responder:Object = null):void;
        public native function cancel():void;
        public native function getResult():SQLResult;
    }
}
