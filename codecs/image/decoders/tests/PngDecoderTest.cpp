/*
 * Tests PngDecoder on fixture files and on streams that PngWriter assembles chunk by chunk, with a
 * correct CRC for each chunk so that only the intended oddity is tested. decodePng() runs
 * readHeader() and then, if that succeeds, decode(), under a DecodeHost that carries the content
 * version some rules depend on. A successful decode does not imply pixels: several tests check the
 * decoded flag and hasPixels() separately. Tests of the header alone pass a null target.
 */
#include "codecs/image/decoders/PngDecoder.h"
#include "codecs/image/decoders/PixelBufferTarget.h"
#include "codecs/image/decoders/tests/Fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace glimt::codecs {
namespace {

using testing::readExpected;
using testing::readFixture;

struct DecodedPng {
    bool header { false };
    bool decoded { false };
    PixelBufferTarget target;
};

DecodedPng decodePng(const std::vector<uint8_t>& data, int contentVersion = 13)
{
    DecodedPng result;
    // The host is handed to the decoder by name and stays alive until decoding is done. 13 is the
    // default here because the stored fixtures are compared under it.
    DecodeHost host(contentVersion);
    PngDecoder png(data.data(), static_cast<uint32_t>(data.size()), &result.target, host);
    result.header = png.readHeader();
    if (result.header)
        result.decoded = png.decode();
    return result;
}

// A PNG assembled from chunks, for the cases no encoder writes.
class PngWriter {
public:
    PngWriter() { m_bytes = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A }; }
    PngWriter& chunk(const char* type, const std::vector<uint8_t>& body)
    {
        put32(static_cast<uint32_t>(body.size()));
        // An index rather than a pointer marks the start, because the inserts below may move the
        // buffer. The CRC covers the type and the body but not the length, hence body.size() + 4.
        size_t start = m_bytes.size();
        m_bytes.insert(m_bytes.end(), type, type + 4);
        m_bytes.insert(m_bytes.end(), body.begin(), body.end());
        put32(static_cast<uint32_t>(crc32(0, m_bytes.data() + start, static_cast<uInt>(body.size() + 4))));
        return *this;
    }
    PngWriter& header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, uint8_t interlace = 0)
    {
        std::vector<uint8_t> body;
        for (uint32_t v : { width, height })
            for (int s = 24; s >= 0; s -= 8)
                body.push_back(static_cast<uint8_t>(v >> s));
        // The two zeros are the compression and filter methods. With the 8 bytes of size the body
        // comes to the 13 bytes IHDR requires.
        body.insert(body.end(), { depth, colourType, 0, 0, interlace });
        return chunk("IHDR", body);
    }
    // Raw rows (each with its filter byte), deflated.
    PngWriter& imageData(const std::vector<uint8_t>& rows)
    {
        // compress() takes the room in size and replaces it with the bytes written, so the buffer
        // is cut to that before it becomes the chunk body.
        uLongf size = compressBound(static_cast<uLong>(rows.size()));
        std::vector<uint8_t> packed(size);
        compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
        packed.resize(size);
        return chunk("IDAT", packed);
    }
    PngWriter& end() { return chunk("IEND", {}); }
    std::vector<uint8_t> bytes() const { return m_bytes; }

private:
    void put32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            m_bytes.push_back(static_cast<uint8_t>(v >> s));
    }
    std::vector<uint8_t> m_bytes;
};

TEST(PngDecoder, EveryFixtureMatchesPillowPremultiplied)
{
    int checked = 0;
    for (const std::string& name : testing::fixtureNames()) {
        std::vector<uint8_t> data = readFixture(name + ".png");
        // The list may name images that have no .png; those read as empty and are skipped. The
        // count at the end stops the test from passing with missing fixtures and nothing compared.
        if (data.empty())
            continue;
        ++checked;
        DecodedPng result = decodePng(data);
        ASSERT_TRUE(result.header) << name;
        ASSERT_TRUE(result.decoded) << name;
        testing::ExpectedImage expected = readExpected(name + ".bgra");
        ASSERT_EQ(static_cast<uint32_t>(result.target.width()), expected.width) << name;
        ASSERT_EQ(static_cast<uint32_t>(result.target.height()), expected.height) << name;
        // Every lock on the bitmap must have been given back by the time decode() returns.
        EXPECT_EQ(result.target.lockCount(), 0) << name;
        EXPECT_EQ(testing::firstDifference(result.target.bits(), result.target.rowBytes(), expected, 4), -1) << name;
    }
    EXPECT_GE(checked, 20);
}

