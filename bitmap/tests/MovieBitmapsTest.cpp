/*
 * Drives movie bitmap characters from their tag bytes to decoded pixels. A case wraps a tag in a
 * BitmapCharacter, attaches it to an SBitmapCore and calls buildBits for the header alone or for
 * the pixels, then compares what readAll returns with reference pixels from a record, a codec's
 * own output or a calculation. The fixture's cache counts the decoded bitmaps and purges them, and
 * a later lock decodes them again. Later cases move the decode to a BitmapDecodeWorker, where the
 * bitmap's mutex, condition and queued and running flags tie the two threads together.
 */
#include "bitmap/MovieBitmaps.h"
#include "bitmap/internal/CoreImageLoadTarget.h"
#include "codecs/image/decoders/JpegDecoder.h"
#include "codecs/image/jxr/tests/JxrTestSupport.h"
#include "codecs/image/texture/ZRPImageDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <zlib.h>

namespace glimt::bitmap {
namespace {

// A file that cannot be opened gives an empty vector rather than an error, so some callers check
// the size first.
std::vector<uint8_t> readRecord(const std::string& name)
{
    std::ifstream in(std::string(GLIMT_BITMAP_RECORDS) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ExpectedPixels {
    uint32_t width { 0 };
    uint32_t height { 0 };
    std::vector<uint32_t> argb;
};

ExpectedPixels readExpected(const std::string& name)
{
    // The file is a 4-byte width, a 4-byte height and one 32-bit word per pixel, all copied in the
    // byte order of the machine. A file under 8 bytes gives a 0 x 0 picture with no pixels.
    std::vector<uint8_t> data = readRecord(name + ".argb");
    ExpectedPixels expected;
    if (data.size() < 8)
        return expected;
    std::memcpy(&expected.width, data.data(), 4);
    std::memcpy(&expected.height, data.data() + 4, 4);
    expected.argb.resize((data.size() - 8) / 4);
    std::memcpy(expected.argb.data(), data.data() + 8, expected.argb.size() * 4);
    return expected;
}

BitmapCharacter characterOf(std::vector<uint8_t> tag, BitmapMovie* movie = nullptr)
{
    auto buffer = std::make_shared<std::vector<uint8_t>>(std::move(tag));
    BitmapCharacter character;
    // The length has to be read before the buffer is moved into the character, which leaves this
    // pointer null. The movie is passed as a plain pointer, so the caller keeps it alive for the
    // decodes that use it.
    character.length = static_cast<uint32_t>(buffer->size());
    character.buffer = std::move(buffer);
    character.movie = movie;
    return character;
}

std::vector<uint8_t> makeTag(int code, const std::vector<uint8_t>& body)
{
    // The first two bytes are a little-endian word with the code above six set bits, and a 32-bit
    // length follows. Code 21 gives 21 << 6 | 0x3F = 0x057F, stored as 0x7F, 0x05.
    std::vector<uint8_t> tag = { static_cast<uint8_t>((code << 6) | 0x3F), static_cast<uint8_t>(code >> 2) };
    // Counts the two bytes 7, 0 put before the body, but not the six header bytes.
    uint32_t length = static_cast<uint32_t>(body.size() + 2);
    for (int i = 0; i < 4; ++i)
        tag.push_back(static_cast<uint8_t>(length >> (8 * i)));
    tag.insert(tag.end(), { 7, 0 });
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

// The pixels read back through the bitmap's reader, one ARGB word per pixel.
std::vector<uint32_t> readAll(SBitmapCore& bitmap)
{
    std::vector<uint32_t> pixels;
    // This lock is what decodes a bitmap that has only its header, or whose pixels were purged, so
    // tests also call readAll to cause a decode and not just to look at one.
    bitmap.lockBits(false);
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
            WidePixel pixel {};
            bitmap.readPixel(x, y, pixel);
            pixels.push_back(pixel.toArgb());
        }
    bitmap.unlockBits();
    return pixels;
}

class SharedTablesMovie final : public BitmapMovie {
public:
    explicit SharedTablesMovie(std::vector<uint8_t> tables)
        : m_tables(std::move(tables))
        , m_parser(m_tables.data(), static_cast<uint32_t>(m_tables.size()))
    {
        m_ready = m_decoder.readHeader(m_parser, nullptr);
    }
    codecs::JpegDecoder* jpegTablesDecoder() override { return m_ready ? &m_decoder : nullptr; }

private:
    // The order matters: the parser points into the tables' bytes, and members are built in this
    // order, so the vector has to come first. m_ready is set last, in the constructor body, and a
    // header that fails to read makes jpegTablesDecoder return null.
    std::vector<uint8_t> m_tables;
    codecs::ByteStreamParser m_parser;
    codecs::JpegDecoder m_decoder;
    bool m_ready { false };
};

class MovieBitmaps : public ::testing::Test {
protected:
    // The processor count is static and would outlive the test, so TearDown sets it to 0, also
    // after a test that forced another count.
    void SetUp() override { BitmapCache::setProcessorCountForTesting(2); }
    void TearDown() override { BitmapCache::setProcessorCountForTesting(0); }
    // The cache comes before the player built from it, and both outlive the bitmaps, which are
    // locals of the test bodies.
    BitmapCache cache;
    BitmapPlayer player { cache, 13 };
};

TEST_F(MovieBitmaps, RecordsReadBackAsTheirReferencePixels)
{
    struct Case {
        const char* name;
        uint32_t format;
        bool hasAlpha;
    };
    static const Case cases[] = { { "lossless8", kBitmapFormat8, false }, { "lossless8_alpha", kBitmapFormat8, true },
        { "lossless16", kBitmapFormat16, false }, { "lossless32", kBitmapFormat32, false },
        { "lossless32_alpha", kBitmapFormat32, true }, { "lossless32_cut", kBitmapFormat32, true },
        { "jpeg_alpha", kBitmapFormat32, true }, { "jpeg_alpha_opaque", kBitmapFormat32, false },
        { "jpeg_deblock", kBitmapFormat32, true }, { "png", kBitmapFormat32, true },
        { "gif_alpha", kBitmapFormat8, false } };
    for (const Case& c : cases) {
        SBitmapCore bitmap;
        BitmapCharacter character = characterOf(readRecord(std::string(c.name) + ".tag"));
        ASSERT_GT(character.length, 0u) << c.name;
        attachCharacter(bitmap, character);
        buildBits(bitmap, player, &character, false);
        ASSERT_TRUE(bitmap.hasPixelMemory()) << c.name;
        EXPECT_EQ(bitmap.format(), c.format) << c.name;
        EXPECT_EQ(bitmap.hasAlpha, c.hasAlpha) << c.name;
        EXPECT_EQ(bitmap.lockCount(), 0) << c.name;
        ExpectedPixels expected = readExpected(c.name);
        ASSERT_EQ(bitmap.getWidth(), static_cast<int32_t>(expected.width)) << c.name;
        ASSERT_EQ(bitmap.getHeight(), static_cast<int32_t>(expected.height)) << c.name;
        EXPECT_EQ(readAll(bitmap), expected.argb) << c.name;
        // Decoded pixels are registered with the cache, counted as movie bitmaps.
        EXPECT_EQ(cache.itemCount(CharacterBitmapCacheItem::kCategory), 1u) << c.name;
        EXPECT_EQ(cache.totalBytes(1), static_cast<uint32_t>(bitmap.rowBytes() * bitmap.getHeight())) << c.name;
    }
    // Each bitmap left scope at the end of its round, and its bytes must have left the cache with
    // it.
    EXPECT_EQ(cache.totalBytes(), 0u);
    EXPECT_FALSE(player.isTerminating());
}

// A JPEG XR character (all bands, overlap filtering) shows the reference decoder's pixels.
TEST_F(MovieBitmaps, JpegXrCharacterShowsTheReferencePixels)
{
    if (!jxrtest::haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    const int width = 45, height = 38;
    std::string base = jxrtest::tempFolder() + "/movie_character";
    jxrtest::writePnm(base + ".pnm", width, height, 3, jxrtest::drawPicture(width, height, 3, 17));
    std::string encode = "JxrEncApp -i " + base + ".pnm -o " + base + ".jxr -c 9 -q 6 -l 1 -d 3 >/dev/null 2>&1";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    int w = 0, h = 0, channels = 0;
    std::vector<uint8_t> reference;
    ASSERT_TRUE(jxrtest::referenceDecode(base, "9", w, h, channels, reference));

    // The result has to be the same whether or not the header was read in a call of its own first.
    for (bool headerFirst : { true, false }) {
        SBitmapCore bitmap;
        BitmapCharacter character = characterOf(makeTag(21, jxrtest::readFile(base + ".jxr")));
        attachCharacter(bitmap, character);
        if (headerFirst) {
            buildBits(bitmap, player, &character, true);
            EXPECT_EQ(bitmap.getWidth(), width);
            EXPECT_EQ(bitmap.getHeight(), height);
            EXPECT_FALSE(bitmap.hasPixelMemory());
        }
        buildBits(bitmap, player, &character, false);
        ASSERT_TRUE(bitmap.hasPixelMemory());
        EXPECT_EQ(bitmap.format(), kBitmapFormat32);
        EXPECT_FALSE(bitmap.hasAlpha);
        ASSERT_EQ(bitmap.getWidth(), width);
        ASSERT_EQ(bitmap.getHeight(), height);
        std::vector<uint32_t> expected;
        // The reference holds three bytes per pixel, red first, and no alpha, so full alpha is
        // added to match toArgb.
        for (size_t i = 0; i < reference.size(); i += 3)
            expected.push_back(0xFF000000u | uint32_t(reference[i]) << 16 | uint32_t(reference[i + 1]) << 8 | reference[i + 2]);
        EXPECT_EQ(readAll(bitmap), expected);
    }
}

// A compressed-texture character shows what the texture loader makes of the file.
TEST_F(MovieBitmaps, TextureCharacterShowsTheLoadersPixels)
{
    // Format 9: 5:6:5 pixels stored raw, one 4 x 4 level in a section of 32 bytes; the header
    // and section lengths are 3 bytes.
    std::vector<uint8_t> zrp = { 'Z', 'R', 'P', 0, 0, 0, 9, 2, 2, 1, 0, 0, 32 };
    for (int i = 0; i < 16; ++i) {
        // Red and green rise while blue falls, so swapped channels or bytes would show. Pixel 5 is
        // 10 << 11 | 20 << 5 | 26 = 0x529A, stored low byte first as 0x9A, 0x52.
        uint16_t pixel = uint16_t((i * 2) << 11 | (i * 4) << 5 | (31 - i));
        zrp.push_back(uint8_t(pixel & 0xFF));
        zrp.push_back(uint8_t(pixel >> 8));
    }
    // The length leaves out the first six bytes: 13 + 32 - 6 = 39, which fits in the lowest of its
    // three bytes.
    zrp[5] = uint8_t(zrp.size() - 6);
    jxrtest::MemoryBitmap direct;
    DecodeHostLimits limits(player);
    // The loader run directly on the same bytes supplies the expected pixels, so this test shows
    // that the tag route changes nothing, not that the loader decodes correctly.
    texture::ZRPImageDecoder loader(zrp.data(), zrp.size(), direct, limits);
    bool provisional = false;
    ASSERT_TRUE(loader.getInfo(provisional));
    ASSERT_TRUE(loader.decode());

    SBitmapCore bitmap;
    BitmapCharacter character = characterOf(makeTag(21, zrp));
    attachCharacter(bitmap, character);
    buildBits(bitmap, player, &character, false);
    ASSERT_TRUE(bitmap.hasPixelMemory());
    ASSERT_EQ(bitmap.getWidth(), direct.m_width);
    ASSERT_EQ(bitmap.getHeight(), direct.m_height);
    std::vector<uint32_t> expected;
    for (int y = 0; y < direct.m_height; ++y)
        for (int x = 0; x < direct.m_width; ++x)
            expected.push_back(direct.at(x, y));
    EXPECT_EQ(readAll(bitmap), expected);
}

// A locked bitmap keeps its pixels on a machine of one processor as on one of several: its
// holder reads them.
TEST_F(MovieBitmaps, PurgedPixelsAreDecodedAgainOnTheNextLock)
{
    for (int processors : { 1, 2 }) {
        BitmapCache::setProcessorCountForTesting(processors);
        SBitmapCore bitmap;
        BitmapCharacter character = characterOf(readRecord("jpeg_alpha.tag"));
        attachCharacter(bitmap, character);
        buildBits(bitmap, player, &character, true);
        EXPECT_FALSE(bitmap.hasPixelMemory()) << processors;
        EXPECT_EQ(bitmap.getWidth(), 19) << processors;
        EXPECT_TRUE(bitmap.hasAlpha) << processors;
        std::vector<uint32_t> expected = readExpected("jpeg_alpha").argb;
        EXPECT_EQ(readAll(bitmap), expected) << processors; // the first lock decodes through the cache item
        EXPECT_EQ(cache.itemCount(1), 1u) << processors;

        bitmap.lockBits(false);
        EXPECT_EQ(cache.purgeOlderThan(0xFFFFFFFF), 0u) << processors; // locked: kept
        EXPECT_EQ(cache.purgeBytes(0xFFFFFFFF), 0u) << processors;
        EXPECT_TRUE(bitmap.hasPixelMemory()) << processors;
        bitmap.unlockBits();
        // One tick more than the 300 unused frames a bitmap is allowed.
        for (int frame = 0; frame < 301; ++frame)
            cache.tick();
        EXPECT_FALSE(bitmap.hasPixelMemory()) << processors; // unused for 300 frames: purged
        EXPECT_EQ(cache.totalBytes(), 0u) << processors;
        EXPECT_EQ(readAll(bitmap), expected) << processors;
        EXPECT_EQ(cache.itemCount(1), 1u) << processors;
    }
}

TEST_F(MovieBitmaps, HeaderOfAGifIsProvisionallyTransparent)
{
    SBitmapCore bitmap;
    BitmapCharacter character = characterOf(readRecord("gif_alpha.tag"));
    attachCharacter(bitmap, character);
    buildBits(bitmap, player, &character, true);
    // The header alone does not settle whether an index is transparent, so alpha is assumed until
    // the decode tells.
    EXPECT_EQ(bitmap.format(), kBitmapFormat8);
    EXPECT_TRUE(bitmap.hasAlpha);
    EXPECT_TRUE(bitmap.alphaProvisional);
    EXPECT_FALSE(getTransparent(bitmap, player)); // forces the decode: no transparent index
    EXPECT_TRUE(bitmap.hasPixelMemory());
}

TEST_F(MovieBitmaps, SharedJpegTables)
{
    SBitmapCore bitmap;
    SharedTablesMovie movie(readRecord("jpeg_tables.bin"));
    ASSERT_NE(movie.jpegTablesDecoder(), nullptr);
    BitmapCharacter character = characterOf(readRecord("jpeg_shared.tag"), &movie);
    attachCharacter(bitmap, character);
    // Asking for the header decodes fully.
    buildBits(bitmap, player, &character, true);
    ASSERT_TRUE(bitmap.hasPixelMemory());
    EXPECT_TRUE(bitmap.decodedWithJpegTables);
    EXPECT_EQ(readAll(bitmap), readExpected("jpeg_shared").argb);
    // Not purged while a bitmap-data object uses it.
    bitmap.addUser();
    // No lock is open here, so the user count alone holds off the purge.
    EXPECT_EQ(cache.purgeOlderThan(0xFFFFFFFF), 0u);
    bitmap.removeUser();
    // A second image decodes through the same record.
    SBitmapCore second;
    attachCharacter(second, character);
    buildBits(second, player, &character, false);
    EXPECT_EQ(readAll(second), readExpected("jpeg_shared").argb);
    // Without a movie the tag cannot decode.
    SBitmapCore orphan;
    attachCharacter(orphan, characterOf(readRecord("jpeg_shared.tag")));
    // The attached character has a null movie, so no shared tables can be had.
    buildBits(orphan, player, nullptr, false);
    EXPECT_FALSE(orphan.hasPixelMemory());
}

TEST_F(MovieBitmaps, CorruptTagsLeaveTheBitmapEmpty)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> tag;
        bool terminating;
    };
    std::vector<uint8_t> truncated = readRecord("lossless32.tag");
    ASSERT_GT(truncated.size(), 3u);
    // The length in the header now promises 3 bytes more than the buffer holds.
    truncated.erase(truncated.end() - 3, truncated.end());
    std::vector<uint8_t> hugeLength = { 0xFF, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0 };
    std::vector<uint8_t> badStream = makeTag(20, { 5, 4, 0, 4, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF });
    std::vector<uint8_t> badFormat = makeTag(20, { 7, 1, 0, 1, 0 });
    // The first four bytes, low byte first, are 0x80000000, negative as a signed 32-bit number.
    std::vector<uint8_t> negativeOffset = makeTag(35, { 0, 0, 0, 0x80, 0xFF, 0xD8 });
    std::vector<uint8_t> notAJpeg = makeTag(21, { 1, 2, 3, 4, 5, 6, 7, 8 });
    // 65535 x 65535 pixels of 4 bytes come to about 17 GB, more than a 32-bit size can hold.
    std::vector<uint8_t> hugeLossless = makeTag(20, { 5, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x9C, 3, 0, 0, 0, 0, 1 });
    std::vector<Case> cases = {
        { "truncated tag", truncated, false },
        { "length above the signed range", hugeLength, true },
        { "corrupt zlib stream", badStream, false },
        { "format 7", badFormat, false },
        { "negative alpha offset", negativeOffset, true },
        { "not an image", notAJpeg, false },
        { "size past the limit", hugeLossless, false },
    };
    for (const Case& c : cases) {
        // A player of its own for each case, so a termination caused by one case is not seen in
        // the next.
        BitmapPlayer fresh(cache, 13);
        SBitmapCore bitmap;
        BitmapCharacter character = characterOf(c.tag);
        attachCharacter(bitmap, character);
        buildBits(bitmap, fresh, &character, false);
        EXPECT_EQ(fresh.isTerminating(), c.terminating) << c.what;
        EXPECT_EQ(cache.totalBytes(), 0u) << c.what;
        // A stream that fails partway may leave the bitmap with memory for the rows already done,
        // so this case is left out of the check.
        if (std::string(c.what) != "corrupt zlib stream") {
            EXPECT_FALSE(bitmap.hasPixelMemory()) << c.what;
        }
    }
}

// The 2 x 2 averages of a picture (each channel's sum shifted right by 2).
ExpectedPixels halved(const ExpectedPixels& full)
{
    ExpectedPixels out { full.width / 2, full.height / 2, {} };
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            // The pixel is shifted before it is masked, as >> binds tighter than &. Shifting each
            // sum by 2 drops the fraction: 255, 255, 255 and 0 give 765 >> 2 = 191.
            uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx)
                        sum += full.argb[(2 * y + dy) * full.width + 2 * x + dx] >> shift & 0xFF;
                pixel |= (sum >> 2) << shift;
            }
            out.argb.push_back(pixel);
        }
    }
    return out;
}

