/*
 * Checks the texture format arithmetic, the upload bookkeeping and the pixel converters against
 * fixed expected values. The tests share no state. Those that need a resource build it on the
 * stack over a FakeContext3D, which is declared first so that it is destroyed after the resources
 * that point to it.
 */
#include "gpu3d/engine/Resource3D.h"
#include "gpu3d/engine/TextureFormats.h"
#include "gpu3d/engine/tests/FakeContext3D.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

TEST(TextureFormats, SizesAndLevels)
{
    // Level 0 in BGRA takes 256 * 256 * 4 = 262144 bytes, and half as much again is counted on
    // top: 393216. At half a byte a texel the compressed format has 32768, with its half 49152.
    EXPECT_EQ(textureByteSize(256, 256, TextureFormatBgra, false), 393216u);
    EXPECT_EQ(textureByteSize(256, 256, TextureFormatCompressed, false), 49152u);
    // With the last argument true no half is added: 5 by 5 texels round up to 2 by 2 blocks, and 4
    // blocks of 16 bytes make 64.
    EXPECT_EQ(textureByteSize(5, 5, TextureFormatCompressedAlpha, true), 64u);
    EXPECT_EQ(mipLevelCount(256, 256), 9u);
    EXPECT_EQ(mipLevelCount(0), 0u);
    EXPECT_TRUE(isPowerOfTwo(64));
    EXPECT_FALSE(isPowerOfTwo(48));
    struct Case {
        uint32_t texture, container;
        bool accepted;
    };
    // Each row gives the texture's format, then the container's. The numbers need not be equal to
    // match.
    const Case cases[] = { { 1, 0, true }, { 11, 1, true }, { 6, 12, true }, { 13, 5, true }, { 8, 2, false },
        { 14, 4, false } };
    for (const Case& c : cases)
        EXPECT_EQ(acceptsContainerFormat(c.texture, c.container), c.accepted) << c.texture << " " << c.container;
}

TEST(TextureFormats, StreamingLevelsAndCodecs)
{
    FakeContext3D context;
    Texture3DResource texture(&context, 256, 256, TextureFormatBgra, false, 2);
    texture.allocateLevels();
    EXPECT_FALSE(texture.isComplete(false));
    EXPECT_EQ(texture.minUsableLevel(), -1);
    // Levels arrive smallest first. With 2 streaming levels, 8 down to 2 are enough for
    // isComplete(false), while isComplete(true) waits for 1 and 0 as well.
    for (uint32_t level = 8; level >= 2; --level)
        texture.levelUploaded(level);
    EXPECT_TRUE(texture.isComplete(false));
    EXPECT_FALSE(texture.isComplete(true));
    EXPECT_EQ(texture.minUsableLevel(), 2);
    texture.levelUploaded(1);
    EXPECT_EQ(texture.minUsableLevel(), 1);
    texture.levelUploaded(0);
    EXPECT_EQ(texture.minUsableLevel(), 0);
    EXPECT_TRUE(texture.isComplete(true));

    // Codec 0 replaces a compressed format by its uncompressed counterpart, and an sRGB texture
    // has to stay sRGB.
    Texture3DResource srgb(&context, 4, 4, TextureFormatCompressedSrgb, false, 0);
    srgb.setCodec(0);
    EXPECT_EQ(srgb.format(), uint32_t(TextureFormatBgraSrgb));
    Texture3DResource plain(&context, 4, 4, TextureFormatCompressed, false, 0);
    plain.setCodec(0);
    EXPECT_EQ(plain.format(), uint32_t(TextureFormatBgra));
}

TEST(TextureFormats, PendingRanges)
{
    PendingRanges ranges;
    ranges.reset(100);
    EXPECT_TRUE(ranges.markUploaded(0, 50));
    EXPECT_TRUE(ranges.markUploaded(60, 40));
    // Taking 0 to 50 and 60 to 100 away leaves one gap, 50 to 60 with the end exclusive. ASSERT
    // stops the test before an empty list would be indexed.
    ASSERT_EQ(ranges.ranges().size(), 1u);
    EXPECT_EQ(ranges.ranges()[0].start, 50u);
    EXPECT_EQ(ranges.ranges()[0].end, 60u);
    // 90 + 11 = 101 runs past the end of 100 and is refused. The next upload, 40 to 70, overlaps
    // finished parts on both sides and still closes the gap.
    EXPECT_FALSE(ranges.markUploaded(90, 11));
    EXPECT_TRUE(ranges.markUploaded(40, 30));
    EXPECT_TRUE(ranges.isComplete());
    ranges.reset(10);
    EXPECT_TRUE(ranges.markUploaded(4, 2));
    EXPECT_EQ(ranges.ranges().size(), 2u) << "an upload inside a range splits it";

    FakeContext3D context;
    IndexBuffer3DResource buffer(&context, 4, 0);
    const uint16_t whole[] = { 9, 3, 7, 5 };
    buffer.recordUpload(whole, 0, 4);
    // The 12 overwrites the 3, yet the minimum stays 3: a partial upload only widens the known
    // bounds, here from 3..9 to 3..12.
    const uint16_t part[] = { 12 };
    buffer.recordUpload(part, 1, 1);
    EXPECT_EQ(buffer.minIndex(), 3);
    EXPECT_EQ(buffer.maxIndex(), 12);
    const uint16_t again[] = { 1, 1, 1, 1 };
    buffer.recordUpload(again, 0, 4);
    EXPECT_EQ(buffer.maxIndex(), 1) << "an upload of the whole buffer starts afresh";
}

