#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"
#include "foundation/tests/FileTestSandbox.h"

#include <cstring>
#include <memory>

namespace foundation {

using OpenFile = FileTestSandbox;

TEST_F(OpenFile, StartsAtZeroEvenWhenOpenedAtTheEnd)
{
    writeText(at("ten"), "0123456789");
    std::unique_ptr<CTFile> file(m_manager.openFile(path(at("ten")), kOpenRead | kOpenWrite | kOpenAtEnd));
    ASSERT_TRUE(file);
    int64_t position = -1;
    int64_t size = -1;
    EXPECT_TRUE(file->getPosition(position));
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(file->getSize(size));
    EXPECT_EQ(size, 10);

    char buffer[4] = {};
    size_t count = 0;
    EXPECT_TRUE(file->read(buffer, 3, count));
    EXPECT_EQ(std::string(buffer, count), "012");

    EXPECT_TRUE(file->write("ab", 2));
    EXPECT_TRUE(file->append("Z", 1));
    EXPECT_EQ(readText(at("ten")), "012ab56789Z");
    EXPECT_TRUE(file->getPosition(position));
    EXPECT_EQ(position, 11);
}

TEST_F(OpenFile, SeekingFromEachOrigin)
{
    writeText(at("ten"), "0123456789");
    std::unique_ptr<CTFile> file(m_manager.openForRead(path(at("ten"))));
    ASSERT_TRUE(file);
    struct Case {
        int64_t offset;
        SeekOrigin origin;
        bool accepted;
        int64_t position;
    };
    static const Case cases[] = {
        { -1, SeekOrigin::End, true, 9 },
        { 3, SeekOrigin::Start, true, 3 },
        { 2, SeekOrigin::Current, true, 5 },
        { -5, SeekOrigin::Current, true, 0 },
        { -1, SeekOrigin::Start, false, 0 },
        { 4, SeekOrigin::Start, true, 4 },
        { -11, SeekOrigin::End, false, 0 },
        { INT64_MIN, SeekOrigin::End, false, 0 },
        { 25, SeekOrigin::End, true, 35 },
        { INT64_MAX, SeekOrigin::Current, false, 0 },
    };
    for (const Case& c : cases) {
        int64_t position = -1;
        EXPECT_EQ(file->seek(c.offset, c.origin, position), c.accepted) << c.offset;
        EXPECT_EQ(position, c.position) << c.offset;
        EXPECT_EQ(file->getError(), c.accepted ? 0 : 2038) << c.offset;
    }

    // Past the end a read gives nothing and succeeds.
    int64_t position = 0;
    ASSERT_TRUE(file->seek(5, SeekOrigin::End, position));
    char buffer[4];
    size_t count = 7;
    EXPECT_TRUE(file->read(buffer, sizeof buffer, count));
    EXPECT_EQ(count, 0u);
}

TEST_F(OpenFile, WritingPastTheEndFillsWithZeros)
{
    writeText(at("ten"), "0123456789");
    std::unique_ptr<CTFile> file(m_manager.openFile(path(at("ten")), kOpenRead | kOpenWrite));
    ASSERT_TRUE(file);
    int64_t position = 0;
    ASSERT_TRUE(file->seek(20, SeekOrigin::Start, position));
    EXPECT_TRUE(file->write("END", 3));
    EXPECT_EQ(readText(at("ten")), std::string("0123456789") + std::string(10, '\0') + "END");
    int64_t size = 0;
    file->getSize(size);
    EXPECT_EQ(size, 23);

    ASSERT_TRUE(file->seek(4, SeekOrigin::Start, position));
    EXPECT_TRUE(file->truncate());
    EXPECT_EQ(readText(at("ten")), "0123");
    file->getSize(size);
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(file->flush());
}

TEST_F(OpenFile, FailedWriteIsReportedWithItsCode)
{
    // A file opened for reading refuses the write (EBADF).
    writeText(at("read-only"), "");
    std::unique_ptr<CTFile> file(m_manager.openFile(path(at("read-only")), kOpenRead));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->write("abc", 3));
    EXPECT_EQ(file->getError(), 2038);
    int64_t position = -1;
    file->getPosition(position);
    EXPECT_EQ(position, 0);
    // The next operation starts clean.
    EXPECT_TRUE(file->seek(0, SeekOrigin::Start, position));
    EXPECT_EQ(file->getError(), 0);
}

