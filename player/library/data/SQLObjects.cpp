// The SQL connection and statement natives over the engine, run on the calling thread.

#include "player/library/data/SQLObjects.h"

#include "api/display/EventSystem.h"
#include "player/library/app/AppSupport.h"
#include "player/library/data/SQLReports.h"
#include "player/library/filesystem/FileObjects.h"
#include "player/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/sql/PageCodec.h"
#include "third_party/sqlite/sqlite3_additions.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/XML/XMLObject.h"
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
#include <fstream>
#include <optional>
#include <strings.h>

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

// A copy of a checked key's 16 bytes, wiped when it goes, so no key outlives its use.
struct KeyBytes {
    explicit KeyBytes(pondrak::ByteArrayObject* key)
    {
        std::memcpy(bytes, key->store().data(), sizeof bytes);
    }
    ~KeyBytes() { explicit_bzero(bytes, sizeof bytes); }
    KeyBytes(const KeyBytes&) = delete;
    KeyBytes& operator=(const KeyBytes&) = delete;

    uint8_t bytes[16];
};

// Whether the file begins with the plain signature of the engine's files: such a file is
// not encrypted, and a key cannot be given for it.
bool isPlainDatabaseFile(const std::string& path)
{
    static const char signature[16] = "SQLite format 3";
    char head[16] {};
    std::ifstream file(path, std::ios::binary);
    return file.read(head, sizeof head) && std::memcmp(head, signature, sizeof head) == 0;
}

// An identifier for the engine: in double quotes, a double quote inside doubled.
std::string quotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

bool holdsNul(pondrak::String* text)
{
    return text && utf8Text(text).find('\0') != std::string::npos;
}

// The text of a column of the current row, empty for null.
std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(statement, column))) : std::string();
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
    pondrak::ByteArrayObject* key = checkKey(encryptionKey, reference, true);
    if (!pondrak::isNullOrUndefined(reference)) {
        pondrak::ClassClosure* files = core->events().apiClass(api::display::ApiClass::File);
        if (core->isOfType(reference, files->instanceTraits()))
            static_cast<FileObject*>(pondrak::atomPointer(reference))->checkRead();
    }
    finish("OPEN", openDatabase(reference, openMode, autoCompact, pageSize, key));
}

pondrak::ByteArrayObject* SQLConnectionObject::checkKey(Atom key, Atom reference, bool needsFile)
{
    PlayerAvmCore* core = playerCore();
    if (pondrak::isNullOrUndefined(key))
        return nullptr;
    auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(key));
    if (!bytes)
        core->toplevel()->throwTypeError(pondrak::kCheckTypeFailedError, core->atomToErrorString(key),
            core->internConstantStringLatin1("glimt.utils.ByteArray"));
    if (bytes->get_length() != 16)
        core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLKeySizeError, {});
    if (needsFile && pondrak::isNullOrUndefined(reference))
        core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLConfigurationError, {});
    return bytes;
}

Atom SQLConnectionObject::pathForReference(Atom reference, std::string& path, bool& existed)
{
    PlayerAvmCore* core = playerCore();
    path = ":memory:";
    existed = false;
    if (pondrak::isNullOrUndefined(reference))
        return 0;
    pondrak::ClassClosure* files = core->events().apiClass(api::display::ApiClass::File);
    if (!core->isOfType(reference, files->instanceTraits()))
        return playerError(core, BuiltinClassId::ArgumentError, kSQLReferenceError);
    auto* file = static_cast<FileObject*>(pondrak::atomPointer(reference));
    existed = file->get_exists();
    path = file->path();
    return 0;
}

Atom SQLConnectionObject::openDatabase(
    Atom reference, pondrak::String* openMode, bool autoCompact, int32_t pageSize, pondrak::ByteArrayObject* key)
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

    std::string path;
    bool existed = false;
    if (Atom error = pathForReference(reference, path, existed))
        return error;

    // The page codec is registered before the first connection opens: a plain connection may
    // attach an encrypted file or be asked to re-encrypt, and both need the codec's answers.
    storage::registerPageCodec();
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
    if (key) {
        if (existed && isPlainDatabaseFile(path)) {
            failure.detailId = 1011;
            failure.details = "An encryption key cannot be specified when the database is not encrypted.";
            return fail(14);
        }
        KeyBytes bytes(key);
        if (sqlite3_key(db, bytes.bytes, sizeof bytes.bytes) != SQLITE_OK)
            return fail(14);
    }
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
    // Reading the schema verifies the file and the key.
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
    m_schemaResults = nullptr;
    if (!m_db) {
        reportSuccess("CLOSE");
        return;
    }
    sqlite3* db = m_db;
    m_db = nullptr;
    resetStatements();
    if (sqlite3_in_transaction(db))
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    finish("CLOSE", closeHandle(db));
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
        finish("BEGIN", runText("BEGIN", text));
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
    finish(name, runText(name, sql));
}

