// The synchronous file stream over real files: the open modes, reads and writes through the
// block and around it, positions, truncation, the owner's later flush, and a flush that fails
// keeping its bytes for the next one.

#include "storage/files/FileStreams.h"

#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

namespace storage {
namespace {

namespace fs = std::filesystem;
using foundation::GlimtFileString;

// A file whose writes can be made to fail, as a full or vanished volume fails them.
class FailingFile final : public foundation::IGlimtFile {
public:
    // Takes ownership of file, which is destroyed together with this wrapper.
    explicit FailingFile(foundation::CTFile* file)
        : m_file(file)
    {
    }
    // Switched by the test while a stream is using the file. It affects the four writing methods
    // and getError(); reading, seeking, truncating and flushing still reach the real file.
    bool failWrites { false };

    bool getPosition(int64_t& position) override { return m_file->getPosition(position); }
    bool getSize(int64_t& size) override { return m_file->getSize(size); }
    bool seek(int64_t offset, foundation::SeekOrigin origin, int64_t& position) override
    {
        return m_file->seek(offset, origin, position);
    }
    bool read(void* buffer, size_t size, size_t& count) override { return m_file->read(buffer, size, count); }
    const GlimtFileString& getPath() const override { return m_file->getPath(); }
    // A refused write never reaches m_file, which therefore has no error to report. The number has
    // to come from here for as long as the switch is on.
    int getError() const override { return failWrites ? foundation::kFileErrorNoSpace : m_file->getError(); }
    bool truncate() override { return m_file->truncate(); }
    // The switch is tested first, so a refused write leaves no bytes at all in the file, not even
    // some of them.
    bool writeGuarded(const void* bytes, size_t length) override { return !failWrites && m_file->writeGuarded(bytes, length); }
    bool flush() override { return m_file->flush(); }
    bool appendGuarded(const void* bytes, size_t length) override { return !failWrites && m_file->appendGuarded(bytes, length); }
    bool write(const void* bytes, size_t length) override { return !failWrites && m_file->write(bytes, length); }
    bool append(const void* bytes, size_t length) override { return !failWrites && m_file->append(bytes, length); }
    void setDeleteOnClose(bool deleteOnClose) override { m_file->setDeleteOnClose(deleteOnClose); }

private:
    std::unique_ptr<foundation::CTFile> m_file;
};

// Each test works on one path. open() stacks a SyncFileStream on a FailingFile on the real file,
// and contents() reads that path separately, so a test can compare what the stream holds with what
// has reached the disk.
class SyncStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glimt-streams-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        // Only the name is set; the file exists once fill() or a writing mode makes it.
        path = folder + "/data.bin";
    }
    void TearDown() override { fs::remove_all(folder); }

    void fill(size_t count)
    {
        std::vector<uint8_t> bytes(count);
        // The values wrap at 256, so an expected byte follows from its offset: offset 9 holds 63
        // and offset 15 holds 105.
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(i * 7);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(count));
    }
    std::vector<uint8_t> contents()
    {
        // Opens the file anew, so bytes still waiting in a stream's block do not show up here. A
        // missing file looks empty.
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<SyncFileStream> open(const char* mode)
    {
        // Reads the optional unchecked, so mode must be one of the four known names.
        uint32_t flags = *fileStreamFlags(mode);
        foundation::CTFile* file = manager.openFileChecked(GlimtFileString::GlimtFileStringUTF8(path.c_str()), flags);
        // No stream exists to carry the error; the tests ask the manager for it.
        if (!file)
            return nullptr;
        // The stream owns the wrapper. This pointer is for switching failures on and off, is valid
        // only while that stream lives, and is replaced by the next open().
        failing = new FailingFile(file);
        // The callback only counts the requests and flushes nothing; a test plays the owner and
        // calls flushRequested() itself.
        auto stream = std::make_unique<SyncFileStream>(std::unique_ptr<foundation::IGlimtFile>(failing), flags,
            [this] { ++flushRequests; });
        // Appending needs this second step after construction to move the position to the end of
        // the file.
        if (flags & kStreamAppend)
            EXPECT_EQ(stream->openAtEnd(), 0);
        return stream;
    }

    std::string folder;
    std::string path;
    foundation::CTFileManager manager;
    FailingFile* failing { nullptr };
    int flushRequests { 0 };
};

