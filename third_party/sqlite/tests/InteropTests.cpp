// Files our engine writes open in the sqlite3 tool and in Python's sqlite3, and
// files Python writes open in ours.
#include "third_party/sqlite/tests/EngineFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using sqlitetest::Engine;

namespace {

// Only standard output is collected, so callers add 2>&1 to see a tool's errors. The exit status
// from pclose is dropped, which means a failing command shows up only through its text.
std::string runCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<no pipe>";
    char buffer[256];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    pclose(pipe);
    return output;
}

class Interop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/glimt-sql-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string file(const char* name) const { return m_folder + "/" + name; }

    std::string m_folder;
};

// What the system writes: the user version of a database it creates, a date as a
// REAL Julian day number and a byte array as a blob.
void writeSample(const std::string& path)
{
    // The engine is a local, so the connection closes on return, before another program opens the
    // file. The function returns void because the ASSERT macros leave it with a plain return.
    Engine engine(path);
    ASSERT_EQ(engine.exec("PRAGMA user_version = 3300101; CREATE TABLE t(id INTEGER PRIMARY KEY, d DATE, b ByteArray, s TEXT)"), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_restricted(engine.db(), "INSERT INTO t(d, b, s) VALUES (?, ?, ?)", -1, 1, &statement, nullptr), SQLITE_OK);
    // Months count from 1. 5:06:07 is 18367 s, and 18367 / 86400 = 0.212581 past the midnight
    // value 2455990.5, giving 2455990.712581. The final 5 is not half a second, which would give
    // .712587.
    ASSERT_EQ(sqlite3_bind_date(statement, 1, 2012, 3, 4, 5, 6, 7, 5), SQLITE_OK);
    const unsigned char bytes[] = { 1, 2 };
    // SQLITE_STATIC makes the engine read the caller's array at step time, so bytes must live
    // until the statement is finalized.
    ASSERT_EQ(sqlite3_bind_blob(statement, 2, bytes, sizeof bytes, SQLITE_STATIC), SQLITE_OK);
    ASSERT_EQ(sqlite3_bind_text(statement, 3, "caf\xc3\xa9", -1, SQLITE_STATIC), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
}

TEST_F(Interop, OurFileOpensInTheSqliteTool)
{
    writeSample(file("ours.db"));
    std::string output = runCommand("sqlite3 -batch " + file("ours.db")
        + " \"PRAGMA user_version; PRAGMA integrity_check; SELECT typeof(d), printf('%.6f', d), hex(b), s FROM t\" 2>&1");
    // Two bytes were bound but four are stored: 0C 05 stands ahead of 01 02.
    EXPECT_EQ(output, "3300101\nok\nreal|2455990.712581|0C050102|caf\xc3\xa9\n");
}

TEST_F(Interop, OurFileOpensInPython)
{
    writeSample(file("ours.db"));
    // The script sits inside double quotes on the shell's command line, so it may use only single
    // quotes itself.
    std::string script = "import sqlite3; c = sqlite3.connect('" + file("ours.db") + "'); "
        "print(c.execute('PRAGMA user_version').fetchone()[0]); "
        "d, b = c.execute('SELECT d, b FROM t').fetchone(); print(type(d).__name__, '%.6f' % d, b.hex())";
    EXPECT_EQ(runCommand("python3 -c \"" + script + "\" 2>&1"), "3300101\nfloat 2455990.712581 0c050102\n");
}

TEST_F(Interop, PythonsFileOpensInOurs)
{
    std::string script = "import sqlite3; c = sqlite3.connect('" + file("python.db") + "'); "
        "c.execute('CREATE TABLE p(a INTEGER, b TEXT, c BLOB, r REAL)'); "
        "c.executemany('INSERT INTO p VALUES (?, ?, ?, ?)', [(i, 'row %d' % i, bytes([i, 255]), i / 4) for i in range(50)]); "
        "c.execute('CREATE INDEX pb ON p(b)'); c.commit()";
    // Empty output means Python raised nothing, since a traceback would arrive through 2>&1.
    ASSERT_EQ(runCommand("python3 -c \"" + script + "\" 2>&1"), "");
    Engine engine(file("python.db"));
    EXPECT_EQ(engine.text("SELECT count(*) FROM p"), "50");
    // For i = 49 the blob is bytes 49 and 255, hex 31FF, and 49 / 4 is 12.25.
    EXPECT_EQ(engine.text("SELECT b || ':' || hex(c) || ':' || r FROM p WHERE a = 49"), "row 49:31FF:12.25");
    EXPECT_EQ(engine.text("SELECT a FROM p WHERE b = 'row 7'"), "7");
    EXPECT_EQ(engine.text("PRAGMA integrity_check"), "ok");
}

} // namespace
