#pragma once

#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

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
struct SQLFailure;
class SQLStatementObject;

class SQLConnectionClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of SQLConnection: the engine's handle of a database opened at once (open),
// the statements attached to it, whether this object asked for the open transaction, the
// savepoints it named itself, the finished schema results and the count of listeners for
// row changes. Every operation runs on the calling thread and throws its failure as a
// SQLError. Names given by scripts (savepoints, databases, tables) reach the engine quoted
// or bound, never spliced into the statement text.
class SQLConnectionObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~SQLConnectionObject() override;

    PlayerAvmCore* playerCore() const;

    void open(pondrak::Atom reference, pondrak::String* openMode, bool autoCompact, int32_t pageSize,
        pondrak::Atom encryptionKey);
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

    sqlite3* db() const { return m_db; }
    void attach(SQLStatementObject* statement);
    void detach(SQLStatementObject* statement);
    // IllegalOperationError 3104 while no database is open.
    void checkConnected();

private:
    // Runs a statement of the connection's own (not a script's); a failure is thrown under
    // the operation's name.
    // Each gives the error to throw, or 0: the caller throws once these C++ values are gone.
    pondrak::Atom runText(const char* name, const char* sql);
    // Runs a statement with text parameters bound in order (and the key, or none, when the
    // text ends in " key ?"); the engine's code, the failure filled when it is not 0.
    int32_t runBound(SQLFailure& failure, const char* sql, const std::vector<std::string>& texts,
        pondrak::ByteArrayObject* key = nullptr);
    // "detach" with the name bound, or the verb alone or with the name quoted.
    pondrak::Atom runNamed(const char* name, const char* verb, pondrak::String* given);
    pondrak::Atom openDatabase(pondrak::Atom reference, pondrak::String* openMode, bool autoCompact, int32_t pageSize,
        pondrak::ByteArrayObject* key);
    pondrak::Atom closeHandle(sqlite3* db);
    pondrak::Atom rekey(pondrak::ByteArrayObject* key);
    pondrak::Atom attachDatabase(pondrak::String* name, pondrak::Atom reference, pondrak::ByteArrayObject* key);
    pondrak::Atom savepointText(const char* name, const char* verb, pondrak::String* given, bool generate);
    pondrak::Atom buildSchema(pondrak::String* type, pondrak::String* name, pondrak::String* database, bool includeColumns);
    pondrak::Atom columnSchemas(const std::string& database, const std::string& table, bool isView);
    // The key argument of open, attach and reencrypt: null for none; TypeError 1034 for
    // anything but a ByteArray, ArgumentError 3140 unless it holds 16 bytes, and 3141 for a
    // key without a file (a database in memory is never encrypted).
    pondrak::ByteArrayObject* checkKey(pondrak::Atom key, pondrak::Atom reference, bool needsFile);
    void finish(const char* name, pondrak::Atom error);
    void reportSuccess(const char* name);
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

    sqlite3* m_db { nullptr };
    bool m_allowCommitRollback { false };
    int32_t m_updateNotificationCount { 0 };
    int32_t m_columnNameStyle { 0 };
    std::vector<SQLStatementObject*> m_statements;
    std::vector<std::string> m_savepoints;
    grumel::GCMember<pondrak::ArrayObject> m_schemaResults;
};

class SQLStatementClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of SQLStatement: its text and parameters, the compiled form of the text,
// the class its rows are made of and the queue of results.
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

    // Finalizes the compiled form.
    void reset();
    // The connection is going away.
    void forgetConnection() { m_connection = nullptr; }

private:
    // Compiles, binds and steps; the error to throw, or 0.
    pondrak::Atom run(int32_t prefetch);
    pondrak::Atom step(int32_t prefetch);
    // Binds the captured parameters; a failure fills it and returns false.
    bool bind(SQLFailure& failure);
    pondrak::ScriptObject* rowObject(const std::vector<std::string>& names, const std::vector<int>& affinities);
    pondrak::Atom columnValue(int column, int affinity);
    pondrak::Atom guardedColumnValue(int column, int affinity, bool& made);
    pondrak::Atom markupValue(pondrak::String* text, pondrak::BuiltinClassId kind);
    int bindDate(int index, pondrak::DateObject* date);
    // Dispatches the row changes the engine reported during the run, in their order.
    void reportUpdates();

    // A row change the engine reported while the statement ran.
    struct RowChange {
        int action;
        std::string table;
        int64_t rowID;
    };

    grumel::GCMember<pondrak::String> m_text;
    grumel::GCMember<pondrak::ScriptObject> m_parameters;
    grumel::GCMember<pondrak::ClassClosure> m_itemClass;
    grumel::GCMember<pondrak::ArrayObject> m_results;
    SQLConnectionObject* m_connection { nullptr };
    sqlite3_stmt* m_stmt { nullptr };
    std::vector<RowChange> m_changes;
    bool m_discardPrepared { false };
    // False while rows of the last execution are left to read.
    bool m_complete { true };
    int32_t m_statementKind { -1 };
};

} // namespace player
