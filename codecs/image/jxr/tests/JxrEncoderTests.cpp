/*
 * Runs the JPEG XR encoder on small synthetic images and checks the result code, the codestream
 * bytes and the values left in the image record. The tests share one path: encode() builds a
 * record with fixed defaults, lets the test's callable override them, encodes into a fresh
 * container and returns copies of the results. Because the input depends only on macroblock
 * coordinates and sample position, two runs with equal settings can be compared byte for byte. The
 * last test relies on this to hold a four-thread run against a single-thread one.
 */
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"

#include <gtest/gtest.h>

#include <vector>

using namespace glimt::jxr;

namespace {

// Fills one macroblock's 256 positions in three channels. The result is a pure function of its
// arguments, so the order in which macroblocks are requested cannot change the picture. Macroblock
// (2, 1) gets 100 to 106; at (6, 1) the base of 260 wraps to 4 under the mask.
void greyInput(JxrImage*, int32_t mbx, int32_t mby, int32_t* samples)
{
    for (int i = 0; i < 256 * 3; ++i)
        samples[i] = (mbx * 40 + mby * 20 + i % 7) & 255;
}

// Holds copies, so a test can read them after encode() has destroyed the image and the container.
struct Encoded {
    int32_t result;
    std::vector<uint8_t> codestream;
    std::vector<uint64_t> indexTable;
    uint8_t headerFlags2;
};

template<typename Configure>
Encoded encode(uint32_t width, uint32_t height, Configure configure)
{
    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(width, height, margins);
    image->setInternalColorFormat(3, 3);
    image->setOutputColorFormat(JxrRGB);
    image->setOutputBitDepth(JxrBD8);
    image->setBandsPresent(3);
    image->setUniformQP(8);
    image->setHardTiling(1);
    image->setLongWordFlag(1);
    image->setProfile(111);
    image->setLevel(255);
    image->setInputCallback(greyInput);
    // Runs after all the defaults, so a test's setting replaces the one above, and before the
    // encode that uses it.
    configure(image);
    JxrContainer* container = JxrContainer::create();
    container->startFile();
    container->beginImage();
    container->setPixelFormat(0);
    container->setImageSize(width, height);
    container->writeDirectory();
    // Braced initialisers are evaluated left to right: the encode finishes before the index table
    // and the flags are copied from the record.
    Encoded encoded { image->encode(container), {}, image->indexTable, image->headerFlags2 };
    const uint8_t* bytes = container->stream().data();
    // Drops what the container wrote ahead of the image data, so index 0 is the first codestream
    // byte in every test.
    encoded.codestream.assign(bytes + container->dataStart(), bytes + container->stream().size());
    if (encoded.result == 0)
        EXPECT_EQ(image->encode(container), -5) << "a record encodes once";
    JxrImage::destroy(image);
    JxrContainer::destroy(container);
    return encoded;
}

} // namespace

TEST(JxrEncoder, HeaderBytesAndProfileBlock)
{
    Encoded e = encode(40, 24, [](JxrImage*) { });
    ASSERT_EQ(e.result, 0);
    // The sizes are stored minus one in 16-bit big-endian fields: 40 x 24 gives 0, 39 and 0, 23 at
    // the end.
    const std::vector<uint8_t> header = { 0x57, 0x4D, 0x50, 0x48, 0x4F, 0x54, 0x4F, 0x00, 0x19, 0x00, 0xC0, 0x71, 0x00, 39, 0x00, 23 };
    ASSERT_GE(e.codestream.size(), header.size() + 6);
    EXPECT_EQ(std::vector<uint8_t>(e.codestream.begin(), e.codestream.begin() + 16), header);
    // Plane header (YUV 4:4:4, scaled, DC only, uniform DC quantiser) then the profile block.
    const std::vector<uint8_t> profile = { 0x00, 0x04, 0x6F, 0xFF, 0x00, 0x01 };
    // The block is searched for rather than read at a fixed offset, so the test does not depend on
    // the plane header's length. Its 0x6F and 0xFF are the profile 111 and level 255 set in
    // encode().
    bool found = false;
    for (size_t i = 16; i + profile.size() <= e.codestream.size() && !found; ++i)
        found = std::equal(profile.begin(), profile.end(), e.codestream.begin() + long(i));
    EXPECT_TRUE(found);
}