bool SQLConnectionObject::get_connected()
{
    return m_db != nullptr;
}

// A deferred begin or a savepoint opens the transaction before any database is read: the
// connection has left autocommit, and a second begin would fail.
bool SQLConnectionObject::get_inTransaction()
{
    return m_db && (sqlite3_in_transaction(m_db) || !sqlite3_get_autocommit(m_db));
}

double SQLConnectionObject::get_lastInsertRowID()
{
    return m_db ? double(sqlite3_last_insert_rowid(m_db)) : 0;
}

double SQLConnectionObject::get_totalChanges()
{
    return m_db ? double(sqlite3_total_changes(m_db)) : 0;
}

// A failure is thrown, as a connection that works at once reports it; a success is the event
// the SQLEvent constant of the operation's name gives.
void SQLConnectionObject::finish(const char* name, Atom error)
{
    throwIfError(playerCore(), error);
    reportSuccess(name);
}

void SQLConnectionObject::reportSuccess(const char* name)
{
    PlayerAvmCore* core = playerCore();
    api::display::EventSystem& events = core->events();
    pondrak::ClassClosure* sqlEvents = events.apiClass(api::display::ApiClass::SQLEvent);
    pondrak::String* type = core->atomToString(core->toplevel()->getPublicProperty(sqlEvents->toAtom(), core->internStringLatin1(name)));
    events.dispatchEvent(this, events.newEvent(type, false, false, api::display::ApiClass::SQLEvent));
}

void SQLConnectionObject::checkNotInTransaction()
{
    if (get_inTransaction())
        playerCore()->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLInTransactionError, {});
}

void SQLConnectionObject::checkTransactionActive()
{
    if (!m_allowCommitRollback && !get_inTransaction())
        playerCore()->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLNoTransactionError, {});
}

void SQLConnectionObject::checkDatabaseName(pondrak::String* name)
{
    if (!name || name->length() == 0 || holdsNul(name))
        playerCore()->throwFormattedError(BuiltinClassId::ArgumentError, kSQLNameInvalidError, {});
}

int32_t SQLConnectionObject::pragma(const char* name)
{
    if (!m_db)
        return 0;
    char text[48];
    std::snprintf(text, sizeof text, "PRAGMA %s", name);
    return pragmaValue(m_db, text);
}

bool SQLConnectionObject::get_autoCompact()
{
    return pragma("auto_vacuum") == 1;
}

uint32_t SQLConnectionObject::get_pageSize()
{
    return uint32_t(pragma("page_size"));
}

uint32_t SQLConnectionObject::get_cacheSize()
{
    return uint32_t(pragma("cache_size"));
}

// The engine reads the size as a signed count of pages; the value is passed as scripts gave it.
void SQLConnectionObject::set_cacheSize(uint32_t value)
{
    checkConnected();
    checkNotInTransaction();
    char text[48];
    std::snprintf(text, sizeof text, "PRAGMA cache_size = %d", int32_t(value));
    sqlite3_exec(m_db, text, nullptr, nullptr, nullptr);
}

pondrak::String* SQLConnectionObject::get_columnNameStyle()
{
    static const char* const styles[] = { "default", "short", "long" };
    return playerCore()->internStringLatin1(m_db ? styles[m_columnNameStyle] : "default");
}

// "short" and "long" choose the engine's column naming; any other text the default. The
// statements compile afresh, so their rows take the new names.
void SQLConnectionObject::set_columnNameStyle(pondrak::String* value)
{
    checkConnected();
    if (!value)
        playerCore()->toplevel()->throwNullArgumentError("columnNameStyle");
    m_columnNameStyle = value->equalsLatin1("short") ? 1 : value->equalsLatin1("long") ? 2 : 0;
    static const char* const pragmas[][2] = {
        { "PRAGMA short_column_names = 0", "PRAGMA full_column_names = 0" },
        { "PRAGMA short_column_names = 1", "PRAGMA full_column_names = 0" },
        { "PRAGMA short_column_names = 0", "PRAGMA full_column_names = 1" },
    };
    for (const char* text : pragmas[m_columnNameStyle]) {
        if (sqlite3_exec(m_db, text, nullptr, nullptr, nullptr) != SQLITE_OK)
            playerCore()->toplevel()->throwArgumentError(pondrak::kInvalidParameterError);
    }
    resetStatements();
}