// A mip level of a movie bitmap whose full-size pixels were never made is decoded straight
// from the record at its own size, 2, 4 or 8 times smaller: lossless records give the 2 x 2
// averages of their pixels, a JPEG record what djpeg gives at that scale with its alpha plane
// halved alike. The full-size pixels stay unmade. A record that cannot be decoded so (a PNG)
// is decoded at full size and reduced from there, to the same averages.
TEST_F(MovieBitmaps, MipLevelsDecodeStraightFromTheRecord)
{
    struct Case {
        const char* name;
        int levels;
        bool reduced;
    };
    const Case cases[] = { { "reduce_lossless8", 3, true }, { "reduce_lossless16", 2, true },
        { "reduce_lossless32", 3, true }, { "reduce_jpeg_alpha", 3, true }, { "png", 1, false } };
    for (const Case& c : cases) {
        ExpectedPixels expected = readExpected(c.name);
        ASSERT_FALSE(expected.argb.empty()) << c.name;
        for (int depth = 1; depth <= c.levels; ++depth) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(depth));
            // For lossless records and the PNG the picture of the round before is halved again, so
            // the fraction is dropped at each level. The JPEG has a reference file per scale,
            // named with 2, 4 or 8 for depths 1 to 3.
            expected = std::string(c.name) == "reduce_jpeg_alpha"
                ? readExpected(std::string(c.name) + "_" + std::to_string(1 << depth))
                : halved(expected);
            // A new bitmap for each depth, so that no level built earlier can serve as the source.
            SBitmapCore bitmap;
            BitmapCharacter character = characterOf(readRecord(std::string(c.name) + ".tag"));
            attachCharacter(bitmap, character);
            // The header gives the size that the levels are derived from, without making the
            // full-size pixels.
            buildBits(bitmap, player, &character, true);
            ASSERT_FALSE(bitmap.hasPixelMemory());
            SBitmapCore* level = &bitmap;
            for (int i = 0; i < depth; ++i) {
                level = level->makeSmallerLevel();
                ASSERT_TRUE(level);
            }
            level->rebuildLevel(nullptr);
            EXPECT_EQ(bitmap.hasPixelMemory(), !c.reduced);
            ASSERT_EQ(uint32_t(level->getWidth()), expected.width);
            ASSERT_EQ(uint32_t(level->getHeight()), expected.height);
            EXPECT_EQ(readAll(*level), expected.argb);
        }
    }
}

