// The SQL connection and statement natives over the engine, run on the calling thread.

#include "player/library/data/SQLObjects.h"

#include "api/display/EventSystem.h"
#include "player/library/app/AppSupport.h"
#include "player/library/data/SQLReports.h"
#include "player/library/filesystem/FileObjects.h"
#include "player/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "third_party/sqlite/sqlite3_additions.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "api/display/DisplayNodes.h"
#include "vm/library/NotImplemented.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace player {

using pondrak::Atom;
using pondrak::BuiltinClassId;

namespace {

constexpr int32_t kCreatedUserVersion = 3300101;

std::string utf8Text(pondrak::String* text)
{
    if (!text)
        return {};
    pondrak::StackUTF8String bytes(text);
    return std::string(bytes.c_str(), bytes.length());
}

// A responder replaces events and thrown errors; responders are not built yet.
void refuseResponder(Atom responder)
{
    if (!pondrak::isNullOrUndefined(responder))
        pondrak::throwNotImplemented("glimt.net.Responder");
}

// The engine's detail record of the handle's last error, into the failure.
void fetchDetails(sqlite3* db, SQLFailure& failure)
{
    if (!db || failure.code == 0 || failure.code == 100 || failure.code == 101)
        return;
    sqlite3_error_details* record = sqlite3_error_detail(db);
    if (!record)
        return;
    failure.detailId = record->detailId;
    if (record->zMessage) {
        failure.details = record->zMessage;
        for (int i = 0; i < record->nArg; ++i)
            failure.arguments.emplace_back(record->azArg[i] ? record->azArg[i] : "");
    }
    sqlite3_error_detail_free(record);
}

// The first row's first column of a pragma query as an integer; 0 without a row.
int32_t pragmaValue(sqlite3* db, const char* sql)
{
    int32_t value = 0;
    sqlite3_exec(
        db, sql,
        [](void* out, int, char** values, char**) {
            *static_cast<int32_t*>(out) = values[0] ? std::atoi(values[0]) : 0;
            return 0;
        },
        &value, nullptr);
    return value;
}

// The error a player error number gives, made without throwing it: the natives below throw
// only once their own C++ values are gone, since a throw skips destructors.
Atom playerError(PlayerAvmCore* core, BuiltinClassId errorClass, int32_t number)
{
    Atom argv[3] = { pondrak::nullObjectAtom, core->formatErrorMessage(number, {})->toAtom(), core->intToAtom(number) };
    return core->toplevel()->builtinClass(errorClass)->construct(2, argv);
}

void throwIfError(PlayerAvmCore* core, Atom error)
{
    if (error)
        core->throwAtom(error);
}

} // namespace

// --- SQLConnection

pondrak::ClassClosure* SQLConnectionClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<SQLConnectionClass, SQLConnectionObject>(cvtable);
}