void SQLConnectionObject::reencrypt(Atom newEncryptionKey, Atom responder)
{
    checkConnected();
    checkNotInTransaction();
    pondrak::ByteArrayObject* key = checkKey(newEncryptionKey, pondrak::nullObjectAtom, false);
    if (!key)
        playerCore()->toplevel()->throwArgumentError(pondrak::kNullParameterError, "newEncryptionKey");
    refuseResponder(responder);
    finish("REENCRYPT", rekey(key));
}

// A failed re-key keeps the old key and reports no details: the engine's texts could only
// speak of the keys.
Atom SQLConnectionObject::rekey(pondrak::ByteArrayObject* key)
{
    SQLFailure failure { "REENCRYPT" };
    {
        KeyBytes bytes(key);
        failure.code = sqlite3_rekey(m_db, bytes.bytes, sizeof bytes.bytes);
    }
    if (failure.code == SQLITE_OK)
        return 0;
    return newSQLError(*playerCore(), failure)->toAtom();
}

// The text of a savepoint statement: the given name, or one of the connection's own
// ("$qor_sp$" and a number, the most recent taken back first), quoted. An empty name or one
// holding a NUL is refused with 3141.
Atom SQLConnectionObject::savepointText(const char* name, const char* verb, pondrak::String* given, bool generate)
{
    std::string savepoint;
    if (!given) {
        if (generate) {
            savepoint = "$qor_sp$" + std::to_string(m_savepoints.size());
            m_savepoints.push_back(savepoint);
        } else if (!m_savepoints.empty()) {
            savepoint = m_savepoints.back();
            m_savepoints.pop_back();
        }
    } else {
        if (given->length() == 0 || holdsNul(given))
            return playerError(playerCore(), BuiltinClassId::ArgumentError, kSQLConfigurationError);
        savepoint = utf8Text(given);
    }
    std::string text = std::string(verb) + " " + quotedName(savepoint) + ";";
    return runText(name, text.c_str());
}

void SQLConnectionObject::setSavepoint(pondrak::String* name, Atom responder)
{
    checkConnected();
    refuseResponder(responder);
    throwIfError(playerCore(), savepointText("SET_SAVEPOINT", "savepoint", name, true));
    m_allowCommitRollback = true;
    reportSuccess("SET_SAVEPOINT");
}

void SQLConnectionObject::releaseSavepoint(pondrak::String* name, Atom responder)
{
    checkConnected();
    checkTransactionActive();
    refuseResponder(responder);
    finish("RELEASE_SAVEPOINT", savepointText("RELEASE_SAVEPOINT", "release savepoint", name, false));
}

void SQLConnectionObject::rollbackToSavepoint(pondrak::String* name, Atom responder)
{
    checkConnected();
    checkTransactionActive();
    refuseResponder(responder);
    finish("ROLLBACK_TO_SAVEPOINT", savepointText("ROLLBACK_TO_SAVEPOINT", "rollback to", name, false));
}

int32_t SQLConnectionObject::runBound(
    SQLFailure& failure, const char* sql, const std::vector<std::string>& texts, pondrak::ByteArrayObject* key)
{
    sqlite3_stmt* statement = nullptr;
    failure.code = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    if (failure.code != SQLITE_OK) {
        fetchDetails(m_db, failure);
        return failure.code;
    }
    int index = 1;
    for (const std::string& text : texts)
        sqlite3_bind_text(statement, index++, text.data(), int(text.size()), SQLITE_TRANSIENT);
    // The key is bound without a copy of the engine's own and unbound before its bytes are
    // wiped; the engine keeps it only in the attached database's codec.
    std::optional<KeyBytes> bytes;
    if (key) {
        bytes.emplace(key);
        sqlite3_bind_blob(statement, index, bytes->bytes, sizeof bytes->bytes, SQLITE_STATIC);
    } else if (std::strstr(sql, " key ?")) {
        sqlite3_bind_zeroblob(statement, index, 0);
    }
    failure.code = sqlite3_step(statement);
    if (failure.code == SQLITE_DONE || failure.code == SQLITE_ROW)
        failure.code = SQLITE_OK;
    else
        fetchDetails(m_db, failure);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    sqlite3_finalize(statement);
    return failure.code;
}

