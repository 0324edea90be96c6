/*
 * Checks the screen video decoder in two ways: against recorded streams whose reference pictures
 * are stored beside them, and against frames assembled byte by byte in the tests. Frames mostly go
 * through one local helper that reads the header, configures the grid and decodes, and that turns
 * a refusal in the first two steps into -1. The hand-made frames come from a small writer fed with
 * deflated blocks, so a test can choose the format byte, the rows and the palette. Blocks and
 * their bases live in the decoder, so tests of dependent blocks send a full picture first and
 * reuse the same decoder.
 */
#include "SparkFixtures.h"
#include "codecs/video/ScreenVideoDecoder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <zlib.h>

namespace glimt::video {
namespace {

// One recorded stream. The entries of frames are still encoded, while decoded holds the reference
// pictures back to back, three bytes a pixel without row padding. An empty decoded marks a
// reference that failed to inflate.
struct ScreenStream {
    std::string name;
    int32_t codec { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> decoded;
};

std::vector<ScreenStream> loadScreenStreams()
{
    std::vector<ScreenStream> streams;
    std::ifstream list("fixtures/screen_streams.txt");
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        ScreenStream stream;
        size_t count = 0;
        fields >> stream.name >> stream.codec >> stream.width >> stream.height >> count;
        std::vector<uint8_t> packed = testing::readFile("fixtures/" + stream.name + ".frames");
        // The file is a run of frames, each behind a four-byte length, least significant byte
        // first: 05 01 00 00 announces 261 bytes. The loop stops once fewer than four bytes are
        // left.
        for (size_t offset = 0; offset + 4 <= packed.size();) {
            // The top byte is widened before its shift because a value of 0x80 or more shifted by
            // 24 does not fit a signed int.
            uint32_t size = packed[offset] | packed[offset + 1] << 8 | packed[offset + 2] << 16 | uint32_t(packed[offset + 3]) << 24;
            offset += 4;
            stream.frames.emplace_back(packed.begin() + offset, packed.begin() + offset + size);
            offset += size;
        }
        std::vector<uint8_t> compressed = testing::readFile("fixtures/" + stream.name + ".bgr.z");
        stream.decoded.resize(static_cast<size_t>(stream.width) * stream.height * 3 * count);
        // uncompress reads length as the room available and cannot grow the buffer, so decoded has
        // to have its full size before the call.
        uLongf length = stream.decoded.size();
        if (uncompress(stream.decoded.data(), &length, compressed.data(), compressed.size()) != Z_OK)
            stream.decoded.clear();
        streams.push_back(std::move(stream));
    }
    return streams;
}

// Version 2's 15-bit colours leave the low three bits of each sample clear, where ffmpeg repeats
// the top bits there: those samples agree in their top five bits.
bool sameSample(uint8_t decoded, uint8_t expected, int32_t codec)
{
    // Equality comes first because version 2 also carries full 8-bit samples, in plain and palette
    // blocks. For a 15-bit colour, a reference of 0x84 accepts a decoded 0x80.
    if (decoded == expected)
        return true;
    return codec == ScreenVideoCodecVersion2 && decoded == (expected & 0xF8);
}

// Decodes a frame the way the frame source does: header, grid, blocks.
int32_t decode(ScreenVideoDecoder& decoder, const std::vector<uint8_t>& frame)
{
    ScreenVideoDecoder::FrameHeader header;
    if (!ScreenVideoDecoder::readHeader(frame.data(), int32_t(frame.size()), header))
        return -1;
    // Runs before every frame, with that frame's own sizes. Difference and primed blocks depend on
    // a repeated call with the same grid keeping the pixels and bases already decoded.
    if (!decoder.configure(header.imageWidth, header.imageHeight, header.blockWidth, header.blockHeight))
        return -1;
    return decoder.decodeFrame(frame.data(), int32_t(frame.size()), header.codec);
}

TEST(ScreenVideoDecoder, DecodesEncodedStreamsAsTheReferenceDecoder)
{
    std::vector<ScreenStream> streams = loadScreenStreams();
    // Without the exact count, an unreadable list would give no streams and the loop below would
    // pass without checking anything.
    ASSERT_EQ(streams.size(), 4u);
    for (const ScreenStream& stream : streams) {
        ASSERT_FALSE(stream.decoded.empty()) << stream.name;
        // One decoder serves the whole stream, since a frame may leave blocks unchanged or build
        // on earlier ones, and a new one starts the next stream without old blocks.
        ScreenVideoDecoder decoder;
        std::vector<uint8_t> pixels(static_cast<size_t>(stream.width) * stream.height * 4);
        for (size_t index = 0; index < stream.frames.size(); ++index) {
            const std::vector<uint8_t>& frame = stream.frames[index];
            ASSERT_EQ(decode(decoder, frame), int32_t(frame.size())) << stream.name << " frame " << index;
            decoder.compose(pixels.data(), stream.width * 4);
            const uint8_t* expected = stream.decoded.data() + index * stream.width * stream.height * 3;
            int32_t mismatches = 0;
            for (int32_t k = 0; k < stream.width * stream.height; ++k) {
                bool same = pixels[4 * k + 3] == 255;
                for (int channel = 0; channel < 3; ++channel)
                    same = same && sameSample(pixels[4 * k + channel], expected[3 * k + channel], stream.codec);
                // Counts pixels, not samples: a pixel wrong in three channels adds one.
                mismatches += !same;
            }
            EXPECT_EQ(mismatches, 0) << stream.name << " frame " << index;
        }
    }
}

TEST(ScreenVideoDecoder, GridOfAnOddPicture)
{
    ScreenVideoDecoder decoder;
    // 100 = 3 x 32 + 4 and 50 = 32 + 18, so the last column is 4 wide and the last row 18 high.
    ASSERT_TRUE(decoder.configure(100, 50, 32, 32));
    EXPECT_EQ(decoder.columns(), 4);
    EXPECT_EQ(decoder.rows(), 2);
    EXPECT_EQ(decoder.blockAt(0, 3).width, 4);
    EXPECT_EQ(decoder.blockAt(1, 0).height, 18);
    EXPECT_EQ(decoder.blockAt(0, 0).height, 32);
    // Never-decoded blocks compose as opaque black.
    std::vector<uint8_t> pixels(100 * 50 * 4, 7);
    // The buffer starts as 7s, so the 0 and 255 found below must have been written by compose. The
    // last byte is the alpha of the bottom right pixel, inside the 4 x 18 corner block.
    decoder.compose(pixels.data(), 400);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[pixels.size() - 1], 255);
}

// Writes version 2 frames by hand: the header, flags and blocks.
struct FrameWriter {
    std::vector<uint8_t> bytes;

