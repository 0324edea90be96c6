/*
 * Tests JpegDecoder against stored pixels and the deblocking functions against small worked cases.
 * decodeJpeg() runs a whole stream through readHeader() and decode() and keeps the message code
 * and the stream position for the tests that check them; expectMatches() compares the pixels with
 * a .bgra file. Special streams are made by editing a fixture: segments are inserted, bytes
 * overwritten or the end cut off. Tests that need the decoder's own state after a header, or after
 * a failure, drive a JpegDecoder directly.
 */
#include "codecs/image/decoders/JpegDecoder.h"
#include "codecs/image/decoders/PixelBufferTarget.h"
#include "codecs/image/decoders/internal/JpegDeblocking.h"
#include "codecs/image/decoders/tests/Fixtures.h"

#include <gtest/gtest.h>

namespace glimt::codecs {
namespace {

using testing::readExpected;
using testing::readFixture;

struct DecodedJpeg {
    bool header { false };
    bool decoded { false };
    int messageCode { 0 };
    PixelBufferTarget target;
    uint32_t position { 0 };
};

DecodedJpeg decodeJpeg(const std::vector<uint8_t>& data, uint32_t deblocking = 0, int divisor = 1)
{
    DecodedJpeg result;
    // decode() is given no stream of its own, so the parser passed to readHeader() stays in scope
    // until both calls are done. Its position is read last, to show how far the whole decode moved
    // it.
    ByteStreamParser parser(data.data(), static_cast<uint32_t>(data.size()));
    JpegDecoder jpeg;
    bool badHuffman = false;
    result.header = jpeg.readHeader(parser, &badHuffman);
    if (result.header)
        result.decoded = jpeg.decode(result.target, &badHuffman, deblocking, divisor);
    result.messageCode = jpeg.lastMessageCode();
    result.position = parser.position;
    return result;
}

// Inserts an APP14 segment with the payload right after the start-of-image marker.
std::vector<uint8_t> withApp14(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    // A segment's length counts its own two bytes but not the marker. The 9 bytes from
    // glimtSegment() give 11, stored high byte first as 00 0B.
    uint16_t length = static_cast<uint16_t>(payload.size() + 2);
    out.insert(out.end(), { 0xFF, 0xEE, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length) });
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<uint8_t> glimtSegment(uint8_t byte5, uint8_t byte6, uint16_t factor)
{
    // The factor is stored high byte first, so 512 becomes 02 00.
    return { 'G', 'l', 'i', 'm', 't', byte5, byte6, static_cast<uint8_t>(factor >> 8), static_cast<uint8_t>(factor) };
}

void expectMatches(const DecodedJpeg& result, const std::string& name)
{
    // The sizes are asserted first because firstDifference() walks our pixels by the expected
    // size. A failed assertion leaves only this helper; the calling test carries on.
    testing::ExpectedImage expected = readExpected(name + ".bgra");
    ASSERT_EQ(static_cast<uint32_t>(result.target.width()), expected.width) << name;
    ASSERT_EQ(static_cast<uint32_t>(result.target.height()), expected.height) << name;
    EXPECT_EQ(testing::firstDifference(result.target.pixels().data(), result.target.rowBytes(), expected, 4), -1)
        << name;
}

TEST(JpegDecoder, PixelsEqualDjpegWithoutDeblocking)
{
    for (const char* name : { "baseline", "progressive", "greyscale", "restart", "arithmetic", "magick", "cmyk" }) {
        DecodedJpeg result = decodeJpeg(readFixture(std::string(name) + ".jpg"));
        ASSERT_TRUE(result.header) << name;
        ASSERT_TRUE(result.decoded) << name << " code " << result.messageCode;
        expectMatches(result, name);
    }
}

TEST(JpegDecoder, ReducedDecodesEqualDjpegScaled)
{
    for (int divisor : { 2, 4, 8 }) {
        DecodedJpeg result = decodeJpeg(readFixture("progressive.jpg"), 0, divisor);
        ASSERT_TRUE(result.decoded) << divisor;
        // The stored file carries the reduced size, so the comparison also checks how the divisor
        // rounds the width and height.
        expectMatches(result, "progressive_" + std::to_string(divisor));
    }
}

TEST(JpegDecoder, StartMarkerVariants)
{
    std::vector<uint8_t> jpeg = readFixture("baseline.jpg");
    // An end-of-image marker in front of the start of image decodes the same.
    std::vector<uint8_t> prefixed = { 0xFF, 0xD9 };
    prefixed.insert(prefixed.end(), jpeg.begin(), jpeg.end());
    expectMatches(decodeJpeg(prefixed), "baseline");
    // Any first byte before 0xD9 reads as the start of image; the real one is skipped.
    std::vector<uint8_t> other = prefixed;
    // The stream now starts 12 D9 FF D8. It still decodes, whereas 12 34 at the end of this test
    // does not.
    other[0] = 0x12;
    expectMatches(decodeJpeg(other), "baseline");
    // A repeated start of image within the header is skipped.
    std::vector<uint8_t> repeated(jpeg.begin(), jpeg.begin() + 2);
    repeated.insert(repeated.end(), { 0xFF, 0xD8 });
    repeated.insert(repeated.end(), jpeg.begin() + 2, jpeg.end());
    expectMatches(decodeJpeg(repeated), "baseline");
    // Anything else fails in the header with code 55.
    std::vector<uint8_t> wrong = jpeg;
    wrong[0] = 0x12;
    wrong[1] = 0x34;
    DecodedJpeg refused = decodeJpeg(wrong);
    EXPECT_FALSE(refused.header);
    EXPECT_EQ(refused.messageCode, kJpegNoStartOfImage);
}

TEST(JpegDecoder, TooWideImageFailsInTheHeaderWithItsSizeReadable)
{
    std::vector<uint8_t> jpeg = readFixture("baseline.jpg");
    size_t sof = 2;
    // Starts behind the two-byte start marker and goes from segment to segment: two marker bytes
    // plus the stored length. A length of 67 moves it on by 69. The search ends at the baseline
    // frame header, C0.
    while (sof + 4 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        sof += 2 + ((jpeg[sof + 2] << 8) | jpeg[sof + 3]);
    ASSERT_LT(sof + 9, jpeg.size());
    // The frame header has marker, length, one precision byte and the height before the width,
    // which puts the width at offsets 7 and 8. 65501 is written as FF DD, one more than the
    // largest dimension libjpeg accepts, 65500.
    jpeg[sof + 7] = 65501 >> 8;
    jpeg[sof + 8] = 65501 & 0xFF;
    ByteStreamParser parser(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    JpegDecoder decoder;
    EXPECT_FALSE(decoder.readHeader(parser, nullptr));
    EXPECT_EQ(decoder.lastMessageCode(), kJpegImageTooBig);
    // The header call has failed, yet the width it read must still be available to the caller.
    EXPECT_EQ(decoder.getWidth(), 65501);
}

TEST(JpegDecoder, TablesOnlyStreamHasNoImage)
{
    std::vector<uint8_t> jpeg = readFixture("baseline.jpg");
    // Keep the start marker and every table segment, then end the stream.
    std::vector<uint8_t> tables(jpeg.begin(), jpeg.begin() + 2);
    for (size_t at = 2; at + 4 < jpeg.size();) {
        uint8_t marker = jpeg[at + 1];
        // The length leaves out the marker, so the copy below takes length + 2 bytes. Quantization
        // tables (DB) and Huffman tables (C4) are kept. The walk stops at the scan header, DA,
        // because the compressed data behind it is not divided into segments with lengths.
        size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
        if (marker == 0xDB || marker == 0xC4)
            tables.insert(tables.end(), jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(at + 2 + length));
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    tables.insert(tables.end(), { 0xFF, 0xD9 });
    ByteStreamParser parser(tables.data(), static_cast<uint32_t>(tables.size()));
    JpegDecoder decoder;
    // Reading tables alone counts as a successful header, so a caller learns that there is no
    // image only from describeBitmap().
    EXPECT_TRUE(decoder.readHeader(parser, nullptr));
    PixelBufferTarget target;
    EXPECT_FALSE(decoder.describeBitmap(target));
}

TEST(JpegDecoder, SourceStopsAfterFollowingAppSegmentsOnly)
{
    std::vector<uint8_t> jpeg = readFixture("flat.jpg");
    std::vector<uint8_t> withApp0 = jpeg;
    // The added segment takes 6 bytes: the marker, a length of 4 that includes itself, and AA BB.
    // The five bytes behind it belong to no segment and must stay unread, hence the size plus 6.
    withApp0.insert(withApp0.end(), { 0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB, 0x11, 0x22, 0x33, 0x44, 0x55 });
    DecodedJpeg app = decodeJpeg(withApp0);
    ASSERT_TRUE(app.decoded);
    EXPECT_EQ(app.position, jpeg.size() + 6);
    // Followed by other bytes, the source stands where reads of 512 bytes would have left it.
    std::vector<uint8_t> withBytes = jpeg;
    withBytes.insert(withBytes.end(), 2000, 0x77);
    DecodedJpeg plain = decodeJpeg(withBytes);
    ASSERT_TRUE(plain.decoded);
    // The size is rounded up to a multiple of 512: a file of 1300 bytes would give 1536, and one
    // of exactly 1024 stays at 1024. The 2000 extra bytes make sure the data reaches that far.
    EXPECT_EQ(plain.position, (jpeg.size() + 511) / 512 * 512);
    std::vector<uint8_t> fewBytes = jpeg;
    fewBytes.insert(fewBytes.end(), 3, 0x77);
    DecodedJpeg few = decodeJpeg(fewBytes);
    ASSERT_TRUE(few.decoded);
    // With only 3 extra bytes the data may end before the next multiple of 512, and then the
    // position stops at the end of the data. A 1300-byte file would give 1303 instead of 1536.
    EXPECT_EQ(few.position, std::min((jpeg.size() + 511) / 512 * 512, fewBytes.size()));
}

TEST(JpegDecoder, GlimtSegmentTurnsDeblockingOn)
{
    std::vector<uint8_t> jpeg = readFixture("baseline.jpg");
    // Bytes 5 or 6 not zero: the segment is ignored and the pixels are the library's.
    expectMatches(decodeJpeg(withApp14(jpeg, glimtSegment(1, 0, 256))), "baseline");
    expectMatches(decodeJpeg(withApp14(jpeg, glimtSegment(0, 1, 256))), "baseline");

    std::vector<uint8_t> marked = withApp14(jpeg, glimtSegment(0, 0, 512));
    ByteStreamParser parser(marked.data(), static_cast<uint32_t>(marked.size()));
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.readHeader(parser, nullptr));
    EXPECT_TRUE(decoder.hasDeblockingSegment());
    EXPECT_EQ(decoder.deblockingSegmentFactor(), 512);
    PixelBufferTarget target;
    // The deblocking argument is 0, so any smoothing seen below comes from the segment in the
    // stream.
    ASSERT_TRUE(decoder.decode(target, nullptr, 0, 1));
    // Smoothed, so not the library's pixels, but close to them.
    testing::ExpectedImage expected = readExpected("baseline.bgra");
    int64_t difference = 0;
    bool changed = false;
    for (size_t i = 0; i < expected.bytes.size(); ++i) {
        // One index serves both buffers, which relies on the target's rows being exactly 4 bytes
        // per pixel with no padding.
        int d = std::abs(int(target.pixels()[i]) - int(expected.bytes[i]));
        difference += d;
        changed |= d != 0;
    }
    EXPECT_TRUE(changed);
    // The limit is on the mean difference per byte, alpha included. It lets single bytes at block
    // edges move much further than 8.
    EXPECT_LT(difference / static_cast<int64_t>(expected.bytes.size()), 8);
}

TEST(JpegDecoder, DeblockedPixelsEqualTheReferenceFilter)
{
    struct Case {
        const char* name;
        uint32_t request;
    };
    static const Case cases[] = { { "baseline", 256 }, { "greyscale", 384 }, { "progressive", 1024 } };
    for (const Case& c : cases) {
        DecodedJpeg result = decodeJpeg(readFixture(std::string(c.name) + ".jpg"), c.request);
        ASSERT_TRUE(result.decoded) << c.name;
        // The request is part of the file name, as in baseline_deblocked_256.bgra, so a changed
        // request needs a new reference file.
        expectMatches(result, std::string(c.name) + "_deblocked_" + std::to_string(c.request));
    }
}

TEST(JpegDecoder, FlatImageStaysFlatUnderDeblocking)
{
    DecodedJpeg plain = decodeJpeg(readFixture("flat.jpg"));
    DecodedJpeg smoothed = decodeJpeg(readFixture("flat.jpg"), 256);
    ASSERT_TRUE(plain.decoded);
    ASSERT_TRUE(smoothed.decoded);
    // Averaging equal samples must give back the same sample, so every pixel has to match the
    // corner one, including those at block edges and along the image border.
    uint32_t first = smoothed.target.pixel32(0, 0);
    for (int32_t y = 0; y < smoothed.target.height(); ++y)
        for (int32_t x = 0; x < smoothed.target.width(); ++x)
            ASSERT_EQ(smoothed.target.pixel32(x, y), first);
}

TEST(JpegDecoder, CorruptAndTruncatedStreamsFailCleanly)
{
    std::vector<uint8_t> jpeg = readFixture("progressive.jpg");
    for (size_t length = 0; length < jpeg.size(); length += 37) {
        std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(length));
        DecodedJpeg result = decodeJpeg(cut);
        if (!result.decoded) {
            // A shortened stream may still decode, but one that fails must not leave a half-filled
            // bitmap in the target.
            EXPECT_FALSE(result.target.hasPixels()) << length;
        }
    }
    // A Huffman table with too many codes is a bad Huffman table (code 9).
    std::vector<uint8_t> baseline = readFixture("baseline.jpg");
    size_t dht = 2;
    while (dht + 4 < baseline.size() && !(baseline[dht] == 0xFF && baseline[dht + 1] == 0xC4))
        dht += 2 + ((baseline[dht + 2] << 8) | baseline[dht + 3]);
    ASSERT_LT(dht + 21, baseline.size());
    // The 16 counts, one for each code length, follow the marker, the length and the table's class
    // and number, so they start at offset 5. Set to 255 each they add up to 4080 codes, far beyond
    // the 256 a table can hold. The assertion above keeps the last write, at offset 20, inside the
    // file.
    for (int i = 0; i < 16; ++i)
        baseline[dht + 5 + i] = 0xFF;
    ByteStreamParser parser(baseline.data(), static_cast<uint32_t>(baseline.size()));
    JpegDecoder decoder;
    bool badHuffman = false;
    EXPECT_FALSE(decoder.readHeader(parser, &badHuffman));
    EXPECT_TRUE(badHuffman);
}

// The filter's pieces, on the worked cases of its description.
TEST(JpegDeblocking, ClipTableAndSegmentFilter)
{
    int8_t clip[512];
    deblocking::buildClipTable(3, clip);
    for (int d = -256; d < 256; ++d)
        ASSERT_EQ(clip[d + 256], 0);
    // Index 256 stands for a difference of 0. For a threshold of 100 the five points lie on two
    // slopes: a difference passes unchanged at first, then the result falls as 50 minus its size,
    // so 30 gives 20 and 49 gives 1. The slopes meet at 25, a quarter of the threshold, and reach
    // 0 at 50. Negative differences mirror this.
    deblocking::buildClipTable(100, clip);
    EXPECT_EQ(clip[256 + 10], 10);
    EXPECT_EQ(clip[256 - 24], -24);
    EXPECT_EQ(clip[256 + 30], 20);
    EXPECT_EQ(clip[256 - 49], -1);
    EXPECT_EQ(clip[256 + 50], 0);

    // Two equal pairs: the default mode moves the boundary samples to 10 and 30.
    uint8_t samples[14] = { 0, 0, 0, 0, 2, 0, 0, 40, 40, 38, 40, 40, 40, 40 };
    uint8_t out[8];
    deblocking::filterSegment(samples + 7, clip, out);
    const uint8_t expected[8] = { 0, 2, 0, 10, 30, 40, 38, 40 };
    EXPECT_EQ(0, std::memcmp(out, expected, 8));
    // Clean blocks of 0 and 40 take the flat mode: every output is an average.
    uint8_t flat[14] = { 0, 0, 0, 0, 0, 0, 0, 40, 40, 40, 40, 40, 40, 40 };
    deblocking::filterSegment(flat + 7, clip, out);
    // The values fit a window of seven samples with the middle one counted twice. Just before the
    // edge three of the eight parts are 40, giving 120 / 8 = 15; just after it five are, giving
    // 25. The outermost windows reach samples[0] and samples[13].
    const uint8_t averaged[8] = { 0, 5, 10, 15, 25, 30, 35, 40 };
    EXPECT_EQ(0, std::memcmp(out, averaged, 8));
    // A threshold below 4 leaves default-mode segments alone.
    deblocking::buildClipTable(3, clip);
    deblocking::filterSegment(samples + 7, clip, out);
    // With this all-zero table the output is the input, shifted by the 3 samples that have no
    // output.
    EXPECT_EQ(0, std::memcmp(out, samples + 3, 8));
}

TEST(JpegDeblocking, ThresholdsAndPaddedSizes)
{
    uint16_t table0[64];
    uint16_t table1[64];
    for (int i = 0; i < 64; ++i) {
        table0[i] = 16;
        table1[i] = 32;
    }
    // The 64 entries of 16 add up to 1024, and 1024 * 256 >> 14 is 16. The chroma threshold starts
    // from that result: (16 + 2048) * 256 >> 14 is 32, the fraction dropped. Without a chroma
    // table the luma threshold is used as it is, and without a luma table it is 0.
    uint32_t luma = deblocking::lumaThreshold(table0, 256);
    EXPECT_EQ(luma, (1024u * 256) >> 14);
    EXPECT_EQ(deblocking::chromaThreshold(luma, table1, 256), ((luma + 2048u) * 256) >> 14);
    EXPECT_EQ(deblocking::chromaThreshold(luma, nullptr, 256), luma);
    EXPECT_EQ(deblocking::lumaThreshold(nullptr, 256), 0u);
    EXPECT_EQ(deblocking::paddedSize(1), 32);
    EXPECT_EQ(deblocking::paddedSize(83), 112);
}

} // namespace
} // namespace glimt::codecs
