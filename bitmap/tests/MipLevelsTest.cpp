/*
 * Checks the chain of smaller levels hung below a bitmap, each half the width and height of the
 * one above. Levels start without pixels and are built when a lock needs them, so the helper
 * pixelOf both triggers a build and reads its result. Expected values come from a table file or
 * are worked out by hand from four-pixel means that drop the fraction. Other cases follow a level
 * through updates, purging by the cache and separation from its chain, and sample bitmaps through
 * sampleSmooth.
 */
#include "bitmap/BitmapCache.h"
#include "bitmap/SBitmapCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::bitmap {
namespace {

struct Picture {
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> pixels;
};

// mip_table.txt comes from make_mip_table.py (numpy's 2 x 2 means and Pillow's reduce).
std::map<std::string, Picture> readMipTable()
{
    // A missing file gives an empty table, since getline fails at once; the first test checks for
    // the source entry before using it. A repeated name keeps its last line.
    std::map<std::string, Picture> table;
    std::ifstream in(GLIMT_BITMAP_TEST_DIR "/mip_table.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        Picture picture;
        words >> name >> picture.width >> picture.height;
        uint32_t value;
        while (words >> value)
            picture.pixels.push_back(value);
        table[name] = picture;
    }
    return table;
}

// Writes row by row through rowBytes, so padding after a row does no harm. The list must hold
// width * height pixels. A failed allocation ends only this helper, not the test that called it,
// because ASSERT_TRUE returns from the function it stands in.
void fill32(SBitmapCore& core, int32_t width, int32_t height, const std::vector<uint32_t>& pixels, bool noMipmap = false)
{
    ASSERT_TRUE(core.allocBits(kBitmapFormat32, width, height, nullptr, false, noMipmap));
    core.lockBits(true);
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(core.getBits() + static_cast<ptrdiff_t>(core.rowBytes()) * y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = pixels[size_t(y) * width + x];
    }
    core.unlockBits();
}

// The lock builds a level that has no pixels yet. A bitmap that still has none afterwards reads as
// 0.
uint32_t pixelOf(SBitmapCore& core, int32_t x, int32_t y)
{
    core.lockBits(false);
    const uint8_t* bits = core.getBits();
    uint32_t value = bits ? reinterpret_cast<const uint32_t*>(bits + static_cast<ptrdiff_t>(core.rowBytes()) * y)[x] : 0;
    core.unlockBits();
    return value;
}

void setPixel(SBitmapCore& core, int32_t x, int32_t y, uint32_t value)
{
    core.lockBits(true);
    reinterpret_cast<uint32_t*>(core.getBits() + static_cast<ptrdiff_t>(core.rowBytes()) * y)[x] = value;
    core.unlockBits();
}

// The largest difference over the four bytes, so 0xFF00007F against 0xFF000080 gives 1, and
// differences in several channels do not add up.
int worstChannel(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

// Compares a level's pixels with a picture, exactly or within a tolerance per channel.
void expectLevel(SBitmapCore& level, const Picture& expected, int tolerance, const char* what)
{
    ASSERT_EQ(level.getWidth(), expected.width) << what;
    ASSERT_EQ(level.getHeight(), expected.height) << what;
    int worst = 0;
    for (int32_t y = 0; y < expected.height; ++y) {
        for (int32_t x = 0; x < expected.width; ++x)
            worst = std::max(worst, worstChannel(pixelOf(level, x, y), expected.pixels[size_t(y) * expected.width + x]));
    }
    EXPECT_LE(worst, tolerance) << what;
}

TEST(MipLevels, LevelsAreTheMeansNumpyAndPillowGive)
{
    auto table = readMipTable();
    ASSERT_EQ(table.count("source"), 1u);
    const Picture& source = table["source"];
    SBitmapCore core;
    fill32(core, source.width, source.height, source.pixels);
    SBitmapCore* level1 = core.makeSmallerLevel();
    ASSERT_NE(level1, nullptr);
    SBitmapCore* level2 = level1->makeSmallerLevel();
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(level1->largerLevel(), &core);
    // Level 2 first: it is reduced from the full size by 4 while level 1 has no pixels yet.
    expectLevel(*level2, table["level2"], 0, "level 2 from the top");
    expectLevel(*level1, table["level1"], 0, "level 1");
    expectLevel(*level1, table["pillow1"], 1, "level 1 against Pillow");
    // Level 1 has pixels by now, so dropping level 2's makes the next read reduce by 2 from level
    // 1. Both routes must give the same table values exactly; Pillow is allowed 1 per channel.
    level2->freeBits(false);
    expectLevel(*level2, table["level2"], 0, "level 2 from level 1");
    expectLevel(*level2, table["pillow2"], 1, "level 2 against Pillow");
}

TEST(MipLevels, WhichBitmapsGetASmallerLevel)
{
    struct Case {
        int32_t width;
        int32_t height;
        bool noMipmap;
        int32_t levels;
    };
    static const Case cases[] = {
        { 6, 4, false, 1 }, // 3 x 2 has an odd width
        { 5, 4, false, 0 },
        { 4, 5, false, 0 },
        { 8, 8, false, 3 }, // down to 1 x 1
        { 8, 8, true, 0 },
        { 1, 1, false, 0 },
    };
    for (const Case& c : cases) {
        SBitmapCore core;
        fill32(core, c.width, c.height, std::vector<uint32_t>(size_t(c.width) * c.height, 0xFF808080), c.noMipmap);
        int32_t levels = 0;
        // A level is made only while both sides above it are even: 8 x 8 gives 4 x 4, 2 x 2 and 1
        // x 1, where makeSmallerLevel returns null.
        for (SBitmapCore* level = core.makeSmallerLevel(); level; level = level->makeSmallerLevel())
            ++levels;
        EXPECT_EQ(levels, c.levels) << c.width << "x" << c.height;
        if (c.width == 6) {
            EXPECT_EQ(core.smallerLevel()->getWidth(), 3);
        }
        core.destroySmallerLevels();
        EXPECT_EQ(core.smallerLevel(), nullptr);
    }
}

TEST(MipLevels, AveragesTruncateAndReadEveryDeepFormat)
{
    const uint32_t black = 0xFF000000, blue = 0xFF0000FF;
    // The first row is black and the second blue, so the blue mean is 510 / 4 = 127.5, cut to 127
    // or 0x7F. The rectangle counts output pixels, here one.
    uint32_t source[4] = { black, black, blue, blue };
    uint32_t out = 0;
    downsampleRows2x2(reinterpret_cast<const uint8_t*>(source), 8, kBitmapFormat32, reinterpret_cast<uint8_t*>(&out), 4,
        { 0, 1, 0, 1 }, nullptr);
    EXPECT_EQ(out, 0xFF00007Fu);

    // 16-bit pixels expand through the 5-bit table (31 -> 255, 12 -> 95); palette pixels
    // read their entries.
    uint16_t words[4] = { 0x7FFF, 0x7FFF, 12, 12 };
    downsampleRows2x2(reinterpret_cast<const uint8_t*>(words), 4, kBitmapFormat16, reinterpret_cast<uint8_t*>(&out), 4,
        { 0, 1, 0, 1 }, nullptr);
    EXPECT_EQ(out, 0xFF7F7FAFu); // blue (255 + 255 + 95 + 95) / 4
    // Word 0 is 2 and the entries start at word 1. With 4 bytes per row the block holds indices 0,
    // 1 and 1, 1: alpha is (255 + 3 * 128) / 4 = 159, red (32 + 3 * 64) / 4 = 56, green 40 and
    // blue 24.
    uint32_t palette[kPaletteWords] = { 2, 0xFF204060, 0x80402000 };
    uint8_t indices[8] = { 0, 1, 0, 0, 1, 1, 0, 0 };
    downsampleRows2x2(indices, 4, kBitmapFormat8, reinterpret_cast<uint8_t*>(&out), 4, { 0, 1, 0, 1 }, palette);
    EXPECT_EQ(out, 0x9F382818u);
    // A marker that must survive: a 4-bit source writes nothing to the output.
    out = 0x12345678;
    downsampleRows2x2(indices, 4, kBitmapFormat4, reinterpret_cast<uint8_t*>(&out), 4, { 0, 1, 0, 1 }, palette);
    EXPECT_EQ(out, 0x12345678u);

    // A 16-bit bitmap's first level goes through the same reader.
    SBitmapCore core;
    ASSERT_TRUE(core.allocBits(kBitmapFormat16, 2, 2, nullptr, false, false));
    core.lockBits(true);
    std::memcpy(core.getBits(), words, 4);
    std::memcpy(core.getBits() + core.rowBytes(), words + 2, 4);
    core.unlockBits();
    EXPECT_EQ(pixelOf(*core.makeSmallerLevel(), 0, 0), 0xFF7F7FAFu);
}

TEST(MipLevels, AChangedPixelRebuildsItsShareOfEachLevel)
{
    SBitmapCore core;
    fill32(core, 16, 16, std::vector<uint32_t>(256, 0xFF000000));
    SBitmapCore* level1 = core.makeSmallerLevel();
    SBitmapCore* level2 = level1->makeSmallerLevel();
    SBitmapCore* level3 = level2->makeSmallerLevel();
    ASSERT_EQ(pixelOf(*level2, 1, 1), 0xFF000000u); // reduced from the top by 4
    EXPECT_FALSE(level3->hasPixelMemory());
    // A marker outside the rebuilt share stays; the share takes the change.
    setPixel(*level1, 5, 5, 0x11111111);
    // Row 2 lies inside the rebuilt rows but column 1 does not, so this marker checks the left
    // edge of the share.
    setPixel(*level1, 1, 2, 0x22222222);
    setPixel(core, 5, 5, 0xFFFFFFFF);
    core.updateLevels({ 5, 6, 5, 6 });
    // One white pixel among four gives 255 / 4 = 63, or 0x3F; a level down, 63 / 4 = 15, or 0x0F.
    EXPECT_EQ(pixelOf(*level1, 2, 2), 0xFF3F3F3Fu);
    EXPECT_EQ(pixelOf(*level1, 5, 5), 0x11111111u);
    EXPECT_EQ(pixelOf(*level1, 1, 2), 0x22222222u);
    EXPECT_EQ(pixelOf(*level1, 3, 3), 0xFF000000u); // rebuilt (columns and rows 2 to 3)
    EXPECT_EQ(pixelOf(*level2, 1, 1), 0xFF0F0F0Fu);
    // An update refreshes levels that have pixels and does not build one that has none.
    EXPECT_FALSE(level3->hasPixelMemory());
}

TEST(MipLevels, APurgedLevelIsRebuiltAlike)
{
    auto table = readMipTable();
    const Picture& source = table["source"];
    // Declared before the core so that it outlives the core and the items that point to it.
    BitmapCache cache;
    SBitmapCore core;
    fill32(core, source.width, source.height, source.pixels);
    // The top core's item names the cache the levels are listed in.
    class FixedItem final : public BitmapCacheItem {
    public:
        using BitmapCacheItem::BitmapCacheItem;
        // Zero bytes and not purgeable, so the purge below can take only the level.
        int32_t byteSize() const override { return 0; }
        bool canPurge() const override { return false; }
        void purge() override { }
    };
    core.setCacheItem(std::make_unique<FixedItem>(&cache, 1));
    SBitmapCore* level1 = core.makeSmallerLevel();
    expectLevel(*level1, table["level1"], 0, "built");
    EXPECT_EQ(cache.itemCount(SBitmapCore::kMipLevelCategory), 1u);
    EXPECT_EQ(cache.totalBytes(SBitmapCore::kMipLevelCategory), uint32_t(level1->rowBytes() * level1->getHeight()));
    // One byte is asked for, but a level goes as a whole.
    EXPECT_GT(cache.purgeBytes(1), 0u);
    EXPECT_FALSE(level1->hasPixelMemory());
    EXPECT_EQ(cache.itemCount(SBitmapCore::kMipLevelCategory), 0u);
    expectLevel(*level1, table["level1"], 0, "rebuilt");
    EXPECT_EQ(cache.itemCount(SBitmapCore::kMipLevelCategory), 1u);
    core.destroySmallerLevels();
    EXPECT_EQ(cache.itemCount(SBitmapCore::kMipLevelCategory), 0u);
}

TEST(MipLevels, AHeldLevelOutlivesTheChainThatLetItGo)
{
    SBitmapCore core;
    fill32(core, 8, 8, std::vector<uint32_t>(64, 0xFF404040));
    core.makeSmallerLevel()->makeSmallerLevel();
    std::shared_ptr<SBitmapCore> held = core.smallerLevel()->sharedSmallerLevel();
    // This lock stays open across freeBits on the top bitmap, so the held level keeps its pixels
    // though it has lost its larger level. pixelOf nests a second lock inside it.
    held->lockBits(false);
    ASSERT_NE(held->getBits(), nullptr);
    core.freeBits(true);
    EXPECT_EQ(core.smallerLevel(), nullptr);
    EXPECT_EQ(held->largerLevel(), nullptr);
    EXPECT_EQ(pixelOf(*held, 1, 1), 0xFF404040u);
    held->unlockBits();
    // Let go and without pixels, it cannot be built again: its readers see none.
    held->freeBits(false);
    held->lockBits(false);
    EXPECT_EQ(held->getBits(), nullptr);
    held->unlockBits();
}

TEST(MipLevels, SmoothSamplesBilinearOrByArea)
{
    // Columns black, white; rows alike: bilinear half-way between gives mid grey.
    SBitmapCore core;
    fill32(core, 2, 2, { 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF });
    WidePixel out {};
    // The factors are 16.16 fixed point: 0x10000 is 1, and the position 0x8000 is one half. The
    // mean of 0 and 255 is 127.5, cut to 127.
    SmoothSamplingContext context { false, &core, 0x10000, 0, 0, 0x10000 };
    SBitmapCore::sampleSmooth(0x8000, 0x8000, out, context);
    EXPECT_EQ(out.alpha, 255);
    EXPECT_EQ(out.red, 127);

    // A checkerboard shrunk by 2: each screen pixel averages its 2 x 2 block.
    std::vector<uint32_t> checker(16);
    for (int i = 0; i < 16; ++i)
        checker[i] = ((i % 4) + (i / 4)) & 1 ? 0xFFFFFFFF : 0xFF000000;
    SBitmapCore board;
    fill32(board, 4, 4, checker);
    // Each block holds two white and two black pixels, a mean of 127.5, hence 128 with a tolerance
    // of 2.
    SmoothSamplingContext shrink { false, &board, 0x20000, 0, 0, 0x20000 };
    SBitmapCore::sampleSmooth(0x10000, 0x10000, out, shrink);
    EXPECT_NEAR(out.red, 128, 2);
    EXPECT_EQ(out.alpha, 255);

    // An opaque fill skips transparent texels; with none left it takes the nearest one.
    SBitmapCore clear;
    fill32(clear, 4, 4, std::vector<uint32_t>(16, 0));
    SmoothSamplingContext opaque { false, &clear, 0x30000, 0, 0, 0x30000 };
    SBitmapCore::sampleSmooth(0, 0, out, opaque);
    EXPECT_EQ(out.toArgb(), 0u);
    SBitmapCore empty;
    SmoothSamplingContext none { true, &empty, 0x10000, 0, 0, 0x10000 };
    SBitmapCore::sampleSmooth(0, 0, out, none);
    // A bitmap without pixels samples as opaque black here, not as transparent.
    EXPECT_EQ(out.toArgb(), 0xFF000000u);
}

} // namespace
} // namespace glimt::bitmap