TEST(PngDecoder, AlphaFlagFollowsColourTypeAndTransparency)
{
    struct Case {
        const char* name;
        bool alpha;
    };
    static const Case cases[] = { { "rgb8", false }, { "rgba8", true }, { "greyalpha8", true }, { "palette4", false },
        { "palette_trns", true }, { "rgb8_key", true }, { "grey8_key", true } };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = readFixture(std::string(c.name) + ".png");
        DecodeHost host;
        // The flag has to be known from the header call alone, before any pixels exist. For the
        // palette and colour key images that means the transparency chunk has been found by then.
        PngDecoder png(data.data(), static_cast<uint32_t>(data.size()), nullptr, host);
        ASSERT_TRUE(png.readHeader()) << c.name;
        EXPECT_EQ(png.hasAlpha(), c.alpha) << c.name;
    }
}

TEST(PngDecoder, SmallImagesGiveTheDocumentedPixels)
{
    // 1x1 greyscale depth 1: bit 0 is opaque black, bit 1 opaque white.
    for (uint8_t bit : { 0, 1 }) {
        // The first pixel of a row sits in the highest bit of its byte, hence the shift by 7. The
        // 0 before it is the row's filter byte.
        std::vector<uint8_t> png
            = PngWriter().header(1, 1, 1, 0).imageData({ 0, static_cast<uint8_t>(bit << 7) }).end().bytes();
        DecodedPng result = decodePng(png);
        ASSERT_TRUE(result.decoded);
        EXPECT_EQ(result.target.pixel32(0, 0), bit ? 0xFFFFFFFFu : 0xFF000000u);
    }
    // RGBA (200, 100, 50, 128) stores each colour as (c x 128) >> 8.
    DecodedPng rgba = decodePng(PngWriter().header(1, 1, 8, 6).imageData({ 0, 200, 100, 50, 128 }).end().bytes());
    ASSERT_TRUE(rgba.decoded);
    // 200 * 128 >> 8 is 100, or 0x64; 100 becomes 0x32 and 50 becomes 0x19. The alpha of 0x80 is
    // stored unchanged.
    EXPECT_EQ(rgba.target.pixel32(0, 0), 0x80643219u);
    // Filter byte 7 counts as no filter.
    DecodedPng odd = decodePng(PngWriter().header(2, 1, 8, 0).imageData({ 7, 10, 20 }).end().bytes());
    ASSERT_TRUE(odd.decoded);
    // The second pixel shows the difference: unfiltered it is 20, or 0x14, while adding the pixel
    // on its left would give 30.
    EXPECT_EQ(odd.target.pixel32(1, 0), 0xFF141414u);
}

TEST(PngDecoder, ChunkListEdges)
{
    // One row of one RGB pixel: the filter byte and three samples.
    std::vector<uint8_t> rows = { 0, 1, 2, 3 };
    // A stream ending right after the IEND CRC decodes.
    EXPECT_TRUE(decodePng(PngWriter().header(1, 1, 8, 2).imageData({ 0, 1, 2, 3 }).end().bytes()).decoded);
    // An IDAT whose CRC ends the data is not seen: success without pixels.
    DecodedPng unseen = decodePng(PngWriter().header(1, 1, 8, 2).imageData(rows).bytes());
    // Success with no pixels is a valid outcome, so a caller has to look at hasPixels() as well as
    // at the result.
    EXPECT_TRUE(unseen.decoded);
    EXPECT_FALSE(unseen.target.hasPixels());
    // IHDR and IEND alone: success, no pixels.
    DecodedPng empty = decodePng(PngWriter().header(4, 4, 8, 2).end().bytes());
    EXPECT_TRUE(empty.decoded);
    EXPECT_FALSE(empty.target.hasPixels());
    // An indexed image with a tRNS of length 0 is opaque but flagged; without PLTE it fails.
    std::vector<uint8_t> indexed
        = PngWriter().header(1, 1, 8, 3).chunk("PLTE", { 9, 8, 7 }).chunk("tRNS", {}).imageData({ 0, 0 }).end().bytes();
    DecodedPng flagged = decodePng(indexed);
    ASSERT_TRUE(flagged.decoded);
    // The flag follows the presence of the tRNS chunk, not its content; with no alpha bytes in it,
    // entry 0 keeps full alpha.
    EXPECT_TRUE(flagged.target.hasAlpha());
    EXPECT_EQ(flagged.target.pixel32(0, 0), 0xFF090807u);
    EXPECT_FALSE(decodePng(PngWriter().header(1, 1, 8, 3).imageData({ 0, 0 }).end().bytes()).decoded);
}