TEST(JxrEncoder, WideImagesUseLongFields)
{
    // 69999 exceeds 65535, the most a 16-bit size field can hold; as four bytes it is 00 01 11 6F.
    Encoded e = encode(70000, 16, [](JxrImage*) { });
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(e.headerFlags2 & 0x80, 0);
    // 32-bit WIDTH_MINUS1 after the three flag bytes.
    EXPECT_EQ((e.codestream[12] << 24) | (e.codestream[13] << 16) | (e.codestream[14] << 8) | e.codestream[15], 69999);

    // Here the width itself would fit 16 bits, but the first tile is 256 macroblocks wide (256 *
    // 16 + 16 = 4112), one more than 8 bits can express.
    Encoded tiled = encode(4112, 16, [](JxrImage* image) {
        image->setTileColumnCount(2);
        // Static, so that the array still exists when encode() runs the encoder after this lambda
        // has returned.
        static uint32_t widths[4] = { 256, 1, 0, 0 };
        image->setTileColumnWidths(widths);
    });
    ASSERT_EQ(tiled.result, 0);
    EXPECT_EQ(tiled.headerFlags2 & 0x80, 0);
}

TEST(JxrEncoder, RefusedCombinations)
{
    for (int32_t reserved : { 5, 11, 14 })
        EXPECT_EQ(encode(16, 16, [&](JxrImage* image) { image->setOutputBitDepth(reserved); }).result, -5)
            << "reserved bit depth " << reserved;
    // An odd width cannot be halved for 4:2:0 chroma.
    EXPECT_EQ(encode(33, 16, [](JxrImage* image) { image->setOutputColorFormat(JxrYUV420); }).result, -5);
    for (int32_t unknown : { -1, 9, 15 })
        EXPECT_EQ(encode(16, 16, [&](JxrImage* image) { image->setOutputColorFormat(unknown); }).result, -5)
            << "unknown colour format " << unknown;
    // Internal format 1 is 4:2:0, here with both overlap levels on a single macroblock. The
    // threaded test below expects the same pairing to encode at 96 x 160, so the pairing alone is
    // not the reason for refusal.
    EXPECT_EQ(encode(16, 16, [](JxrImage* image) {
        image->setInternalColorFormat(1, 3);
        image->setOverlapMode(2);
    }).result, -5);
    // Bands setting 1 already leaves the flexbits out, so a trim has nothing to act on and its
    // header flag must stay clear.
    Encoded trimmed = encode(16, 16, [](JxrImage* image) {
        image->setBandsPresent(1);
        image->setTrimFlexbits(5);
    });
    EXPECT_EQ(trimmed.headerFlags2 & 0x10, 0);
    // Tile quantisers that do not fit the tiles: a tile too few, a set too many, no set, an
    // index map of another size, an index past the sets.
    JxrTileQuantiserSets plain;
    JxrTileQuantiserSets seventeen { 4, std::vector<uint8_t>(17, 4), { 4 }, {}, {} };
    JxrTileQuantiserSets noHp { 4, { 4 }, {}, {}, {} };
    // In a 64 x 32 image with two tile columns each tile has 2 x 2 macroblocks, so an index map
    // needs four entries; this one has two.
    JxrTileQuantiserSets shortMap { 4, { 4, 8 }, { 4 }, { 0, 1 }, {} };
    // The map has the right length, but with two sets only indices 0 and 1 exist.
    JxrTileQuantiserSets pastTheSets { 4, { 4 }, { 4, 8 }, {}, { 0, 2, 0, 1 } };
    const struct {
        const char* what;
        std::vector<JxrTileQuantiserSets> tiles;
    } mismatched[] = {
        { "one tile for two", { plain } },
        { "seventeen LP sets", { plain, seventeen } },
        { "no HP set", { noHp, plain } },
        { "a short index map", { shortMap, plain } },
        { "an index past the sets", { plain, pastTheSets } },
    };
    // The accepted counterpart of the mismatches below, with the same size, bands and tile count,
    // so that their refusal can be put down to the quantisers.
    EXPECT_EQ(encode(64, 32, [&](JxrImage* image) {
        image->setBandsPresent(0);
        image->setTileColumnCount(2);
        image->setTileQuantisers({ plain, JxrTileQuantiserSets { 4, { 4, 8 }, { 4 }, { 0, 1, 1, 0 }, {} } });
    }).result, 0) << "fitting tile quantisers";
    for (const auto& m : mismatched) {
        EXPECT_EQ(encode(64, 32, [&](JxrImage* image) {
            image->setBandsPresent(0);
            image->setTileColumnCount(2);
            image->setTileQuantisers(m.tiles);
        }).result, -5) << m.what;
    }
}