// A connection dropped while open rolls its open transaction back: nothing a script did not
// commit is kept.
SQLConnectionObject::~SQLConnectionObject()
{
    resetStatements();
    for (SQLStatementObject* statement : m_statements)
        statement->forgetConnection();
    if (m_db) {
        if (sqlite3_in_transaction(m_db))
            sqlite3_exec(m_db, "rollback;", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

PlayerAvmCore* SQLConnectionObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

void SQLConnectionObject::checkConnected()
{
    if (!m_db)
        playerCore()->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLNotOpenError, {});
}

void SQLConnectionObject::open(
    Atom reference, pondrak::String* openMode, bool autoCompact, int32_t pageSize, Atom encryptionKey)
{
    PlayerAvmCore* core = playerCore();
    if (m_db)
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLAlreadyOpenError, {});
    if (!pondrak::isNullOrUndefined(encryptionKey))
        pondrak::throwNotImplemented("SQLConnection.open with an encryption key");
    if (!pondrak::isNullOrUndefined(reference)) {
        pondrak::ClassClosure* files = core->events().apiClass(api::display::ApiClass::File);
        if (core->isOfType(reference, files->instanceTraits()))
            static_cast<FileObject*>(pondrak::atomPointer(reference))->checkRead();
    }
    throwIfError(core, openDatabase(reference, openMode, autoCompact, pageSize));
}

Atom SQLConnectionObject::openDatabase(Atom reference, pondrak::String* openMode, bool autoCompact, int32_t pageSize)
{
    PlayerAvmCore* core = playerCore();
    std::string mode = openMode ? utf8Text(openMode) : std::string("\x01");
    int flags = 0;
    if (mode == "read")
        flags = SQLITE_OPEN_READONLY;
    else if (mode == "create")
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    else if (mode == "update")
        flags = SQLITE_OPEN_READWRITE;
    else
        return playerError(core, BuiltinClassId::ArgumentError, kSQLOpenModeError);
    if (pageSize % 8 != 0 || pageSize < 512 || pageSize > 32768 || (mode == "read" && pageSize != 1024))
        return playerError(core, BuiltinClassId::ArgumentError, kSQLPageSizeError);

    std::string path = ":memory:";
    bool existed = false;
    if (!pondrak::isNullOrUndefined(reference)) {
        pondrak::ClassClosure* files = core->events().apiClass(api::display::ApiClass::File);
        if (!core->isOfType(reference, files->instanceTraits()))
            return playerError(core, BuiltinClassId::ArgumentError, kSQLReferenceError);
        auto* file = static_cast<FileObject*>(pondrak::atomPointer(reference));
        existed = file->get_exists();
        path = file->path();
    }

    SQLFailure failure { "OPEN" };
    sqlite3* db = nullptr;
    auto fail = [&](int32_t code) {
        failure.code = code;
        sqlite3_close_v2(db);
        m_db = nullptr;
        return newSQLError(*core, failure)->toAtom();
    };
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        failure.detailId = 1001;
        failure.details = "Connection closed.";
        return fail(14);
    }
    m_db = db;
    sqlite3_set_compat_version(db, 0);
    if (sqlite3_exec(db, "PRAGMA encoding = 'UTF-16'", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failure.code = sqlite3_errcode(db);
        fetchDetails(db, failure);
        return fail(14);
    }
    if (autoCompact && sqlite3_exec(db, "PRAGMA auto_vacuum = 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failure.detailId = 1005;
        failure.details = "Auto compact could not be turned on.";
        return fail(14);
    }
    if (pageSize != 1024) {
        std::string pragma = "PRAGMA page_size = " + std::to_string(pageSize);
        if (sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            failure.detailId = 1006;
            failure.details = "The pageSize value could not be set.";
            return fail(14);
        }
    }
    // Reading the schema verifies the file.
    sqlite3_stmt* probe = nullptr;
    int code = sqlite3_prepare_v2(db, "select * from sqlite_master;", 28, &probe, nullptr);
    sqlite3_finalize(probe);
    if (code != SQLITE_OK) {
        failure.code = code;
        fetchDetails(db, failure);
        return fail(code);
    }
    if (existed) {
        sqlite3_set_compat_version(db, pragmaValue(db, "PRAGMA user_version"));
    } else {
        sqlite3_set_compat_version(db, kCreatedUserVersion);
        std::string pragma = "PRAGMA main.user_version = " + std::to_string(kCreatedUserVersion);
        sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    }
    return 0;
}

void SQLConnectionObject::resetStatements()
{
    for (SQLStatementObject* statement : m_statements)
        statement->reset();
}

// An open transaction is rolled back before the handle closes. Closing a closed connection
// succeeds.
void SQLConnectionObject::close(Atom responder)
{
    refuseResponder(responder);
    m_allowCommitRollback = false;
    if (!m_db)
        return;
    sqlite3* db = m_db;
    m_db = nullptr;
    resetStatements();
    if (sqlite3_in_transaction(db))
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    throwIfError(playerCore(), closeHandle(db));
}

Atom SQLConnectionObject::closeHandle(sqlite3* db)
{
    SQLFailure failure { "CLOSE" };
    failure.code = sqlite3_close(db);
    if (failure.code == SQLITE_OK)
        return 0;
    fetchDetails(db, failure);
    sqlite3_close_v2(db);
    return newSQLError(*playerCore(), failure)->toAtom();
}

Atom SQLConnectionObject::runText(const char* name, const char* sql)
{
    SQLFailure failure { name };
    if (!m_db) {
        failure.code = 1;
        failure.detailId = 1002;
        failure.details = "Database must be open to perform this operation.";
        return newSQLError(*playerCore(), failure)->toAtom();
    }
    failure.code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (failure.code == SQLITE_OK)
        return 0;
    fetchDetails(m_db, failure);
    return newSQLError(*playerCore(), failure)->toAtom();
}

void SQLConnectionObject::begin(pondrak::String* option, Atom responder)
{
    checkConnected();
    if (!get_inTransaction()) {
        const char* lock = "";
        for (const char* type : { "deferred", "exclusive", "immediate" }) {
            if (option && option->equalsLatin1(type))
                lock = type;
        }
        if (option && option->length() && !*lock)
            playerCore()->throwFormattedError(BuiltinClassId::ArgumentError, kSQLLockTypeError, {});
        refuseResponder(responder);
        char text[32];
        std::snprintf(text, sizeof text, "begin %s;", lock);
        throwIfError(playerCore(), runText("BEGIN", text));
    }
    m_allowCommitRollback = true;
}

void SQLConnectionObject::commit(Atom responder)
{
    endTransaction("COMMIT", "commit;", responder);
}

void SQLConnectionObject::rollback(Atom responder)
{
    endTransaction("ROLLBACK", "rollback;", responder);
}

// Commit and rollback pass when this object began the transaction or the engine has one open.
void SQLConnectionObject::endTransaction(const char* name, const char* sql, Atom responder)
{
    checkConnected();
    if (!m_allowCommitRollback && !get_inTransaction())
        playerCore()->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLNoTransactionError, {});
    refuseResponder(responder);
    m_allowCommitRollback = false;
    throwIfError(playerCore(), runText(name, sql));
}

bool SQLConnectionObject::get_connected()
{
    return m_db != nullptr;
}

bool SQLConnectionObject::get_inTransaction()
{
    return m_db && sqlite3_in_transaction(m_db);
}

double SQLConnectionObject::get_lastInsertRowID()
{
    return m_db ? double(sqlite3_last_insert_rowid(m_db)) : 0;
}

double SQLConnectionObject::get_totalChanges()
{
    return m_db ? double(sqlite3_total_changes(m_db)) : 0;
}

void SQLConnectionObject::attach(SQLStatementObject* statement)
{
    if (std::find(m_statements.begin(), m_statements.end(), statement) == m_statements.end())
        m_statements.push_back(statement);
}

void SQLConnectionObject::detach(SQLStatementObject* statement)
{
    m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), statement), m_statements.end());
}

