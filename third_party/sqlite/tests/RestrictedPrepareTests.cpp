/*
 * Compiles statements through sqlite3_prepare_restricted and checks what it refuses, with which
 * message and with which detail record. The same kinds of statement are then run unrestricted to
 * show that the refusal comes from the flag and not from the engine's grammar. Each test opens its
 * own in-memory Engine, so schema, transaction state and error record start fresh. The last tests
 * cover the life of the error record on a connection and the transaction query.
 */
#include "third_party/sqlite/tests/EngineFixture.h"

using sqlitetest::Engine;

namespace {

// One statement with the exact message and detail id its refusal must leave on the connection.
struct Refusal {
    const char* sql;
    const char* message;
    int detailId;
};

// The message names a family, not always the word typed: DETACH reports ATTACH, END reports
// COMMIT, and ROLLBACK TO a savepoint reports plain ROLLBACK with 2085. Nothing in the test
// creates other or s1, yet the refusal is the error expected.
const Refusal refusals[] = {
    { "PRAGMA user_version", "PRAGMA is not allowed in SQL.", 2005 },
    { "PRAGMA user_version = 7", "PRAGMA is not allowed in SQL.", 2005 },
    { "ATTACH ':memory:' AS other", "ATTACH is not allowed from SQL.", 2053 },
    { "DETACH other", "ATTACH is not allowed from SQL.", 2053 },
    { "VACUUM", "VACUUM is not allowed from SQL.", 2037 },
    { "ANALYZE", "ANALYZE is not allowed in SQL.", 2051 },
    { "BEGIN", "BEGIN is not allowed in SQL.", 2083 },
    { "BEGIN EXCLUSIVE TRANSACTION", "BEGIN is not allowed in SQL.", 2083 },
    { "COMMIT", "COMMIT is not allowed in SQL.", 2084 },
    { "END", "COMMIT is not allowed in SQL.", 2084 },
    { "ROLLBACK", "ROLLBACK is not allowed in SQL.", 2085 },
    { "SAVEPOINT s1", "SAVEPOINT is not allowed in SQL.", 2506 },
    { "RELEASE s1", "RELEASE is not allowed in SQL.", 2507 },
    { "RELEASE SAVEPOINT s1", "RELEASE is not allowed in SQL.", 2507 },
    { "ROLLBACK TO s1", "ROLLBACK is not allowed in SQL.", 2085 },
    { "ROLLBACK TRANSACTION TO SAVEPOINT s1", "ROLLBACK is not allowed in SQL.", 2085 },
    { "CREATE VIRTUAL TABLE v USING fts9(a)", "CREATE VIRTUAL TABLE is not allowed in SQL.", 2038 },
};

TEST(RestrictedPrepare, RefusesConfigurationAndTransactionStatementsWithTheirDetail)
{
    // One connection serves all the rows, so a refusal must leave it usable and each new error
    // must replace the record of the one before.
    Engine engine;
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(engine.prepareRestricted(refusal.sql), SQLITE_ERROR) << refusal.sql;
        EXPECT_STREQ(sqlite3_errmsg(engine.db()), refusal.message) << refusal.sql;
        sqlitetest::Detail detail = engine.detail();
        EXPECT_EQ(detail.id, refusal.detailId) << refusal.sql;
        EXPECT_EQ(detail.message, refusal.message) << refusal.sql;
    }
}

TEST(RestrictedPrepare, TheSameStatementsCompileUnrestricted)
{
    Engine engine;
    // The order matters. DETACH needs the ATTACH before it, VACUUM fails inside a transaction and
    // so precedes BEGIN, and ROLLBACK TO keeps s1 open so that RELEASE still finds it.
    const char* statements[] = { "PRAGMA user_version = 7", "ATTACH ':memory:' AS other", "DETACH other", "VACUUM",
                                 "ANALYZE", "BEGIN", "SAVEPOINT s1", "ROLLBACK TO s1", "RELEASE s1", "COMMIT" };
    for (const char* sql : statements)
        EXPECT_EQ(engine.run(sql), SQLITE_DONE) << sql << ": " << sqlite3_errmsg(engine.db());
    EXPECT_EQ(engine.text("PRAGMA user_version"), "7");
}