    FrameWriter(int32_t codec, int32_t width, int32_t height, int32_t blockSize, uint8_t flags = 0)
    {
        // The block size is stored in four bits as multiples of 16 less one: 16 gives 0, 32 gives
        // 1 and 160 gives 9. It must therefore be a multiple of 16, at most 256.
        int32_t code = blockSize / 16 - 1;
        // Each dimension shares two bytes with its block code, four bits of code and then twelve
        // of size, which limits a picture side to 4095. A width of 40 with blocks of 16 is written
        // 00 28.
        bytes = { static_cast<uint8_t>(0x10 | codec), static_cast<uint8_t>(code << 4 | width >> 8),
            static_cast<uint8_t>(width), static_cast<uint8_t>(code << 4 | height >> 8), static_cast<uint8_t>(height) };
        if (codec == ScreenVideoCodecVersion2)
            bytes.push_back(flags);
    }
    // Appends content behind its 16-bit length, high byte first, so 300 bytes start with 01 2C.
    // Content must stay below 65536 bytes or the length wraps. The order of the calls is the order
    // in the frame.
    FrameWriter& sized(const std::vector<uint8_t>& content)
    {
        bytes.push_back(static_cast<uint8_t>(content.size() >> 8));
        bytes.push_back(static_cast<uint8_t>(content.size()));
        bytes.insert(bytes.end(), content.begin(), content.end());
        return *this;
    }
    FrameWriter& empty() { return sized({}); }
};

std::vector<uint8_t> deflated(const std::vector<uint8_t>& data)
{
    // compressBound is the worst case, so compress cannot run out of room; the vector is then cut
    // to the length really written.
    std::vector<uint8_t> out(compressBound(data.size()));
    uLongf length = out.size();
    compress(out.data(), &length, data.data(), data.size());
    out.resize(length);
    return out;
}

std::vector<uint8_t> withFormat(uint8_t format, std::vector<uint8_t> prefix, const std::vector<uint8_t>& data)
{
    // The format byte ends up first, then the prefix, then the data: format 0x04 with { 2, 3 }
    // gives 04 02 03 and the deflated rows.
    prefix.insert(prefix.begin(), format);
    prefix.insert(prefix.end(), data.begin(), data.end());
    return prefix;
}

TEST(ScreenVideoDecoder, VersionTwoBlocks)
{
    // One 16 x 16 block: a full picture, then a difference block changing rows 2..4.
    std::vector<uint8_t> base(16 * 16 * 3);
    // A row is 48 bytes, so the same column moves by 48 x 7 = 336, or 80 modulo 256, from row to
    // row, and a row put in the wrong place shows.
    for (size_t k = 0; k < base.size(); ++k)
        base[k] = static_cast<uint8_t>(k * 7);
    std::vector<uint8_t> changed(16 * 3 * 3, 0xAB);
    ScreenVideoDecoder decoder;
    FrameWriter key(ScreenVideoCodecVersion2, 16, 16, 16);
    key.sized(withFormat(0, {}, deflated(base)));
    ASSERT_EQ(decode(decoder, key.bytes), int32_t(key.bytes.size()));
    FrameWriter difference(ScreenVideoCodecVersion2, 16, 16, 16);
    // The two prefix bytes are the first row and the number of rows, 2 and 3. The data hold only
    // those rows, 3 x 48 = 144 bytes.
    difference.sized(withFormat(0x04, { 2, 3 }, deflated(changed)));
    ASSERT_EQ(decode(decoder, difference.bytes), int32_t(difference.bytes.size()));
    // This reference is read again after a further decode, so it relies on an unchanged grid
    // leaving the blocks where they are.
    const ScreenVideoBlock& block = decoder.blockAt(0, 0);
    for (int32_t row = 0; row < 16; ++row) {
        bool inside = row >= 2 && row < 5;
        for (int32_t k = 0; k < 48; ++k)
            ASSERT_EQ(block.pixels[row * 48 + k], inside ? 0xAB : base[row * 48 + k]) << row << " " << k;
    }
    // The base stays the full picture, not the difference.
    EXPECT_TRUE(std::equal(base.begin(), base.end(), block.previous.begin()));

    // A frame of empty blocks changes nothing and succeeds.
    FrameWriter unchanged(ScreenVideoCodecVersion2, 16, 16, 16);
    unchanged.empty();
    ASSERT_EQ(decode(decoder, unchanged.bytes), int32_t(unchanged.bytes.size()));
    EXPECT_EQ(block.pixels[2 * 48], 0xAB);
}

// Raw deflate of data with the window primed by dictionary, as a primed block is coded.
std::vector<uint8_t> deflatedAfter(const std::vector<uint8_t>& dictionary, const std::vector<uint8_t>& data)
{
    // Negative window bits select raw deflate, with no zlib header or checksum. The dictionary
    // must be set after the initialisation and before the first deflate call, and the reader has
    // to prime its window with the same bytes.
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size()));
    std::vector<uint8_t> out(deflateBound(&stream, data.size()) + 64);
    stream.next_in = const_cast<uint8_t*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

