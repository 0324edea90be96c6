#pragma once

#include "gc/GC.h"
#include "gc/GCRootedMember.h"
#include "storage/sql/SQLEngine.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Array/ArrayNatives.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pondrak {
class ArrayObject;
class ByteArrayObject;
class DateObject;
class FunctionObject;
enum class BuiltinClassId : int32_t;
class String;
class Toplevel;
}

namespace player {

class PlayerAvmCore;
class ResponderObject;
class SQLCommand;
class SQLConnectionWorker;
class SQLStatementObject;
class SQLTextCommand;

class SQLConnectionClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of SQLConnection: the engine's handle of one database (shared with the
// commands that run on the connection's worker), the statements attached to it, whether this
// object asked for the open transaction, the savepoints it named itself, the finished schema
// results and the count of listeners for row changes. Every operation is a command (see
// SQLCommands.h): run at once and thrown as a SQLError when it fails (open), or queued on the
// connection's worker and reported as an event or to a responder (openAsync). Names given by
// scripts (savepoints, databases, tables) reach the engine quoted or bound, never spliced into
// the statement text.
class SQLConnectionObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~SQLConnectionObject() override;

    PlayerAvmCore* playerCore() const;

    void open(pondrak::Atom reference, pondrak::String* openMode, bool autoCompact, int32_t pageSize,
        pondrak::Atom encryptionKey);
    void openAsync(pondrak::Atom reference, pondrak::String* openMode, pondrak::Atom responder, bool autoCompact,
        int32_t pageSize, pondrak::Atom encryptionKey);
    void close(pondrak::Atom responder);
    void begin(pondrak::String* option, pondrak::Atom responder);
    void commit(pondrak::Atom responder);
    void rollback(pondrak::Atom responder);
    bool get_connected();
    bool get_inTransaction();
    double get_lastInsertRowID();
    double get_totalChanges();
    bool get_autoCompact();
    uint32_t get_pageSize();
    uint32_t get_cacheSize();
    void set_cacheSize(uint32_t value);
    pondrak::String* get_columnNameStyle();
    void set_columnNameStyle(pondrak::String* value);
    void reencrypt(pondrak::Atom newEncryptionKey, pondrak::Atom responder);
    void setSavepoint(pondrak::String* name, pondrak::Atom responder);
    void releaseSavepoint(pondrak::String* name, pondrak::Atom responder);
    void rollbackToSavepoint(pondrak::String* name, pondrak::Atom responder);
    void attach(pondrak::String* name, pondrak::Atom reference, pondrak::Atom responder, pondrak::Atom encryptionKey);
    void detach(pondrak::String* name, pondrak::Atom responder);
    void analyze(pondrak::String* resourceName, pondrak::Atom responder);
    void deanalyze(pondrak::Atom responder);
    void compact(pondrak::Atom responder);
    void cancel(pondrak::Atom responder);
    void loadSchema(pondrak::ClassClosure* type, pondrak::String* name, pondrak::String* database,
        bool includeColumnSchema, pondrak::Atom responder);
    pondrak::ScriptObject* getSchemaResult();
    void registerUpdateNotification();
    void unregisterUpdateNotification();
    int32_t updateNotificationCount() const { return m_updateNotificationCount; }

    // For the commands and statements.
    sqlite3* db() const;
    const std::shared_ptr<storage::SQLConnectionState>& state();
    bool isSynchronous() const { return m_synchronous; }
    void attach(SQLStatementObject* statement);
    void detach(SQLStatementObject* statement);
    // IllegalOperationError 3104 while no database is open.
    void checkConnected();
    void openFinished() { m_opening = false; }
    void closeFinished() { m_closing = false; }
    // Schema objects made of the records join the result of the running load (made at its
    // first records); taken, finished or not, when the load reports.
    void appendSchemaObjects(
        const std::vector<storage::SQLSchemaRecord>& records, const std::string& database, bool includeColumns);
    pondrak::ScriptObject* takeSchemaResult();
    void queueSchemaResult(pondrak::ScriptObject* result);
    // Runs the command at once, or queues it on the worker of an asynchronous connection. Gives
    // the failure of a connection opened at once without a responder, for the caller to throw
    // once its own C++ values are gone; else 0.
    pondrak::Atom dispatch(std::unique_ptr<SQLCommand> command);
    // A command that opens or ends the transaction reported (or a cancel was delivered).
    void transactionCommandReported();

private:
    // What a text command does to the transaction: nothing, opens it, ends it, may end it (a
    // released savepoint), or must not run inside one.
    enum class TransactionUse { Unchanged, Opens, Ends, MayEnd, RefusedInside };
    // Whether a transaction is open, for the natives' checks. A connection that works at once
    // asks the engine. One with a worker asks no handle the worker may be using: the state is
    // the one its queued transaction commands will leave, else the one the worker recorded after
    // its last command. Where that cannot be told (a released savepoint), the worker checks in
    // turn (TransactionUse::RefusedInside).
    bool transactionOpen();
    pondrak::Atom runCommand(std::unique_ptr<SQLTextCommand> command, TransactionUse use);
    void openWith(pondrak::Atom reference, pondrak::String* openMode, pondrak::Atom responder, bool autoCompact,
        int32_t pageSize, pondrak::Atom encryptionKey, bool synchronous);
    // The worker of an asynchronous connection, made when `create` and there is none; null for
    // a connection opened at once or while the player goes.
    SQLConnectionWorker* worker(bool create);
    // A statement of the connection's own, run as a command under the operation's name; the
    // error to throw, or 0.
    pondrak::Atom runText(const char* name, const std::string& sql, pondrak::Atom responder,
        TransactionUse use = TransactionUse::Unchanged);
    // The key argument of open, attach and reencrypt: null for none; TypeError 1034 for
    // anything but a ByteArray, ArgumentError 3140 unless it holds 16 bytes, and 3141 for a
    // key without a file (a database in memory is never encrypted).
    pondrak::ByteArrayObject* checkKey(pondrak::Atom key, pondrak::Atom reference, bool needsFile);
    void checkNotInTransaction();
    void checkTransactionActive();
    // ArgumentError 3102 for a database name that is null, empty or holds a NUL.
    void checkDatabaseName(pondrak::String* name);
    void endTransaction(const char* name, const char* sql, pondrak::Atom responder);
    void resetStatements();
    // The value of "PRAGMA name", 0 without a handle.
    int32_t pragma(const char* name);
    // A File's path into `path` and whether it exists; the error for anything else, or 0.
    pondrak::Atom pathForReference(pondrak::Atom reference, std::string& path, bool& existed);
    // The savepoint name for a statement: the given one, or one of the connection's own.
    pondrak::Atom savepointName(pondrak::String* given, bool generate, std::string& name);

