/*
 * Drives three byte streams, one in memory, one over a local file and one over a temporary file,
 * through the same calls: write, seek, tell, size and read. A seek hands back the resulting
 * position and a read the number of bytes delivered, both through reference arguments, so the
 * tests check these values beside the returned bool. Reading at the end succeeds with a count of
 * zero, while reading a file that failed to open returns false. The file streams must be opened
 * before use, and the memory stream works at once. Expected contents come from one generated byte
 * sequence, so a read at a wrong offset shows up as a mismatch.
 */
#include "media/streams/MediaByteStream.h"

#include "foundation/files/CTFileManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using media::ChunkedMemoryStream;
using media::kSeekAbsolute;
using media::kSeekCurrent;
using media::kSeekFromEnd;

// The i / 251 term stops the sequence repeating every 256 bytes: byte 0 is 0, while byte 256 is
// 1792 + 1, which is 1 modulo 256.
std::vector<uint8_t> pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

TEST(ChunkedMemoryStream, SeekLimitsToTheEndByEachWhence)
{
    ChunkedMemoryStream stream;
    std::vector<uint8_t> bytes = pattern(100);
    ASSERT_TRUE(stream.write(bytes.data(), bytes.size()));
    struct Case {
        int64_t offset;
        int32_t whence;
        int64_t from;
        int64_t expected;
    };
    // With 100 bytes stored, 80 from position 40 would be 120 and is cut to 100, and -10 from the
    // end gives 90. The negative target must stay last, because the checks after the loop start
    // from the position it leaves.
    const Case cases[] = {
        { 10, kSeekAbsolute, 0, 10 }, { 500, kSeekAbsolute, 0, 100 }, { 5, kSeekCurrent, 40, 45 },
        { 80, kSeekCurrent, 40, 100 }, { -10, kSeekFromEnd, 0, 90 }, { 10, kSeekFromEnd, 0, 100 },
        { 70, 7, 33, 33 }, // An unknown whence keeps the position.
        { -5, kSeekAbsolute, 0, -5 }, // A negative target is kept; reads there read nothing.
    };
    for (const Case& c : cases) {
        int64_t position = 0;
        ASSERT_TRUE(stream.seek(c.from, kSeekAbsolute, position));
        ASSERT_TRUE(stream.seek(c.offset, c.whence, position));
        EXPECT_EQ(position, c.expected) << c.offset << " whence " << c.whence;
    }
    uint8_t byte = 0;
    // Starts at 1 so that the zero below proves the read stored a count.
    uint64_t count = 1;
    EXPECT_TRUE(stream.read(&byte, 1, count));
    EXPECT_EQ(count, 0u);
    int64_t position = 0;
    // At the position -5 tell fails, although the read there succeeded with nothing.
    EXPECT_FALSE(stream.tell(position));

    stream.seek(0, kSeekFromEnd, position);
    EXPECT_TRUE(stream.read(&byte, 1, count));
    EXPECT_EQ(count, 0u);
}

TEST(ChunkedMemoryStream, ReadsAndWritesAcrossChunks)
{
    constexpr uint64_t chunk = ChunkedMemoryStream::kChunkSize;
    ChunkedMemoryStream stream;
    // One byte more than a chunk puts exactly one byte in the second chunk.
    std::vector<uint8_t> bytes = pattern(chunk + 1);
    ASSERT_TRUE(stream.write(bytes.data(), bytes.size()));
    int64_t size = 0;
    int64_t position = 0;
    stream.size(size);
    stream.tell(position);
    EXPECT_EQ(size, int64_t(chunk + 1));
    EXPECT_EQ(position, int64_t(chunk + 1));

    // 10 bytes from 4 before the end of the first chunk: its last 4, then 1 of the next (the end).
    stream.seek(int64_t(chunk) - 4, kSeekAbsolute, position);
    uint8_t out[10] {};
    uint64_t count = 0;
    ASSERT_TRUE(stream.read(out, sizeof out, count));
    ASSERT_EQ(count, 5u);
    EXPECT_TRUE(std::equal(out, out + 5, bytes.begin() + chunk - 4));

    // Writing back inside the stored range keeps the bytes after it.
    stream.seek(2, kSeekAbsolute, position);
    // The patch covers offsets 2 to 4, so byte 5 must still be the original one and the size must
    // not change.
    uint8_t patch[3] = { 0xAA, 0xBB, 0xCC };
    ASSERT_TRUE(stream.write(patch, sizeof patch));
    stream.size(size);
    EXPECT_EQ(size, int64_t(chunk + 1));
    stream.seek(0, kSeekAbsolute, position);
    uint8_t head[6];
    stream.read(head, sizeof head, count);
    EXPECT_EQ(std::vector<uint8_t>(head, head + 6),
        (std::vector<uint8_t> { bytes[0], bytes[1], 0xAA, 0xBB, 0xCC, bytes[5] }));
}

