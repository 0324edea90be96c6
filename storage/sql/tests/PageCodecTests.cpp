/*
 * Runs encrypted SQLite databases through real files: a test writes one into its own temporary
 * folder, closes it, reopens it with some key and judges the result by the text of a query. Errors
 * come back from that query as "<code>", so one string comparison covers both success and refusal.
 * The test of failing writes opens its file through a wrapping VFS, whose shared countdown has to
 * be armed just before the re-key and disarmed right after it. The nonce test at the end uses no
 * database and calls the codec directly from a parent and a forked child.
 */
#include "storage/sql/PageCodec.h"

#include "third_party/sqlite/sqlite3_additions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Both keys are 16 characters. Calls that take a length pass 16 rather than sizeof, which would
// count the closing NUL as a 17th key byte.
const char codecKey[] = "0123456789abcdef";
const char otherKey[] = "fedcba9876543210";

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream buffer is read directly, so whitespace bytes are kept. A file that can't be
    // opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string captureCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<no pipe>";
    char buffer[256];
    size_t count;
    // Appends by count rather than as a C string, so NUL bytes in the output survive. Only
    // standard output arrives here.
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    pclose(pipe);
    return output;
}

// A connection on a file, with or without a key.
class Database {
public:
    // The key is set right after opening, before any statement can read page 1. A negative
    // keyLength means the key ends at its NUL. The checks are EXPECT because gtest's ASSERT macros
    // can't be used in a constructor.
    Database(const std::string& path, const char* key = nullptr, int keyLength = -1)
    {
        storage::registerPageCodec();
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        if (key)
            EXPECT_EQ(sqlite3_key(m_db, key, keyLength < 0 ? int(strlen(key)) : keyLength), SQLITE_OK);
    }
    ~Database() { sqlite3_close_v2(m_db); }
    // The object owns the handle; a copy would close it a second time.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* db() const { return m_db; }
    int exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }
    // The first column of the first row as text, or "<code>" on failure.
    std::string text(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        // Preparing a query on a table loads the schema from page 1, so a wrong key already shows
        // here, before any step.
        int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr);
        if (rc != SQLITE_OK)
            return "<" + std::to_string(rc) + ">";
        std::string value;
        rc = sqlite3_step(statement);
        // An SQL NULL has a null text pointer and leaves the value empty, the same result as a
        // query without rows.
        if (rc == SQLITE_ROW && sqlite3_column_text(statement, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        else if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            value = "<" + std::to_string(rc) + ">";
        // Column text belongs to the statement, so it is finalized only after the copy into value.
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* m_db { nullptr };
};

class PageCodecFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/glimt-codec-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string file(const char* name = "db") const { return m_folder + "/" + name; }

    // A database of two tables over several pages, encrypted with the key.
    void writeEncrypted(const std::string& path, const char* key = codecKey, int keyLength = -1)
    {
        // Closed when this function returns, so callers find a finished file that no connection
        // holds.
        Database database(path, key, keyLength);
        ASSERT_EQ(database.exec("CREATE TABLE t(a INTEGER, b TEXT); CREATE TABLE u(c)"), SQLITE_OK);
        // The numbers 1 to 400 sum to 400 * 401 / 2 = 80200, the total other tests expect. Each
        // text is 31 characters, so the rows hold 12400 bytes of text alone, more than three pages
        // of 4096.
        ASSERT_EQ(database.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                                "INSERT INTO t SELECT i, printf('row %04d of the encrypted table', i) FROM n"),
            SQLITE_OK);
    }

    std::string m_folder;
};

TEST_F(PageCodecFile, ReopensWithItsKeyAndRefusesAWrongOrMissingKey)
{
    writeEncrypted(file());
    {
        Database database(file(), codecKey);
        EXPECT_EQ(database.text("SELECT count(*) || ':' || sum(a) FROM t"), "400:80200");
        EXPECT_EQ(database.text("PRAGMA integrity_check"), "ok");
    }
    {
        Database database(file(), otherKey);
        // 26 is SQLITE_NOTADB: a page 1 that the key doesn't open is reported like a file that was
        // never a database.
        EXPECT_EQ(database.text("SELECT count(*) FROM t"), "<26>");
        EXPECT_STREQ(sqlite3_errmsg(database.db()), "file is not a database");
    }
    Database plain(file());
    EXPECT_EQ(plain.text("SELECT count(*) FROM t"), "<26>");
}

