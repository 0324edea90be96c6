/*
 * Builds small ID3v2 tags in memory, or loads tagged MP3s, and checks the frame ids and UTF-8
 * texts that ID3Reader gives back. Tags are composed from the inside out: frame() wraps a payload,
 * frames are concatenated, and tag() puts the header before them. Tests that read frames go
 * through framesOf(), which calls open() first and then nextTextFrame() until it returns false,
 * taking the id and text after each success.
 */
#include "media/sound/ID3Reader.h"
#include "media/sound/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace glimt::sound {
namespace {

using Bytes = std::vector<uint8_t>;

// The id needs at least four characters. Version 4 stores the size with seven bits a byte, other
// versions with eight: a payload of 200 bytes is written 0, 0, 1, 72 in version 4 but 0, 0, 0, 200
// in version 3.
Bytes frame(const char* id, const Bytes& payload, int version = 4, uint8_t format = 0)
{
    Bytes out(id, id + 4);
    uint32_t size = uint32_t(payload.size());
    if (version == 4) {
        for (int shift : { 21, 14, 7, 0 })
            out.push_back(uint8_t((size >> shift) & 0x7F));
    } else {
        for (int shift : { 24, 16, 8, 0 })
            out.push_back(uint8_t(size >> shift));
    }
    out.push_back(0);
    out.push_back(format);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The header's size has seven bits a byte in every version, unlike a frame's, and leaves out the
// ten header bytes themselves.
Bytes tag(const Bytes& frames, int version = 4, uint8_t flags = 0)
{
    Bytes out = { 'I', 'D', '3', uint8_t(version), 0, flags };
    uint32_t size = uint32_t(frames.size());
    for (int shift : { 21, 14, 7, 0 })
        out.push_back(uint8_t((size >> shift) & 0x7F));
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

// Frames keep their order and duplicates. An empty result can mean a refused header, an incomplete
// tag or no readable text frame, so tests that need to tell these apart call open() themselves.
std::vector<std::pair<std::string, std::string>> framesOf(const Bytes& data)
{
    ID3Reader reader;
    std::vector<std::pair<std::string, std::string>> out;
    if (reader.open(data.data(), data.size()) <= 0)
        return out;
    while (reader.nextTextFrame())
        out.push_back({ reader.frameId(), reader.text() });
    return out;
}

TEST(ID3Reader, OpensOnlyAcceptableHeaders)
{
    struct Case {
        Bytes data;
        int64_t result;
    };
    Bytes good = tag(frame("TIT2", { 3, 'h', 'i' }));
    Bytes cut(good.begin(), good.begin() + 12);
    // A positive result is the whole tag's length, header included: 10 + 10 + 3 = 23 for the first
    // case. Zero means an acceptable header whose tag isn't all there yet, as with the 12-byte
    // cut. A header shorter than ten bytes gives -1, not 0.
    const Case cases[] = {
        { good, int64_t(good.size()) },
        { cut, 0 },
        { { 'I', 'D', '3', 5, 0, 0, 0, 0, 0, 10 }, -1 },
        { { 'I', 'D', '3', 4, 0, 0x20, 0, 0, 0, 10 }, -1 },
        { { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100 }, 0 },
        { { 'T', 'A', 'G', 3, 0, 0, 0, 0, 0, 0 }, -1 },
        { { 'I', 'D', '3' }, -1 },
    };
    for (const Case& c : cases) {
        ID3Reader reader;
        EXPECT_EQ(reader.open(c.data.data(), c.data.size()), c.result);
    }
}

TEST(ID3Reader, DecodesTextFramesOfEveryEncoding)
{
    struct Case {
        Bytes payload;
        const char* id;
        std::string text;
    };
    // The first payload byte selects the encoding: 0 Latin-1, 1 UTF-16 with a byte order mark, 2
    // big-endian UTF-16 without one, 3 UTF-8. The surrogate pair D83D DE00 must join into one
    // four-byte UTF-8 character. TXXX and COMM give only the value, without the description or,
    // for COMM, the three-letter language before it.
    const Case cases[] = {
        { { 1, 0xFF, 0xFE, 'A', 0 }, "TIT2", "A" },
        { { 1, 0xFE, 0xFF, 0, 'A' }, "TIT2", "A" },
        { { 2, 0, 'B', 0, 'c' }, "TPE1", "Bc" },
        { { 0, 0xE9, 't', 0xE9 }, "TALB", "\xC3\xA9t\xC3\xA9" },
        { { 3, 0xC3, 0xA9 }, "TYER", "\xC3\xA9" },
        { { 1, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE }, "TCON", "\xF0\x9F\x98\x80" },
        { { 0, 'd', 'e', 's', 'c', 0, 'v', 'a', 'l' }, "TXXX", "val" },
        { { 0, 'e', 'n', 'g', 'd', 0, 'h', 'o', 't' }, "COMM", "hot" },
    };
    for (const Case& c : cases) {
        auto frames = framesOf(tag(frame(c.id, c.payload)));
        ASSERT_EQ(frames.size(), 1u) << c.id;
        EXPECT_EQ(frames[0].first, c.id);
        EXPECT_EQ(frames[0].second, c.text) << c.id;
    }
    // Private frames are skipped; a version 2.2 tag gives none.
    Bytes both = frame("PRIV", { 1, 2, 3 });
    Bytes title = frame("TIT2", { 3, 'x' });
    both.insert(both.end(), title.begin(), title.end());
    auto frames = framesOf(tag(both));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].first, "TIT2");
    EXPECT_TRUE(framesOf(tag(title, 2)).empty());
}

// Unsynchronised text frames (the tag's flag, or a version 4 frame's): a frame's size counts its
// stored bytes, the zero after each 0xFF is dropped, and the frames after it are read whole; the
// texts are those ffprobe reads (make_id3_unsync_cases.py).
TEST(ID3Reader, UnsynchronisedFramesReadAsFfprobeReadsThem)
{
    struct Case {
        const char* label;
        const char* hex;
        const char* title;
        const char* artist;
    };
    const Case cases[] = {
#include "id3_unsync_cases.inc"
    };
    for (const Case& c : cases) {
        Bytes data;
        // Two hex digits make a byte; testing p[1] too keeps the loop from stepping past the
        // terminator when a digit is left over.
        for (const char* p = c.hex; p[0] && p[1]; p += 2)
            data.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
        // Both stay empty when their frame isn't read, and a repeated frame replaces the earlier
        // text.
        std::string title;
        std::string artist;
        for (const auto& [id, text] : framesOf(data)) {
            if (id == "TIT2")
                title = text;
            else if (id == "TPE1")
                artist = text;
        }
        EXPECT_EQ(title, c.title) << c.label;
        EXPECT_EQ(artist, c.artist) << c.label;
    }
}

TEST(ID3Reader, CompressedFramesInflateWithinZlibsRatio)
{
    std::string text(3000, 'z');
    // The encoding byte is compressed together with the text, so the inflated size is 3001, not
    // 3000.
    Bytes plain = { 3 };
    plain.insert(plain.end(), text.begin(), text.end());
    Bytes packed(compressBound(uLong(plain.size())));
    // compress() takes the buffer's capacity here and replaces it with the length written; the
    // resize below then keeps unused bytes out of the frame's size.
    uLongf packedLength = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedLength, plain.data(), uLong(plain.size())), Z_OK);
    packed.resize(packedLength);
    // A compressed version 3 frame starts with its inflated size in four big-endian bytes, ahead
    // of the zlib stream. Passing that size in lets a test announce one that the data doesn't
    // match.
    auto compressedFrame = [&](uint32_t announced) {
        Bytes payload = { uint8_t(announced >> 24), uint8_t(announced >> 16), uint8_t(announced >> 8), uint8_t(announced) };
        payload.insert(payload.end(), packed.begin(), packed.end());
        return tag(frame("TIT2", payload, 3, 0x80), 3);
    };
    auto frames = framesOf(compressedFrame(uint32_t(plain.size())));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].second, text);
    // Announcing 700 MB for a few bytes is skipped before any memory is asked for.
    EXPECT_TRUE(framesOf(compressedFrame(700000000)).empty());
}

