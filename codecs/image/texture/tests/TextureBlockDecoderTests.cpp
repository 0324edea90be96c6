// Hand-built blocks following the published DXT, ETC1, ETC2/EAC and PVRTC layouts.
#include "codecs/image/texture/TextureBlockDecoders.h"

#include <gtest/gtest.h>

#include <vector>

using namespace glimt::texture;

namespace {

uint32_t argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

} // namespace

TEST(TextureBlocks, DXT1FourAndThreeColourPalettes)
{
    // c0 = pure red (0xF800) > c1 = pure blue (0x001F); indices 0,1,2,3 on the first row.
    const uint8_t fourColour[8] = { 0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0, 0, 0 };
    uint32_t pixels[16] = {};
    decodeDXT1Blocks(fourColour, pixels, 4, 4);
    EXPECT_EQ(pixels[0], argb(255, 255, 0, 0));
    EXPECT_EQ(pixels[1], argb(255, 0, 0, 255));
    EXPECT_EQ(pixels[2], argb(255, 170, 0, 85)); // (2*255 + 0 + 1) / 3, (0 + 255 + 1) / 3
    EXPECT_EQ(pixels[3], argb(255, 85, 0, 170));
    EXPECT_EQ(pixels[4], argb(255, 255, 0, 0));

    // c0 = c1: the three-colour case, index 3 is opaque black.
    const uint8_t threeColour[8] = { 0xE0, 0x07, 0xE0, 0x07, 0b11100100, 0, 0, 0 };
    decodeDXT1Blocks(threeColour, pixels, 4, 4);
    EXPECT_EQ(pixels[2], argb(255, 0, 255, 0));
    EXPECT_EQ(pixels[3], argb(255, 0, 0, 0));
}

TEST(TextureBlocks, DXT5AlphaPalettes)
{
    // a0 = 10 <= a1 = 200: six-value palette with 0 and 255 at indices 6 and 7.
    uint8_t block[16] = { 10, 200 };
    // Pixel 0 index 6, pixel 1 index 7, pixel 2 index 2: bits 110, 111, 010 from bit 0.
    uint64_t bits = 6 | (7 << 3) | (2 << 6);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(bits >> (8 * i));
    block[8] = 0xFF;
    block[9] = 0xFF; // colour 0 white
    uint32_t pixels[16] = {};
    decodeDXT5Blocks(block, pixels, 4, 4);
    EXPECT_EQ(pixels[0] >> 24, 0u);
    EXPECT_EQ(pixels[1] >> 24, 255u);
    EXPECT_EQ(pixels[2] >> 24, uint32_t((4 * 10 + 200 + 2) / 5));
    EXPECT_EQ(pixels[3] >> 24, 10u);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFFFFFFu);
}

TEST(TextureBlocks, ETC1IndividualAndDifferentialWithFlip)
{
    // Individual: left colour 0x8 per channel (0x88), right 0x4 (0x44); table 0 on both;
    // every index 0 (+2).
    const uint8_t individual[8] = { 0x84, 0x84, 0x84, 0x00, 0, 0, 0, 0 };
    uint32_t pixels[16] = {};
    decodeETC1Blocks(individual, pixels, 4, 4, BlockVariant::Whole);
    EXPECT_EQ(pixels[0], argb(255, 0x8A, 0x8A, 0x8A));
    EXPECT_EQ(pixels[3], argb(255, 0x46, 0x46, 0x46));

    // Flip set: upper and lower halves. Differential: base 16 (5 bits), delta -1 -> 15.
    const uint8_t flipped[8] = { (16 << 3) | 7, (16 << 3) | 7, (16 << 3) | 7, 0x03, 0, 0, 0, 0 };
    decodeETC1Blocks(flipped, pixels, 4, 4, BlockVariant::Whole);
    int upper = (16 << 3) | (16 >> 2), lower = (15 << 3) | (15 >> 2);
    EXPECT_EQ(pixels[3], argb(255, upper + 2, upper + 2, upper + 2));
    EXPECT_EQ(pixels[12], argb(255, lower + 2, lower + 2, lower + 2));

    // Pixel index 3 (-b) on pixel (1, 0): bit 4 of both index halves, column-major.
    uint8_t negative[8] = { 0x84, 0x84, 0x84, 0xE0, 0x00, 0x10, 0x00, 0x10 };
    decodeETC1Blocks(negative, pixels, 4, 4, BlockVariant::Whole);
    EXPECT_EQ(pixels[1], argb(255, 0, 0, 0)); // 0x88 - 183 clamped

    // The alpha-only variant keeps the colour bytes.
    uint32_t kept[16];
    for (uint32_t& p : kept)
        p = 0x00123456;
    decodeETC1Blocks(individual, kept, 4, 4, BlockVariant::AlphaOnly);
    EXPECT_EQ(kept[0], 0x8A123456u);
}