// The database name and the file are bound, so no name reaches the statement's text; without
// a key of its own the attached database is not encrypted.
void SQLConnectionObject::attach(pondrak::String* name, Atom reference, Atom responder, Atom encryptionKey)
{
    checkDatabaseName(name);
    checkConnected();
    checkNotInTransaction();
    pondrak::ByteArrayObject* key = checkKey(encryptionKey, reference, true);
    if (!pondrak::isNullOrUndefined(reference)) {
        pondrak::ClassClosure* files = playerCore()->events().apiClass(api::display::ApiClass::File);
        if (playerCore()->isOfType(reference, files->instanceTraits()))
            static_cast<FileObject*>(pondrak::atomPointer(reference))->checkRead();
    }
    refuseResponder(responder);
    finish("ATTACH", attachDatabase(name, reference, key));
}

Atom SQLConnectionObject::attachDatabase(pondrak::String* name, Atom reference, pondrak::ByteArrayObject* key)
{
    std::string path;
    bool existed = false;
    if (Atom error = pathForReference(reference, path, existed))
        return error;
    SQLFailure failure { "ATTACH" };
    if (key && existed && isPlainDatabaseFile(path)) {
        failure.code = 14;
        failure.detailId = 1011;
        failure.details = "An encryption key cannot be specified when the database is not encrypted.";
        return newSQLError(*playerCore(), failure)->toAtom();
    }
    std::string database = utf8Text(name);
    if (runBound(failure, "attach ? as ? key ?;", { path, database }, key) != SQLITE_OK) {
        if (failure.code == SQLITE_ERROR)
            failure.code = SQLITE_CANTOPEN;
        // The file, by its name only: a full path would tell where the application lives.
        if (failure.detailId == 2201) {
            std::string file = path.substr(path.find_last_of("/:") == std::string::npos ? 0 : path.find_last_of("/:") + 1);
            failure.details += ": '" + file + "'";
            failure.arguments = { file };
        }
        return newSQLError(*playerCore(), failure)->toAtom();
    }
    if (!existed) {
        std::string pragma = "PRAGMA " + quotedName(database) + ".user_version = " + std::to_string(kCreatedUserVersion);
        sqlite3_exec(m_db, pragma.c_str(), nullptr, nullptr, nullptr);
    }
    return 0;
}

Atom SQLConnectionObject::runNamed(const char* name, const char* verb, pondrak::String* given)
{
    SQLFailure failure { name };
    if (!std::strcmp(name, "DETACH")) {
        if (runBound(failure, "detach ?;", { utf8Text(given) }) == SQLITE_OK)
            return 0;
        return newSQLError(*playerCore(), failure)->toAtom();
    }
    std::string text = given ? std::string(verb) + " " + quotedName(utf8Text(given)) + ";" : std::string(verb) + ";";
    return runText(name, text.c_str());
}

void SQLConnectionObject::detach(pondrak::String* name, Atom responder)
{
    checkDatabaseName(name);
    checkConnected();
    checkNotInTransaction();
    refuseResponder(responder);
    finish("DETACH", runNamed("DETACH", "detach", name));
}

// A resource name is one identifier (a database, table or index), quoted.
void SQLConnectionObject::analyze(pondrak::String* resourceName, Atom responder)
{
    checkConnected();
    if (holdsNul(resourceName))
        playerCore()->throwFormattedError(BuiltinClassId::ArgumentError, kSQLNameInvalidError, {});
    refuseResponder(responder);
    finish("ANALYZE", runNamed("ANALYZE", "analyze", resourceName));
}

void SQLConnectionObject::deanalyze(Atom responder)
{
    checkConnected();
    checkNotInTransaction();
    refuseResponder(responder);
    finish("DEANALYZE", runText("DEANALYZE", "delete from sqlite_stat1;"));
}

void SQLConnectionObject::compact(Atom responder)
{
    checkConnected();
    checkNotInTransaction();
    refuseResponder(responder);
    finish("COMPACT", runText("COMPACT", "vacuum;"));
}

// On a connection that works at once there is never a statement running to stop: the
// statements are reset and an open transaction rolled back.
void SQLConnectionObject::cancel(Atom responder)
{
    checkConnected();
    resetStatements();
    if (get_inTransaction())
        rollback(responder);
}

// The kind of object a schema class selects: "table", "view", "index", "trigger", or none
// for null; ArgumentError 3111 for any other class.
void SQLConnectionObject::loadSchema(pondrak::ClassClosure* type, pondrak::String* name, pondrak::String* database,
    bool includeColumnSchema, Atom responder)
{
    PlayerAvmCore* core = playerCore();
    checkConnected();
    const char* word = nullptr;
    if (type) {
        static const std::pair<api::display::ApiClass, const char*> kinds[] = {
            { api::display::ApiClass::SQLIndexSchema, "index" },
            { api::display::ApiClass::SQLTableSchema, "table" },
            { api::display::ApiClass::SQLTriggerSchema, "trigger" },
            { api::display::ApiClass::SQLViewSchema, "view" },
        };
        for (const auto& kind : kinds) {
            if (type == core->events().apiClass(kind.first))
                word = kind.second;
        }
        if (!word)
            core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLSchemaTypeError, {});
    }
    if (holdsNul(name) || holdsNul(database))
        core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLNameInvalidError, {});
    refuseResponder(responder);
    throwIfError(core,
        buildSchema(word ? core->internStringLatin1(word) : nullptr, name, database ? database : core->internStringLatin1("main"),
            includeColumnSchema));
    reportSuccess("SCHEMA");
}

