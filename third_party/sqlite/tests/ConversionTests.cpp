/*
 * Checks what becomes of a value on its way into storage: the affinity a declared type name gives,
 * the strict conversion on insert and update, dates kept as Julian day numbers, and casts. Tables
 * of cases pair an input with the expected storage class, text or error detail. A case that
 * creates table t gets an Engine of its own, so no rows or errors carry over. The date tests go
 * both ways: a text or bound date becomes a real, which split() takes apart again.
 */
#include "third_party/sqlite/tests/EngineFixture.h"

#include <cmath>

using sqlitetest::Engine;

namespace {

TEST(DeclaredAffinity, TypeNamesGiveTheirAffinityCharacter)
{
    struct Case {
        const char* type;
        char affinity;
    };
    // A name matches by the words inside it, so POINT is integer because it contains INT. The
    // names with two matches pin the precedence: integer beats text and real (CHARINT, FLOATING
    // INT), text and Boolean lose to integer and BLOB respectively, text beats BLOB, real beats
    // date, and date beats Boolean. A name that matches nothing, such as ANYTHING, falls back to
    // numeric.
    const Case cases[] = {
        { "VARCHAR(20)", 'a' }, { "DATETIME", 'f' }, { "BOOLEAN", 'g' }, { "ByteArray", 'i' },
        { "XMLList", 'B' }, { "INTEGER", 'd' }, { "POINT", 'd' }, { "NUMBER", 'c' },
        { "XML", 'A' }, { "OBJECT", 'h' }, { "REAL", 'e' }, { "DOUBLE PRECISION", 'e' },
        { "BLOB", 'b' }, { "NONE", 'b' }, { "STRING", 'a' }, { "TEXT", 'a' }, { "CLOB", 'a' },
        { "FLOATING INT", 'd' }, { "CHARINT", 'd' }, { "TEXT BLOB", 'a' }, { "REAL DATE", 'e' },
        { "DATE BOOL", 'f' }, { "BLOB BOOL", 'b' }, { "ANYTHING", 'c' },
    };
    for (const Case& c : cases) {
        Engine engine;
        ASSERT_EQ(engine.exec(std::string("CREATE TABLE t(v ") + c.type + ")"), SQLITE_OK) << c.type;
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(engine.db(), "SELECT v FROM t", -1, &statement, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_column_declared_affinity(statement, 0), c.affinity) << c.type;
        sqlite3_finalize(statement);
    }
}

// d + 1 reads a DATETIME column but is an expression, so it does not inherit 'f'. The row id is no
// declared column of t, so it gives 'b' as well.
TEST(DeclaredAffinity, ExpressionsAndTheRowIdGiveNone)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(d DATETIME)"), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(engine.db(), "SELECT d, d + 1, rowid FROM t", -1, &statement, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_column_declared_affinity(statement, 0), 'f');
    EXPECT_EQ(sqlite3_column_declared_affinity(statement, 1), 'b');
    EXPECT_EQ(sqlite3_column_declared_affinity(statement, 2), 'b');
    sqlite3_finalize(statement);
}

// One insert to try. A nonzero detailId means it must fail, and the test then reads neither
// storedType nor stored.
struct Stored {
    const char* type;
    const char* value; // an SQL literal
    const char* storedType; // typeof() of what was stored, or "" when the insert fails
    const char* stored; // quote() of what was stored
    int detailId; // of the failure
};