TEST(ScreenVideoDecoder, PrimedBlocksPredictFromTheirBase)
{
    // A 160 x 160 block: its base is more than one stored block long.
    constexpr int32_t size = 160;
    // 160 x 160 x 3 is 76800 bytes, while a stored deflate block holds at most 65535. The k >> 9
    // term alters the pattern every 512 bytes, so priming from the wrong part of the base would
    // not go unnoticed.
    std::vector<uint8_t> base(size * size * 3);
    for (size_t k = 0; k < base.size(); ++k)
        base[k] = static_cast<uint8_t>((k * 13) ^ (k >> 9));
    // The base reversed differs from the base, so a decoder that merely kept the old pixels would
    // fail the last check.
    std::vector<uint8_t> next(base.rbegin(), base.rend());
    ScreenVideoDecoder decoder;
    FrameWriter key(ScreenVideoCodecVersion2, size, size, size);
    key.sized(withFormat(0, {}, deflated(base)));
    ASSERT_EQ(decode(decoder, key.bytes), int32_t(key.bytes.size()));
    FrameWriter primed(ScreenVideoCodecVersion2, size, size, size);
    primed.sized(withFormat(0x01, {}, deflatedAfter(base, next)));
    ASSERT_EQ(decode(decoder, primed.bytes), int32_t(primed.bytes.size()));
    EXPECT_TRUE(std::equal(next.begin(), next.end(), decoder.blockAt(0, 0).pixels.begin()));
}