TEST_F(PageCodecFile, HeaderFieldsStayPlainAndTheSignatureDoesNot)
{
    writeEncrypted(file());
    std::vector<uint8_t> bytes = readFile(file());
    ASSERT_GE(bytes.size(), 4096u * 3);
    // The explicit length 16 keeps the signature's closing NUL, which a plain C string conversion
    // would drop.
    EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 16), std::string("SQLite format 3\0", 16));
    // These are file bytes 16 to 23. The page size is big-endian, 0x10 * 256 + 0x00 = 4096, and
    // the first 32 is the count of bytes reserved at the end of each page, which leaves 4096 - 32
    // = 4064 for content.
    const uint8_t header[8] = { 0x10, 0x00, 1, 1, 32, 64, 32, 32 }; // 4096, versions, reserve, fractions
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 24), std::vector<uint8_t>(header, header + 8));
}

// Checks the stored format against a separate implementation, so an error made alike in writing
// and reading can't hide. The script is named by a relative path, so the test depends on its
// working directory.
TEST_F(PageCodecFile, PythonsCryptographyDecryptsOurPages)
{
    writeEncrypted(file());
    std::string hexKey;
    for (const char* c = codecKey; *c; ++c) {
        char hex[3];
        // The cast keeps a character above 0x7f from being sign-extended to more than two digits.
        // '0' becomes "30", and the array has room for two digits and the NUL.
        snprintf(hex, sizeof hex, "%02x", uint8_t(*c));
        hexKey += hex;
    }
    const std::string check = "python3 page_codec_check.py " + file() + " " + hexKey + " ";
    // Page 1 starts with the file signature once decrypted.
    EXPECT_EQ(captureCommand(check + "1"), "ok 53514c69746520666f726d6174203300\n");
    // Page 2 is a table page: a leaf (13) or interior (5) b-tree page.
    std::string second = captureCommand(check + "2");
    // rfind with position 0 can match only at the start, which makes it a prefix test. 0x0d is 13
    // and 0x05 is 5.
    EXPECT_TRUE(second.rfind("ok 0d", 0) == 0 || second.rfind("ok 05", 0) == 0) << second;
    EXPECT_EQ(captureCommand("python3 page_codec_check.py " + file() + " 00112233445566778899aabbccddeeff 2"),
        "tag mismatch\n");
}

TEST_F(PageCodecFile, ATamperedPageIsAnErrorNeverZeros)
{
    writeEncrypted(file());
    const std::vector<uint8_t> original = readFile(file());
    // The tag begins at 4064 within a page and the nonce fills the last 16 bytes, from 4080. Page
    // n starts at (n - 1) * 4096, so page 5 starts at 16384.
    const size_t pageSize = 4096, usable = pageSize - 32;
    struct Case {
        const char* what;
        size_t offset;
        int code;
    };
    const Case cases[] = {
        { "page 1 content", 40, SQLITE_NOTADB },
        { "page 1 tag", usable + 3, SQLITE_NOTADB },
        { "page 1 nonce", usable + 20, SQLITE_NOTADB },
        // Page 5 holds rows of t (page 2 is its root, page 3 the root of u).
        { "page 5 content", 4 * pageSize + 100, SQLITE_CORRUPT },
        { "page 5 tag", 4 * pageSize + usable, SQLITE_CORRUPT },
        { "page 5 nonce", 4 * pageSize + usable + 31, SQLITE_CORRUPT },
    };
    for (const Case& c : cases) {
        // Each case starts from the original bytes, so exactly one bit differs from a good file.
        std::vector<uint8_t> bytes = original;
        bytes[c.offset] ^= 0x01;
        writeFile(file(), bytes);
        Database database(file(), codecKey);
        // Both aggregates together need the value of a from every row, so the scan has to reach
        // page 5. A page read as zeros would give a wrong total or other error instead of the
        // expected code.
        std::string result = database.text("SELECT count(*) || ':' || sum(a) FROM t");
        EXPECT_EQ(result, "<" + std::to_string(c.code) + ">") << c.what;
    }
}