// INTEGER takes a number only without loss: 3.0 and '1e3' become 3 and 1000, while 12.25 fails
// with 2302 and 'abc' with 2300. Text in a BOOLEAN column is true unless empty, so 'false' and '0'
// both store 1. A ByteArray gains a prefix: 0C, then twice the length plus one, so five bytes give
// 0B (11). For 64 bytes that is 129, which takes two bytes, 81 01, low seven bits first.
const Stored conversions[] = {
    { "INTEGER", "'12'", "integer", "12", 0 },
    { "INTEGER", "' 12 '", "integer", "12", 0 },
    { "INTEGER", "'12.5'", "", "", 2302 },
    { "INTEGER", "'abc'", "", "", 2300 },
    { "INTEGER", "x'01'", "", "", 2300 },
    { "INTEGER", "3.0", "integer", "3", 0 },
    { "INTEGER", "'1e3'", "integer", "1000", 0 },
    { "INTEGER", "12.25", "", "", 2302 },
    { "INTEGER", "NULL", "null", "NULL", 0 },
    { "NUMBER", "'12.5'", "real", "12.5", 0 },
    { "NUMBER", "'0.0'", "integer", "0", 0 },
    { "NUMBER", "'7'", "integer", "7", 0 },
    { "NUMBER", "'x7'", "", "", 2300 },
    { "REAL", "'3'", "real", "3.0", 0 },
    { "REAL", "2", "real", "2.0", 0 },
    { "TEXT", "12", "text", "'12'", 0 },
    { "TEXT", "1.5", "text", "'1.5'", 0 },
    { "TEXT", "x'41'", "blob", "X'41'", 0 },
    { "BOOLEAN", "'false'", "integer", "1", 0 },
    { "BOOLEAN", "'0'", "integer", "1", 0 },
    { "BOOLEAN", "''", "integer", "0", 0 },
    { "BOOLEAN", "0", "integer", "0", 0 },
    { "BOOLEAN", "2.5", "integer", "1", 0 },
    { "BOOLEAN", "x'00'", "blob", "X'00'", 0 },
    { "DATE", "'tomorrow'", "", "", 2301 },
    { "DATE", "42", "integer", "42", 0 },
    { "ByteArray", "x'0102030405'", "blob", "X'0C0B0102030405'", 0 },
    { "ByteArray", "'ab'", "blob", "X'0C056162'", 0 },
    { "ByteArray", "x''", "blob", "X'0C01'", 0 },
    { "ByteArray", "zeroblob(64)", "blob", "X'0C810100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000'", 0 },
    { "XML", "'<a/>'", "text", "'<a/>'", 0 },
    { "XMLList", "12", "integer", "12", 0 },
    { "OBJECT", "'12'", "text", "'12'", 0 },
    { "BLOB", "'12'", "text", "'12'", 0 },
};

// Asks the engine itself what it kept: typeof() gives the storage class, and quote() a literal
// that tells 12 from '12' and 2.0 from 2. A refused value must leave no row behind.
TEST(StoreConversion, ValuesTakeTheirColumnsDeclaredAffinityStrictly)
{
    for (const Stored& c : conversions) {
        Engine engine;
        std::string label = std::string(c.type) + " " + c.value;
        ASSERT_EQ(engine.exec(std::string("CREATE TABLE t(v ") + c.type + ")"), SQLITE_OK) << label;
        int rc = engine.run(std::string("INSERT INTO t VALUES (") + c.value + ")", true);
        if (c.detailId) {
            EXPECT_EQ(rc, SQLITE_MISMATCH) << label;
            EXPECT_EQ(engine.lastDetail().id, c.detailId) << label;
            EXPECT_EQ(engine.text("SELECT count(*) FROM t"), "0") << label;
            continue;
        }
        EXPECT_EQ(rc, SQLITE_DONE) << label << ": " << sqlite3_errmsg(engine.db());
        EXPECT_EQ(engine.text("SELECT typeof(v) FROM t"), c.storedType) << label;
        EXPECT_EQ(engine.text("SELECT quote(v) FROM t"), c.stored) << label;
    }
}

TEST(StoreConversion, FailuresCarryTheirMessageAndDetail)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(i INTEGER, d DATE)"), SQLITE_OK);
    EXPECT_EQ(engine.run("INSERT INTO t(i) VALUES ('12.5')"), SQLITE_MISMATCH);
    EXPECT_STREQ(sqlite3_errmsg(engine.db()), "could not convert floating point value to integer without loss of data.");
    EXPECT_EQ(engine.lastDetail().message, "could not convert floating point value to integer without loss of data.");
    EXPECT_EQ(engine.run("INSERT INTO t(d) VALUES ('tomorrow')"), SQLITE_MISMATCH);
    EXPECT_STREQ(sqlite3_errmsg(engine.db()), "could not convert string value to date");
    // Conversion happens row by row. Both inserts above failed, so the table is empty and 'abc' is
    // never converted; once a row exists, the same UPDATE fails.
    EXPECT_EQ(engine.run("UPDATE t SET i = 'abc'"), SQLITE_DONE) << "no row to update";
    ASSERT_EQ(engine.exec("INSERT INTO t(i) VALUES (1)"), SQLITE_OK);
    EXPECT_EQ(engine.run("UPDATE t SET i = 'abc'"), SQLITE_MISMATCH);
    EXPECT_EQ(engine.lastDetail().id, 2300);
    EXPECT_EQ(engine.text("SELECT i FROM t"), "1");
}