TEST(TextureFormats, PixelConversions)
{
    const uint8_t white[4] = { 255, 255, 255, 255 };
    size_t rowBytes = 0;
    std::vector<uint8_t> half = convertPixels(white, TextureFormatBgra, 4, 1, 1, TextureFormatRgbaHalfFloat, rowBytes);
    ASSERT_EQ(half.size(), 8u);
    // 1.0 as a half float is 0x3C00, stored low byte first.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(half[2 * c] | half[2 * c + 1] << 8, 0x3C00) << c;

    const uint8_t bgra[4] = { 0x10, 0x80, 0xF0, 0x40 };
    struct Case {
        uint32_t target;
        std::vector<uint8_t> expected;
    };
    // Red 0xF0, green 0x80 and blue 0x10 cut to 5, 6 and 5 bits are 30, 32 and 2, packed as 0xF402
    // with the low byte first. For 4444 the top nibbles of alpha, red, green and blue make 0x4F81.
    const Case cases[] = {
        { TextureFormatBgrPacked565, { 0x02, 0xF4 } },
        { TextureFormatBgraPacked4444, { 0x81, 0x4F } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertPixels(bgra, TextureFormatBgra, 4, 1, 1, c.target, rowBytes), c.expected) << c.target;
    std::vector<uint8_t> red = convertPixels(bgra, TextureFormatBgra, 4, 1, 1, TextureFormatRFloat, rowBytes);
    float value;
    std::memcpy(&value, red.data(), 4);
    EXPECT_FLOAT_EQ(value, 240 * 0.003921569f);
    EXPECT_TRUE(convertPixels(bgra, TextureFormatBgra, 4, 1, 1, TextureFormatCompressed, rowBytes).empty());

    // The pixels are 0xF81F and 0xF00F. Widening 565 repeats the high bits in the low ones, so a
    // 5-bit 15 becomes 15 * 8 + 3 = 0x7B and 30 becomes 0xF7.
    const uint8_t packed[] = { 0x1F, 0xF8, 0x0F, 0xF0 };
    std::vector<uint8_t> expanded = convertPixels(packed, TextureFormatBgrPacked565, 4, 2, 1, TextureFormatBgra, rowBytes);
    EXPECT_EQ(rowBytes, 8u);
    EXPECT_EQ(expanded, (std::vector<uint8_t> { 0xFF, 0x00, 0xFF, 0xFF, 0x7B, 0x00, 0xF7, 0xFF }));
    // Widening 4444 only moves the nibble up, so F becomes 0xF0 and not 0xFF.
    expanded = convertPixels(packed, TextureFormatBgraPacked4444, 4, 2, 1, TextureFormatBgra, rowBytes);
    EXPECT_EQ(expanded, (std::vector<uint8_t> { 0xF0, 0x10, 0x80, 0xF0, 0xF0, 0x00, 0x00, 0xF0 }));
}

TEST(TextureFormats, RowCopies)
{
    const uint8_t source[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    uint8_t destination[3 * 12];
    // The 0xEE filling shows that the zeros expected below are written by copyRows() and not left
    // over.
    std::memset(destination, 0xEE, sizeof destination);
    copyRows(source, 4, 4, 12, 1, 2, 2, 1, destination, true);
    // The first and third byte of each pixel are swapped, 1 2 3 4 becoming 3 2 1 4; the rest of
    // both 12-byte rows and the whole third row are zeroed.
    const uint8_t expected[] = { 3, 2, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 7, 6, 5, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(std::vector<uint8_t>(destination, destination + sizeof destination),
        std::vector<uint8_t>(expected, expected + sizeof expected));
}