// --- SQLStatement

pondrak::ClassClosure* SQLStatementClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<SQLStatementClass, SQLStatementObject>(cvtable);
}

SQLStatementObject::~SQLStatementObject()
{
    reset();
    if (m_connection)
        m_connection->detach(this);
}

PlayerAvmCore* SQLStatementObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

pondrak::Toplevel* SQLStatementObject::scriptToplevel() const
{
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(core());
    return running ? running : playerCore()->toplevel();
}

void SQLStatementObject::reset()
{
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_statementKind = -1;
}

pondrak::String* SQLStatementObject::get_text()
{
    return m_text ? m_text.get() : playerCore()->internStringLatin1("");
}

// Carriage returns become line feeds; a text changed after it was compiled is compiled
// again, with a final semicolon when it lacks one.
void SQLStatementObject::set_text(pondrak::String* value)
{
    PlayerAvmCore* core = playerCore();
    if (value && value->equals(get_text()))
        return;
    m_discardPrepared = m_stmt != nullptr;
    if (!value)
        core->throwError(1009);
    std::string text = utf8Text(value);
    std::replace(text.begin(), text.end(), '\r', '\n');
    m_text = pondrak::playerlib::utf8(core, text);
}

Atom SQLStatementObject::get_parameters()
{
    if (!m_parameters)
        clearParameters();
    return m_parameters->toAtom();
}

