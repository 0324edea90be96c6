/*
 * Checks which declared keys stand for the row id, how broken constraints and bad statements are
 * reported, and what the compatibility version allows. A test builds a small schema, tries a
 * statement on it, and compares the result code, message and detail record with what is expected.
 * Message and record describe the latest error, so they are read before another statement runs on
 * that Engine. Tables of cases use a new Engine for each case, because schema and version settings
 * would otherwise carry over.
 */
#include "third_party/sqlite/tests/EngineFixture.h"

using sqlitetest::Engine;

namespace {

// Stores 42 in the first row. With an ordinary key column that row would get the id 1, so rowid =
// 42 holds just when k is the row id.
TEST(PrimaryKeys, TheThreeIntegerTypeNamesMakeAnAscendingKeyTheRowId)
{
    struct Case {
        const char* declaration;
        bool isRowId;
    };
    // BIGINT has integer affinity, yet its key stays an ordinary column, and DESC turns the alias
    // off for UINT. A key declared at the end of the table works like one on the column.
    const Case cases[] = {
        { "k INTEGER PRIMARY KEY, v", true },
        { "k int PRIMARY KEY, v", true },
        { "k UINT PRIMARY KEY, v", true },
        { "k UINT PRIMARY KEY DESC, v", false },
        { "k BIGINT PRIMARY KEY, v", false },
        { "k UINT, v, PRIMARY KEY (k)", true },
    };
    for (const Case& c : cases) {
        Engine engine;
        ASSERT_EQ(engine.exec(std::string("CREATE TABLE t(") + c.declaration + ")"), SQLITE_OK) << c.declaration;
        ASSERT_EQ(engine.exec("INSERT INTO t(k, v) VALUES (42, 'x')"), SQLITE_OK) << c.declaration;
        EXPECT_EQ(engine.text("SELECT rowid = 42 FROM t"), c.isRowId ? "1" : "0") << c.declaration;
        // A row id alias numbers a null key; any other key column refuses it.
        EXPECT_EQ(engine.exec("INSERT INTO t(k, v) VALUES (NULL, 'y')"), c.isRowId ? SQLITE_OK : SQLITE_CONSTRAINT)
            << c.declaration << ": " << sqlite3_errmsg(engine.db());
    }
}

// The null key rolls back the whole transaction, not just its own statement. Row 'a' goes with it,
// while t stays because it was created before BEGIN.
TEST(PrimaryKeys, AKeyColumnRefusesNullsWithRollback)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(k TEXT PRIMARY KEY, v); BEGIN; INSERT INTO t VALUES ('a', 1)"), SQLITE_OK);
    EXPECT_EQ(engine.run("INSERT INTO t VALUES (NULL, 2)"), SQLITE_CONSTRAINT);
    EXPECT_EQ(engine.lastDetail().id, 2411);
    EXPECT_EQ(engine.lastDetail().message, "'t.k' may not be NULL");
    EXPECT_EQ(engine.lastDetail().arguments, (std::vector<std::string> { "t", "k" }));
    EXPECT_EQ(sqlite3_get_autocommit(engine.db()), 1) << "the transaction was rolled back";
    EXPECT_EQ(engine.text("SELECT count(*) FROM t"), "0");

    // IGNORE skips the row with the null, so the insert reports success without storing it.
    ASSERT_EQ(engine.exec("CREATE TABLE u(k TEXT PRIMARY KEY NOT NULL ON CONFLICT IGNORE)"), SQLITE_OK);
    EXPECT_EQ(engine.exec("INSERT INTO u VALUES (NULL)"), SQLITE_OK) << "a later NOT NULL sets its own action";
}

TEST(PrimaryKeys, DeclarationErrorsCarryTheirDetail)
{
    struct Case {
        const char* sql;
        const char* message;
        int detailId;
    };
    const Case cases[] = {
        { "CREATE TABLE t(a INTEGER PRIMARY KEY, b INTEGER PRIMARY KEY)", "table 't' has more than one primary key", 2065 },
        { "CREATE TABLE t(a TEXT PRIMARY KEY AUTOINCREMENT)", "AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY", 2066 },
    };
    for (const Case& c : cases) {
        Engine engine;
        EXPECT_EQ(engine.exec(c.sql), SQLITE_ERROR) << c.sql;
        EXPECT_STREQ(sqlite3_errmsg(engine.db()), c.message) << c.sql;
        EXPECT_EQ(engine.detail().id, c.detailId) << c.sql;
    }
}

TEST(StatementDetails, ADuplicateRowIdGives2410AfterABindClearedTheConnection)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t VALUES (1, 'a')"), SQLITE_OK);
    EXPECT_EQ(engine.prepareRestricted("PRAGMA x"), SQLITE_ERROR); // a connection record to clear
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(engine.prepareRestricted("INSERT INTO t VALUES (?, 'b')", &statement), SQLITE_OK);
    ASSERT_EQ(sqlite3_bind_int(statement, 1, 1), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_CONSTRAINT);
    sqlitetest::Detail detail = engine.detail();
    EXPECT_EQ(detail.id, 2410);
    EXPECT_EQ(detail.message, "PRIMARY KEY must be unique");
    sqlite3_finalize(statement);
}