TEST(ScreenVideoDecoder, MalformedFramesFail)
{
    std::vector<uint8_t> picture(16 * 16 * 3, 9);
    FrameWriter pastTheEnd(ScreenVideoCodecVersion1, 16, 16, 16);
    // The length reads 0x0100, 256 bytes, but a single byte follows.
    pastTheEnd.bytes.insert(pastTheEnd.bytes.end(), { 0x01, 0x00, 0x78 });
    FrameWriter badData(ScreenVideoCodecVersion1, 16, 16, 16);
    badData.sized({ 1, 2, 3, 4 });
    FrameWriter primedWithoutBase(ScreenVideoCodecVersion2, 16, 16, 16);
    primedWithoutBase.sized(withFormat(0x01, {}, deflatedAfter(picture, picture)));
    FrameWriter differenceWithoutBase(ScreenVideoCodecVersion2, 16, 16, 16);
    differenceWithoutBase.sized(withFormat(0x04, { 0, 4 }, deflated(picture)));
    FrameWriter shortDifference(ScreenVideoCodecVersion2, 16, 16, 16);
    // The format and the first row are there; the row count is not.
    shortDifference.sized({ 0x04, 0 });
    FrameWriter missingSizes(ScreenVideoCodecVersion1, 40, 16, 16);
    // A width of 40 makes three columns of 16, 16 and 8. Only the first block is supplied, and it
    // is a good one.
    missingSizes.sized(deflated(picture));
    struct Case {
        const char* name;
        const std::vector<uint8_t>* frame;
    };
    const Case cases[] = {
        { "a block size past the end", &pastTheEnd.bytes },
        { "data that do not inflate", &badData.bytes },
        { "a primed block without a base", &primedWithoutBase.bytes },
        { "a difference block without a base", &differenceWithoutBase.bytes },
        { "a difference block without its rows", &shortDifference.bytes },
        { "blocks missing", &missingSizes.bytes },
    };
    for (const Case& c : cases) {
        // A new decoder for each case, so that no base from an earlier one can satisfy the blocks
        // that must fail for lack of it.
        ScreenVideoDecoder decoder;
        EXPECT_EQ(decode(decoder, *c.frame), -1) << c.name;
    }
    // Inconsistent difference rows on a block that has a base.
    ScreenVideoDecoder decoder;
    FrameWriter key(ScreenVideoCodecVersion2, 16, 16, 16);
    key.sized(withFormat(0, {}, deflated(picture)));
    ASSERT_GT(decode(decoder, key.bytes), 0);
    FrameWriter outside(ScreenVideoCodecVersion2, 16, 16, 16);
    // Rows 10 to 17 run past the 16 rows of the block, though the base is present.
    outside.sized(withFormat(0x04, { 10, 8 }, deflated(picture)));
    EXPECT_EQ(decode(decoder, outside.bytes), -1);
    ScreenVideoDecoder::FrameHeader header;
    const uint8_t tooShort[6] = { 0x13, 0x30, 0x10, 0x30, 0x10, 0 };
    EXPECT_FALSE(ScreenVideoDecoder::readHeader(tooShort, 6, header));
    const uint8_t zeroWidth[8] = { 0x13, 0x30, 0x00, 0x30, 0x10, 0, 0, 0 };
    EXPECT_FALSE(ScreenVideoDecoder::readHeader(zeroWidth, 8, header));
}

TEST(ScreenVideoDecoder, PaletteInfo)
{
    // A palette of 128 colours (index k = k, 2k, 3k) and a palette-coded block using index 5.
    std::vector<uint8_t> palette(384);
    // Entries are stored red, green, blue, but decoded pixels are blue, green, red: index 5 is
    // stored as 5, 10, 15 and comes out as 15, 10, 5.
    for (int k = 0; k < 128; ++k) {
        palette[3 * k] = static_cast<uint8_t>(k);
        palette[3 * k + 1] = static_cast<uint8_t>(2 * k);
        palette[3 * k + 2] = static_cast<uint8_t>(3 * k);
    }
    std::vector<uint8_t> indices(16 * 16, 5);
    // The top bit marks a two-byte colour rather than an index. FC 00 leaves 11111 00000 00000
    // after the marker, and red 31 shifted up by three is 0xF8. Pixel 0 uses both bytes, so pixel
    // 1 reads indices[2].
    indices[0] = 0x80 | 0x7C; // a 15-bit colour: R 31, G 0, B 0 after the next byte
    indices[1] = 0x00;
    std::vector<uint8_t> shortPalette(palette.begin(), palette.end() - 1);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* palette;
        uint8_t blue, green, red; // of pixel 1, index 5
    };
    const Case cases[] = {
        { "384 bytes replace the palette", &palette, 15, 10, 5 },
        { "383 bytes keep the default", &shortPalette, 0xFF, 0xFF, 0xFF },
    };
    for (const Case& c : cases) {
        ScreenVideoDecoder decoder;
        // Flag 0x01 announces a palette, which makes the first sized chunk the palette and the
        // second the block.
        FrameWriter frame(ScreenVideoCodecVersion2, 16, 16, 16, 0x01);
        frame.sized(deflated(*c.palette));
        frame.sized(withFormat(0x10, {}, deflated(indices)));
        ASSERT_EQ(decode(decoder, frame.bytes), int32_t(frame.bytes.size())) << c.name;
        const std::vector<uint8_t>& pixels = decoder.blockAt(0, 0).pixels;
        EXPECT_EQ((std::vector<int> { pixels[0], pixels[1], pixels[2] }), (std::vector<int> { 0, 0, 0xF8 })) << c.name;
        EXPECT_EQ((std::vector<int> { pixels[3], pixels[4], pixels[5] }), (std::vector<int> { c.blue, c.green, c.red }))
            << c.name;
    }
}

} // namespace
} // namespace glimt::video