    std::shared_ptr<storage::SQLConnectionState> m_state;
    bool m_synchronous { true };
    bool m_opening { false };
    bool m_closing { false };
    int64_t m_workerId { -1 };
    bool m_allowCommitRollback { false };
    // The transaction commands queued on the worker and not yet reported, and the state the
    // last of them leaves.
    int32_t m_transactionCommandsAhead { 0 };
    TransactionUse m_transactionAhead { TransactionUse::Unchanged };
    int32_t m_updateNotificationCount { 0 };
    int32_t m_columnNameStyle { 0 };
    std::vector<SQLStatementObject*> m_statements;
    std::vector<std::string> m_savepoints;
    grumel::GCMember<pondrak::ArrayObject> m_schemaResults;
    grumel::GCMember<pondrak::ScriptObject> m_currentSchemaResult;
};

class SQLStatementClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of SQLStatement: its text and parameters, the compiled form of the text
// (shared with the commands that run it), the class its rows are made of, the rows collected
// for the next result and the queue of results.
class SQLStatementObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~SQLStatementObject() override;

    PlayerAvmCore* playerCore() const;
    // The toplevel of the running code, else the core's.
    pondrak::Toplevel* scriptToplevel() const;

    pondrak::String* get_text();
    void set_text(pondrak::String* value);
    pondrak::Atom get_parameters();
    void clearParameters();
    SQLConnectionObject* get_sqlConnection();
    void set_sqlConnection(SQLConnectionObject* value);
    pondrak::ClassClosure* get_itemClass();
    void set_itemClass(pondrak::ClassClosure* value);
    bool get_executing();
    void execute(int32_t prefetch, pondrak::Atom responder);
    void next(int32_t prefetch, pondrak::Atom responder);
    void cancel();
    pondrak::ScriptObject* getResult();

    // For the connection and the commands.
    const std::shared_ptr<storage::SQLStatementState>& state();
    // Finalizes the compiled form.
    void reset();
    // The connection's column names changed: the text is compiled again at the next execution.
    void discardPrepared() { m_discardPrepared = m_state && m_state->stmt; }
    // The connection is going away.
    void forgetConnection() { m_connection = nullptr; }
    // A row of the running statement (a connection opened at once) made into an object for the
    // next result; the script error that stopped it, or 0.
    pondrak::Atom appendLiveRow(sqlite3_stmt* statement, const storage::SQLColumnInfo& columns);
    // Rows copied on a worker, made into objects for the next result.
    void appendCopiedRows(const std::vector<storage::SQLCopiedRow>& rows, const storage::SQLColumnInfo& columns);
    void dropCollectedRows() { m_data = nullptr; }
    void noteRowChange(int action, std::string table, double rowID);
    void executionFinished();
    // The result of one execution or batch: to the responder, or queued for getResult with the
    // event "result". The rows changed are reported first.
    void reportResult(int32_t code, ResponderObject* responder, double rowsAffected, double lastInsertRowID);

private:
    // The parameters object's values, captured for the engine.
    std::vector<storage::SQLParameter> captureParameters();
    pondrak::ScriptObject* newRowObject();
    pondrak::Atom markupValue(pondrak::String* text, pondrak::BuiltinClassId kind);
    struct Cell;
    pondrak::Atom columnValue(const Cell& cell, int affinity);
    void storeCell(pondrak::ScriptObject* row, const std::string& name, const Cell& cell, int affinity);
    void appendRow(pondrak::ScriptObject* row);

    // A row change the engine reported while the statement ran.
    struct RowChange {
        int action;
        std::string table;
        double rowID;
    };

    std::shared_ptr<storage::SQLStatementState> m_state;
    grumel::GCMember<pondrak::String> m_text;
    grumel::GCMember<pondrak::ScriptObject> m_parameters;
    grumel::GCMember<pondrak::ClassClosure> m_itemClass;
    grumel::GCMember<pondrak::ArrayObject> m_results;
    grumel::GCMember<pondrak::ArrayObject> m_data;
    // The connection, unlinked by its finalizer; held counted as well, so that it lives as
    // long as a statement uses it.
    SQLConnectionObject* m_connection { nullptr };
    grumel::GCMember<SQLConnectionObject> m_connectionHold;
    std::vector<RowChange> m_changes;
    bool m_discardPrepared { false };
    bool m_executing { false };
};

} // namespace player