TEST_F(PageCodecFile, RewritingAPageStoresNewBytesThatReadTheSame)
{
    writeEncrypted(file());
    std::vector<uint8_t> before = readFile(file());
    {
        Database database(file(), codecKey);
        // Touches page 1 only: the change counter moves, the content stays.
        ASSERT_EQ(database.exec("BEGIN IMMEDIATE; CREATE TABLE v(x); DROP TABLE v; COMMIT"), SQLITE_OK);
    }
    std::vector<uint8_t> after = readFile(file());
    ASSERT_GE(after.size(), 4096u);
    // Compares the stored form of page 1 only; the query below then shows that the new bytes still
    // decrypt.
    EXPECT_NE(std::vector<uint8_t>(before.begin(), before.begin() + 4096), std::vector<uint8_t>(after.begin(), after.begin() + 4096));
    Database database(file(), codecKey);
    EXPECT_EQ(database.text("SELECT count(*) FROM t"), "400");
}

// "abcd" four times over fills the 16 key bytes, and the 21 characters of the long key lose
// "EXTRA". Each pair of spellings must therefore open the same file.
TEST_F(PageCodecFile, ShortKeysRepeatAndLongKeysAreCut)
{
    writeEncrypted(file("short"), "abcd");
    Database repeated(file("short"), "abcdabcdabcdabcd");
    EXPECT_EQ(repeated.text("SELECT count(*) FROM t"), "400");

    writeEncrypted(file("long"), "0123456789abcdefEXTRA");
    Database cut(file("long"), codecKey);
    EXPECT_EQ(cut.text("SELECT count(*) FROM t"), "400");
}

// A file created without a key reserves no bytes in its pages, so there is no place for a tag and
// a nonce. Setting a key on it still succeeds, but pages go on being written plain.
TEST_F(PageCodecFile, ADatabaseWithoutRoomStaysPlainAndCannotBeRekeyed)
{
    {
        Database plain(file());
        ASSERT_EQ(plain.exec("CREATE TABLE t(a); INSERT INTO t VALUES (1)"), SQLITE_OK);
    }
    Database keyed(file(), codecKey);
    EXPECT_EQ(sqlite3_codec_has_room(keyed.db()), 0);
    EXPECT_EQ(keyed.exec("INSERT INTO t VALUES (2)"), SQLITE_OK);
    EXPECT_EQ(sqlite3_rekey(keyed.db(), otherKey, 16), SQLITE_GLIMT_NO_ROOM);
    // Reads without a key while the keyed connection is still open. The sum 1 + 2 = 3 shows that
    // the row inserted through that connection was stored plain too.
    Database again(file());
    EXPECT_EQ(again.text("SELECT sum(a) FROM t"), "3");
}

TEST_F(PageCodecFile, RekeyChangesTheKeyOrRemovesIt)
{
    writeEncrypted(file());
    {
        Database database(file(), codecKey);
        EXPECT_EQ(sqlite3_codec_has_room(database.db()), 1);
        EXPECT_EQ(sqlite3_rekey(database.db(), otherKey, 16), SQLITE_OK);
        EXPECT_EQ(database.text("SELECT count(*) FROM t"), "400") << "the connection reads on";
    }
    // The temporary connection lives until the end of this statement, so it is closed before the
    // next block re-keys the file.
    EXPECT_EQ(Database(file(), codecKey).text("SELECT count(*) FROM t"), "<26>");
    {
        Database database(file(), otherKey);
        EXPECT_EQ(database.text("PRAGMA integrity_check"), "ok");
        // A null key of length 0 decrypts the file in place, after which it opens without a key.
        EXPECT_EQ(sqlite3_rekey(database.db(), nullptr, 0), SQLITE_OK);
    }
    Database plain(file());
    EXPECT_EQ(plain.text("SELECT count(*) FROM t"), "400");
    EXPECT_EQ(readFile(file())[20], 32) << "the reserved bytes stay";
}