TEST_F(MovieBitmaps, CutCompressedStreamKeepsTheRowsDoneSoFar)
{
    // Two 32-bit rows of 2 pixels, the stream cut inside the second row.
    std::vector<uint8_t> rows = { 0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12 };
    // compress2 takes the buffer's room in size and puts the real length there, 27 bytes here: 2
    // of header, 5 for the stored block, 16 of data and 4 of checksum.
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 0);
    // 18 bytes stay, 11 of them data: the 8 of row 1 and 3 of row 2.
    packed.resize(size - 9); // stored block: drops the checksum and the last bytes of row 2
    std::vector<uint8_t> body = { 5, 2, 0, 2, 0 };
    body.insert(body.end(), packed.begin(), packed.end());
    SBitmapCore bitmap;
    BitmapCharacter character = characterOf(makeTag(20, body));
    attachCharacter(bitmap, character);
    buildBits(bitmap, player, &character, false);
    ASSERT_TRUE(bitmap.hasPixelMemory());
    EXPECT_EQ(cache.totalBytes(), 0u); // a failed build is not cached
    bitmap.lockBits(false);
    WidePixel pixel {};
    bitmap.readPixel(1, 0, pixel);
    EXPECT_EQ(pixel.toArgb(), 0xFF040506u);
    bitmap.unlockBits();
}

