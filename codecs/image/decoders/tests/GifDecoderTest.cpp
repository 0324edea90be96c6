/*
 * Tests GifDecoder by decoding streams held in memory into a PixelBufferTarget and checking the
 * indexes, palette and flags left there. Fixture files are compared with stored .idx images, while
 * GifWriter builds small streams where a test needs exact bytes or LZW codes. Both kinds go
 * through decodeGif(), which calls decode() only once readHeader() has succeeded, so a false
 * decoded flag can also mean a refused header. A decode that breaks off late may still leave
 * pixels behind, and one test depends on that.
 */
#include "codecs/image/decoders/GifDecoder.h"
#include "codecs/image/decoders/PixelBufferTarget.h"
#include "codecs/image/decoders/tests/Fixtures.h"

#include <gtest/gtest.h>

namespace glimt::codecs {
namespace {

using testing::readExpected;
using testing::readFixture;

struct DecodedGif {
    bool header { false };
    bool decoded { false };
    PixelBufferTarget target;
};

DecodedGif decodeGif(const std::vector<uint8_t>& data)
{
    // The decoder writes through a pointer to result.target, so result is declared first and
    // outlives it.
    DecodedGif result;
    GifDecoder gif(data.data(), static_cast<int32_t>(data.size()), &result.target);
    result.header = gif.readHeader();
    if (result.header)
        result.decoded = gif.decode();
    return result;
}

TEST(GifDecoder, IndexesAndColoursEqualPillowsPaletteImage)
{
    for (const char* name : { "plain", "interlaced", "transparent", "tiny", "local", "notable" }) {
        DecodedGif result = decodeGif(readFixture(std::string(name) + ".gif"));
        ASSERT_TRUE(result.header) << name;
        ASSERT_TRUE(result.decoded) << name;
        testing::ExpectedImage expected = readExpected(std::string(name) + ".idx");
        ASSERT_EQ(static_cast<uint32_t>(result.target.width()), expected.width) << name;
        ASSERT_EQ(static_cast<uint32_t>(result.target.height()), expected.height) << name;
        EXPECT_EQ(result.target.format(), kTargetFormatIndexed8);
        size_t pixelCount = static_cast<size_t>(expected.width) * expected.height;
        // An .idx file holds one index per pixel and then the colour table as RGB triples. The
        // copy is cut to the indexes, while expected keeps the table for the palette check below.
        testing::ExpectedImage indexes = expected;
        indexes.bytes.resize(pixelCount);
        EXPECT_EQ(testing::firstDifference(result.target.pixels().data(), result.target.rowBytes(), indexes, 1), -1)
            << name;
        // Every colour in use is the table's, opaque, except the transparent entry.
        const std::vector<uint32_t>& palette = result.target.palette();
        for (size_t i = 0; i < pixelCount; ++i) {
            uint8_t index = expected.bytes[i];
            // Entry i of the table starts 3 * i bytes after the last index. In the target's
            // palette the same colour sits one place further on, at 1 + i, because the table does
            // not begin at entry 0 there.
            const uint8_t* rgb = expected.bytes.data() + pixelCount + 3 * index;
            uint32_t want = 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
            if (std::string(name) == "notable" || (std::string(name) == "transparent" && index == 5))
                want = 0;
            ASSERT_EQ(palette[1 + index], want) << name << " pixel " << i;
        }
        EXPECT_EQ(result.target.hasAlpha(), std::string(name) == "transparent") << name;
    }
}

// A GIF written by hand: an image descriptor and LZW data given as codes.
class GifWriter {
public:
    // The packed byte has its top bit set for a global colour table and holds tableBits - 1 in its
    // low bits: 4 gives 0x83 and 16 entries. The 9 after it is the background index, which the
    // small-frame test looks for outside the frame.
    GifWriter(uint16_t width, uint16_t height, int tableBits)
    {
        const char* signature = "GIF89a";
        m_bytes.assign(signature, signature + 6);
        put16(width);
        put16(height);
        m_bytes.insert(m_bytes.end(), { static_cast<uint8_t>(0x80 | (tableBits - 1)), 9, 0 });
        for (int i = 0; i < (1 << tableBits); ++i)
            m_bytes.insert(m_bytes.end(), { static_cast<uint8_t>(i * 10), static_cast<uint8_t>(i), 0 });
    }
    GifWriter& image(uint16_t left, uint16_t top, uint16_t width, uint16_t height, bool interlaced = false)
    {
        m_bytes.push_back(0x2C);
        for (uint16_t v : { left, top, width, height })
            put16(v);
        // The flag byte has no local table bit, so the frame uses the global colours and the code
        // size follows directly.
        m_bytes.push_back(interlaced ? 0x40 : 0);
        return *this;
    }
    // Codes of the given size, packed least significant bit first, in one sub-block.
    GifWriter& codes(int minimumSize, const std::vector<std::pair<int, int>>& codesAndSizes, bool terminate = true)
    {
        // Codes { 16, 5 } and { 3, 5 } combine to 16 | 3 << 5 = 0x70: one full byte goes out and 2
        // bits wait for the next code. Bits left at the end are padded with zeros. The length is a
        // single byte, so it is right only up to 255 bytes of data; repeatedCodes() discards it
        // and splits the data itself.
        m_bytes.push_back(static_cast<uint8_t>(minimumSize));
        std::vector<uint8_t> block;
        uint32_t accumulator = 0;
        int bits = 0;
        for (auto [code, size] : codesAndSizes) {
            accumulator |= static_cast<uint32_t>(code) << bits;
            bits += size;
            while (bits >= 8) {
                block.push_back(static_cast<uint8_t>(accumulator));
                accumulator >>= 8;
                bits -= 8;
            }
        }
        if (bits)
            block.push_back(static_cast<uint8_t>(accumulator));
        m_bytes.push_back(static_cast<uint8_t>(block.size()));
        m_bytes.insert(m_bytes.end(), block.begin(), block.end());
        if (terminate)
            m_bytes.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes() const { return m_bytes; }

private:
    void put16(uint16_t v) { m_bytes.insert(m_bytes.end(), { static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8) }); }
    std::vector<uint8_t> m_bytes;
};

TEST(GifDecoder, InterlacedRowsArriveInPassOrder)
{
    // One pixel per row, the index telling the order of arrival: 8 rows of 1 pixel.
    std::vector<std::pair<int, int>> codes = { { 16, 5 } };
    // With a minimum size of 4, code 16 clears the table and 17 ends the data. The eight literals
    // add at most 7 entries from 18 on, which stays below 32, so every code here keeps its 5 bits.
    for (int i = 0; i < 8; ++i)
        codes.push_back({ i, 5 });
    codes.push_back({ 17, 5 });
    DecodedGif result = decodeGif(GifWriter(1, 8, 4).image(0, 0, 1, 8, true).codes(4, codes).bytes());
    ASSERT_TRUE(result.decoded);
    // The passes take rows 0, then 4, then 2 and 6, then the odd rows, so the third index to
    // arrive belongs in row 2.
    const int order[8] = { 0, 4, 2, 6, 1, 3, 5, 7 };
    for (int arrival = 0; arrival < 8; ++arrival)
        EXPECT_EQ(result.target.pixels()[static_cast<size_t>(order[arrival]) * result.target.rowBytes()], arrival);
}

TEST(GifDecoder, SmallFrameKeepsTheBackgroundAndIsClipped)
{
    std::vector<std::pair<int, int>> codes = { { 16, 5 }, { 3, 5 }, { 3, 5 }, { 3, 5 }, { 3, 5 }, { 17, 5 } };
    DecodedGif result = decodeGif(GifWriter(12, 12, 4).image(10, 10, 2, 2).codes(4, codes).bytes());
    ASSERT_TRUE(result.decoded);
    const std::vector<uint8_t>& pixels = result.target.pixels();
    int32_t rowBytes = result.target.rowBytes();
    EXPECT_EQ(pixels[0], 9); // the background index
    EXPECT_EQ(pixels[10 * rowBytes + 10], 3);
    EXPECT_EQ(pixels[11 * rowBytes + 11], 3);
    // A frame reaching past the screen is clipped, not written past it.
    DecodedGif clipped = decodeGif(GifWriter(12, 12, 4).image(11, 11, 2, 2).codes(4, codes).bytes());
    // Only the frame's top left pixel, at (11, 11), lies on the 12 x 12 screen; the other three
    // fall outside.
    ASSERT_TRUE(clipped.decoded);
    EXPECT_EQ(clipped.target.pixels()[11 * rowBytes + 11], 3);
}

TEST(GifDecoder, EndCodeAndMissingTerminator)
{
    // More codes after the end code in the same sub-block, then the zero-length block.
    std::vector<std::pair<int, int>> codes = { { 16, 5 }, { 1, 5 }, { 17, 5 }, { 5, 5 }, { 6, 5 } };
    EXPECT_TRUE(decodeGif(GifWriter(1, 1, 4).image(0, 0, 1, 1).codes(4, codes).bytes()).decoded);
    // Without the zero-length sub-block the decode fails but keeps its pixels.
    std::vector<std::pair<int, int>> open = { { 16, 5 }, { 7, 5 } };
    DecodedGif cut = decodeGif(GifWriter(1, 1, 4).image(0, 0, 1, 1).codes(4, open, false).bytes());
    // The single pixel was complete before the data ran out, so its index 7 must survive the
    // failure.
    EXPECT_FALSE(cut.decoded);
    ASSERT_TRUE(cut.target.hasPixels());
    EXPECT_EQ(cut.target.pixels()[0], 7);
}

TEST(GifDecoder, RefusedStreams)
{
    std::vector<uint8_t> good = readFixture("plain.gif");
    std::vector<uint8_t> version = good;
    // This turns GIF89a into GIF88a; the rest of the file stays valid, so the version alone is
    // refused.
    version[3] = '8';
    version[4] = '8';
    EXPECT_FALSE(decodeGif(version).header);
    // A graphic control block whose sub-block is not 4 bytes.
    std::vector<uint8_t> control = GifWriter(1, 1, 1).bytes();
    // The block says 3 bytes and really carries 3 before its terminator, so the stream stays well
    // formed and only the size is at fault.
    control.insert(control.end(), { 0x21, 0xF9, 3, 1, 0, 0, 0 });
    EXPECT_FALSE(decodeGif(control).decoded);
    // The trailer before any image.
    std::vector<uint8_t> trailer = GifWriter(1, 1, 1).bytes();
    trailer.push_back(0x3B);
    EXPECT_FALSE(decodeGif(trailer).decoded);
    // Every truncation of a real file fails or succeeds without reading past its end.
    for (size_t length = 0; length < good.size(); length += 5) {
        // Nothing is asserted about the result, since an overrun shows only as a crash or under a
        // memory checker. Length 0 is included, where data() may be null.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
        decodeGif(cut);
    }
}

// A stream of n codes 0 after a clear code (minimum size 2), each adding a table entry,
// split into sub-blocks of 255 bytes.
std::vector<uint8_t> repeatedCodes(int n)
{
    // Code 4 clears and 5 ends, so the first new entry is 6. The first 0 after the clear adds no
    // entry; each later one does. The size must grow when the decoder's does: after two more codes
    // next is 8 and the size becomes 4, and so on up to 12 bits, where it stays.
    std::vector<std::pair<int, int>> codes = { { 4, 3 }, { 0, 3 } };
    int next = 6;
    int size = 3;
    for (int i = 0; i < n; ++i) {
        codes.push_back({ 0, size });
        if (next < 4096)
            ++next;
        if (next == (1 << size) && size < 12)
            ++size;
    }
    size_t headerSize = GifWriter(64, 64, 2).image(0, 0, 64, 64).bytes().size();
    std::vector<uint8_t> stream = GifWriter(64, 64, 2).image(0, 0, 64, 64).codes(2, codes, true).bytes();
    // After the header come the code size byte, a length byte and the packed codes, then the
    // terminator. The codes are cut out from between the last two, and blocks keeps everything up
    // to and including the code size.
    std::vector<uint8_t> data(stream.begin() + static_cast<long>(headerSize) + 2, stream.end() - 1);
    std::vector<uint8_t> blocks(stream.begin(), stream.begin() + static_cast<long>(headerSize) + 1);
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t count = std::min<size_t>(255, data.size() - at);
        blocks.push_back(static_cast<uint8_t>(count));
        blocks.insert(blocks.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + count));
    }
    blocks.push_back(0);
    return blocks;
}

// The streams yield 4091 and 4092 pixels, both fewer than the 4096 of a 64 x 64 frame, so the
// table limit and not a full image separates the two results. Neither contains an end code; the
// zero-length block closes them.
TEST(GifDecoder, FullCodeTableFails)
{
    // 4090 entries fit beside the 6 fixed codes; the 4091st new entry fails.
    EXPECT_TRUE(decodeGif(repeatedCodes(4090)).decoded);
    EXPECT_FALSE(decodeGif(repeatedCodes(4091)).decoded);
}

} // namespace
} // namespace glimt::codecs