void SQLStatementObject::clearParameters()
{
    m_parameters = scriptToplevel()->objectClass()->newInstance();
}

SQLConnectionObject* SQLStatementObject::get_sqlConnection()
{
    return m_connection;
}

void SQLStatementObject::set_sqlConnection(SQLConnectionObject* value)
{
    if (value == m_connection)
        return;
    if (m_connection)
        m_connection->detach(this);
    reset();
    m_connection = value;
    if (value)
        value->attach(this);
}

pondrak::ClassClosure* SQLStatementObject::get_itemClass()
{
    return m_itemClass ? m_itemClass.get() : scriptToplevel()->objectClass();
}

void SQLStatementObject::set_itemClass(pondrak::ClassClosure* value)
{
    m_itemClass = value;
}

bool SQLStatementObject::get_executing()
{
    return false;
}

bool SQLStatementObject::bind(SQLFailure& failure)
{
    PlayerAvmCore* core = playerCore();
    get_parameters();
    pondrak::ScriptObject* parameters = m_parameters;
    struct Captured {
        std::string name;
        int32_t index;
        Atom value;
    };
    std::vector<Captured> captured;
    for (int32_t i = parameters->nextNameIndex(0); i > 0; i = parameters->nextNameIndex(i)) {
        Atom name = parameters->nextName(i);
        Atom value = parameters->nextValue(i);
        if (pondrak::atomKind(name) == pondrak::kIntptrType)
            captured.push_back({ {}, int32_t(pondrak::atomGetIntptr(name)), value });
        else
            captured.push_back({ utf8Text(core->atomToString(name)), -1, value });
    }
    int count = sqlite3_bind_parameter_count(m_stmt);
    if (count > 0 && size_t(count) != captured.size()) {
        failure.code = 1;
        failure.detailId = 1004;
        failure.details = "Mismatch in parameter count. Found " + std::to_string(count)
            + " in SQL specified and " + std::to_string(captured.size()) + " value(s) set in parameters property.\n";
        failure.arguments = { std::to_string(count), std::to_string(captured.size()) };
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i) {
            if (const char* name = sqlite3_bind_parameter_name(m_stmt, i))
                names.push_back(name);
        }
        for (size_t i = 0; i < names.size(); ++i) {
            failure.details += i == 0 ? "Expecting values for '" : (i + 1 == names.size() ? " and '" : ", '");
            failure.details += names[i] + "'";
            failure.arguments.push_back(names[i]);
        }
        return false;
    }
    std::vector<std::string> unknown;
    for (Captured& parameter : captured) {
        if (parameter.index >= 0)
            parameter.index += 1;
        else
            parameter.index = sqlite3_bind_parameter_index(m_stmt, parameter.name.c_str());
        if (parameter.index == 0)
            unknown.push_back(parameter.name);
    }
    if (!unknown.empty()) {
        failure.code = 1;
        failure.detailId = 1003;
        for (size_t i = 0; i < unknown.size(); ++i) {
            failure.details += i == 0 ? "'" : (i + 1 == unknown.size() ? " and '" : ", '");
            failure.details += unknown[i] + "'";
        }
        failure.details += " parameter name(s) found in parameters property but not in the SQL specified.";
        failure.arguments = unknown;
        return false;
    }
    pondrak::ClassClosure* dates = scriptToplevel()->builtinClass(BuiltinClassId::Date);
    for (const Captured& parameter : captured) {
        Atom value = parameter.value;
        int code = SQLITE_OK;
        if (core->isOfType(value, dates->instanceTraits())) {
            pondrak::throwNotImplemented("SQLStatement date parameters");
        } else if (pondrak::atomKind(value) == pondrak::kBooleanType) {
            code = sqlite3_bind_int(m_stmt, parameter.index, value == pondrak::trueAtom ? 1 : 0);
        } else if ((pondrak::atomKind(value) == pondrak::kIntptrType || pondrak::atomKind(value) == pondrak::kDoubleType)) {
            double number = core->atomToNumber(value);
            int32_t whole = pondrak::AvmCore::doubleToInt32(number);
            code = double(whole) == number ? sqlite3_bind_int(m_stmt, parameter.index, whole)
                                           : sqlite3_bind_double(m_stmt, parameter.index, number);
        } else if (pondrak::isNullOrUndefined(value)) {
            code = sqlite3_bind_null(m_stmt, parameter.index);
        } else if (pondrak::atomKind(value) == pondrak::kStringType) {
            std::string text = utf8Text(core->atomToString(value));
            code = sqlite3_bind_text(m_stmt, parameter.index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        } else {
            pondrak::throwNotImplemented("SQLStatement object parameters");
        }
        if (code != SQLITE_OK) {
            failure.code = code;
            fetchDetails(m_connection->db(), failure);
            return false;
        }
    }
    return true;
}