TEST_F(MovieBitmaps, SignaturesPickTheCodec)
{
    struct Case {
        std::vector<uint8_t> bytes;
        DecodeKind kind;
    };
    // The PNG signature counts only when all 8 bytes are there; 7 of them fall back to the JPEG
    // kind.
    const Case cases[] = {
        { { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A }, DecodeKind::Png },
        { { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A }, DecodeKind::Jpeg }, // cut short
        { { 'G', 'I', 'F', '8', '9', 'a' }, DecodeKind::Gif },
        { { 0x49, 0x49, 0xBC, 0x01 }, DecodeKind::JpegXr },
        { { 'Z', 'R', 'P' }, DecodeKind::CompressedTexture },
        { { 0xFF, 0xD8 }, DecodeKind::Jpeg },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sniffImageKind(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.kind);
}

// The worker tells each job's end from its own thread, before the completion runs on the
// caller's: a player posts it to its queue and runs the completions there.
TEST_F(MovieBitmaps, TheWorkerTellsWhenAJobEnds)
{
    BitmapDecodeWorker worker;
    std::atomic<int> notices { 0 };
    std::atomic<bool> onOtherThread { false };
    std::thread::id caller = std::this_thread::get_id();
    worker.setFinishedNotice([&] {
        // Stored before the count goes up, so the loop that sees the count also sees this value.
        // Both are atomic because the worker's thread writes them.
        onOtherThread = std::this_thread::get_id() != caller;
        ++notices;
    });
    BitmapCharacter character = characterOf(readRecord("jpeg_alpha.tag"));
    SBitmapCore bitmap;
    attachCharacter(bitmap, character);
    // A plain int is enough, since the completion runs inside runCompletions on this thread.
    int completions = 0;
    ASSERT_NE(BitmapDecodeJob::start(bitmap, player, nullptr, worker, [&](SBitmapCore&) { ++completions; }), nullptr);
    // The time limit turns a notice that never comes into a failed check instead of a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (notices == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(onOtherThread);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(worker.runCompletions(), 1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(readAll(bitmap), readExpected("jpeg_alpha").argb);
}

TEST_F(MovieBitmaps, BackgroundDecodeAndItsCancel)
{
    BitmapDecodeWorker worker;
    BitmapCharacter character = characterOf(readRecord("jpeg_alpha.tag"));
    SBitmapCore bitmap;
    attachCharacter(bitmap, character);
    int completions = 0;
    BitmapDecodeJob* job = BitmapDecodeJob::start(bitmap, player, nullptr, worker, [&](SBitmapCore&) { ++completions; });
    ASSERT_NE(job, nullptr);
    // A second loader of the same bitmap gets no job.
    EXPECT_EQ(BitmapDecodeJob::start(bitmap, player, nullptr, worker, nullptr), nullptr);
    // A synchronous build meanwhile waits for the job instead of decoding again.
    buildBits(bitmap, player, &character, false);
    // The build has waited for the job to end, so the flag is already clear before drain is
    // called.
    EXPECT_FALSE(bitmap.decodeQueued);
    worker.drain();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(readAll(bitmap), readExpected("jpeg_alpha").argb);
    EXPECT_EQ(cache.itemCount(1), 1u);

    // A job cancelled before it runs decodes nothing, completes nothing and leaves no
    // one waiting.
    SBitmapCore other;
    attachCharacter(other, character);
    // Holding has to come before start, or the worker could take the job up before cancel is
    // reached.
    worker.holdForTesting(true);
    BitmapDecodeJob* cancelled
        = BitmapDecodeJob::start(other, player, nullptr, worker, [&](SBitmapCore&) { ++completions; });
    ASSERT_NE(cancelled, nullptr);
    BitmapDecodeJob::cancel(cancelled);
    worker.holdForTesting(false);
    worker.drain();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(other.decodeQueued);
    EXPECT_FALSE(other.hasPixelMemory());
    EXPECT_EQ(cache.itemCount(1), 1u);

    // Jobs still queued when the worker shuts down are released without waiters.
    SBitmapCore queued;
    attachCharacter(queued, character);
    {
        BitmapDecodeWorker closing;
        closing.holdForTesting(true);
        // The scope ends with the job still queued, so the worker's destructor has to release it
        // and clear the bitmap's flag, or a later lock would wait for a decode that never comes.
        ASSERT_NE(BitmapDecodeJob::start(queued, player, nullptr, closing, nullptr), nullptr);
    }
    EXPECT_FALSE(queued.decodeQueued);
}

// A lock of a bitmap whose decode is queued waits for the decode's end, not for any wake-up of
// the condition: wake-ups while the job is held return nothing, and the lock that follows the
// job reads the decoded pixels.
TEST_F(MovieBitmaps, ALockWaitsForTheQueuedDecodeThroughWakeUps)
{
    BitmapDecodeWorker worker;
    BitmapCharacter character = characterOf(readRecord("jpeg_alpha.tag"));
    SBitmapCore bitmap;
    attachCharacter(bitmap, character);
    buildBits(bitmap, player, &character, true);
    worker.holdForTesting(true);
    ASSERT_NE(BitmapDecodeJob::start(bitmap, player, nullptr, worker, nullptr), nullptr);
    std::atomic<bool> started { false };
    std::atomic<bool> returned { false };
    std::vector<uint32_t> seen;
    std::thread reader([&] {
        started = true;
        seen = readAll(bitmap);
        returned = true;
    });
    // The started flag says only that the thread is running, not that it already waits, which is
    // why the wake-ups are repeated with a yield between them.
    while (!started)
        std::this_thread::yield();
    // Wake-ups that no decode's end caused, as a condition may have.
    for (int i = 0; i < 2000 && !returned; ++i) {
        {
            // For a reader that waits with this mutex, holding it keeps the notice from falling
            // between the reader's test and its sleep.
            std::lock_guard<std::recursive_mutex> lock(bitmap.mutex);
            bitmap.condition.notify_all();
        }
        std::this_thread::yield();
    }
    // A check that goes on after failing, because returning here would destroy a thread that was
    // never joined, and that ends the program.
    EXPECT_FALSE(returned);
    worker.holdForTesting(false);
    worker.drain();
    // The vector seen is not atomic; join is what makes it readable here.
    reader.join();
    EXPECT_EQ(seen, readExpected("jpeg_alpha").argb);
}

TEST_F(MovieBitmaps, FreeRequestedDuringTheDecodeHappensAtItsEnd)
{
    BitmapDecodeWorker worker;
    BitmapCharacter character = characterOf(readRecord("lossless32.tag"));
    SBitmapCore bitmap;
    attachCharacter(bitmap, character);
    // The job must stay queued while the test plays the worker's part, since a real decode would
    // change decodeRunning itself.
    worker.holdForTesting(true);
    ASSERT_NE(BitmapDecodeJob::start(bitmap, player, nullptr, worker, nullptr), nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(bitmap.mutex);
        bitmap.decodeRunning = true; // as the worker sets it
        // With a decode marked as running the pixels may not be taken away, so freeBits only sets
        // deferredFree; the end of the real job then carries it out.
        bitmap.freeBits(true);
        EXPECT_TRUE(bitmap.deferredFree);
        bitmap.decodeRunning = false;
    }
    worker.holdForTesting(false);
    worker.drain();
    EXPECT_FALSE(bitmap.deferredFree);
    EXPECT_FALSE(bitmap.hasPixelMemory());
}

TEST(ColourSpace, LinearConversionsRoundTrip)
{
    WideColour colour { { 100, 150, 200, 255 } };
    colorToLinearRGB(colour);
    // The linear form of a middle value is darker, while alpha is not a colour and stays as it is.
    EXPECT_LT(colour.channels[0], 100);
    EXPECT_EQ(colour.channels[3], 255);
    // Back from the rasteriser's 8-bit-shifted form.
    WideColour wide { { static_cast<uint16_t>(colour.channels[0] << 8), static_cast<uint16_t>(colour.channels[1] << 8),
        static_cast<uint16_t>(colour.channels[2] << 8), 255 << 8 } };
    colorFromLinearRGB(wide, 8);
    // The trip through 8-bit linear values loses some precision, hence the tolerance of 2.
    EXPECT_NEAR(wide.channels[0], 100, 2);
    EXPECT_NEAR(wide.channels[1], 150, 2);
    EXPECT_NEAR(wide.channels[2], 200, 2);
    // An alpha that shifts down to 0 changes only the alpha.
    WideColour faint { { 500, 600, 700, 0xFF } };
    colorFromLinearRGB(faint, 8);
    // 0xFF >> 8 is 0, so the colour is left at 500 and not even shifted down.
    EXPECT_EQ(faint.channels[0], 500);
    EXPECT_EQ(faint.channels[3], 0);
}

} // namespace
} // namespace glimt::bitmap
