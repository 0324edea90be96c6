// The pending pixels of a BitmapData made from a movie's bitmap character: the character's core
// with its header only until an operation needs the pixels, which then become the bitmap data's
// own; the core is shared, so that it outlives the display player that made it.
#include "bitmap/SBitmapCore.h"
#include "movie/SCharacter.h"
#include "movie/display/BitmapPixelData.h"
#include "movie/display/DisplayBitmaps.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The pixels of the test tag, premultiplied 0xAARRGGBB, two rows of two.
const std::vector<uint32_t> kPendingTestPixels = { 0xFFFF0000u, 0x60103040u, 0x00000000u, 0x80402000u };

// A lossless tag with alpha (code 36, header included) of kPendingTestPixels.
std::vector<uint8_t> pendingTestTag()
{
    std::vector<uint8_t> rows;
    for (uint32_t pixel : kPendingTestPixels) {
        for (int shift = 24; shift >= 0; shift -= 8)
            rows.push_back(uint8_t(pixel >> shift));
    }
    uLongf size = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, rows.data(), uLong(rows.size()), 9), Z_OK);
    packed.resize(size);
    // Character 7, format 5 (32-bit), 2 x 2.
    std::vector<uint8_t> body = { 7, 0, 5, 2, 0, 2, 0 };
    body.insert(body.end(), packed.begin(), packed.end());
    const int code = 36;
    std::vector<uint8_t> tag = { uint8_t((code << 6) | 0x3F), uint8_t(code >> 2) };
    for (int i = 0; i < 4; ++i)
        tag.push_back(uint8_t(body.size() >> (8 * i)));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

movie::SCharacter pendingTestCharacter(const std::vector<uint8_t>& tag)
{
    movie::SCharacter character;
    character.type = movie::CharacterType::Bitmap;
    character.data = tag.data();
    character.dataLength = int32_t(tag.size());
    return character;
}

std::vector<uint32_t> storedPixels(const movie::BitmapPixelData& bitmap)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        for (int32_t x = 0; x < bitmap.width(); ++x)
            pixels.push_back(*bitmap.pixelAt(x, y));
    }
    return pixels;
}

// The size and alpha come from the header; the first operation that reads the pixels decodes
// the tag and copies the pixels, as stored, into the bitmap's own canvas, and the core no longer
// counts the bitmap among its users. Disposing pending pixels lets the core go too.
TEST(PendingBitmapPixels, TheHeaderComesFirstAndThePixelsOnFirstUse)
{
    const std::vector<uint8_t> tag = pendingTestTag();
    movie::SCharacter character = pendingTestCharacter(tag);
    movie::DisplayBitmaps bitmaps;
    std::shared_ptr<glimt::bitmap::SBitmapCore> core = bitmaps.headerFor(character);
    ASSERT_NE(core, nullptr);
    EXPECT_FALSE(core->hasPixelMemory());
    EXPECT_EQ(bitmaps.headerFor(character), core);

    movie::BitmapPixelData data;
    ASSERT_TRUE(data.showCharacter(core));
    EXPECT_TRUE(data.valid());
    EXPECT_EQ(data.width(), 2);
    EXPECT_EQ(data.height(), 2);
    EXPECT_TRUE(data.transparent());
    EXPECT_EQ(data.pixelBytes(), 0u);
    EXPECT_EQ(core->userCount(), 1);
    EXPECT_FALSE(core->hasPixelMemory());

    EXPECT_EQ(data.getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(data.pendingCore(), nullptr);
    EXPECT_EQ(core->userCount(), 0);
    EXPECT_EQ(data.pixelBytes(), 16u);
    EXPECT_EQ(storedPixels(data), kPendingTestPixels);
    // The shapes that fill with the character find it decoded.
    EXPECT_EQ(bitmaps.bitmapFor(character), core.get());

    movie::BitmapPixelData disposed;
    ASSERT_TRUE(disposed.showCharacter(core));
    EXPECT_EQ(core->userCount(), 1);
    disposed.dispose();
    EXPECT_FALSE(disposed.valid());
    EXPECT_EQ(core->userCount(), 0);
}

// The display player's bitmaps go while bitmap data still shows pending pixels: the cores stay,
// without their cache items. Pixels decoded before (as a first draw decodes them) are still
// copied; a core never decoded can no longer be and leaves the bitmap clear.
TEST(PendingBitmapPixels, TheCoreOutlivesTheDisplayPlayerThatMadeIt)
{
    const std::vector<uint8_t> tag = pendingTestTag();
    movie::SCharacter drawn = pendingTestCharacter(tag), neverDrawn = pendingTestCharacter(tag);
    auto bitmaps = std::make_unique<movie::DisplayBitmaps>();
    movie::BitmapPixelData first, second;
    ASSERT_TRUE(first.showCharacter(bitmaps->headerFor(drawn)));
    ASSERT_TRUE(second.showCharacter(bitmaps->headerFor(neverDrawn)));
    std::shared_ptr<glimt::bitmap::SBitmapCore> drawnCore = first.pendingCore();
    drawnCore->fetchBits();
    ASSERT_TRUE(drawnCore->hasPixelMemory());
    bitmaps.reset();
    EXPECT_EQ(drawnCore->cacheItem(), nullptr);
    EXPECT_EQ(second.pendingCore()->cacheItem(), nullptr);

    EXPECT_EQ(storedPixels(first), kPendingTestPixels);
    EXPECT_TRUE(second.valid());
    EXPECT_EQ(storedPixels(second), std::vector<uint32_t>(4, 0u));
}

} // namespace