TEST_F(PageCodecFile, AFailedRekeyKeepsTheOldKey)
{
    writeEncrypted(file());
    {
        Database database(file(), codecKey);
        ASSERT_EQ(database.exec("BEGIN; INSERT INTO u VALUES (1)"), SQLITE_OK);
        // An open transaction makes the re-key refuse, and the transaction itself must survive:
        // its insert is committed next.
        EXPECT_EQ(sqlite3_rekey(database.db(), otherKey, 16), SQLITE_BUSY);
        ASSERT_EQ(database.exec("COMMIT"), SQLITE_OK);

        // Nothing is running when the interrupt is raised, so it is still pending when the re-key
        // starts. The statements after it must run normally.
        sqlite3_interrupt(database.db());
        EXPECT_EQ(sqlite3_rekey(database.db(), otherKey, 16), SQLITE_INTERRUPT);
        EXPECT_EQ(database.text("SELECT count(*) FROM t"), "400");
        EXPECT_EQ(database.exec("INSERT INTO u VALUES (2)"), SQLITE_OK);
    }
    Database database(file(), codecKey);
    // 1 + 2 = 3: the rows written around both refused re-keys are readable under the old key.
    EXPECT_EQ(database.text("SELECT sum(c) FROM u"), "3");
    EXPECT_EQ(database.text("PRAGMA integrity_check"), "ok");
}

// A file system over the default one whose database file writes fail once, at the armed
// count: what a full disk gives half way through a rewrite. Journal writes pass.
namespace failing {

sqlite3_vfs* s_real = nullptr;
// Database writes that still pass before one fails; negative means disarmed. With 2, two writes
// pass (2 to 1, 1 to 0), and the third fails and leaves -1.
int s_writesLeft = -1;

// Head of one allocation that SQLite makes: this struct, then the real VFS's own file object right
// behind it. base has to stay the first member, since SQLite's sqlite3_file pointer is cast to
// File.
struct File {
    sqlite3_file base;
    bool mainDatabase;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

int close(sqlite3_file* f) { return of(f)->real()->pMethods->xClose(of(f)->real()); }
int read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return of(f)->real()->pMethods->xRead(of(f)->real(), b, n, o); }
int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    // The order of the conditions matters: journal writes don't use up the count. The failing
    // write leaves the count at -1, so the rollback that follows can write the old pages back.
    if (of(f)->mainDatabase && s_writesLeft >= 0 && s_writesLeft-- == 0)
        return SQLITE_IOERR_WRITE;
    return of(f)->real()->pMethods->xWrite(of(f)->real(), b, n, o);
}
int truncate(sqlite3_file* f, sqlite3_int64 size) { return of(f)->real()->pMethods->xTruncate(of(f)->real(), size); }
int sync(sqlite3_file* f, int flags) { return of(f)->real()->pMethods->xSync(of(f)->real(), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return of(f)->real()->pMethods->xFileSize(of(f)->real(), size); }
int lock(sqlite3_file* f, int level) { return of(f)->real()->pMethods->xLock(of(f)->real(), level); }
int unlock(sqlite3_file* f, int level) { return of(f)->real()->pMethods->xUnlock(of(f)->real(), level); }
int checkReserved(sqlite3_file* f, int* out) { return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, arg); }
int sectorSize(sqlite3_file* f) { return of(f)->real()->pMethods->xSectorSize(of(f)->real()); }
int characteristics(sqlite3_file* f) { return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real()); }

// Version 1 has no shared-memory or memory-mapping methods, hence the six nulls. Without mapping,
// database pages are read and written through the functions above.
const sqlite3_io_methods kMethods = { 1, close, read, write, truncate, sync, fileSize, lock, unlock, checkReserved,
    fileControl, sectorSize, characteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    File* wrapper = of(file);
    // SQLite calls xClose on any file whose pMethods is set, even after a failed open, so it stays
    // null until the real open has succeeded.
    wrapper->base.pMethods = nullptr;
    wrapper->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    int code = s_real->xOpen(s_real, name, wrapper->real(), flags, outFlags);
    if (code == SQLITE_OK)
        wrapper->base.pMethods = &kMethods;
    return code;
}