TEST_F(SyncStreams, ModesChooseTheirFlags)
{
    struct Case {
        const char* mode;
        std::optional<uint32_t> flags;
    };
    // The names are matched exactly, so capitals give no flags. The three modes that write share
    // the bits 0x12, and read and update share 0x01.
    const Case cases[] = {
        { "read", 0x01 },
        { "write", 0x32 },
        { "update", 0x13 },
        { "append", 0x52 },
        { "READ", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileStreamFlags(c.mode), c.flags) << c.mode;
}

TEST_F(SyncStreams, OpeningModesAndPositions)
{
    fill(100);
    // This stream is a temporary and is gone at the end of the line, before the next one opens the
    // file.
    EXPECT_EQ(open("update")->bytesAvailable(), 100u);
    auto append = open("append");
    EXPECT_EQ(append->position(), 100u);
    // An appending stream refuses to be moved, even to a valid position.
    EXPECT_EQ(append->setPosition(0), kStreamIncorrectSequence);
    uint8_t tail[3] = { 1, 2, 3 };
    EXPECT_EQ(append->write(tail, 3), 0);
    // The three bytes may wait in the block until now, so the size is checked only after closing:
    // 100 + 3 = 103.
    EXPECT_EQ(append->close(), 0);
    EXPECT_EQ(contents().size(), 103u);
    EXPECT_EQ(contents().back(), 3);
    auto write = open("write");
    EXPECT_EQ(write->position(), 0u);
    // Nothing was written, so an empty file afterwards shows that opening for writing discards the
    // old bytes.
    write->close();
    EXPECT_TRUE(contents().empty());
    fs::remove(path);
    EXPECT_EQ(open("read"), nullptr);
    EXPECT_EQ(manager.getLastError(), 3003);
    // A folder now takes the file's name, so the open fails with 3006 instead of 3003.
    fs::create_directories(path);
    EXPECT_EQ(open("read"), nullptr);
    EXPECT_EQ(manager.getLastError(), 3006);
}

TEST_F(SyncStreams, ReadsThroughAndAroundTheBlock)
{
    fill(10000);
    auto stream = open("read");
    std::vector<uint8_t> expected = contents();
    // A small read, one across a block boundary, one longer than a block, then the rest.
    std::vector<uint8_t> got(10000);
    // The reads end at 10, 4100, 9100 and 10000. The second crosses the block boundary at 4096,
    // and the third is longer than a whole block.
    const uint32_t sizes[] = { 10, 4090, 5000, 900 };
    uint32_t at = 0;
    for (uint32_t size : sizes) {
        ASSERT_EQ(stream->read(got.data() + at, size), 0) << at;
        at += size;
        EXPECT_EQ(stream->position(), at);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(stream->bytesAvailable(), 0u);
    uint8_t more[4];
    EXPECT_EQ(stream->read(more, 1), kStreamEndOfFile);
    // Within the block, moving back and forth reads again what is there.
    ASSERT_EQ(stream->setPosition(9998), 0);
    ASSERT_EQ(stream->read(more, 2), 0);
    EXPECT_EQ(more[0], expected[9998]);
    ASSERT_EQ(stream->setPosition(9997), 0);
    // Four bytes are asked for where three are left. The read fails as a whole and does not move
    // the position, so the caller can ask again for fewer.
    EXPECT_EQ(stream->read(more, 4), kStreamEndOfFile);
    EXPECT_EQ(stream->position(), 9997u);
    EXPECT_EQ(stream->bytesAvailable(), 3u);
}

TEST_F(SyncStreams, UpdatingInPlace)
{
    fill(100);
    auto stream = open("update");
    uint8_t ten[10];
    ASSERT_EQ(stream->read(ten, 10), 0);
    uint8_t five[5] = { 0xA0, 0xA1, 0xA2, 0xA3, 0xA4 };
    // The write starts where the read stopped and covers offsets 10 to 14; the read after it must
    // continue at 15, with no seek between them.
    ASSERT_EQ(stream->write(five, 5), 0);
    uint8_t next;
    ASSERT_EQ(stream->read(&next, 1), 0);
    EXPECT_EQ(next, uint8_t(15 * 7));
    ASSERT_EQ(stream->close(), 0);
    std::vector<uint8_t> bytes = contents();
    ASSERT_EQ(bytes.size(), 100u);
    // The bytes on both sides of the written five are checked to show that the block went back to
    // its own place without damage to its neighbours.
    EXPECT_EQ(bytes[9], uint8_t(9 * 7));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 15), std::vector<uint8_t>(five, five + 5));
    EXPECT_EQ(bytes[15], uint8_t(15 * 7));

    // Truncating after ten bytes leaves ten.
    stream = open("update");
    ASSERT_EQ(stream->read(ten, 10), 0);
    // The cut is made at the stream's position, 10, however much of the 100 bytes was read ahead
    // into the block.
    ASSERT_EQ(stream->truncate(), 0);
    EXPECT_EQ(stream->bytesAvailable(), 0u);
    stream->close();
    EXPECT_EQ(contents().size(), 10u);
}

