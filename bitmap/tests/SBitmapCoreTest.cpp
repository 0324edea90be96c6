/*
 * Exercises a bitmap core from allocation to release: row sizes, refused sizes, pixel readers,
 * border analysis, postponed frees, handle counts and pixels supplied late. The tests mostly
 * follow one path: allocBits sets the format and memory, a write lock exposes the bytes through
 * getBits, and a later read lock lets readPixel turn them into a WidePixel. Pointers from getBits
 * are used only between a lock and its unlock. Several tests set or read public state flags
 * directly, so they also pin the order in which calls change that state.
 */
#include "bitmap/BitmapCache.h"
#include "bitmap/SBitmapCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace glimt::bitmap {
namespace {

TEST(SBitmapCore, RowBytesPerFormat)
{
    struct Case {
        uint32_t format;
        int32_t width;
        int32_t rowBytes;
    };
    // Rows round up to whole 4-byte words: 33 one-bit pixels need 5 bytes and get 8, three 16-bit
    // pixels need 6 and get 8. The unknown format 7 gives 0.
    static const Case cases[] = { { kBitmapFormat1, 1, 4 }, { kBitmapFormat1, 33, 8 }, { kBitmapFormat2, 16, 4 },
        { kBitmapFormat2, 17, 8 }, { kBitmapFormat4, 8, 4 }, { kBitmapFormat4, 9, 8 }, { kBitmapFormat8, 4, 4 },
        { kBitmapFormat8, 5, 8 }, { kBitmapFormat16, 3, 8 }, { kBitmapFormat32, 3, 12 },
        { kBitmapFormatFrameSource, 3, 12 }, { 7, 3, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(SBitmapCore::rowBytesFor(c.format, c.width), c.rowBytes) << c.format << " " << c.width;
    SBitmapCore core;
    // With the fifth argument true the stride exceeds the minimum: three 32-bit pixels need 12
    // bytes, yet the row takes 32. Code that walks rows must step by rowBytes(), not by width
    // times pixel size.
    ASSERT_TRUE(core.allocBits(kBitmapFormat32, 3, 2, nullptr, true, false));
    EXPECT_EQ(core.rowBytes(), 32);
}

TEST(SBitmapCore, RefusedAllocations)
{
    SBitmapCore empty;
    EXPECT_FALSE(empty.allocBits(kBitmapFormat32, 0, 10, nullptr, false, false));
    WidePixel pixel {};
    empty.readPixel(0, 0, pixel);
    EXPECT_EQ(pixel.toArgb(), 0xFF000000u); // the empty reader
    SBitmapCore huge;
    // 32768 * 4 = 131072 bytes a row, times 16384 rows, is one more than a signed 32-bit size can
    // hold; one row fewer would still fit.
    EXPECT_FALSE(huge.allocBits(kBitmapFormat32, 32768, 16384, nullptr, false, false)); // exactly 2^31 bytes
    EXPECT_FALSE(huge.hasPixelMemory());
    EXPECT_EQ(huge.getWidth(), 32768); // the header stays set
    SBitmapCore negative;
    EXPECT_FALSE(negative.allocBits(kBitmapFormat32, -4, 4, nullptr, false, false));
}

TEST(SBitmapCore, PaletteAlphaDecidesHasAlpha)
{
    // A palette starts with its entry count, here 2, and the ARGB colours follow. The two palettes
    // differ in the last colour's alpha: 0xFE instead of 0xFF is already enough to set hasAlpha.
    uint32_t opaque[3] = { 2, 0xFF102030, 0xFFFFFFFF };
    uint32_t translucent[3] = { 2, 0xFF102030, 0xFE000000 };
    SBitmapCore a;
    ASSERT_TRUE(a.allocBits(kBitmapFormat8, 2, 2, opaque, false, false));
    EXPECT_FALSE(a.hasAlpha);
    SBitmapCore b;
    ASSERT_TRUE(b.allocBits(kBitmapFormat8, 2, 2, translucent, false, false));
    EXPECT_TRUE(b.hasAlpha);
}

// Fills the rows of a locked bitmap with the given bytes, row by row.
void fillRows(SBitmapCore& core, const std::vector<std::vector<uint8_t>>& rows)
{
    core.lockBits(true);
    uint8_t* bits = core.getBits();
    // Steps by the core's own stride, so padding after a short row keeps its old bytes. The caller
    // must pass no more rows than the height and no row longer than rowBytes().
    for (size_t y = 0; y < rows.size(); ++y)
        std::memcpy(bits + y * core.rowBytes(), rows[y].data(), rows[y].size());
    core.unlockBits();
}

TEST(SBitmapCore, IndexedReadersUnpackMostSignificantFirst)
{
    uint32_t palette[17] = { 16 };
    // Entry i is the opaque grey 0x11 * i, so a wrong index shows up as a wrong colour. The + 1
    // skips the count word.
    for (uint32_t i = 0; i < 16; ++i)
        palette[i + 1] = 0xFF000000u | (i * 0x111111u);
    struct Case {
        uint32_t format;
        uint8_t firstByte;
        std::vector<uint32_t> indexes; // of x = 0, 1, ...
    };
    // The first pixel sits in the highest bits: 0x1B is 00 01 10 11, giving indexes 0, 1, 2, 3 at
    // two bits each, and 0xA5 splits into 10 and 5. Only pixels packed in that first byte are
    // checked.
    const Case cases[] = {
        { kBitmapFormat1, 0x80, { 1, 0, 0, 0, 0, 0, 0, 0 } },
        { kBitmapFormat2, 0x1B, { 0, 1, 2, 3 } },
        { kBitmapFormat4, 0xA5, { 10, 5 } },
        { kBitmapFormat8, 0x0C, { 12 } },
    };
    for (const Case& c : cases) {
        SBitmapCore core;
        ASSERT_TRUE(core.allocBits(c.format, 8, 1, palette, false, false));
        fillRows(core, { { c.firstByte } });
        core.lockBits(false);
        for (size_t x = 0; x < c.indexes.size(); ++x) {
            WidePixel pixel {};
            core.readPixel(static_cast<int32_t>(x), 0, pixel);
            EXPECT_EQ(pixel.toArgb(), palette[c.indexes[x] + 1]) << c.format << " x " << x;
        }
        core.unlockBits();
    }
}

TEST(SBitmapCore, SixteenAndThirtyTwoBitReaders)
{
    SBitmapCore core16;
    ASSERT_TRUE(core16.allocBits(kBitmapFormat16, 2, 1, nullptr, false, false));
    // The words are little-endian: 0x7FFF has all three colour fields full, and 0x3000 shifted
    // right by 10 leaves 12 in the red field. The top bit is clear in both, yet alpha reads 255.
    fillRows(core16, { { 0xFF, 0x7F, 0x00, 0x30 } });
    core16.lockBits(false);
    WidePixel pixel {};
    core16.readPixel(0, 0, pixel);
    EXPECT_EQ(pixel.toArgb(), 0xFFFFFFFFu);
    core16.readPixel(1, 0, pixel);
    EXPECT_EQ(pixel.red, 95); // red field 12
    EXPECT_EQ(pixel.alpha, 255);
    core16.unlockBits();

    SBitmapCore core32;
    ASSERT_TRUE(core32.allocBits(kBitmapFormat32, 1, 1, nullptr, false, false));
    // Bytes lie in memory as blue, green, red, alpha, and the half-transparent colour comes back
    // with its channels unchanged.
    fillRows(core32, { { 0x10, 0x20, 0x30, 0x80 } });
    core32.lockBits(false);
    core32.readPixel(0, 0, pixel);
    EXPECT_EQ(pixel.toArgb(), 0x80302010u);
    core32.unlockBits();
}

TEST(SBitmapCore, ReadsOutsideAreClampedToTheEdge)
{
    SBitmapCore core;
    ASSERT_TRUE(core.allocBits(kBitmapFormat32, 4, 4, nullptr, false, false));
    core.lockBits(true);
    uint32_t* bits = reinterpret_cast<uint32_t*>(core.getBits());
    // Each pixel carries its own index in the blue byte. Four 32-bit pixels fill a 16-byte row
    // without padding, so the index is y * 4 + x: (0, 2) gives 8 and (3, 3) gives 15.
    for (uint32_t i = 0; i < 16; ++i)
        bits[i] = 0xFF000000u | i;
    WidePixel pixel {};
    core.readPixel(-3, 2, pixel);
    EXPECT_EQ(pixel.blue, 8); // (0, 2)
    core.readPixel(9, 9, pixel);
    EXPECT_EQ(pixel.blue, 15); // (3, 3)
    core.unlockBits();
}

TEST(SBitmapCore, TransparentBorderReadsTransparentBlack)
{
    SBitmapCore core;
    ASSERT_TRUE(core.allocBits(kBitmapFormat32, 6, 6, nullptr, false, false));
    core.lockBits(true);
    uint32_t* bits = reinterpret_cast<uint32_t*>(core.getBits());
    // Only the inner 4 by 4 square is written. The one-pixel frame around it keeps what allocBits
    // left there, so the test relies on new pixel memory being zero.
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            bits[y * 6 + x] = 0xFF112233;
    core.unlockBits();
    core.analyseBorder();
    EXPECT_TRUE(core.borderAnalysed);
    EXPECT_TRUE(core.borderTransparent);
    core.lockBits(false);
    WidePixel pixel {};
    core.readPixel(0, 5, pixel);
    EXPECT_EQ(pixel.toArgb(), 0u);
    core.readPixel(-2, 2, pixel); // would clamp to (0, 2), but the border is transparent
    EXPECT_EQ(pixel.toArgb(), 0u);
    core.readPixel(2, 2, pixel);
    EXPECT_EQ(pixel.toArgb(), 0xFF112233u);
    core.unlockBits();
    // A lock for writing asks for the border to be analysed again.
    core.lockBits(true);
    // An alpha of 1 in a single corner pixel is enough to make the border count as not
    // transparent.
    reinterpret_cast<uint32_t*>(core.getBits())[0] = 0x01000000;
    core.unlockBits();
    EXPECT_FALSE(core.borderAnalysed);
    core.analyseBorder();
    EXPECT_FALSE(core.borderTransparent);
}

TEST(SBitmapCore, FreeDuringADecodeWaitsForItsEnd)
{
    SBitmapCore core;
    ASSERT_TRUE(core.allocBits(kBitmapFormat32, 2, 2, nullptr, false, false));
    // Set by hand to stand in for a running decode. While it is true, freeBits keeps the memory
    // and only records the request and its argument.
    core.decodeRunning = true;
    core.freeBits(true);
    EXPECT_TRUE(core.hasPixelMemory());
    EXPECT_TRUE(core.deferredFree);
    EXPECT_TRUE(core.deferredFreeArgument);
    core.decodeRunning = false;
    // Clearing the flag frees nothing by itself; whoever ends the decode has to repeat the call
    // with the saved argument.
    core.freeBits(core.deferredFreeArgument);
    EXPECT_FALSE(core.hasPixelMemory());
}

TEST(SBitmapCore, HandleReleasesFreeAndDestroy)
{
    // Must come from new, because the last release deletes it. Neither core nor handle may be
    // touched after that.
    auto* core = new SBitmapCore;
    ASSERT_TRUE(core->allocBits(kBitmapFormat32, 2, 2, nullptr, false, false));
    SBitmapCoreHandle* handle = core->acquireHandle(); // count 2: the core's and ours
    core->acquireHandle();                              // count 3
    core->characterRemoved = true;
    handle->release(false); // 3 to 2: nothing yet
    EXPECT_TRUE(core->hasPixelMemory());
    handle->release(false); // 2 to 1: a removed character's pixels go
    EXPECT_FALSE(core->hasPixelMemory());
    EXPECT_EQ(handle->count, 1);
    handle->release(false); // the last one destroys the core (checked by the sanitizers)
}

// Pixels held elsewhere: words counting up from a base, written when asked.
class CountingPixels final : public DeferredPixels {
public:
    explicit CountingPixels(uint32_t base)
        : m_base(base)
    {
    }
    bool makePixels(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        // Counts calls, not pixels, which lets the test below tell "made once" from "made again".
        ++made;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x)
                reinterpret_cast<uint32_t*>(pixels + ptrdiff_t(y) * rowBytes)[x] = m_base + uint32_t(y * width + x);
        }
        return true;
    }
    uint32_t glTexture(uint64_t) const override { return 0; }
    int made { 0 };

private:
    uint32_t m_base;
};

// Deferred pixels are made at the first lock for the processor (read or write, also one nested
// in a lock that left them), once; a lock leaving them does not make them; a new set changes
// the content stamp and drops the smaller levels; freeing the pixels forgets them.
TEST(SBitmapCore, DeferredPixelsAreMadeWhenTheProcessorLocksThem)
{
    struct Case {
        const char* name;
        std::function<void(SBitmapCore&)> lock;
        bool made;
    };
    const Case cases[] = {
        { "read lock", [](SBitmapCore& c) { c.lockBits(false); c.unlockBits(); }, true },
        { "write lock", [](SBitmapCore& c) { c.lockBits(true); c.unlockBits(); }, true },
        { "lock leaving them", [](SBitmapCore& c) { c.lockBitsLeavingDeferred(); c.unlockBits(); }, false },
        { "read lock inside one leaving them",
            [](SBitmapCore& c) {
                // The outer lock leaves the pixels unmade, so the inner read lock has to make them
                // although the core is already locked. Two locks need two unlocks.
                c.lockBitsLeavingDeferred();
                c.lockBits(false);
                c.unlockBits();
                c.unlockBits();
            },
            true },
        { "made by the caller", [](SBitmapCore& c) { c.makeDeferredPixels(); }, true },
        { "freed first", [](SBitmapCore& c) { c.freeBits(true); c.lockBits(false); c.unlockBits(); }, false },
    };
    for (const Case& c : cases) {
        SBitmapCore core;
        ASSERT_TRUE(core.allocBits(kBitmapFormat32, 4, 2, nullptr, false, false));
        // Made before the deferred set arrives, so that its removal can be seen.
        ASSERT_NE(core.makeSmallerLevel(), nullptr);
        const uint64_t stamp = core.contentStamp();
        // The test keeps its own share, so the counter stays readable after the core has dropped
        // the pixels.
        auto pixels = std::make_shared<CountingPixels>(0xFF000010u);
        core.setDeferredPixels(pixels);
        EXPECT_NE(core.contentStamp(), stamp) << c.name;
        EXPECT_EQ(core.smallerLevel(), nullptr) << c.name;
        c.lock(core);
        EXPECT_EQ(pixels->made, c.made ? 1 : 0) << c.name;
        // The name is checked because "freed first" also has made false, yet there the core has
        // forgotten the pixels.
        EXPECT_EQ(core.deferredPixels() != nullptr, !c.made && std::string(c.name) == "lock leaving them") << c.name;
        // For the lock that left them, this is the first processor lock and makes the pixels now;
        // for those already made, the count must stay at 1.
        core.lockBits(false);
        core.unlockBits();
        EXPECT_LE(pixels->made, 1) << c.name << ": made twice";
        if (c.made) {
            core.lockBits(false);
            // Word 5 is (1, 1) in a row of 4, so the base 0x10 plus 5 gives 0x15.
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(core.getBits())[5], 0xFF000015u) << c.name;
            core.unlockBits();
        }
    }
}

TEST(SBitmapCoreDeathTest, CorruptedWidthStopsTheReader)
{
    SBitmapCore core;
    ASSERT_TRUE(core.allocBits(kBitmapFormat32, 2, 2, nullptr, false, false));
    core.corruptWidthForTesting(1000);
    WidePixel pixel {};
    // The coordinates are valid for both the real width 2 and the corrupted 1000, so it is the
    // altered width that must stop the process, not the position. The death test runs the read in
    // a child process, leaving this one alive.
    EXPECT_DEATH(core.readPixel(0, 0, pixel), "");
}

} // namespace
} // namespace glimt::bitmap