TEST(ChunkedMemoryStream, LockRestoresTheReadersPositionAfterAnotherPartyWrites)
{
    ChunkedMemoryStream stream;
    std::vector<uint8_t> bytes = pattern(64);
    int64_t position = 0;
    stream.write(bytes.data(), 32);
    stream.seek(8, kSeekAbsolute, position);

    // The reader's first locked section records where it stands without moving.
    stream.lock(true);
    EXPECT_EQ(stream.savedPosition(), 8);
    uint8_t out[4];
    uint64_t count = 0;
    stream.read(out, 4, count);
    stream.unlock(true);
    EXPECT_EQ(stream.savedPosition(), 12);

    // The download side appends at the end in between.
    stream.lock(false);
    stream.seek(0, kSeekFromEnd, position);
    stream.write(bytes.data() + 32, 32);
    stream.unlock(false);

    // The append left the stream at 64; locking as the reader brings back 12, the position saved
    // by the reader's last unlock.
    stream.lock(true);
    stream.tell(position);
    EXPECT_EQ(position, 12);
    stream.read(out, 4, count);
    stream.unlock(true);
    EXPECT_TRUE(std::equal(out, out + 4, bytes.begin() + 12));
}

TEST(ChunkedMemoryStream, RefusesAWritePastItsCapacity)
{
    ChunkedMemoryStream stream;
    uint8_t byte = 1;
    int64_t position = 0;
    // Seeking is limited to the size, so the far end is reached only by writing; a write whose
    // length alone passes the capacity is refused before anything is stored.
    EXPECT_FALSE(stream.write(&byte, ChunkedMemoryStream::kCapacity + 1));
    int64_t size = 0;
    stream.size(size);
    stream.tell(position);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(position, 0);
}

TEST(FileStreams, LocalFileIsReadOnlyAndClosedStreamsFail)
{
    foundation::CTFileManager files;
    // mkstemp writes the chosen name over the X's, so the path has to be a writable array.
    char path[] = "/tmp/glimt_media_streamXXXXXX";
    int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    std::vector<uint8_t> bytes = pattern(300);
    ASSERT_EQ(write(descriptor, bytes.data(), bytes.size()), 300);
    close(descriptor);

    media::MediaFileStream stream(foundation::GlimtFileString::GlimtFileStringUTF8(path), &files);
    int64_t position = 0;
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.seek(0, kSeekAbsolute, position));
    EXPECT_EQ(position, -1);
    ASSERT_TRUE(stream.open());
    int64_t size = 0;
    EXPECT_TRUE(stream.size(size));
    EXPECT_EQ(size, 300);
    EXPECT_FALSE(stream.write(bytes.data(), 1));
    // 300 - 10 is 290, so the 20 bytes asked for below come back as 10.
    stream.seek(-10, kSeekFromEnd, position);
    EXPECT_EQ(position, 290);
    uint8_t out[20];
    uint64_t count = 0;
    EXPECT_TRUE(stream.read(out, sizeof out, count));
    EXPECT_EQ(count, 10u);
    EXPECT_TRUE(std::equal(out, out + 10, bytes.begin() + 290));
    std::remove(path);

    media::MediaFileStream missing(foundation::GlimtFileString::GlimtFileStringUTF8("/nonexistent/glimt.mp4"), &files);
    EXPECT_FALSE(missing.open());
    // The count still holds 10 from the earlier read, so the zero shows that a failed read clears
    // it.
    EXPECT_FALSE(missing.read(out, 1, count));
    EXPECT_EQ(count, 0u);
}

TEST(FileStreams, TemporaryFileResetStartsEmpty)
{
    foundation::CTFileManager files;
    media::TempFileStream stream(&files);
    int64_t position = 0;
    EXPECT_FALSE(stream.seek(0, kSeekAbsolute, position));
    EXPECT_FALSE(stream.write("x", 1));
    ASSERT_TRUE(stream.open());
    std::vector<uint8_t> bytes = pattern(1000);
    ASSERT_TRUE(stream.write(bytes.data(), bytes.size()));
    int64_t size = 0;
    stream.size(size);
    EXPECT_EQ(size, 1000);
    // The write left the position at 1000, so the stream must go back before there is anything to
    // read.
    stream.seek(100, kSeekAbsolute, position);
    uint8_t out[8];
    uint64_t count = 0;
    ASSERT_TRUE(stream.read(out, sizeof out, count));
    EXPECT_TRUE(std::equal(out, out + 8, bytes.begin() + 100));

    // Reset empties the stream but leaves it open, so no second open is needed.
    ASSERT_TRUE(stream.reset());
    EXPECT_TRUE(stream.isOpen());
    stream.size(size);
    EXPECT_EQ(size, 0);
}

} // namespace