// Each insert breaks one index and no other: (1, 2, 4) repeats the pair a, b with a new c, and (5,
// 6, 3) repeats c alone. The message names the columns of the index that failed.
TEST(StatementDetails, AUniqueIndexNamesItsColumns)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(a, b, c UNIQUE); CREATE UNIQUE INDEX tab ON t(a, b); INSERT INTO t VALUES (1, 2, 3)"), SQLITE_OK);
    EXPECT_EQ(engine.run("INSERT INTO t VALUES (1, 2, 4)"), SQLITE_CONSTRAINT);
    EXPECT_EQ(engine.lastDetail().id, 2206);
    EXPECT_EQ(engine.lastDetail().message, "columns 'a', 'b' are not unique");
    EXPECT_EQ(engine.lastDetail().arguments, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(engine.run("INSERT INTO t VALUES (5, 6, 3)"), SQLITE_CONSTRAINT);
    EXPECT_EQ(engine.lastDetail().message, "column 'c' is not unique");
}

// The two values are counted against the one column the INSERT lists, not the two of the table.
// Compiling finds the mismatch, and the arguments follow the message: values first, then columns.
TEST(StatementDetails, ValueCountsOfAnInsert)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(a, b)"), SQLITE_OK);
    EXPECT_EQ(engine.prepareRestricted("INSERT INTO t(a) VALUES (1, 2)"), SQLITE_ERROR);
    sqlitetest::Detail detail = engine.detail();
    EXPECT_EQ(detail.id, 2100);
    EXPECT_EQ(detail.message, "2 values for 1 columns");
    EXPECT_EQ(detail.arguments, (std::vector<std::string> { "2", "1" }));
}

// The null pointers decline the outputs, leaving a check that the column exists. The message joins
// the names as 't.zz', while the arguments keep them apart.
TEST(StatementDetails, MissingTableColumnMetadata)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(a)"), SQLITE_OK);
    EXPECT_EQ(sqlite3_table_column_metadata(engine.db(), "main", "t", "zz", nullptr, nullptr, nullptr, nullptr, nullptr), SQLITE_ERROR);
    EXPECT_STREQ(sqlite3_errmsg(engine.db()), "no such table column: 't.zz'");
    EXPECT_EQ(engine.detail().arguments, (std::vector<std::string> { "t", "zz" }));
}

TEST(CompatibilityVersion, NewerContentRefusesWhatOlderContentAccepted)
{
    struct Case {
        const char* sql;
        const char* message;
        int detailId;
    };
    // Both engines below have t, u and the index ux, so a refusal cannot come from a missing name.
    const Case cases[] = {
        { "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM main.u; END",
          "qualified table names are not allowed on INSERT, UPDATE, and DELETE statements within triggers", 2512 },
        { "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u INDEXED BY ux SET b = 1; END",
          "the INDEXED BY clause is not allowed on UPDATE or DELETE statements within triggers", 2513 },
        { "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM u NOT INDEXED; END",
          "the NOT INDEXED clause is not allowed on UPDATE or DELETE statements within triggers", 2514 },
        { "SELECT * FROM t USING (a)", "a JOIN clause is required before USING", 2515 },
        { "SELECT * FROM t ON a = 1", "a JOIN clause is required before ON", 2515 },
    };
    for (const Case& c : cases) {
        Engine newer;
        ASSERT_EQ(newer.exec("CREATE TABLE t(a); CREATE TABLE u(b); CREATE INDEX ux ON u(b)"), SQLITE_OK);
        sqlite3_set_compat_version(newer.db(), 3300101);
        EXPECT_EQ(newer.run(c.sql), SQLITE_ERROR) << c.sql;
        EXPECT_STREQ(sqlite3_errmsg(newer.db()), c.message) << c.sql;
        EXPECT_EQ(newer.detail().id, c.detailId) << c.sql;

        Engine older;
        ASSERT_EQ(older.exec("CREATE TABLE t(a); CREATE TABLE u(b); CREATE INDEX ux ON u(b); INSERT INTO t VALUES (7)"), SQLITE_OK);
        sqlite3_set_compat_version(older.db(), 0);
        // Accepts any result but SQLITE_ERROR, as the statements end differently: CREATE TRIGGER
        // returns no rows, while a SELECT on t may find one.
        EXPECT_NE(older.run(c.sql), SQLITE_ERROR) << c.sql << ": " << sqlite3_errmsg(older.db());
    }
}

// The trigger must work, not just compile: the insert into t fires it and empties u of its two
// rows. Its stored text stays as written, with main.u still in it.
TEST(CompatibilityVersion, OlderTriggersDropTheQualifierAndFirstTablesKeepTheirRows)
{
    Engine engine;
    // Has to come before the CREATE TRIGGER, which version 3300101 refuses.
    sqlite3_set_compat_version(engine.db(), 0);
    ASSERT_EQ(engine.exec("CREATE TABLE t(a); CREATE TABLE u(b); INSERT INTO u VALUES (1), (2);"
                          "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM main.u; END"), SQLITE_OK);
    EXPECT_EQ(engine.text("SELECT sql FROM sqlite_master WHERE name = 'tr'"),
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM main.u; END");
    ASSERT_EQ(engine.exec("INSERT INTO t VALUES (5)"), SQLITE_OK);
    EXPECT_EQ(engine.text("SELECT count(*) FROM u"), "0");
    // USING on a first table has nothing to join with, so it filters nothing and 5 comes back; a
    // dropped row would make group_concat null.
    EXPECT_EQ(engine.text("SELECT group_concat(a) FROM t USING (a)"), "5");
}

} // namespace