TEST(RestrictedPrepare, EngineTablesAreMissingInAnyLetterCase)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(a)"), SQLITE_OK);
    struct Case {
        const char* sql;
        const char* message;
        std::vector<std::string> arguments;
    };
    // The name is reported as it was typed, letter case included. A qualified name is joined by a
    // dot in the message but split into two arguments. The row for missing is the yardstick: a
    // hidden engine table must look just like one that does not exist, id 2013 included.
    const Case cases[] = {
        { "SELECT * FROM sqlite_master", "no such table: 'sqlite_master'", { "sqlite_master" } },
        { "SELECT * FROM SQLite_Master", "no such table: 'SQLite_Master'", { "SQLite_Master" } },
        { "SELECT name FROM main.sqlite_schema", "no such table: 'main.sqlite_schema'", { "main", "sqlite_schema" } },
        { "SELECT * FROM missing", "no such table: 'missing'", { "missing" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.prepareRestricted(c.sql), SQLITE_ERROR) << c.sql;
        EXPECT_STREQ(sqlite3_errmsg(engine.db()), c.message) << c.sql;
        sqlitetest::Detail detail = engine.detail();
        EXPECT_EQ(detail.id, 2013) << c.sql;
        EXPECT_EQ(detail.arguments, c.arguments) << c.sql;
    }
    // Unrestricted, the engine's own table is there.
    EXPECT_EQ(engine.text("SELECT name FROM sqlite_master"), "t");
    // Restricted, ordinary tables and schema changes still work: the engine's
    // nested statements reach its tables.
    EXPECT_EQ(engine.run("CREATE TABLE u(b)", true), SQLITE_DONE);
    EXPECT_EQ(engine.run("SELECT * FROM t", true), SQLITE_DONE);
    EXPECT_EQ(engine.run("DROP TABLE u", true), SQLITE_DONE);
}

TEST(RestrictedPrepare, AMissingViewNamesTheView)
{
    Engine engine;
    EXPECT_EQ(engine.prepareRestricted("DROP VIEW nowhere"), SQLITE_ERROR);
    EXPECT_STREQ(sqlite3_errmsg(engine.db()), "no such view: 'nowhere'");
    // A missing view has an id of its own, where a missing table gives 2013.
    EXPECT_EQ(engine.detail().id, 2058);
}

TEST(RestrictedPrepare, ARePreparedStatementCompilesItsSavedTextUnrestricted)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(a)"), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // Passing a statement pointer hands ownership to the test, which has to finalize it.
    ASSERT_EQ(engine.prepareRestricted("SELECT count(*) FROM t", &statement), SQLITE_OK);
    ASSERT_EQ(engine.exec("CREATE TABLE later(b)"), SQLITE_OK); // expires the statement
    // The schema has changed since the compile, so this step first compiles the saved text again
    // and then runs it. The count is 0 because t is empty.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
    sqlite3_finalize(statement);
}

TEST(ErrorDetail, NullAndMisusedConnections)
{
    // Even a null connection yields a record, which has to be freed like any other; its strings
    // are therefore compared before the free.
    sqlite3_error_details* record = sqlite3_error_detail(nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->detailId, -1);
    EXPECT_STREQ(record->zMessage, "out of memory");
    EXPECT_EQ(record->nArg, 0);
    sqlite3_error_detail_free(record);
    sqlite3_error_detail_free(nullptr);

    Engine engine;
    // Detail starts with id 0 and keeps it when the engine returns no record.
    EXPECT_EQ(engine.detail().id, 0) << "no record before an error";
}

TEST(ErrorDetail, ABindClearsTheConnectionsRecord)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(a)"), SQLITE_OK);
    EXPECT_EQ(engine.prepareRestricted("PRAGMA user_version"), SQLITE_ERROR);
    EXPECT_EQ(engine.detail().id, 2005);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(engine.prepareRestricted("INSERT INTO t VALUES (?)", &statement), SQLITE_OK);
    // The record outlives a successful compile; it is the bind below that resets it to 0.
    EXPECT_EQ(engine.detail().id, 2005) << "a success leaves the record";
    EXPECT_EQ(sqlite3_bind_int(statement, 1, 5), SQLITE_OK);
    EXPECT_EQ(engine.detail().id, 0);
    sqlite3_finalize(statement);
}

TEST(EngineAdditions, InTransactionFollowsTheMainAndAttachedDatabases)
{
    Engine engine;
    EXPECT_EQ(sqlite3_in_transaction(nullptr), 0);
    ASSERT_EQ(engine.exec("CREATE TABLE t(a); ATTACH ':memory:' AS other; CREATE TABLE other.u(b)"), SQLITE_OK);
    EXPECT_EQ(sqlite3_in_transaction(engine.db()), 0);
    // BEGIN alone is deferred, so the INSERT is what starts the write, and it does so in other
    // while main stays untouched.
    ASSERT_EQ(engine.exec("BEGIN; INSERT INTO other.u VALUES (1)"), SQLITE_OK);
    EXPECT_EQ(sqlite3_in_transaction(engine.db()), 1);
    ASSERT_EQ(engine.exec("COMMIT"), SQLITE_OK);
    EXPECT_EQ(sqlite3_in_transaction(engine.db()), 0);
}

} // namespace
