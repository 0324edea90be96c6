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
// the statements attached to it, and whether this object asked for the open transaction.
// Every operation runs on the calling thread and throws its failure as a SQLError.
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
    pondrak::Atom openDatabase(pondrak::Atom reference, pondrak::String* openMode, bool autoCompact, int32_t pageSize);
    pondrak::Atom closeHandle(sqlite3* db);
    void endTransaction(const char* name, const char* sql, pondrak::Atom responder);
    void resetStatements();

    sqlite3* m_db { nullptr };
    bool m_allowCommitRollback { false };
    std::vector<SQLStatementObject*> m_statements;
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
    pondrak::ScriptObject* getResult();

    // Finalizes the compiled form.
    void reset();
    // The connection is going away.
    void forgetConnection() { m_connection = nullptr; }

private:
    // Compiles, binds and steps; the error to throw, or 0.
    pondrak::Atom run(int32_t prefetch);
    // Binds the captured parameters; a failure fills it and returns false.
    bool bind(SQLFailure& failure);
    pondrak::ScriptObject* rowObject(const std::vector<std::string>& names, const std::vector<int>& affinities);
    pondrak::Atom columnValue(int column, int affinity);

    grumel::GCMember<pondrak::String> m_text;
    grumel::GCMember<pondrak::ScriptObject> m_parameters;
    grumel::GCMember<pondrak::ClassClosure> m_itemClass;
    grumel::GCMember<pondrak::ArrayObject> m_results;
    SQLConnectionObject* m_connection { nullptr };
    sqlite3_stmt* m_stmt { nullptr };
    bool m_discardPrepared { false };
    int32_t m_statementKind { -1 };
};

} // namespace player