namespace {

// The filters of a schema query: by name (?1) and type (?2), never the engine's own objects
// (names beginning "sqlite"), with the details of an empty outcome.
struct SchemaFilter {
    const char* where;
    int32_t detailId;
    const char* details;
};

const SchemaFilter& schemaFilter(bool byType, bool byName)
{
    static const SchemaFilter filters[] = {
        { " where (tbl_name not like '%sqlite_%') and (name not like '%sqlite_%')", 1010,
            "No schema objects in database '%3' were found." },
        { " where type = ?2 and (tbl_name not like '%sqlite_%') and (name not like '%sqlite_%')", 1009,
            "No schema objects with type '%2' in database '%3' were found." },
        { " where (name = ?1 or tbl_name = ?1) and (tbl_name not like '%sqlite_%') and (name not like '%sqlite_%')", 1008,
            "The schema object with name '%1' in database '%3' was not found." },
        { " where (name = ?1 or (tbl_name = ?1 and tbl_name not like '%sqlite_%')) and type = ?2", 1007,
            "The schema object with name '%1' of type '%2' in database '%3' was not found." },
    };
    return filters[(byName ? 2 : 0) + (byType ? 1 : 0)];
}

} // namespace

Atom SQLConnectionObject::buildSchema(pondrak::String* type, pondrak::String* name, pondrak::String* database,
    bool includeColumns)
{
    PlayerAvmCore* core = playerCore();
    api::display::EventSystem& events = core->events();
    std::string typeText = utf8Text(type);
    std::string nameText = utf8Text(name);
    std::string databaseText = utf8Text(database);
    const SchemaFilter& filter = schemaFilter(type != nullptr, name != nullptr);
    std::string query = "select name, sql, tbl_name, type from "
        + (databaseText == "temp" ? std::string("sqlite_temp_master") : quotedName(databaseText) + ".sqlite_master")
        + filter.where + ";";

    SQLFailure failure { "SCHEMA" };
    // The details of an empty outcome, with the texts they name as their arguments.
    auto notFound = [&] {
        failure.detailId = filter.detailId;
        const std::string* fills[] = { &nameText, &typeText, &databaseText };
        for (const char* c = filter.details; *c; ++c) {
            if (*c == '%' && c[1] >= '1' && c[1] <= '3') {
                failure.details += *fills[c[1] - '1'];
                failure.arguments.push_back(*fills[c[1] - '1']);
                ++c;
            } else {
                failure.details += *c;
            }
        }
    };
    sqlite3_stmt* statement = nullptr;
    failure.code = sqlite3_prepare_v2(m_db, query.c_str(), -1, &statement, nullptr);
    if (failure.code != SQLITE_OK) {
        sqlite3_finalize(statement);
        notFound();
        return newSQLError(*core, failure)->toAtom();
    }
    if (name)
        sqlite3_bind_text(statement, 1, nameText.data(), int(nameText.size()), SQLITE_STATIC);
    if (type)
        sqlite3_bind_text(statement, 2, typeText.data(), int(typeText.size()), SQLITE_STATIC);

    Atom none[1] = { pondrak::nullObjectAtom };
    pondrak::ScriptObject* result = api::display::objectOfAtom(events.apiClass(api::display::ApiClass::SQLSchemaResult)->construct(0, none));
    pondrak::Toplevel* toplevel = core->toplevel();
    auto list = [&](const char* property) {
        return static_cast<pondrak::ArrayObject*>(
            api::display::objectOfAtom(toplevel->getPublicProperty(result->toAtom(), core->internStringLatin1(property))));
    };
    pondrak::ArrayObject* tables = list("tables");
    pondrak::ArrayObject* views = list("views");
    pondrak::ArrayObject* indices = list("indices");
    pondrak::ArrayObject* triggers = list("triggers");
    int rows = 0;
    while ((failure.code = sqlite3_step(statement)) == SQLITE_ROW) {
        ++rows;
        std::string kind = columnText(statement, 3);
        std::string objectName = columnText(statement, 0);
        std::string tableName = columnText(statement, 2);
        Atom argv[5] = { pondrak::nullObjectAtom, database->toAtom(), pondrak::playerlib::utf8(core, objectName)->toAtom(),
            sqlite3_column_type(statement, 1) == SQLITE_NULL ? pondrak::nullObjectAtom
                                                             : pondrak::playerlib::utf8(core, columnText(statement, 1))->toAtom(),
            pondrak::playerlib::utf8(core, tableName)->toAtom() };
        if (kind == "table" || kind == "view") {
            bool isView = kind == "view";
            argv[4] = includeColumns ? columnSchemas(databaseText, tableName, isView) : pondrak::nullObjectAtom;
            Atom made = events.apiClass(isView ? api::display::ApiClass::SQLViewSchema : api::display::ApiClass::SQLTableSchema)
                            ->construct(4, argv);
            pondrak::ArrayObject* target = isView ? views : tables;
            target->setUintProperty(target->get_length(), made);
        } else if (kind == "index" || kind == "trigger") {
            bool isIndex = kind == "index";
            Atom made = events.apiClass(isIndex ? api::display::ApiClass::SQLIndexSchema : api::display::ApiClass::SQLTriggerSchema)
                            ->construct(4, argv);
            pondrak::ArrayObject* target = isIndex ? indices : triggers;
            target->setUintProperty(target->get_length(), made);
        }
    }
    if (failure.code == SQLITE_DONE && rows > 0)
        failure.code = SQLITE_OK;
    else if (failure.code == SQLITE_DONE)
        failure.code = SQLITE_ERROR;
    if (failure.code != SQLITE_OK)
        notFound();
    sqlite3_finalize(statement);
    if (failure.code != SQLITE_OK)
        return newSQLError(*core, failure)->toAtom();
    if (!m_schemaResults) {
        auto* arrays = static_cast<pondrak::ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array));
        m_schemaResults = arrays->newArray();
    }
    m_schemaResults->setUintProperty(m_schemaResults->get_length(), result->toAtom());
    return 0;
}

