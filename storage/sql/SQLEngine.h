#pragma once

// The engine side of the SQL connection and statement classes: what runs on the calling thread
// of a connection opened at once, or on the worker thread of one opened asynchronously. Nothing
// here touches a script object; the script side captures what it needs first (parameters as
// values, keys as copies) and turns the outcome into events afterwards.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace storage {

// A failure as the commands collect it: the command name ("OPEN", "EXECUTE", ...), the engine's
// result code, its details text (empty when none), detail id and arguments. A refusal decided
// by a command itself (not the engine's) carries the player's error number in `errorId`.
struct SQLFailure {
    const char* name { "" };
    int32_t code { 0 };
    int32_t errorId { 0 };
    std::string details;
    int32_t detailId { -1 };
    std::vector<std::string> arguments;
};

// The engine's detail record of the handle's last error, into the failure (nothing for a
// success, a row or the end of rows).
void fetchErrorDetails(sqlite3* db, SQLFailure& failure);
// Whether the handle has a transaction open: any of its databases reading or writing, or the
// connection out of autocommit (a deferred begin or a savepoint that read nothing yet). Asked
// under the handle's mutex, so another thread's statement is never seen half way.
bool isInTransaction(sqlite3* db);
// The first column of the last row of a pragma query as an integer; 0 without a row.
int32_t pragmaValue(sqlite3* db, const char* sql);
// Whether the file begins with the plain signature of the engine's files: such a file is not
// encrypted, and a key cannot be given for it.
bool isPlainSQLFile(const std::string& path);
// An identifier for the engine: in double quotes, a double quote inside doubled.
std::string quotedSQLName(const std::string& name);

// A copy of a checked 16-byte key, wiped when it goes, so no key outlives its use.
class SQLKey {
public:
    static constexpr int kSize = 16;
    explicit SQLKey(const uint8_t* bytes);
    ~SQLKey();
    SQLKey(const SQLKey&) = delete;
    SQLKey& operator=(const SQLKey&) = delete;
    const uint8_t* data() const { return m_bytes; }

private:
    uint8_t m_bytes[kSize];
};

// What an open needs: the path (":memory:" for none), the engine's open flags, whether the file
// existed when the open was asked for, the compaction flag, the page size and the key or none.
struct SQLOpenRequest {
    std::string path;
    int flags { 0 };
    bool existed { false };
    bool autoCompact { false };
    int32_t pageSize { 1024 };
    std::shared_ptr<const SQLKey> key;
};

// Opens and checks the database (the key, the encoding, the page size, the schema read); a new
// file gets the user version 3300101. Null, with the failure filled, when any step fails.
sqlite3* openSQLDatabase(const SQLOpenRequest& request, SQLFailure& failure);

// The compiled form of one statement, shared by the script object and the commands that run it:
// an execution holds `lock` while it compiles and steps, so a reset from another thread waits.
struct SQLStatementState {
    ~SQLStatementState();
    // Finalizes the compiled form and clears the execution state; the caller holds `lock`.
    void resetLocked();
    // The same, taking `lock`; a statement that runs now is only asked to stop.
    void reset();

    std::mutex lock;
    sqlite3_stmt* stmt { nullptr };
    int32_t statementKind { -1 };
    // False while rows of the last execution are left to read.
    std::atomic<bool> complete { true };
    // Set by a cancel while the statement was busy; read by the worker between rows.
    std::atomic<bool> cancelRequested { false };
    // An execution's engine work runs now.
    std::atomic<bool> running { false };
};

// What a connection shares with the commands of its worker: the handle and the statements.
struct SQLConnectionState {
    ~SQLConnectionState();

    void addStatement(const std::shared_ptr<SQLStatementState>& statement);
    void removeStatement(const SQLStatementState* statement);
    // Finalizes every attached statement's compiled form.
    void resetStatements();
    // Takes the handle, if any, and closes it after rolling back an open transaction: nothing
    // a script did not commit is kept.
    void closeDatabase();

    // Records whether the handle has a transaction open, after a command ran on the worker.
    void noteTransactionState();

    std::atomic<sqlite3*> db { nullptr };
    // A cancel was asked for and not yet reported: commands run meanwhile end as aborted.
    std::atomic<bool> cancelPending { false };
    // Whether a transaction was open when the worker last finished a command: the state the
    // player's thread reads, never the engine's own while the worker may be running a statement
    // (whose automatic transaction is no transaction of the script's).
    std::atomic<bool> transactionOpen { false };

private:
    std::mutex m_statementsLock;
    std::vector<std::weak_ptr<SQLStatementState>> m_statements;
};

// A parameter captured from a statement's parameters object.
struct SQLParameter {
    enum class Kind { Integer, Double, Text, Blob, Null, Boolean, Date };
    // The name with its prefix (":id"), empty for a positional parameter.
    std::string name;
    // The script index, then the engine's 1-based index.
    int32_t index { -1 };
    Kind kind { Kind::Null };
    int32_t integer { 0 };
    double number { 0 };
    std::string bytes;
    // Local year, month (1 to 12), day, hours, minutes, seconds and milliseconds.
    int32_t date[7] {};
};

// Checks the parameters against the statement (counts: detail 1004; unknown names: detail
// 1003) and binds them in order; false with the failure filled when one fails.
bool bindSQLParameters(sqlite3* db, sqlite3_stmt* statement, std::vector<SQLParameter>& parameters, SQLFailure& failure);

// Result column names ('.' made '_') and their declared affinity characters.
struct SQLColumnInfo {
    std::vector<std::string> names;
    std::vector<int> affinities;
};
SQLColumnInfo columnInfoOf(sqlite3_stmt* statement);

// One value of a row, copied out of the engine: its storage class, a number for INTEGER and
// FLOAT, the bytes of TEXT (UTF-8) and BLOB.
struct SQLCell {
    int type { 5 };
    double number { 0 };
    std::string bytes;
};
using SQLCopiedRow = std::vector<SQLCell>;
// Copies the current row; its estimated size: 12 bytes a column and each value's own.
size_t copySQLRow(sqlite3_stmt* statement, SQLCopiedRow& row);

// A column of a table or view as its schema reports it.
struct SQLSchemaColumn {
    std::string name;
    bool primaryKey { false };
    bool allowNull { true };
    bool autoIncrement { false };
    bool hasDataType { false };
    std::string dataType;
    bool noCase { false };
};

// One object of a database's schema table.
struct SQLSchemaRecord {
    std::string name;
    bool hasSQL { false };
    std::string sql;
    std::string table;
    std::string type;
    std::vector<SQLSchemaColumn> columns;
};

// How a schema load on a worker hands its objects on while it reads: `send` takes the records
// gathered so far whenever their estimated size reaches `bytes`; `stopped` ends the reading
// (a cancel), failing with code 4.
struct SQLSchemaBatches {
    size_t bytes { 0 };
    std::function<void(std::vector<SQLSchemaRecord>&)> send;
    std::function<bool()> stopped;
};

// Reads the schema objects of one database (type and name may be empty for any); the engine's
// own objects are never listed. Names reach the engine bound or quoted. Fails with code 1 and
// the details of the filter (1007 to 1010) when nothing matches. With batches, `records` holds
// only what was not sent yet.
bool collectSQLSchema(sqlite3* db, const std::string* type, const std::string* name, const std::string& database,
    bool includeColumns, std::vector<SQLSchemaRecord>& records, SQLFailure& failure,
    const SQLSchemaBatches* batches = nullptr);

} // namespace storage