Atom SQLStatementObject::columnValue(int column, int affinity)
{
    PlayerAvmCore* core = playerCore();
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        double number = sqlite3_column_double(m_stmt, column);
        if (affinity == 'a')
            return core->doubleToString(number)->toAtom();
        if (affinity == 'g')
            return number != 0 ? pondrak::trueAtom : pondrak::falseAtom;
        if (affinity == 'f')
            pondrak::throwNotImplemented("SQLStatement date columns");
        return core->doubleToAtom(number);
    }
    case SQLITE_TEXT: {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_text(m_stmt, column));
        pondrak::String* text = pondrak::String::createUTF8(core, bytes, sqlite3_column_bytes(m_stmt, column));
        if (affinity == 'c') {
            double number = core->atomToNumber(text->toAtom());
            return std::isnan(number) ? text->toAtom() : core->doubleToAtom(number);
        }
        if (affinity == 'g')
            return text->length() ? pondrak::trueAtom : pondrak::falseAtom;
        if (affinity == 'f' || affinity == 'A' || affinity == 'B')
            pondrak::throwNotImplemented("SQLStatement date and XML columns");
        return text->toAtom();
    }
    case SQLITE_BLOB:
        pondrak::throwNotImplemented("SQLStatement byte array columns");
    default:
        return pondrak::nullObjectAtom;
    }
}

pondrak::ScriptObject* SQLStatementObject::rowObject(
    const std::vector<std::string>& names, const std::vector<int>& affinities)
{
    PlayerAvmCore* core = playerCore();
    Atom argv[1] = { pondrak::nullObjectAtom };
    pondrak::ScriptObject* row = pondrak::playerlib::objectOf(get_itemClass()->construct(0, argv));
    for (size_t i = 0; i < names.size(); ++i)
        scriptToplevel()->setPublicProperty(row->toAtom(), core->internStringAtom(pondrak::playerlib::utf8(core, names[i])->toAtom()), columnValue(int(i), affinities[i]));
    return row;
}

void SQLStatementObject::execute(int32_t prefetch, Atom responder)
{
    PlayerAvmCore* core = playerCore();
    if (get_text()->length() == 0)
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLNoTextError, {});
    if (!m_connection)
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLNoConnectionError, {});
    m_connection->checkConnected();
    refuseResponder(responder);
    throwIfError(core, run(prefetch));
}