sqlite3_vfs* install()
{
    // Static because SQLite keeps the pointer after registration. s_real doubles as the mark that
    // this was done, so later calls change nothing.
    static sqlite3_vfs vfs;
    if (!s_real) {
        s_real = sqlite3_vfs_find(nullptr);
        // The copy brings along the default VFS's other functions, such as deleting files and
        // resolving paths; only opening is replaced.
        vfs = *s_real;
        vfs.iVersion = 1;
        // SQLite allocates this many bytes per file, so it must cover the wrapper and the real
        // file object behind it.
        vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        vfs.zName = "glimt-failing-writes";
        vfs.xOpen = open;
        vfs.pNext = nullptr;
        // The 0 keeps the default VFS in place, so Database connections don't pass through the
        // wrapper.
        sqlite3_vfs_register(&vfs, 0);
    }
    return &vfs;
}

} // namespace failing

// A re-key that fails at any write of the database file, from the first to the last, leaves
// the file whole under its old key: the new key is taken only once every page was rewritten.
TEST_F(PageCodecFile, ARekeyFailingAtAnyWriteKeepsTheOldKey)
{
    failing::install();
    int failures = 0;
    for (int failAt = 0; failAt < 200; ++failAt) {
        // The tables are created anew in each round, which would fail on a file that already has
        // them.
        std::filesystem::remove(file());
        writeEncrypted(file());
        sqlite3* db = nullptr;
        // Opened by hand because Database doesn't choose a VFS. The codec is already registered,
        // by the connection inside writeEncrypted.
        ASSERT_EQ(sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READWRITE, "glimt-failing-writes"), SQLITE_OK);
        ASSERT_EQ(sqlite3_key(db, codecKey, 16), SQLITE_OK);
        // Armed only now, so the count covers the writes of the re-key and none from opening;
        // disarmed before closing for the same reason.
        failing::s_writesLeft = failAt;
        int code = sqlite3_rekey(db, otherKey, 16);
        failing::s_writesLeft = -1;
        sqlite3_close_v2(db);
        // The first success means failAt has passed the last database write, so every earlier
        // write has had its turn at failing.
        if (code == SQLITE_OK) {
            EXPECT_EQ(Database(file(), otherKey).text("PRAGMA integrity_check"), "ok") << failAt;
            EXPECT_EQ(Database(file(), codecKey).text("SELECT count(*) FROM t"), "<26>") << failAt;
            break;
        }
        ++failures;
        Database old(file(), codecKey);
        EXPECT_EQ(old.text("PRAGMA integrity_check"), "ok") << "failing write " << failAt;
        EXPECT_EQ(old.text("SELECT count(*) FROM t"), "400") << "failing write " << failAt;
        EXPECT_EQ(Database(file(), otherKey).text("SELECT count(*) FROM t"), "<26>") << "failing write " << failAt;
    }
    // More than two failures show that the re-key writes the database file at least three times.
    // Fewer than 200 show that the loop ended in a success and not at its bound.
    EXPECT_GT(failures, 2);
    EXPECT_LT(failures, 200);
}