// A folder is no file to read: it does not open (openFileChecked names it with 3006).
TEST_F(OpenFile, AFolderDoesNotOpen)
{
    ::mkdir(at("folder").c_str(), 0755);
    EXPECT_EQ(m_manager.openForRead(path(at("folder"))), nullptr);
    EXPECT_EQ(m_manager.getLastError(), 2038);
    EXPECT_EQ(m_manager.openFileChecked(path(at("folder")), kOpenRead), nullptr);
    EXPECT_EQ(m_manager.getLastError(), 3006);
}

// A manager that reports a nearly full volume.
class NearlyFullVolume : public CTFileManager {
public:
    bool getVolumeSpace(const GlimtFileString&, double& freeBytes, double& totalBytes) override
    {
        freeBytes = kGuardedWriteFreeSpace;
        totalBytes = 1e12;
        return true;
    }
};

TEST_F(OpenFile, GuardedWritesNeedFreeSpace)
{
    writeText(at("log"), "");
    NearlyFullVolume fullManager;
    std::unique_ptr<CTFile> full(fullManager.openFile(path(at("log")), kOpenWrite));
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->writeGuarded("x", 1));
    EXPECT_FALSE(full->appendGuarded("x", 1));
    EXPECT_EQ(readText(at("log")), "");
    full.reset();

    // Emptying a file asks the same guard: a log opened anew, or a file opened to be written
    // over, keeps its bytes where the writes that would follow are refused. An empty file
    // and a new one open, having nothing to lose.
    writeText(at("kept"), "old contents");
    EXPECT_EQ(fullManager.openFile(path(at("kept")), kOpenWrite | kOpenCreate | kOpenTruncate), nullptr);
    EXPECT_EQ(fullManager.getLastError(), 3004);
    EXPECT_EQ(fullManager.openForAppend(path(at("kept")), 1), nullptr);
    EXPECT_EQ(readText(at("kept")), "old contents");
    std::unique_ptr<CTFile> empty(fullManager.openFile(path(at("log")), kOpenWrite | kOpenTruncate));
    EXPECT_TRUE(empty);
    std::unique_ptr<CTFile> created(fullManager.openFile(path(at("new")), kOpenWrite | kOpenCreate | kOpenTruncate));
    EXPECT_TRUE(created);

    double freeBytes = 0;
    ASSERT_TRUE(m_manager.getFreeSpace(path(m_work), freeBytes));
    if (freeBytes <= kGuardedWriteFreeSpace)
        GTEST_SKIP() << "the test volume is nearly full";
    IGlimtFileAppendOnly* log = m_manager.openForAppend(path(at("log")), 0);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->appendGuarded("one", 3));
    delete log;
    log = m_manager.openForAppend(path(at("log")), 0);
    EXPECT_TRUE(log->appendGuarded("two", 3));
    delete log;
    EXPECT_EQ(readText(at("log")), "onetwo");
    log = m_manager.openForAppend(path(at("log")), 1);
    EXPECT_TRUE(log->appendGuarded("new", 3));
    delete log;
    EXPECT_EQ(readText(at("log")), "new");
}

TEST_F(OpenFile, SmallFileHelpers)
{
    writeText(at("data"), "abcdef");
    char buffer[8] = {};
    EXPECT_TRUE(readFileExact(m_manager, path(at("data")), buffer, 6));
    EXPECT_FALSE(readFileExact(m_manager, path(at("data")), buffer, 8));
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_TRUE(createParentDirectory(m_manager, path(at("a/b/c.txt"))));
    EXPECT_TRUE(m_manager.isDirectory(path(at("a/b"))));
    EXPECT_FALSE(createParentDirectory(m_manager, path("plain")));
}

} // namespace foundation
