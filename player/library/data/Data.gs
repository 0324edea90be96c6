// The SQL database interface's reports and constants: the error a failed operation gives
// (SQLError, thrown or carried by SQLErrorEvent), the success and row-change events, a
// statement's result, and the names of open modes, column name styles, lock types, collations
// and operations. The connection and statement classes that make them are in SQL.gs.
package glimt.errors {
    // A failed SQL operation: the core error's message and number, the engine's details
    // text, its detail id (-1 when none) with the texts that fill it, and the operation.
    public dynamic class SQLError extends Error {
        private var _details:String;
        private var _detailID:int;
        private var _detailArgs:Array;
        private var _operation:String;
        public function SQLError(operation:String, details:String = "", message:String = "", id:int = 0,
            detailID:int = -1, detailArgs:Array = null);
        [field("_details")] public function get details():String;
        [field("_detailID")] public function get detailID():int;
        [field("_detailArgs")] public function get detailArguments():Array;
        [field("_operation")] public function get operation():String;
        public function toString():String;
    }

    // The operation a SQLError names.
    public class SQLErrorOperation {
        public static const ANALYZE:String = "analyze";
        public static const ATTACH:String = "attach";
        public static const BEGIN:String = "begin";
        public static const COMPACT:String = "compact";
        public static const COMMIT:String = "commit";
        public static const CLOSE:String = "close";
        public static const DEANALYZE:String = "deanalyze";
        public static const DETACH:String = "detach";
        public static const EXECUTE:String = "execute";
        public static const OPEN:String = "open";
        public static const REENCRYPT:String = "reencrypt";
        public static const ROLLBACK:String = "rollback";
        public static const SCHEMA:String = "schema";
        public static const SET_SAVEPOINT:String = "setSavepoint";
        public static const RELEASE_SAVEPOINT:String = "releaseSavepoint";
        public static const ROLLBACK_TO_SAVEPOINT:String = "rollbackToSavepoint";
    }
}