TEST_F(SyncStreams, SmallWritesReachTheFileAtTheOwnersFlush)
{
    auto stream = open("write");
    std::vector<uint8_t> hundred(100);
    std::iota(hundred.begin(), hundred.end(), 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(stream->write(hundred.data(), 100), 0);
    // Ten writes of 100 bytes fit in one block and ask for a single flush between them, and
    // nothing has reached the file yet.
    EXPECT_EQ(flushRequests, 1);
    EXPECT_TRUE(contents().empty());
    ASSERT_EQ(stream->flushRequested(), 0);
    EXPECT_EQ(contents().size(), 1000u);
    // A write that fills the block to its boundary goes out at once.
    std::vector<uint8_t> rest(4096 - 1000, 9);
    // 1000 + 3096 = 4096 fills the block exactly. The bytes are in the file without another call
    // to flushRequested().
    ASSERT_EQ(stream->write(rest.data(), uint32_t(rest.size())), 0);
    EXPECT_EQ(contents().size(), 4096u);
    EXPECT_FALSE(stream->isDirty());
}

TEST_F(SyncStreams, AFailedFlushKeepsItsBytes)
{
    auto stream = open("write");
    uint8_t bytes[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    ASSERT_EQ(stream->write(bytes, 10), 0);
    failing->failWrites = true;
    EXPECT_EQ(stream->flush(), foundation::kFileErrorNoSpace);
    // Closing has to flush first. As that fails, the stream stays open and dirty at position 10,
    // so the bytes are not lost and the close can be repeated.
    EXPECT_EQ(stream->close(), foundation::kFileErrorNoSpace);
    EXPECT_FALSE(stream->isClosed());
    EXPECT_TRUE(stream->isDirty());
    EXPECT_EQ(stream->position(), 10u);
    EXPECT_TRUE(contents().empty());
    failing->failWrites = false;
    ASSERT_EQ(stream->close(), 0);
    // The ten bytes arrive exactly once, although two attempts to write them failed before.
    EXPECT_EQ(contents(), std::vector<uint8_t>(bytes, bytes + 10));
    EXPECT_TRUE(stream->isClosed());
    // Closing a closed stream is not an error.
    EXPECT_EQ(stream->close(), 0);
}

} // namespace
} // namespace storage