TEST(ID3Reader, ReadsTheTagOfAnMp3)
{
    std::vector<uint8_t> file = testing::readFixture("mp3_44100_2.mp3");
    auto frames = framesOf(file);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (std::pair<std::string, std::string>("TIT2", "Bubbles")));
    EXPECT_EQ(frames[1], (std::pair<std::string, std::string>("TPE1", "Lab")));
    EXPECT_EQ(frames[2], (std::pair<std::string, std::string>("COMM", "hot")));
}

// MP3s tagged by ffmpeg's own writer (tests/data/make_ffmpeg_id3.py): version 2.3 with UTF-16
// text and version 2.4 with UTF-8, several frames each, user-defined ones among them. Every frame
// ffprobe reads from the tag is read with the same text, and no other.
TEST(ID3Reader, ReadsTheFramesFfmpegWrites)
{
    struct Row {
        const char* file;
        const char* frame;
        const char* value;
    };
    const Row rows[] = {
#include "data/ffmpeg_id3_tags.inc"
    };
    using Frames = std::multiset<std::pair<std::string, std::string>>;
    // A multiset ignores the order of frames but still counts repeats, so a frame read twice or
    // dropped once fails the comparison.
    std::map<std::string, Frames> expected;
    for (const Row& row : rows) {
        // Searching back from position 0 makes rfind a prefix test. Rows marked ID3v1 are left
        // out, since they don't belong to the tag at the start of the file.
        if (std::string(row.frame).rfind("ID3v1 ", 0) != 0)
            expected[row.file].insert({ row.frame, row.value });
    }
    // Without this check an empty table would let the loop below pass without reading a file.
    ASSERT_EQ(expected.size(), 2u);
    for (const auto& [file, frames] : expected) {
        std::vector<uint8_t> data = testing::readFile(std::string(GLIMT_SOUND_TEST_DATA) + "/" + file);
        ASSERT_GT(data.size(), 128u) << file;
        auto read = framesOf(data);
        EXPECT_EQ(Frames(read.begin(), read.end()), frames) << file;
    }
}

TEST(ID3Reader, TrimsTrailingSpace)
{
    std::string text = "abc \t\r\n";
    // The result is the length before trimming, 3 letters + 4 spaces = 7, not the length left.
    EXPECT_EQ(trimTrailingSpace(text), 7u);
    EXPECT_EQ(text, "abc");
}

} // namespace
} // namespace glimt::sound