package glimt.data {
    // One batch of a statement's outcome: the rows (null when none were collected), the rows
    // changed, whether rows remain, and the last row id inserted.
    public class SQLResult {
        private var _rowID:Number;
        private var _rowsAffected:uint;
        private var _data:Array;
        private var _complete:Boolean;
        public function SQLResult(data:Array = null, rowsAffected:Number = 0, complete:Boolean = true,
            rowID:Number = 0);
        [field("_rowID")] public function get lastInsertRowID():Number;
        [field("_rowsAffected")] public function get rowsAffected():Number;
        [field("_data")] public function get data():Array;
        [field("_complete")] public function get complete():Boolean;
    }

    // What loadSchema found in one database, by kind; each list is empty, never null, when
    // nothing of its kind was found.
    public class SQLSchemaResult {
        private var _tables:Array;
        private var _views:Array;
        private var _indices:Array;
        private var _triggers:Array;
        public function SQLSchemaResult(tables:Array = null, views:Array = null, indices:Array = null,
            triggers:Array = null);
        [field("_tables")] public function get tables():Array;
        [field("_views")] public function get views():Array;
        [field("_indices")] public function get indices():Array;
        [field("_triggers")] public function get triggers():Array;
    }

    // An object of a database: the database's name, its own name and the SQL that made it.
    public class SQLSchema {
        private var _db:String;
        private var _name:String;
        private var _sql:String;
        public function SQLSchema(database:String, name:String, sql:String);
        [field("_db")] public function get database():String;
        [field("_name")] public function get name():String;
        [field("_sql")] public function get sql():String;
    }

    // A table with its columns (an empty list when they were not asked for).
    public class SQLTableSchema extends SQLSchema {
        private var _columns:Array;
        public function SQLTableSchema(database:String, name:String, sql:String, columns:Array);
        [field("_columns")] public function get columns():Array;
    }

    public class SQLViewSchema extends SQLTableSchema {
        public function SQLViewSchema(database:String, name:String, sql:String, columns:Array);
    }

    // An index, with the table it indexes.
    public class SQLIndexSchema extends SQLSchema {
        private var _table:String;
        public function SQLIndexSchema(database:String, name:String, sql:String, table:String);
        [field("_table")] public function get table():String;
    }

    // A trigger, with the table it belongs to.
    public class SQLTriggerSchema extends SQLSchema {
        private var _table:String;
        public function SQLTriggerSchema(database:String, name:String, sql:String, table:String);
        [field("_table")] public function get table():String;
    }

    // A column of a table or view as declared: key, nulls, automatic numbering, type and
    // the collation of its comparisons ("binary" or "noCase").
    public class SQLColumnSchema {
        private var _name:String;
        private var _primaryKey:Boolean;
        private var _allowNull:Boolean;
        private var _autoIncrement:Boolean;
        private var _dataType:String;
        private var _defaultCollationType:String;
        public function SQLColumnSchema(name:String, primaryKey:Boolean, allowNull:Boolean, autoIncrement:Boolean,
            dataType:String, defaultCollationType:String);
        [field("_name")] public function get name():String;
        [field("_primaryKey")] public function get primaryKey():Boolean;
        [field("_allowNull")] public function get allowNull():Boolean;
        [field("_autoIncrement")] public function get autoIncrement():Boolean;
        [field("_dataType")] public function get dataType():String;
        [field("_defaultCollationType")] public function get defaultCollationType():String;
    }

    public class SQLMode {
        public static const CREATE:String = "create";
        public static const READ:String = "read";
        public static const UPDATE:String = "update";
    }

    public class SQLColumnNameStyle {
        public static const DEFAULT:String = "default";
        public static const LONG:String = "long";
        public static const SHORT:String = "short";
    }

    public class SQLTransactionLockType {
        public static const DEFERRED:String = "deferred";
        public static const EXCLUSIVE:String = "exclusive";
        public static const IMMEDIATE:String = "immediate";
    }

    public class SQLCollationType {
        public static const BINARY:String = "binary";
        public static const NO_CASE:String = "noCase";
    }
}

package glimt.events {
    import glimt.errors.SQLError;

    // A SQL operation that succeeded; its type names the operation.
    public class SQLEvent extends Event {
        public static const ANALYZE:String = "analyze";
        public static const ATTACH:String = "attach";
        public static const BEGIN:String = "begin";
        public static const CANCEL:String = "cancel";
        public static const CLOSE:String = "close";
        public static const COMMIT:String = "commit";
        public static const COMPACT:String = "compact";
        public static const DEANALYZE:String = "deanalyze";
        public static const DETACH:String = "detach";
        public static const OPEN:String = "open";
        public static const REENCRYPT:String = "reencrypt";
        public static const RELEASE_SAVEPOINT:String = "releaseSavepoint";
        public static const RESULT:String = "result";
        public static const ROLLBACK:String = "rollback";
        public static const ROLLBACK_TO_SAVEPOINT:String = "rollbackToSavepoint";
        public static const SCHEMA:String = "schema";
        public static const SET_SAVEPOINT:String = "setSavepoint";
        public function SQLEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false);
        override public function clone():Event;
    }

    // A SQL operation that failed; its text and number are the error's.
    public class SQLErrorEvent extends ErrorEvent {
        public static const ERROR:String = "error";
        private var _error:SQLError;
        public function SQLErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            error:SQLError = null);
        [field("_error")] public function get error():SQLError;
        override public function clone():Event;
    }

    // A row a statement inserted, changed or deleted, by table and row id.
    public class SQLUpdateEvent extends Event {
        public static const UPDATE:String = "update";
        public static const INSERT:String = "insert";
        public static const DELETE:String = "delete";
        private var _table:String;
        private var _rowID:Number;
        public function SQLUpdateEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            table:String = null, rowID:Number = 0);
        [field("_table")] public function get table():String;
        [field("_rowID")] public function get rowID():Number;
        override public function clone():Event;
    }
}