TEST(JxrEncoder, IndexTableHoldsTileOffsets)
{
    Encoded e = encode(64, 32, [](JxrImage* image) { image->setTileColumnCount(2); });
    ASSERT_EQ(e.result, 0);
    ASSERT_EQ(e.indexTable.size(), 2u);
    // The codestream's table holds 0 and the first tile's length; the record keeps the ends.
    EXPECT_GT(e.indexTable[0], 4u);
    EXPECT_GT(e.indexTable[1], e.indexTable[0]);
}

// Tile rows coded on threads, each from a pipeline of its own started a little above its first
// row, give the codestream of one thread: across colour formats, overlap modes (which reach
// across soft tile rows), orders, hard and soft tiles, tiles with quantisers of their own and an
// alpha plane.
TEST(JxrEncoder, TileRowsOnThreadsEqualOneThread)
{
    struct Case {
        const char* name;
        int internalFormat;
        int overlap;
        bool frequency;
        int hardTiling;
        int tileColumns;
        int tileRows;
        bool alpha = false;
        bool tileQuantisers = false;
    };
    // The 96 x 160 image is 6 x 10 macroblocks: ten tile rows leave one macroblock row each, while
    // four cannot divide the ten evenly.
    const Case cases[] = {
        { "444_overlap1_spatial", 3, 1, false, 0, 1, 3 },
        { "444_tile_quantisers", 3, 1, true, 0, 2, 4, false, true },
        { "420_overlap2_frequency", 1, 2, true, 0, 2, 4 },
        { "422_overlap2_hard", 2, 2, false, 1, 2, 5 },
        { "444_no_overlap_alpha", 3, 0, true, 0, 1, 10 },
        { "420_overlap1_alpha", 1, 1, false, 0, 3, 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto configure = [&](int threads) {
            // The thread count is captured by value because the outer lambda's parameter is gone
            // by the time encode() calls this one.
            return [&c, threads](JxrImage* image) {
                image->setInternalColorFormat(c.internalFormat, 3);
                image->setBandsPresent(0);
                image->setUniformQP(5);
                image->setOverlapMode(c.overlap);
                image->setFrequencyMode(c.frequency ? 1 : 0);
                image->setHardTiling(c.hardTiling);
                image->setTileColumnCount(c.tileColumns);
                image->setTileRowCount(c.tileRows);
                image->setAlphaPlane(c.alpha ? 1 : 0);
                if (c.tileQuantisers) {
                    std::vector<JxrTileQuantiserSets> tiles;
                    // Each tile gets different values, from 3, 4, 2 for tile 0 to 10, 39, 23 for
                    // tile 7, so coding a tile with another's quantisers would show in the
                    // comparison.
                    for (int t = 0; t < c.tileColumns * c.tileRows; ++t)
                        tiles.push_back({ uint8_t(3 + t), { uint8_t(4 + 5 * t) }, { uint8_t(2 + 3 * t) }, {}, {} });
                    image->setTileQuantisers(tiles);
                }
                image->setEncoderThreadCount(threads);
            };
        };
        Encoded single = encode(96, 160, configure(1));
        // Both runs must succeed first; otherwise two failed encodes with equal output could pass
        // as a match.
        ASSERT_EQ(single.result, 0);
        Encoded threaded = encode(96, 160, configure(4));
        ASSERT_EQ(threaded.result, 0);
        EXPECT_EQ(threaded.codestream, single.codestream);
        EXPECT_EQ(threaded.indexTable, single.indexTable);
    }
}
