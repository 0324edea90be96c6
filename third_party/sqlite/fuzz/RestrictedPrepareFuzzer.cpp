// Compiles any text as script SQL (restricted prepare) over a small schema and runs what
// compiles: no input may crash, leak or escape the restrictions. Each input gets a fresh
// in-memory database; a progress handler and the length limit bound its work.
#include "third_party/sqlite/sqlite3_additions.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kOperationBudget = 200000;

int stopAfterBudget(void* counter)
{
    return ++*static_cast<int*>(counter) > kOperationBudget / 1000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 100000);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 8192);
    sqlite3_exec(db,
        "CREATE TABLE t(i INTEGER PRIMARY KEY, d DATE, b BOOLEAN, y ByteArray, x XML, s TEXT, n NUMBER);"
        "CREATE INDEX ts ON t(s); CREATE VIEW v AS SELECT i, s FROM t;"
        "INSERT INTO t VALUES (1, '2012-03-04', 'false', x'0102', '<a/>', 'one', 1.5);",
        nullptr, nullptr, nullptr);
    int operations = 0;
    sqlite3_progress_handler(db, 1000, stopAfterBudget, &operations);

    std::string text(reinterpret_cast<const char*>(data), size);
    const char* tail = text.c_str();
    for (int statements = 0; statements < 16 && tail && *tail; ++statements) {
        sqlite3_stmt* statement = nullptr;
        const char* next = nullptr;
        int rc = sqlite3_prepare_restricted(db, tail, -1, 1, &statement, &next);
        if (rc == SQLITE_OK && statement) {
            // Restricted text never compiles to a statement that changes the configuration.
            const char* sql = sqlite3_sql(statement);
            if (sqlite3_stmt_readonly(statement) == 0 && sqlite3_strnicmp(sql, "PRAGMA", 6) == 0)
                std::abort();
            for (int rows = 0; rows < 1000 && sqlite3_step(statement) == SQLITE_ROW; ++rows)
                sqlite3_column_declared_affinity(statement, 0);
        }
        sqlite3_finalize(statement);
        sqlite3_error_details* detail = sqlite3_error_detail(db);
        sqlite3_error_detail_free(detail);
        if (!next || next == tail)
            break;
        tail = next;
    }
    if (sqlite3_get_autocommit(db) == 0)
        std::abort(); // no script text may open a transaction
    sqlite3_close(db);
    return 0;
}
