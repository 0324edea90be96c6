// The engine state shared by a SQL connection's script objects and its worker thread: a
// statement stepped on one thread while the other resets the connection's statements and then
// closes the database, and the transaction state read while the worker changes it. Also run
// under ThreadSanitizer (scripts/test.sh).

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

// The worker records the transaction state after each command; the player's thread reads that
// record, and may ask the handle itself, while the worker opens and ends transactions.
TEST(SQLEngineThreads, TransactionStateIsReadWhileAnotherThreadChangesIt)
{
    SQLFailure failure;
    SQLOpenRequest request;
    request.path = ":memory:";
    request.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    auto connection = std::make_shared<SQLConnectionState>();
    connection->db = openSQLDatabase(request, failure);
    sqlite3* db = connection->db.load();
    ASSERT_NE(db, nullptr) << failure.details;
    ASSERT_EQ(sqlite3_exec(db, "create table t (v integer)", nullptr, nullptr, nullptr), SQLITE_OK);

    std::atomic<bool> done { false };
    int recordedInside = 0;
    int recordedOutside = 0;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            sqlite3_exec(db, "begin; insert into t values (1);", nullptr, nullptr, nullptr);
            connection->noteTransactionState();
            recordedInside += connection->transactionOpen.load();
            sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
            connection->noteTransactionState();
            recordedOutside += !connection->transactionOpen.load();
        }
        done = true;
    });
    while (!done.load()) {
        (void)isInTransaction(db);
        (void)connection->transactionOpen.load();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(recordedInside, 200);
    EXPECT_EQ(recordedOutside, 200);
    EXPECT_FALSE(isInTransaction(db));
    connection->closeDatabase();
    EXPECT_FALSE(connection->transactionOpen.load());
    EXPECT_FALSE(isInTransaction(nullptr));
}

} // namespace
} // namespace storage