// The columns of a table or view as SQLColumnSchema objects: the names from a query of the
// object in its own database, with the short names whatever the connection's style; a table's
// from the declarations (a column whose declaration cannot be found is left out), a view's
// nullable, not keys, with the binary collation.
Atom SQLConnectionObject::columnSchemas(const std::string& database, const std::string& table, bool isView)
{
    PlayerAvmCore* core = playerCore();
    api::display::EventSystem& events = core->events();
    auto* arrays = static_cast<pondrak::ArrayClass*>(core->toplevel()->builtinClass(BuiltinClassId::Array));
    pondrak::ArrayObject* columns = arrays->newArray();
    bool longNames = pragma("full_column_names") == 1;
    if (longNames) {
        sqlite3_exec(m_db, "PRAGMA short_column_names = 1", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA full_column_names = 0", nullptr, nullptr, nullptr);
    }
    std::string query = "select * from " + quotedName(database) + "." + quotedName(table) + ";";
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(m_db, query.c_str(), -1, &statement, nullptr);
    if (longNames) {
        sqlite3_exec(m_db, "PRAGMA short_column_names = 0", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA full_column_names = 1", nullptr, nullptr, nullptr);
    }
    for (int i = 0; code == SQLITE_OK && i < sqlite3_column_count(statement); ++i) {
        const char* column = sqlite3_column_name(statement, i);
        const char* dataType = nullptr;
        const char* collation = nullptr;
        int notNull = 0, primaryKey = 0, autoIncrement = 0;
        if (!isView
            && sqlite3_table_column_metadata(m_db, database.c_str(), table.c_str(), column, &dataType, &collation, &notNull,
                   &primaryKey, &autoIncrement) != SQLITE_OK)
            continue;
        bool noCase = collation && !strcasecmp(collation, "NOCASE");
        Atom argv[7] = { pondrak::nullObjectAtom, pondrak::playerlib::utf8(core, column)->toAtom(),
            primaryKey == 1 ? pondrak::trueAtom : pondrak::falseAtom, notNull == 0 ? pondrak::trueAtom : pondrak::falseAtom,
            autoIncrement == 1 ? pondrak::trueAtom : pondrak::falseAtom,
            dataType ? pondrak::playerlib::utf8(core, dataType)->toAtom() : pondrak::nullObjectAtom,
            core->internStringLatin1(noCase ? "noCase" : "binary")->toAtom() };
        columns->setUintProperty(columns->get_length(), events.apiClass(api::display::ApiClass::SQLColumnSchema)->construct(6, argv));
    }
    sqlite3_finalize(statement);
    return columns->toAtom();
}

pondrak::ScriptObject* SQLConnectionObject::getSchemaResult()
{
    if (!m_schemaResults || m_schemaResults->get_length() == 0)
        return nullptr;
    return pondrak::playerlib::objectOf(m_schemaResults->pop());
}

void SQLConnectionObject::registerUpdateNotification()
{
    ++m_updateNotificationCount;
}

void SQLConnectionObject::unregisterUpdateNotification()
{
    if (m_updateNotificationCount > 0)
        --m_updateNotificationCount;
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
    m_complete = true;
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
    if (get_executing())
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLTextWhileExecutingError, {});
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
    return !m_complete;
}

void SQLStatementObject::next(int32_t prefetch, Atom responder)
{
    PlayerAvmCore* core = playerCore();
    if (!get_executing() || !m_stmt || !m_connection || !m_connection->db())
        core->throwFormattedError(
            BuiltinClassId::IllegalOperationError, kSQLResultCompleteError, { core->internStringLatin1("SQLStatement.next") });
    refuseResponder(responder);
    throwIfError(core, step(prefetch));
}

// Rows not read yet are dropped; the statement can run again.
void SQLStatementObject::cancel()
{
    if (get_executing())
        reset();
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
            code = bindDate(parameter.index, static_cast<pondrak::DateObject*>(pondrak::atomPointer(value)));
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
        } else if (auto* xml = dynamic_cast<pondrak::XMLObject*>(api::display::objectOfAtom(value))) {
            std::string text = utf8Text(xml->toXMLString());
            code = sqlite3_bind_text(m_stmt, parameter.index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        } else if (auto* list = dynamic_cast<pondrak::XMLListObject*>(api::display::objectOfAtom(value))) {
            std::string text = utf8Text(list->toXMLString());
            code = sqlite3_bind_text(m_stmt, parameter.index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        } else if (pondrak::atomKind(value) == pondrak::kObjectType) {
            // Any other object, a ByteArray too, is stored serialized; reading it back gives
            // an equal object.
            Atom none[1] = { pondrak::nullObjectAtom };
            auto* bytes = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(
                scriptToplevel()->builtinClass(BuiltinClassId::ByteArray)->construct(0, none)));
            bytes->writeObject(value);
            code = sqlite3_bind_blob(m_stmt, parameter.index, bytes->store().data(), int(bytes->store().length()), SQLITE_TRANSIENT);
        }
        if (code != SQLITE_OK) {
            failure.code = code;
            fetchDetails(m_connection->db(), failure);
            return false;
        }
    }
    return true;
}