Atom SQLStatementObject::run(int32_t prefetch)
{
    PlayerAvmCore* core = playerCore();
    std::string text = utf8Text(get_text());
    if (m_discardPrepared) {
        reset();
        if (!sqlite3_complete(text.c_str()))
            text += ";";
        m_text = pondrak::playerlib::utf8(core, text);
        m_discardPrepared = false;
    }
    sqlite3* db = m_connection->db();
    SQLFailure failure { "EXECUTE" };
    auto fail = [&] {
        reset();
        return newSQLError(*core, failure)->toAtom();
    };
    if (!m_stmt) {
        sqlite3_set_authorizer(
            db,
            [](void* kind, int action, const char*, const char*, const char*, const char*) {
                if (*static_cast<int32_t*>(kind) == -1)
                    *static_cast<int32_t*>(kind) = action;
                return SQLITE_OK;
            },
            &m_statementKind);
        failure.code = sqlite3_prepare_restricted(db, text.c_str(), int(text.size()), 1, &m_stmt, nullptr);
        sqlite3_set_authorizer(db, nullptr, nullptr);
        if (failure.code != SQLITE_OK) {
            fetchDetails(db, failure);
            return fail();
        }
    } else {
        failure.code = sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        if (failure.code != SQLITE_OK) {
            fetchDetails(db, failure);
            return fail();
        }
    }
    if (!bind(failure))
        return fail();

    pondrak::ArrayObject* data = nullptr;
    bool complete = true;
    if (prefetch > 0 || prefetch == -1) {
        std::vector<std::string> names;
        std::vector<int> affinities;
        int32_t fetched = 0;
        while ((failure.code = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            if (!data) {
                auto* arrays = static_cast<pondrak::ArrayClass*>(scriptToplevel()->builtinClass(BuiltinClassId::Array));
                data = arrays->newArray();
                for (int i = 0; i < sqlite3_column_count(m_stmt); ++i) {
                    std::string name = sqlite3_column_name(m_stmt, i);
                    std::replace(name.begin(), name.end(), '.', '_');
                    names.push_back(name);
                    affinities.push_back(sqlite3_column_declared_affinity(m_stmt, i));
                }
            }
            data->setUintProperty(data->get_length(), rowObject(names, affinities)->toAtom());
            if (prefetch != -1 && ++fetched == prefetch)
                break;
        }
        if (failure.code != SQLITE_ROW && failure.code != SQLITE_DONE) {
            fetchDetails(db, failure);
            if (failure.code == SQLITE_INTERRUPT)
                failure.code = SQLITE_ABORT;
            return fail();
        }
        complete = failure.code == SQLITE_DONE;
    }
    // Deletes, inserts and updates count their rows; inserts give their row id. Statements
    // that change the schema are compiled afresh at each execution.
    bool changesRows = m_statementKind == SQLITE_DELETE || m_statementKind == SQLITE_INSERT || m_statementKind == SQLITE_UPDATE;
    double rowsAffected = changesRows ? double(sqlite3_changes(db)) : 0;
    double lastInsertRowID = m_statementKind == SQLITE_INSERT ? double(sqlite3_last_insert_rowid(db)) : 0;
    if (complete && !changesRows && m_statementKind != SQLITE_SELECT)
        reset();
    api::display::EventSystem& events = core->events();
    Atom argv[5] = { pondrak::nullObjectAtom, data ? data->toAtom() : pondrak::nullObjectAtom,
        core->doubleToAtom(rowsAffected), complete ? pondrak::trueAtom : pondrak::falseAtom, core->doubleToAtom(lastInsertRowID) };
    Atom result = events.apiClass(api::display::ApiClass::SQLResult)->construct(4, argv);
    if (!m_results) {
        auto* arrays = static_cast<pondrak::ArrayClass*>(scriptToplevel()->builtinClass(BuiltinClassId::Array));
        m_results = arrays->newArray();
    }
    m_results->setUintProperty(m_results->get_length(), result);
    events.dispatchEvent(this, events.newEvent(core->internStringLatin1("result"), false, false, api::display::ApiClass::SQLEvent));
    return 0;
}

pondrak::ScriptObject* SQLStatementObject::getResult()
{
    if (!m_results || m_results->get_length() == 0)
        return nullptr;
    return pondrak::playerlib::objectOf(m_results->pop());
}

} // namespace player
