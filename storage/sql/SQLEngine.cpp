#include "storage/sql/SQLEngine.h"

#include "storage/sql/PageCodec.h"
#include "third_party/sqlite/sqlite3_additions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>

namespace storage {

namespace {

// Used twice for a new file: as the compatibility version of the open connection and as the stored
// user version, so that a later open reads back the same value.
constexpr int32_t kCreatedUserVersion = 3300101;

// The text of a column of the current row, empty for null.
std::string columnText(sqlite3_stmt* statement, int column)
{
    // The text is fetched before the byte count, so the count belongs to the UTF-8 form even when
    // the database stores UTF-16. Taking the length explicitly keeps text with embedded zero bytes
    // whole.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(statement, column))) : std::string();
}

} // namespace

bool isPlainSQLFile(const std::string& path)
{
    // The 15 characters and their terminating zero make up the 16 bytes compared. A file shorter
    // than that, an empty one included, fails the read and does not count as plain.
    static const char signature[16] = "SQLite format 3";
    char head[16] {};
    std::ifstream file(path, std::ios::binary);
    return file.read(head, sizeof head) && std::memcmp(head, signature, sizeof head) == 0;
}

void fetchErrorDetails(sqlite3* db, SQLFailure& failure)
{
    // The caller sets `failure.code` first: with a code of success, row or done this returns
    // without looking at the handle.
    if (!db || failure.code == SQLITE_OK || failure.code == SQLITE_ROW || failure.code == SQLITE_DONE)
        return;
    sqlite3_error_details* record = sqlite3_error_detail(db);
    if (!record)
        return;
    failure.detailId = record->detailId;
    if (record->zMessage) {
        failure.details = record->zMessage;
        // A null argument becomes an empty string, so the later ones keep their positions.
        for (int i = 0; i < record->nArg; ++i)
            failure.arguments.emplace_back(record->azArg[i] ? record->azArg[i] : "");
    }
    // The record is freed only after its texts have been copied into the failure.
    sqlite3_error_detail_free(record);
}

bool isInTransaction(sqlite3* db)
{
    if (!db)
        return false;
    // Both questions are asked under one hold of the mutex, so they describe the same moment.
    // SQLite's connection mutex is recursive, so engine calls made inside may enter it again.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    bool open = sqlite3_in_transaction(db) || !sqlite3_get_autocommit(db);
    sqlite3_mutex_leave(mutex);
    return open;
}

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

std::string quotedSQLName(const std::string& name)
{
    // For example, the name a"b becomes "a""b", which the engine reads as one identifier.
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

SQLKey::SQLKey(const uint8_t* bytes)
{
    std::memcpy(m_bytes, bytes, sizeof m_bytes);
}

SQLKey::~SQLKey()
{
    // A plain memset of memory about to go away may be dropped by the compiler as a dead store;
    // explicit_bzero may not.
    explicit_bzero(m_bytes, sizeof m_bytes);
}

sqlite3* openSQLDatabase(const SQLOpenRequest& request, SQLFailure& failure)
{
    // The page codec is registered before the first connection opens: a plain connection may
    // attach an encrypted file or be asked to re-encrypt, and both need the codec's answers.
    registerPageCodec();
    sqlite3* db = nullptr;
    // Shared way out of each failing step. It replaces `failure.code` and closes the handle, so
    // anything read from the handle has to be fetched before it is called. Closing a null handle
    // does nothing.
    auto fail = [&](int32_t code) -> sqlite3* {
        failure.code = code;
        sqlite3_close_v2(db);
        return nullptr;
    };
    // A failed open can still leave a handle behind, which `fail` closes.
    if (sqlite3_open_v2(request.path.c_str(), &db, request.flags, nullptr) != SQLITE_OK) {
        failure.detailId = 1001;
        failure.details = "Connection closed.";
        return fail(SQLITE_CANTOPEN);
    }
    // Holds only while the database is being opened; the last step sets the version again from the
    // user version.
    sqlite3_set_compat_version(db, 0);
    if (request.key) {
        // A file just being created has no content to check, so only one that existed is examined.
        // This comes before the key is set, to report a clear refusal instead of a failed schema
        // read.
        if (request.existed && isPlainSQLFile(request.path)) {
            failure.detailId = 1011;
            failure.details = "An encryption key cannot be specified when the database is not encrypted.";
            return fail(SQLITE_CANTOPEN);
        }
        if (sqlite3_key(db, request.key->data(), SQLKey::kSize) != SQLITE_OK)
            return fail(SQLITE_CANTOPEN);
    }
    // Encoding, auto-vacuum and page size shape a database only before its first content is
    // written, so they precede the schema read and the user version. A file that already has
    // content keeps its own encoding.
    if (sqlite3_exec(db, "PRAGMA encoding = 'UTF-16'", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The real code is stored first because `fetchErrorDetails` ignores a failure whose code
        // is still 0; `fail` then replaces it with SQLITE_CANTOPEN, while the details stay.
        failure.code = sqlite3_errcode(db);
        fetchErrorDetails(db, failure);
        return fail(SQLITE_CANTOPEN);
    }
    if (request.autoCompact && sqlite3_exec(db, "PRAGMA auto_vacuum = 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failure.detailId = 1005;
        failure.details = "Auto compact could not be turned on.";
        return fail(SQLITE_CANTOPEN);
    }
    if (request.pageSize != 1024) {
        std::string pragma = "PRAGMA page_size = " + std::to_string(request.pageSize);
        if (sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            failure.detailId = 1006;
            failure.details = "The pageSize value could not be set.";
            return fail(SQLITE_CANTOPEN);
        }
    }
    // Reading the schema verifies the file and the key.
    sqlite3_stmt* probe = nullptr;
    // Compiling is enough, without a step: the engine has to load the schema to resolve the table,
    // and so reads the first page. 28 is the length of the query text. Unlike the earlier steps, a
    // failure here keeps the engine's own code.
    int code = sqlite3_prepare_v2(db, "select * from sqlite_master;", 28, &probe, nullptr);
    sqlite3_finalize(probe);
    if (code != SQLITE_OK) {
        failure.code = code;
        fetchErrorDetails(db, failure);
        return fail(code);
    }
    // An existing file that never had a user version reports 0 and so gets compatibility version
    // 0.
    if (request.existed) {
        sqlite3_set_compat_version(db, pragmaValue(db, "PRAGMA user_version"));
    } else {
        sqlite3_set_compat_version(db, kCreatedUserVersion);
        std::string pragma = "PRAGMA main.user_version = " + std::to_string(kCreatedUserVersion);
        sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    }
    return db;
}

// --- Statements and connections

SQLStatementState::~SQLStatementState()
{
    sqlite3_finalize(stmt);
}

// Puts the state back to that of a statement never compiled. Finalizing null does nothing, so a
// repeated reset is harmless. The cancel mark is cleared too, or an old cancel would stop the next
// execution.
void SQLStatementState::resetLocked()
{
    sqlite3_finalize(stmt);
    stmt = nullptr;
    statementKind = -1;
    cancelRequested = false;
    complete = true;
}

// A statement being stepped (a row object's constructor may close the connection or cancel
// the statement) is only marked: its execution stops at the next row and resets it then.
void SQLStatementState::reset()
{
    // Checked before the lock is taken: the execution holds the lock while it steps, and a reset
    // coming from inside that step would wait on its own thread for ever, as the mutex is not
    // recursive.
    if (running.load()) {
        cancelRequested = true;
        return;
    }
    std::lock_guard<std::mutex> held(lock);
    resetLocked();
}

SQLConnectionState::~SQLConnectionState()
{
    closeDatabase();
}

void SQLConnectionState::addStatement(const std::shared_ptr<SQLStatementState>& statement)
{
    std::lock_guard<std::mutex> held(m_statementsLock);
    // Adding a statement twice keeps one entry. Entries whose statement is gone are passed over
    // here and dropped by `removeStatement`.
    for (const std::weak_ptr<SQLStatementState>& known : m_statements) {
        if (known.lock() == statement)
            return;
    }
    m_statements.push_back(statement);
}

void SQLConnectionState::removeStatement(const SQLStatementState* statement)
{
    std::lock_guard<std::mutex> held(m_statementsLock);
    m_statements.erase(std::remove_if(m_statements.begin(), m_statements.end(),
                           [&](const std::weak_ptr<SQLStatementState>& known) {
                               // An entry whose statement no longer exists is erased along with
                               // the one asked for.
                               std::shared_ptr<SQLStatementState> live = known.lock();
                               return !live || live.get() == statement;
                           }),
        m_statements.end());
}

void SQLConnectionState::resetStatements()
{
    // Strong references are gathered under the list lock, and the resets run after it is released.
    // A reset may wait for a statement's own lock, and holding the list meanwhile would block
    // adding and removing; the references keep the states alive until their turn.
    std::vector<std::shared_ptr<SQLStatementState>> live;
    {
        std::lock_guard<std::mutex> held(m_statementsLock);
        for (const std::weak_ptr<SQLStatementState>& known : m_statements) {
            if (std::shared_ptr<SQLStatementState> statement = known.lock())
                live.push_back(std::move(statement));
        }
    }
    for (const std::shared_ptr<SQLStatementState>& statement : live)
        statement->reset();
}

void SQLConnectionState::closeDatabase()
{
    // The exchange lets just one caller take the handle. A second close, such as the destructor's
    // after an explicit one, finds null and returns.
    sqlite3* handle = db.exchange(nullptr);
    if (!handle)
        return;
    transactionOpen = false;
    // Compiled forms go first, since open statements can keep a transaction busy. A running
    // statement is only marked and keeps its compiled form for now.
    resetStatements();
    if (isInTransaction(handle))
        sqlite3_exec(handle, "rollback;", nullptr, nullptr, nullptr);
    // The v2 close accepts statements not yet finalized: the engine keeps the connection until the
    // last of them goes, which covers one that was only marked.
    sqlite3_close_v2(handle);
}

void SQLConnectionState::noteTransactionState()
{
    // After a close the handle is null, which counts as no transaction.
    transactionOpen = isInTransaction(db.load());
}

// --- Parameters and rows

bool bindSQLParameters(sqlite3* db, sqlite3_stmt* statement, std::vector<SQLParameter>& parameters, SQLFailure& failure)
{
    // The count is the highest parameter index in the SQL, and a named parameter used twice counts
    // once. SQL without parameters skips this check; values given for it then fail below, a named
    // one as unknown and a positional one when bound.
    int count = sqlite3_bind_parameter_count(statement);
    if (count > 0 && size_t(count) != parameters.size()) {
        failure.code = SQLITE_ERROR;
        failure.detailId = 1004;
        failure.details = "Mismatch in parameter count. Found " + std::to_string(count) + " in SQL specified and "
            + std::to_string(parameters.size()) + " value(s) set in parameters property.\n";
        failure.arguments = { std::to_string(count), std::to_string(parameters.size()) };
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i) {
            // A bare ? has no name and is left out of the list. With :a and :b expected and one
            // value given, the text goes on with "Expecting values for ':a' and ':b'".
            if (const char* name = sqlite3_bind_parameter_name(statement, i))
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
    // The index is rewritten in place, script index 0 becoming 1, so a vector has to be captured
    // afresh for each call: a second pass would shift the positional ones again. The engine
    // answers 0 for a name it doesn't know.
    for (SQLParameter& parameter : parameters) {
        if (parameter.name.empty())
            parameter.index += 1;
        else
            parameter.index = sqlite3_bind_parameter_index(statement, parameter.name.c_str());
        if (parameter.index == 0)
            unknown.push_back(parameter.name);
    }
    // All names are looked up before anything is bound, so the failure lists every unknown one and
    // the statement keeps its earlier bindings.
    if (!unknown.empty()) {
        failure.code = SQLITE_ERROR;
        failure.detailId = 1003;
        for (size_t i = 0; i < unknown.size(); ++i) {
            failure.details += i == 0 ? "'" : (i + 1 == unknown.size() ? " and '" : ", '");
            failure.details += unknown[i] + "'";
        }
        failure.details += " parameter name(s) found in parameters property but not in the SQL specified.";
        failure.arguments = unknown;
        return false;
    }
    for (const SQLParameter& parameter : parameters) {
        int index = parameter.index;
        int code = SQLITE_OK;
        switch (parameter.kind) {
        case SQLParameter::Kind::Integer:
        case SQLParameter::Kind::Boolean:
            code = sqlite3_bind_int(statement, index, parameter.integer);
            break;
        case SQLParameter::Kind::Double:
            code = sqlite3_bind_double(statement, index, parameter.number);
            break;
        case SQLParameter::Kind::Text:
            // SQLITE_TRANSIENT makes the engine take its own copy, so the parameters may change or
            // go before the statement is stepped.
            code = sqlite3_bind_text(statement, index, parameter.bytes.data(), int(parameter.bytes.size()), SQLITE_TRANSIENT);
            break;
        case SQLParameter::Kind::Blob:
            // An empty blob stays a blob of length zero: a string's data pointer is never null,
            // and a null pointer would bind NULL.
            code = sqlite3_bind_blob(statement, index, parameter.bytes.data(), int(parameter.bytes.size()), SQLITE_TRANSIENT);
            break;
        case SQLParameter::Kind::Null:
            code = sqlite3_bind_null(statement, index);
            break;
        case SQLParameter::Kind::Date: {
            const int32_t* d = parameter.date;
            code = sqlite3_bind_date(statement, index, d[0], d[1], d[2], d[3], d[4], d[5], d[6]);
            break;
        }
        }
        // Stops at the first failure; values bound before it remain bound.
        if (code != SQLITE_OK) {
            failure.code = code;
            fetchErrorDetails(db, failure);
            return false;
        }
    }
    return true;
}

// Works on a compiled statement that has not been stepped. The two lists run in parallel by
// column, and a name such as t.id comes out as t_id.
SQLColumnInfo columnInfoOf(sqlite3_stmt* statement)
{
    SQLColumnInfo info;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        std::string name = sqlite3_column_name(statement, i);
        std::replace(name.begin(), name.end(), '.', '_');
        info.names.push_back(std::move(name));
        info.affinities.push_back(sqlite3_column_declared_affinity(statement, i));
    }
    return info;
}

// The estimate for a row of an integer, the text abc and a null is 20 + 16 + 12 = 48: 12 for each
// column, plus 8 for a number or the length plus 1 for text.
size_t copySQLRow(sqlite3_stmt* statement, SQLCopiedRow& row)
{
    int columns = sqlite3_column_count(statement);
    row.resize(size_t(columns));
    size_t size = 0;
    for (int i = 0; i < columns; ++i) {
        SQLCell& cell = row[size_t(i)];
        // The type is read before the value, because fetching a value may convert it and leave the
        // type undefined. The type also tells which field of a cell counts: a row passed in again
        // is not cleared, so a null cell may still hold earlier bytes.
        cell.type = sqlite3_column_type(statement, i);
        size += 12;
        switch (cell.type) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            // Integers travel as doubles, which are exact up to 2 to the 53rd.
            cell.number = sqlite3_column_double(statement, i);
            size += 8;
            break;
        case SQLITE_TEXT:
            cell.bytes = columnText(statement, i);
            size += cell.bytes.size() + 1;
            break;
        case SQLITE_BLOB: {
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement, i));
            // The engine gives a null pointer for a blob of length zero; the empty string stands
            // in for it.
            cell.bytes.assign(blob ? blob : "", size_t(sqlite3_column_bytes(statement, i)));
            size += cell.bytes.size();
            break;
        }
        default:
            break;
        }
    }
    return size;
}

// --- Schema

namespace {

// The filters of a schema query: by name (?1) and type (?2), never the engine's own objects
// (names beginning "sqlite"), with the details of an empty outcome.
struct SchemaFilter {
    // Begins with a space, as it is appended directly to the table name of the query.
    const char* where;
    int32_t detailId;
    // %1 stands for the name, %2 for the type and %3 for the database; `collectSQLSchema` fills
    // them in.
    const char* details;
};

const SchemaFilter& schemaFilter(bool byType, bool byName)
{
    // The order follows the index below: name counts 2 and type 1, so a name alone picks entry 2
    // with detail 1008, and both pick entry 3 with 1007. A name also matches `tbl_name`, so a
    // table's indexes and triggers are found with it.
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

// The columns of a table or view: the names from a query of the object in its own database,
// with the short names whatever the connection's style; a table's from the declarations (a
// column whose declaration cannot be found is left out), a view's nullable, not keys, with the
// binary collation.
std::vector<SQLSchemaColumn> schemaColumns(sqlite3* db, const std::string& database, const std::string& table, bool isView)
{
    std::vector<SQLSchemaColumn> columns;
    // With full names on, a column could come back as t.id, and the metadata lookup by column name
    // would not find it.
    bool longNames = pragmaValue(db, "PRAGMA full_column_names") == 1;
    if (longNames) {
        sqlite3_exec(db, "PRAGMA short_column_names = 1", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA full_column_names = 0", nullptr, nullptr, nullptr);
    }
    std::string query = "select * from " + quotedSQLName(database) + "." + quotedSQLName(table) + ";";
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr);
    // Column names are fixed when the statement is compiled, so the connection's style is put back
    // at once, whether or not compiling succeeded.
    if (longNames) {
        sqlite3_exec(db, "PRAGMA short_column_names = 0", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA full_column_names = 1", nullptr, nullptr, nullptr);
    }
    // If the object cannot be queried, the list stays empty and the schema load goes on.
    for (int i = 0; code == SQLITE_OK && i < sqlite3_column_count(statement); ++i) {
        SQLSchemaColumn column;
        column.name = sqlite3_column_name(statement, i);
        if (!isView) {
            const char* dataType = nullptr;
            const char* collation = nullptr;
            int notNull = 0, primaryKey = 0, autoIncrement = 0;
            if (sqlite3_table_column_metadata(db, database.c_str(), table.c_str(), column.name.c_str(), &dataType,
                    &collation, &notNull, &primaryKey, &autoIncrement)
                != SQLITE_OK)
                continue;
            column.primaryKey = primaryKey == 1;
            column.allowNull = notNull == 0;
            column.autoIncrement = autoIncrement == 1;
            column.hasDataType = dataType != nullptr;
            column.dataType = dataType ? dataType : "";
            column.noCase = collation && !strcasecmp(collation, "NOCASE");
        }
        columns.push_back(std::move(column));
    }
    sqlite3_finalize(statement);
    return columns;
}

} // namespace

namespace {

// A table t with 20 bytes of SQL counts 1 + 20 + 1 + 5 + 16 = 43, and a column id of type INTEGER
// adds 2 + 7 + 8 = 17. The sum only decides when a batch is full.
size_t estimatedSize(const SQLSchemaRecord& record)
{
    size_t size = record.name.size() + record.sql.size() + record.table.size() + record.type.size() + 16;
    for (const SQLSchemaColumn& column : record.columns)
        size += column.name.size() + column.dataType.size() + 8;
    return size;
}

} // namespace

bool collectSQLSchema(sqlite3* db, const std::string* type, const std::string* name, const std::string& database,
    bool includeColumns, std::vector<SQLSchemaRecord>& records, SQLFailure& failure, const SQLSchemaBatches* batches)
{
    // A null pointer means no filter on that property, and the same choice decides which of ?1 and
    // ?2 occur in the query.
    const SchemaFilter& filter = schemaFilter(type != nullptr, name != nullptr);
    std::string query = "select name, sql, tbl_name, type from "
        + (database == "temp" ? std::string("sqlite_temp_master") : quotedSQLName(database) + ".sqlite_master")
        + filter.where + ";";
    // The details of an empty outcome, with the texts they name as their arguments.
    auto notFound = [&] {
        // Replaces earlier details. For the name t in main without a type, the text reads "The
        // schema object with name 't' in database 'main' was not found." with the arguments t and
        // main, in order of appearance.
        failure.detailId = filter.detailId;
        failure.details.clear();
        failure.arguments.clear();
        const std::string empty;
        const std::string* fills[] = { name ? name : &empty, type ? type : &empty, &database };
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
    // A null handle is reported as misuse. A query that cannot be compiled keeps the engine's code
    // but gets the same details as an empty outcome.
    failure.code = db ? sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) : SQLITE_MISUSE;
    if (failure.code != SQLITE_OK) {
        sqlite3_finalize(statement);
        notFound();
        return false;
    }
    // SQLITE_STATIC leaves the text with the caller, whose strings outlive the statement finalized
    // below.
    if (name)
        sqlite3_bind_text(statement, 1, name->data(), int(name->size()), SQLITE_STATIC);
    if (type)
        sqlite3_bind_text(statement, 2, type->data(), int(type->size()), SQLITE_STATIC);
    size_t found = 0;
    size_t batchSize = 0;
    while (true) {
        // Asked before each step, the first included, so a stop never leaves a record half read.
        if (batches && batches->stopped && batches->stopped()) {
            failure.code = SQLITE_INTERRUPT;
            break;
        }
        failure.code = sqlite3_step(statement);
        if (failure.code != SQLITE_ROW)
            break;
        SQLSchemaRecord record;
        record.name = columnText(statement, 0);
        // Recorded apart because `columnText` turns null into an empty string.
        record.hasSQL = sqlite3_column_type(statement, 1) != SQLITE_NULL;
        record.sql = columnText(statement, 1);
        record.table = columnText(statement, 2);
        record.type = columnText(statement, 3);
        if (includeColumns && (record.type == "table" || record.type == "view"))
            record.columns = schemaColumns(db, database, record.table, record.type == "view");
        // Counts the records already sent as well; `records` may be empty after a full batch
        // although objects were found.
        ++found;
        batchSize += estimatedSize(record);
        records.push_back(std::move(record));
        if (batches && batches->bytes && batchSize >= batches->bytes) {
            batches->send(records);
            // Cleared here whatever `send` did with the vector, so no record is sent twice.
            records.clear();
            batchSize = 0;
        }
    }
    sqlite3_finalize(statement);
    // Drops what was not sent yet; batches handed over earlier stay with their receiver. An
    // interrupt reported by the step itself ends the same way.
    if (failure.code == SQLITE_INTERRUPT) {
        records.clear();
        failure.details.clear();
        failure.detailId = -1;
        failure.arguments.clear();
        return false;
    }
    // The normal end of rows becomes success or, with nothing found, an error; other codes pass
    // through unchanged.
    if (failure.code == SQLITE_DONE)
        failure.code = found == 0 ? SQLITE_ERROR : SQLITE_OK;
    if (failure.code != SQLITE_OK) {
        notFound();
        return false;
    }
    return true;
}

} // namespace storage
