package glimt.data {
    import glimt.events.EventDispatcher;

    // A connection to one SQL database file (a File) or an in-memory one (null). open works at
    // once and throws each failure as a SQLError; the members not listed here raise 1001.
    [native(cls="::player::SQLConnectionClass", instance="::player::SQLConnectionObject", methods="auto")]
    public class SQLConnection extends EventDispatcher {
        public function SQLConnection();
        public static function get isSupported():Boolean;
        public native function open(reference:Object = null, openMode:String = "create", autoCompact:Boolean = false,
            pageSize:int = 1024, encryptionKey:Object = null):void;
        public function openAsync(reference:Object = null, openMode:String = "create", responder:Object = null,
            autoCompact:Boolean = false, pageSize:int = 1024, encryptionKey:Object = null):void;
        public native function close(responder:Object = null):void;
        public native function begin(option:String = null, responder:Object = null):void;
        public native function commit(responder:Object = null):void;
        public native function rollback(responder:Object = null):void;
        public native function get connected():Boolean;
        public native function get inTransaction():Boolean;
        public native function get lastInsertRowID():Number;
        public native function get totalChanges():Number;
    }

    // One SQL text with its parameters, run on a connection; execute throws a failure as a
    // SQLError and queues the result that getResult returns.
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
        public native function getResult():SQLResult;
    }
}