// A date's local calendar components; a time value that is not finite or out of the range of
// dates gives components that arrive as 0 (the month as 1).
int SQLStatementObject::bindDate(int index, pondrak::DateObject* date)
{
    double time = date->time();
    if (!std::isfinite(time) || std::fabs(time) > 8.64e15) {
        return sqlite3_bind_date(m_stmt, index, 0, 1, 0, 0, 0, 0, 0);
    }
    auto* dates = static_cast<pondrak::DateClass*>(scriptToplevel()->builtinClass(BuiltinClassId::Date));
    pondrak::DateObject* local = dates->newDate(std::trunc(time));
    auto part = [](double value) { return pondrak::AvmCore::doubleToInt32(value); };
    return sqlite3_bind_date(m_stmt, index, part(local->getFullYear()), part(local->getMonth()) + 1, part(local->getDate()),
        part(local->getHours()), part(local->getMinutes()), part(local->getSeconds()), part(local->getMilliseconds()));
}

// The value of a column of the current row for a row object. A value that cannot be made
// (a blob that does not decode, a Date the text does not give) leaves `made` false.
Atom SQLStatementObject::guardedColumnValue(int column, int affinity, bool& made)
{
    made = false;
    Atom value = pondrak::undefinedAtom;
    pondrak::ExceptionFrame frame;
    frame.beginTry(core(), pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer) == 0) {
        value = columnValue(column, affinity);
        frame.endTry();
        made = true;
    } else {
        frame.beginCatch();
    }
    return value;
}