// An UPDATE of n writes the whole row again, b included. The stored bytes already start with 0C05,
// so converting them a second time would wrap four bytes and give 0C090C050102.
TEST(StoreConversion, RewritingARowKeepsItsByteArrays)
{
    Engine engine;
    ASSERT_EQ(engine.exec("CREATE TABLE t(b ByteArray, n INTEGER); INSERT INTO t VALUES (x'0102', 1)"), SQLITE_OK);
    ASSERT_EQ(engine.exec("UPDATE t SET n = 2"), SQLITE_OK);
    EXPECT_EQ(engine.text("SELECT hex(b) FROM t"), "0C050102");
}

// Returns the first column of the first row. A failed prepare or an empty result gives NaN, which
// equals nothing, so the caller's comparison fails instead of passing by chance.
double julianDayOf(Engine& engine, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    double value = NAN;
    if (sqlite3_prepare_v2(engine.db(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_double(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// The case tables fill this by position, so the field order must stay.
struct Components {
    double year, month, day, hour, minute, second, millisecond;
};

Components split(double dayNumber)
{
    Components c {};
    sqlite3_day_to_components(dayNumber, &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second, &c.millisecond);
    return c;
}

// A date text must be stored as the same number julianday() computes for it, and splitting that
// number must give back exactly the parts that were written, with no rounding in the test.
TEST(Dates, DateTextsStoreAsJulianDaysThatSplitBackToTheirText)
{
    struct Case {
        const char* text;
        Components expected;
    };
    const Case cases[] = {
        { "2012-03-04", { 2012, 3, 4, 0, 0, 0, 0 } },
        { "2012-03-04 05:06:07", { 2012, 3, 4, 5, 6, 7, 0 } },
        { "1999-12-31 23:59:00", { 1999, 12, 31, 23, 59, 0, 0 } },
        { "2000-02-29T12:00:30.250", { 2000, 2, 29, 12, 0, 30, 250 } },
    };
    for (const Case& c : cases) {
        Engine engine;
        ASSERT_EQ(engine.exec("CREATE TABLE t(d DATE)"), SQLITE_OK);
        ASSERT_EQ(engine.run(std::string("INSERT INTO t VALUES ('") + c.text + "')", true), SQLITE_DONE) << c.text;
        EXPECT_EQ(engine.text("SELECT typeof(d) FROM t"), "real") << c.text;
        double stored = julianDayOf(engine, "SELECT d FROM t");
        EXPECT_DOUBLE_EQ(stored, julianDayOf(engine, std::string("SELECT julianday('") + c.text + "')")) << c.text;
        Components parts = split(stored);
        // Both arrays follow one order, so the index in a failure message names the part: 0 is the
        // year, 6 the millisecond.
        const double expected[] = { c.expected.year, c.expected.month, c.expected.day, c.expected.hour,
                                    c.expected.minute, c.expected.second, c.expected.millisecond };
        const double actual[] = { parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second, parts.millisecond };
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(actual[i], expected[i]) << c.text << " component " << i;
    }
}

TEST(Dates, ABoundDateIsAMarkedRealWithADateText)
{
    struct Case {
        int year, month, day, hour, minute, second, millisecond;
        const char* text;
    };
    // The time shows in these rows when the second or millisecond is nonzero. 05:06:00 prints as a
    // bare date, although its hour and minute are set, while 00:00:01 prints in full.
    const Case cases[] = {
        { 2012, 3, 4, 5, 6, 7, 5, "2012-03-04 05:06:07.005" },
        { 2012, 3, 4, 0, 0, 0, 0, "2012-03-04" },
        { 2012, 3, 4, 5, 6, 0, 0, "2012-03-04" },
        { 1970, 1, 1, 0, 0, 1, 0, "1970-01-01 00:00:01.000" },
        // The thousandths are truncated from a fraction a hair below .999.
        { 2024, 2, 29, 23, 59, 59, 999, "2024-02-29 23:59:59.998" },
    };
    Engine engine;
    for (const Case& c : cases) {
        sqlite3_stmt* statement = nullptr;
        // Joining with '' forces the text form. ?1 is the same parameter as the first ?, so one
        // bind serves both columns.
        ASSERT_EQ(sqlite3_prepare_v2(engine.db(), "SELECT ? || '', typeof(?1)", -1, &statement, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_bind_date(statement, 1, c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), c.text);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "real");
        sqlite3_finalize(statement);
    }
}

// A Julian day is a double, so the seconds taken back out can fall just short of what went in, and
// truncating then loses a thousandth. The bound 7.005 still gives 5, while the parsed 7.009 gives
// 8.
TEST(Dates, SplittingTruncatesTheMilliseconds)
{
    Engine engine;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(engine.db(), "SELECT ?", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_bind_date(statement, 1, 2012, 3, 4, 5, 6, 7, 5), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    Components parts = split(sqlite3_column_double(statement, 0));
    EXPECT_EQ(parts.second, 7);
    EXPECT_EQ(parts.millisecond, 5);
    sqlite3_finalize(statement);

    double dayNumber = julianDayOf(engine, "SELECT julianday('2012-03-04 05:06:07.009')");
    parts = split(dayNumber);
    EXPECT_EQ(parts.second, 7);
    EXPECT_EQ(parts.millisecond, 8) << "the seconds come out a little below 7.009";
}

// Parameters count from 1, so with a single ? both index 2 and index 0 are out of range.
TEST(Dates, BindingOutsideTheParametersGivesRangeAndDetail2090)
{
    Engine engine;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(engine.db(), "SELECT ?", -1, &statement, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_bind_date(statement, 2, 2012, 1, 1, 0, 0, 0, 0), SQLITE_RANGE);
    EXPECT_STREQ(sqlite3_errmsg(engine.db()), "variable number must be between ?0 and ?0");
    sqlitetest::Detail detail = engine.detail();
    EXPECT_EQ(detail.id, 2090);
    EXPECT_EQ(detail.arguments, std::vector<std::string> { "0" });
    EXPECT_EQ(sqlite3_bind_date(statement, 0, 2012, 1, 1, 0, 0, 0, 0), SQLITE_RANGE);
    sqlite3_finalize(statement);
}

TEST(Casts, AddedTypesCastAsTheirAffinity)
{
    struct Case {
        const char* sql;
        const char* result;
    };
    // A cast is looser than a store: '12' stays text under BOOLEAN, where an insert would make it
    // 1. ByteArray takes a number by its text, so 7 becomes the byte 37 behind 0C03. In the last
    // row || binds tighter than +, so 0.1 is added to the text '0.2'; the double sum is a little
    // over 0.3 but prints as 0.3.
    const Case cases[] = {
        { "SELECT quote(CAST('abc' AS XML))", "'abc'" },
        { "SELECT quote(CAST('abc' AS XMLList))", "'abc'" },
        { "SELECT quote(CAST('12' AS DATE))", "'12'" },
        { "SELECT quote(CAST('12' AS BOOLEAN))", "'12'" },
        { "SELECT quote(CAST('12' AS OBJECT))", "'12'" },
        { "SELECT quote(CAST(x'0102' AS ByteArray))", "X'0C050102'" },
        { "SELECT quote(CAST('ab' AS ByteArray))", "X'0C056162'" },
        { "SELECT quote(CAST(7 AS ByteArray))", "X'0C0337'" },
        { "SELECT quote(CAST(NULL AS ByteArray))", "NULL" },
        { "SELECT quote(CAST('12' AS INTEGER))", "12" },
        { "SELECT 0.1 + 0.2 || ''", "0.3" },
    };
    Engine engine;
    for (const Case& c : cases)
        EXPECT_EQ(engine.text(c.sql), c.result) << c.sql;
}

} // namespace
