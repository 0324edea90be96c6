// The engine state shared by a SQL connection's script objects and its worker thread: a
// statement stepped on one thread while the other resets the connection's statements and then
// closes the database. Also run under ThreadSanitizer (scripts/test.sh).

#include "storage/sql/SQLEngine.h"
#include "third_party/sqlite/sqlite3_additions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace storage {
namespace {

constexpr int kLimit = 50000000;

// Steps the statement as an execution does: under its lock, marked running, stopping at the
// first row after a cancel and resetting it then.
int stepUntilCancelled(sqlite3* db, SQLStatementState& state, std::atomic<int>& rows)
{
    std::lock_guard<std::mutex> held(state.lock);
    state.running = true;
    std::string sql = "with recursive c(x) as (select 1 union all select x + 1 from c limit " + std::to_string(kLimit)
        + ") select x from c";
    int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &state.stmt, nullptr);
    state.complete = false;
    while (code == SQLITE_OK && !state.cancelRequested.load()) {
        if (sqlite3_step(state.stmt) != SQLITE_ROW)
            break;
        ++rows;
    }
    if (state.cancelRequested.load())
        state.resetLocked();
    state.running = false;
    return code;
}

TEST(SQLEngineThreads, ResetWhileAnotherThreadStepsStopsItAtTheNextRow)
{
    SQLFailure failure;
    SQLOpenRequest request;
    request.path = ":memory:";
    request.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    auto connection = std::make_shared<SQLConnectionState>();
    connection->db = openSQLDatabase(request, failure);
    ASSERT_NE(connection->db.load(), nullptr) << failure.details;
    auto statement = std::make_shared<SQLStatementState>();
    connection->addStatement(statement);

    std::atomic<int> rows { 0 };
    int prepared = -1;
    std::thread worker([&] { prepared = stepUntilCancelled(connection->db.load(), *statement, rows); });
    while (rows.load() < 1000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The player's thread resets the statements while the worker steps: only a mark.
    connection->resetStatements();
    worker.join();
    EXPECT_EQ(prepared, SQLITE_OK);
    EXPECT_LT(rows.load(), kLimit);
    EXPECT_EQ(statement->stmt, nullptr);
    EXPECT_TRUE(statement->complete.load());
    EXPECT_FALSE(statement->cancelRequested.load());

    // Idle now: a reset takes the lock and finalizes at once; the close takes the handle.
    connection->resetStatements();
    connection->closeDatabase();
    EXPECT_EQ(connection->db.load(), nullptr);
    connection->closeDatabase();
}

} // namespace
} // namespace storage