// Markup in a column of the XML kinds; the text itself when it is not well formed.
Atom SQLStatementObject::markupValue(pondrak::String* text, BuiltinClassId kind)
{
    Atom value = text->toAtom();
    pondrak::ExceptionFrame frame;
    frame.beginTry(core(), pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer) == 0) {
        Atom argv[2] = { pondrak::nullObjectAtom, text->toAtom() };
        value = scriptToplevel()->builtinClass(kind)->construct(1, argv);
        frame.endTry();
    } else {
        frame.beginCatch();
    }
    return value;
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
        if (affinity == 'f') {
            // The day number split into calendar components, read as local time.
            double c[7];
            sqlite3_day_to_components(number, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]);
            Atom argv[8] = { pondrak::nullObjectAtom, core->doubleToAtom(c[0]), core->doubleToAtom(c[1] - 1),
                core->doubleToAtom(c[2]), core->doubleToAtom(c[3]), core->doubleToAtom(c[4]), core->doubleToAtom(c[5]),
                core->doubleToAtom(c[6]) };
            return scriptToplevel()->builtinClass(BuiltinClassId::Date)->construct(7, argv);
        }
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
        if (affinity == 'f') {
            Atom argv[2] = { pondrak::nullObjectAtom, text->toAtom() };
            return scriptToplevel()->builtinClass(BuiltinClassId::Date)->construct(1, argv);
        }
        if (affinity == 'A')
            return markupValue(text, BuiltinClassId::XML);
        if (affinity == 'B')
            return markupValue(text, BuiltinClassId::XMLList);
        return text->toAtom();
    }
    case SQLITE_BLOB: {
        Atom none[1] = { pondrak::nullObjectAtom };
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            api::display::objectOfAtom(scriptToplevel()->builtinClass(BuiltinClassId::ByteArray)->construct(0, none)));
        int length = sqlite3_column_bytes(m_stmt, column);
        const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, column));
        bytes->set_length(uint32_t(length));
        if (length > 0)
            std::memcpy(bytes->store().data(), blob, size_t(length));
        bytes->set_position(0);
        return bytes->readObject();
    }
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
    for (size_t i = 0; i < names.size(); ++i) {
        bool made = false;
        Atom value = guardedColumnValue(int(i), affinities[i], made);
        if (made)
            scriptToplevel()->setPublicProperty(row->toAtom(), core->internStringAtom(pondrak::playerlib::utf8(core, names[i])->toAtom()), value);
    }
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
    if (get_executing())
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLExecutingError, {});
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
    return step(prefetch);
}

// Steps up to `prefetch` rows (all for -1, none for 0) into a SQLResult; a statement with rows
// left stays executing until next reads them or it is cancelled.
Atom SQLStatementObject::step(int32_t prefetch)
{
    PlayerAvmCore* core = playerCore();
    sqlite3* db = m_connection->db();
    SQLFailure failure { "EXECUTE" };
    auto fail = [&] {
        reset();
        return newSQLError(*core, failure)->toAtom();
    };
    // Rows changed while someone listens for row changes are reported once the run is over:
    // a listener may use the connection, which the engine's hook must not.
    m_changes.clear();
    pondrak::ArrayObject* data = nullptr;
    bool complete = prefetch != 0;
    if (prefetch > 0 || prefetch == -1) {
        if (m_connection->updateNotificationCount() > 0) {
            sqlite3_update_hook(
                db,
                [](void* statement, int action, const char*, const char* table, sqlite3_int64 rowID) {
                    static_cast<SQLStatementObject*>(statement)->m_changes.push_back({ action, table ? table : "", rowID });
                },
                this);
        }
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
        sqlite3_update_hook(db, nullptr, nullptr);
        if (failure.code != SQLITE_ROW && failure.code != SQLITE_DONE) {
            fetchDetails(db, failure);
            if (failure.code == SQLITE_INTERRUPT)
                failure.code = SQLITE_ABORT;
            return fail();
        }
        complete = failure.code == SQLITE_DONE;
    }
    m_complete = complete;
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
    reportUpdates();
    events.dispatchEvent(this, events.newEvent(core->internStringLatin1("result"), false, false, api::display::ApiClass::SQLEvent));
    return 0;
}

void SQLStatementObject::reportUpdates()
{
    PlayerAvmCore* core = playerCore();
    api::display::EventSystem& events = core->events();
    // By index: a listener may run this statement again, which starts a new list.
    for (size_t i = 0; i < m_changes.size() && m_connection; ++i) {
        const RowChange& change = m_changes[i];
        const char* type = change.action == SQLITE_INSERT ? "insert" : change.action == SQLITE_DELETE ? "delete" : "update";
        Atom argv[2] = { pondrak::playerlib::utf8(core, change.table)->toAtom(), core->doubleToAtom(double(change.rowID)) };
        events.dispatchEvent(m_connection,
            events.newEvent(core->internStringLatin1(type), false, false, api::display::ApiClass::SQLUpdateEvent, argv, 2));
    }
    m_changes.clear();
}

pondrak::ScriptObject* SQLStatementObject::getResult()
{
    if (!m_results || m_results->get_length() == 0)
        return nullptr;
    return pondrak::playerlib::objectOf(m_results->pop());
}

} // namespace player