TEST_F(PageCodecFile, KeyPragmasTakeTextAndHex)
{
    writeEncrypted(file(), "ABC");
    struct Case {
        const char* pragma;
        const char* count;
    };
    const Case cases[] = {
        { "PRAGMA key = 'ABC'", "400" },
        { "PRAGMA hexkey = '414243'", "400" },
        { "PRAGMA hexkey = '4142434'", "400" }, // the final unpaired digit is ignored
        { "PRAGMA HEXKEY = '616263'", "<26>" },
        { "PRAGMA key = 'abc'", "<26>" },
    };
    for (const Case& c : cases) {
        Database database(file());
        // Even a wrong key is accepted here; it shows only when the query reads the file.
        ASSERT_EQ(database.exec(c.pragma), SQLITE_OK) << c.pragma;
        EXPECT_EQ(database.text("SELECT count(*) FROM t"), c.count) << c.pragma;
        // The key's text must not turn up in an error message.
        EXPECT_EQ(std::string(sqlite3_errmsg(database.db())).find("ABC"), std::string::npos);
    }
    {
        Database database(file(), "ABC");
        ASSERT_EQ(database.exec("PRAGMA hexrekey = '44454647'"), SQLITE_OK);
    }
    // 44 to 47 are the ASCII codes of "DEFG".
    Database database(file(), "DEFG");
    EXPECT_EQ(database.text("SELECT count(*) FROM t"), "400");
}

TEST_F(PageCodecFile, AnAttachedDatabaseTakesTheMainKeyOrItsOwn)
{
    writeEncrypted(file("main"));
    {
        Database database(file("main"), codecKey);
        // Without a KEY clause the new file takes the main database's key; the checks after the
        // block open it with that key and fail without one.
        ASSERT_EQ(database.exec("ATTACH '" + file("same") + "' AS same; CREATE TABLE same.s(x); INSERT INTO same.s VALUES (7)"), SQLITE_OK);
        ASSERT_EQ(database.exec("ATTACH '" + file("own") + "' AS own KEY '" + otherKey + "'; CREATE TABLE own.o(y); INSERT INTO own.o VALUES (8)"), SQLITE_OK);
        // The key is an integer here, neither text nor a blob, so the attach is refused.
        EXPECT_EQ(database.exec("ATTACH '" + file("bad") + "' AS bad KEY 12"), SQLITE_ERROR);
        EXPECT_STREQ(sqlite3_errmsg(database.db()), "Invalid key value");
    }
    EXPECT_EQ(Database(file("same"), codecKey).text("SELECT x FROM s"), "7");
    EXPECT_EQ(Database(file("same")).text("SELECT x FROM s"), "<26>");
    EXPECT_EQ(Database(file("own"), otherKey).text("SELECT y FROM o"), "8");
}

// A process forked from one that has written pages writes its own nonces: one nonce twice
// under a key would give away both pages' contents, as a generator whose state the fork
// copies would do.
TEST(PageCodecNonces, AForkedProcessDrawsNoncesOfItsOwn)
{
    const int kPageSize = 1024;
    storage::PageCodec codec(reinterpret_cast<const uint8_t*>(codecKey), 16);
    codec.setPageSize(kPageSize, storage::PageCodec::kReservedBytes);
    std::vector<uint8_t> page(kPageSize, 0x5a);
    auto writtenNonce = [&] {
        uint8_t* output = nullptr;
        EXPECT_EQ(codec.transform(page.data(), 2, 6, &output), storage::PageCodec::Result::Done);
        // The nonce is the last 16 bytes, 1008 to 1023 of this page. Copying them lets a value be
        // compared after later calls.
        return std::vector<uint8_t>(output + kPageSize - 16, output + kPageSize);
    };
    // Drawn before the fork on purpose: whatever state the generator has is set up by then, and
    // the child inherits a copy of it.
    std::vector<uint8_t> first = writtenNonce();
    EXPECT_NE(writtenNonce(), first);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<uint8_t> nonce = writtenNonce();
        // _exit skips the exit handlers and buffered output copied from the parent, so the test
        // program's ending doesn't run twice.
        _exit(write(fds[1], nonce.data(), nonce.size()) == ssize_t(nonce.size()) ? 0 : 1);
    }
    // With the parent's write end closed, the read below meets end of file instead of blocking if
    // the child ends without writing.
    close(fds[1]);
    // Drawn after the fork, so parent and child each take their next nonce from the same starting
    // point, where a copied state would give equal values.
    std::vector<uint8_t> parent = writtenNonce();
    std::vector<uint8_t> forked(16);
    EXPECT_EQ(read(fds[0], forked.data(), forked.size()), 16);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_NE(forked, parent);
}

} // namespace