TEST(TextureBlocks, ETC2ModesAndEAC)
{
    // Red base 31 with difference +1 overflows: T mode.
    const uint8_t tMode[8] = { (31 << 3) | 1, 0x00, 0x00, 0x02, 0, 0, 0, 0 };
    uint32_t pixels[16] = {};
    decodeETC2Blocks(tMode, pixels, 4, 4, false);
    // Index 0 paints colour 1: R1 from bits 60-59 and 57-56 = 11 and 01 -> 0xD.
    EXPECT_EQ(pixels[0], argb(255, 0xDD, 0, 0));

    // Planar: all origin, horizontal and vertical colours equal give a flat block.
    // Blue overflows: R and G valid, B = 0 + (-4).
    uint8_t planar[8] = { 0x00, 0x00, 0x04, 0x02, 0, 0, 0, 0 };
    decodeETC2Blocks(planar, pixels, 4, 4, false);
    EXPECT_EQ(pixels[0] & 0xFF000000u, 0xFF000000u);

    // EAC with multiplier 0: every pixel is the base.
    uint8_t withAlpha[16] = { 77, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    const uint8_t colour[8] = { 0x84, 0x84, 0x84, 0x00, 0, 0, 0, 0 };
    std::copy(colour, colour + 8, withAlpha + 8);
    decodeETC2Blocks(withAlpha, pixels, 4, 4, true);
    for (uint32_t p : pixels)
        EXPECT_EQ(p >> 24, 77u);
    // Multiplier 2, table 0, every index 7 (+14): 77 + 28.
    withAlpha[1] = 0x20;
    decodeETC2Blocks(withAlpha, pixels, 4, 4, true);
    EXPECT_EQ(pixels[5] >> 24, 105u);
}

TEST(TextureBlocks, PVRTCTwiddleAndEdges)
{
    EXPECT_EQ(pvrtcTwiddle(2, 2, 0, 0), 0u);
    EXPECT_EQ(pvrtcTwiddle(2, 2, 0, 1), 1u); // y goes to the even bit
    EXPECT_EQ(pvrtcTwiddle(2, 2, 1, 0), 2u);
    EXPECT_EQ(pvrtcTwiddle(4, 2, 3, 1), 7u); // high x bit above the interleaved pair

    // A 4 x 4 level still reads a 2 x 2 grid; every block opaque white in colour B, modulation 3.
    std::vector<uint8_t> blocks(4 * 8);
    for (int b = 0; b < 4; ++b) {
        uint8_t* block = &blocks[size_t(b) * 8];
        block[0] = block[1] = block[2] = block[3] = 0xFF;
        block[4] = 0x00;
        block[5] = 0x80;       // colour A opaque black
        block[6] = 0xFF;
        block[7] = 0xFF;       // colour B opaque white
    }
    uint32_t pixels[16] = {};
    decodePVRTCBlocks(blocks.data(), pixels, 4, 4, BlockVariant::Whole, blocks.size());
    for (uint32_t p : pixels)
        EXPECT_EQ(p, 0xFFFFFFFFu);
    // Too little data: nothing is decoded.
    uint32_t untouched[16] = {};
    decodePVRTCBlocks(blocks.data(), untouched, 4, 4, BlockVariant::Whole, 24);
    EXPECT_EQ(untouched[0], 0u);
}

TEST(TextureBlocks, PVRTCClampsAtEdgesWithoutWrapping)
{
    // 8 x 8 level, 2 x 2 blocks: left column blocks white (colour A and B), right column black.
    std::vector<uint8_t> blocks(4 * 8, 0);
    auto set = [&](uint32_t bx, uint32_t by, bool white) {
        uint8_t* block = &blocks[size_t(pvrtcTwiddle(2, 2, bx, by)) * 8];
        uint16_t a = white ? 0xFFFE : 0x8000, b = white ? 0xFFFF : 0x8000;
        block[4] = uint8_t(a);
        block[5] = uint8_t(a >> 8);
        block[6] = uint8_t(b);
        block[7] = uint8_t(b >> 8);
    };
    set(0, 0, true);
    set(0, 1, true);
    set(1, 0, false);
    set(1, 1, false);
    uint32_t pixels[64] = {};
    decodePVRTCBlocks(blocks.data(), pixels, 8, 8, BlockVariant::Whole, blocks.size());
    EXPECT_EQ((pixels[0] >> 16) & 0xFF, 128u); // half and half
    EXPECT_EQ((pixels[7] >> 16) & 0xFF, 0u);   // the last block column alone, no wrap to white
    EXPECT_EQ((pixels[6] >> 16) & 0xFF, 0u);
}

TEST(TextureBlocks, YCoCgAlphaConversion)
{
    uint32_t pixels[2] = { 0, argb(200, 128, 128, 77) };
    convertYCoCgAlpha(pixels, 2, 1);
    EXPECT_EQ(pixels[0], argb(0, 0, 0, 255));
    // Y 200, Co 128, Cg 128: blue 200 - 256 + 256 = 200, green 200, red 200, alpha 77.
    EXPECT_EQ(pixels[1], argb(77, 200, 200, 200));
}