TEST(PngDecoder, GammaTableDependsOnContentVersion)
{
    // 45455 snaps to the identity in content 13; in older content the table is built from
    // i/256, whose entry 255 is 254.
    auto decodeWhite = [](int version) {
        // The chunk body 00 00 B1 8F is 45455 with the high byte first. White is used because
        // entry 255 is where the two tables visibly differ: FF stays FF or becomes FE, while alpha
        // is not passed through the table.
        std::vector<uint8_t> png = PngWriter()
                                       .header(1, 1, 8, 2)
                                       .chunk("gAMA", { 0, 0, 0xB1, 0x8F })
                                       .imageData({ 0, 255, 255, 255 })
                                       .end()
                                       .bytes();
        return decodePng(png, version).target.pixel32(0, 0);
    };
    EXPECT_EQ(decodeWhite(13), 0xFFFFFFFFu);
    EXPECT_EQ(decodeWhite(12), 0xFFFEFEFEu);
}

TEST(PngDecoder, SizeLimitOfTheContentVersion)
{
    // The stream holds no image data, as only readHeader() is called. Versions 9 and 10 stand on
    // either side of the change, and the same 3000 pixels of width are refused by one and accepted
    // by the other.
    std::vector<uint8_t> wide = PngWriter().header(3000, 100, 8, 0).end().bytes();
    DecodeHost old(9);
    DecodeHost recent(10);
    EXPECT_FALSE(PngDecoder(wide.data(), static_cast<uint32_t>(wide.size()), nullptr, old).readHeader());
    EXPECT_TRUE(PngDecoder(wide.data(), static_cast<uint32_t>(wide.size()), nullptr, recent).readHeader());
}

TEST(PngDecoder, RefusedHeaders)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The CRCs of the written headers are valid, so each is refused for the value named. The 40
    // zero bytes are longer than a signature and an IHDR chunk together (8 + 25), so their length
    // is not the reason.
    std::vector<Case> cases = {
        { "zero width", PngWriter().header(0, 1, 8, 0).end().bytes() },
        { "RGB depth 4", PngWriter().header(1, 1, 4, 2).end().bytes() },
        { "colour type 7", PngWriter().header(1, 1, 8, 7).end().bytes() },
        { "interlace 2", PngWriter().header(1, 1, 8, 0, 2).end().bytes() },
        { "no signature", std::vector<uint8_t>(40, 0) },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(decodePng(c.bytes).header) << c.what;
}

TEST(PngDecoder, CorruptAndTruncatedFilesNeverOverrun)
{
    std::vector<uint8_t> good = readFixture("rgba8.png");
    ASSERT_FALSE(good.empty());
    // A bad CRC in the first IDAT ends the chunk list there: no image data, no pixels.
    std::vector<uint8_t> badCrc = good;
    // Chunks start after the 8-byte signature. Each takes 12 bytes besides its body, for the
    // length, type and CRC, so a 13-byte IHDR moves the search from 8 to 33.
    size_t idat = 8;
    while (idat + 8 < badCrc.size() && std::memcmp(badCrc.data() + idat + 4, "IDAT", 4))
        idat += 12 + ((badCrc[idat] << 24) | (badCrc[idat + 1] << 16) | (badCrc[idat + 2] << 8) | badCrc[idat + 3]);
    ASSERT_LT(idat + 8, badCrc.size());
    // The body starts at offset 8, so this flips one bit in its third byte and leaves the stored
    // CRC as it was.
    badCrc[idat + 10] ^= 0x40;
    DecodedPng corrupt = decodePng(badCrc);
    EXPECT_TRUE(corrupt.header);
    EXPECT_FALSE(corrupt.target.hasPixels());
    // Corrupt compressed data inside a valid CRC fails and leaves no pixels.
    std::vector<uint8_t> badDeflate = PngWriter().header(4, 4, 8, 2).chunk("IDAT", { 0x78, 0x9C, 0xFF, 0xFF }).end().bytes();
    DecodedPng failed = decodePng(badDeflate);
    EXPECT_FALSE(failed.decoded);
    EXPECT_FALSE(failed.target.hasPixels());
    // Every truncation decodes or fails without reading past the end.
    for (size_t length = 0; length < good.size(); length += 7) {
        // No result is asserted: the loop is there for reads past the end, which show as a crash
        // or under a memory checker. The vector is copied to the exact length so that such a read
        // leaves its allocation.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
        decodePng(cut);
    }
}

} // namespace
} // namespace glimt::codecs
