/*
 * Checks the block encoder against exact bytes from a table or worked by hand, through argument
 * cases that must fail and leave the outputs alone, by decoding pictures and measuring the loss,
 * and by comparing threaded with single-threaded output. Except for the argument cases, the tests
 * call the compress helpers, which copy the result into a vector and free the buffer, so plain
 * bytes can be compared. The larger pictures come from makePicture, and psnr scores them after
 * decoding. Random input is drawn from fixed seeds, so a failure repeats.
 */
#include "host_ios/texture/TextureCompression.h"

#include "codecs/image/texture/TextureBlockDecoders.h"
#include "gc/SystemAlloc.h"
#include "player/globals/BackgroundWork.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace hostios {
namespace {

using player::BackgroundWorkManager;

// A failed call leaves bytes empty, so comparing them with a non-empty expectation also catches
// the failure.
struct Blocks {
    std::vector<uint8_t> bytes;
    bool ok { false };
};

// Takes over the buffer that compressTextureBlocks hands out: it is copied and given back through
// systemFree, and only on success, as out is still null otherwise.
Blocks compress(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format,
    BackgroundWorkManager* workers = nullptr)
{
    uint8_t* out = nullptr;
    size_t length = 0;
    Blocks result;
    result.ok = compressTextureBlocks(pixels, width, height, stride, format, &out, &length, workers);
    if (result.ok) {
        result.bytes.assign(out, out + length);
        grumel::systemFree(out);
    }
    return result;
}

Blocks compress(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, int32_t format,
    BackgroundWorkManager* workers = nullptr)
{
    return compress(pixels.data(), width, height, width * 4, format, workers);
}

uint16_t word16(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// The indices follow the two 16-bit colours of the block that starts at `at`; pixel i has bits 2i
// and 2i + 1.
uint32_t colorIndices(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at + 4]) | uint32_t(bytes[at + 5]) << 8 | uint32_t(bytes[at + 6]) << 16
        | uint32_t(bytes[at + 7]) << 24;
}

// Blocks of every kind (any pixels, narrow and tiny ranges, one wide channel) against an
// independent encoder of the same rules; the colour half alone is the DXT1 block.
TEST(HostTextureCompression, BlocksMatchTheReferenceEncoder)
{
    struct Reference {
        uint32_t pixels[16];
        uint8_t block[16];
    };
    const Reference references[] = {
#include "BlockTable.inc"
    };
    for (const Reference& reference : references) {
        std::vector<uint32_t> pixels(reference.pixels, reference.pixels + 16);
        std::vector<uint8_t> expected(reference.block, reference.block + 16);
        EXPECT_EQ(compress(pixels, 4, 4, kTextureBlockFormatDXT5).bytes, expected) << std::hex << pixels[0];
        EXPECT_EQ(compress(pixels, 4, 4, kTextureBlockFormatDXT1).bytes,
            std::vector<uint8_t>(expected.begin() + 8, expected.end())) << std::hex << pixels[0];
    }
}

// One opaque colour: one endpoint, the other 0, every index 0.
TEST(HostTextureCompression, OneRedPixelIsOneSolidBlock)
{
    // The lone pixel is padded to a whole block. Red packs to 31 << 11 = 0xF800, stored low byte
    // first as 00 F8.
    std::vector<uint32_t> red { 0xFFFF0000 };
    Blocks blocks = compress(red, 1, 1, kTextureBlockFormatDXT1);
    ASSERT_TRUE(blocks.ok);
    EXPECT_EQ(blocks.bytes, (std::vector<uint8_t> { 0x00, 0xF8, 0, 0, 0, 0, 0, 0 }));
}

// Black and white: the four-colour mode with white as colour0, each pixel on its own end.
TEST(HostTextureCompression, BlackAndWhiteUseTheTwoEnds)
{
    std::vector<uint32_t> pixels(16);
    // (i * 7) % 3 is 0 just when i is a multiple of 3, so six pixels are white and ten black. The
    // encoder takes black, the lower group, as its first endpoint, then swaps since 0xFFFF is
    // above 0x0000; that turns black's index 0 into 1 and white's 1 into 0.
    for (size_t i = 0; i < 16; ++i)
        pixels[i] = (i * 7) % 3 == 0 ? 0xFFFFFFFF : 0xFF000000;
    Blocks blocks = compress(pixels, 4, 4, kTextureBlockFormatDXT1);
    ASSERT_TRUE(blocks.ok);
    ASSERT_EQ(blocks.bytes.size(), 8u);
    EXPECT_EQ(word16(blocks.bytes, 0), 0xFFFF);
    EXPECT_EQ(word16(blocks.bytes, 2), 0x0000);
    uint32_t indices = colorIndices(blocks.bytes, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((indices >> (2 * i)) & 3, pixels[size_t(i)] == 0xFFFFFFFF ? 0u : 1u) << i;
}

// Alpha 0 to 255 in equal steps of 17 reaches every one of the eight codes.
TEST(HostTextureCompression, AlphaRampUsesEveryCode)
{
    // The scale is 7340032 / 255 = 28784. Alpha 17 gives 1013616 >> 20 = 0 and alpha 34 gives
    // 1502944 >> 20 = 1, so the 16 steps fall in pairs on the eight positions.
    std::vector<uint32_t> pixels(16);
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i * 17) << 24 | 0x336699;
    Blocks blocks = compress(pixels, 4, 4, kTextureBlockFormatDXT5);
    ASSERT_TRUE(blocks.ok);
    ASSERT_EQ(blocks.bytes.size(), 16u);
    EXPECT_EQ(blocks.bytes[0], 255);
    EXPECT_EQ(blocks.bytes[1], 0);
    uint64_t codes = 0;
    for (int i = 0; i < 6; ++i)
        codes |= uint64_t(blocks.bytes[size_t(2 + i)]) << (8 * i);
    // Position ((a - min) * (7340032 / 255) + 2^19) >> 20 through 0->1, 1->7, ..., 6->2, 7->0.
    const uint32_t expected[16] = { 1, 1, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 0, 0 };
    bool seen[8] {};
    for (int i = 0; i < 16; ++i) {
        uint32_t code = uint32_t(codes >> (3 * i)) & 7;
        EXPECT_EQ(code, expected[i]) << i;
        seen[code] = true;
    }
    for (int code = 0; code < 8; ++code)
        EXPECT_TRUE(seen[code]) << code;
    // The colour half is one colour: 0x336699 in 5:6:5.
    EXPECT_EQ(word16(blocks.bytes, 8), (0x33 >> 3) << 11 | (0x66 >> 2) << 5 | (0x99 >> 3));
}

// A 5x5 image is 2x2 blocks, encoded as an 8x8 image whose extra columns repeat each row's last
// pixel and whose extra rows repeat the last row; an odd stride and a bottom-up stride too.
TEST(HostTextureCompression, EdgeBlocksRepeatTheLastPixelAndRow)
{
    std::mt19937 random(5);
    std::vector<uint32_t> small(25);
    for (uint32_t& p : small)
        p = random();
    // Builds the padding by hand: clamping x and y to 4 sends column 7 of row 6 to the last pixel
    // of row 4.
    std::vector<uint32_t> wide(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            wide[size_t(y * 8 + x)] = small[size_t(std::min(y, 4) * 5 + std::min(x, 4))];
    for (int32_t format : { int32_t(kTextureBlockFormatDXT1), int32_t(kTextureBlockFormatDXT5) }) {
        Blocks expected = compress(wide, 8, 8, format);
        ASSERT_TRUE(expected.ok);
        ASSERT_EQ(expected.bytes.size(), format == kTextureBlockFormatDXT5 ? 64u : 32u);
        EXPECT_EQ(compress(small, 5, 5, format).bytes, expected.bytes) << format;

        // Rows of 7 pixels with 5 in use, a stride of 28 bytes. The two spare pixels stay zero, so
        // taking them for picture could show in the blocks.
        std::vector<uint32_t> strided(7 * 5);
        // The same rows stored last to first: row 0 starts 20 pixels in, and a stride of -20 bytes
        // steps back to row 1.
        std::vector<uint32_t> flipped(25);
        for (int y = 0; y < 5; ++y) {
            std::memcpy(&strided[size_t(y * 7)], &small[size_t(y * 5)], 20);
            std::memcpy(&flipped[size_t((4 - y) * 5)], &small[size_t(y * 5)], 20);
        }
        EXPECT_EQ(compress(strided.data(), 5, 5, 28, format).bytes, expected.bytes) << format;
        EXPECT_EQ(compress(flipped.data() + 20, 5, 5, -20, format).bytes, expected.bytes) << format;
    }
}

TEST(HostTextureCompression, BadArgumentsFailAndLeaveTheOutputs)
{
    std::vector<uint32_t> pixels(64, 0xFF808080);
    struct Case {
        const uint32_t* pixels;
        int32_t width, height, stride, format;
        bool withOutputs;
        bool ok;
    };
    // Four pixels need 16 bytes, so strides 15 and -15 fall one short. The last case needs 2^32
    // bytes a row, more than an int32 stride can give, and is turned away by the stride check.
    const Case cases[] = {
        { pixels.data(), 4, 4, 16, 1, true, true },
        { pixels.data(), 4, 4, 16, 2, true, true },
        { pixels.data(), 4, 4, 16, 5, true, true },
        { pixels.data(), 4, 4, 16, 3, true, false },
        { pixels.data(), 4, 4, 16, 0, true, false },
        { pixels.data(), 4, 4, 16, 6, true, false },
        { nullptr, 4, 4, 16, 1, true, false },
        { pixels.data(), 0, 4, 16, 1, true, false },
        { pixels.data(), 4, -1, 16, 1, true, false },
        { pixels.data(), 4, 4, 15, 1, true, false },
        { pixels.data(), 4, 4, -15, 1, true, false },
        { pixels.data(), 4, 4, 16, 1, false, false },
        { pixels.data(), 0x40000000, 0x40000000, 0x7FFFFFFF, 1, true, false },
    };
    for (const Case& c : cases) {
        // Both outputs start with marker values, so an untouched output can be told from one set
        // to null or zero. The marker address must not be freed, which is why systemFree runs only
        // on success.
        uint8_t* out = reinterpret_cast<uint8_t*>(&pixels);
        size_t length = 77;
        bool ok = compressTextureBlocks(c.pixels, c.width, c.height, c.stride, c.format, c.withOutputs ? &out : nullptr,
            c.withOutputs ? &length : nullptr, nullptr);
        EXPECT_EQ(ok, c.ok) << c.width << "x" << c.height << " stride " << c.stride << " format " << c.format;
        if (ok) {
            EXPECT_EQ(length, c.format == 5 ? 16u : 8u);
            grumel::systemFree(out);
        } else {
            EXPECT_EQ(out, reinterpret_cast<uint8_t*>(&pixels));
            EXPECT_EQ(length, 77u);
        }
    }
}

// Peak signal-to-noise ratio over the colour channels (and alpha when asked) in decibels.
double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, bool withAlpha)
{
    // b must have at least as many pixels as a. An error of 1 in every sample gives 10 x
    // log10(65025), about 48.1 dB; identical pictures have no error to divide by and score 99.
    double sum = 0;
    size_t samples = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift = 0; shift < (withAlpha ? 32 : 24); shift += 8) {
            double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
            sum += d * d;
            ++samples;
        }
    }
    double mse = sum / double(samples);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Ordered by how well blocks can follow them: an even ramp, slow waves, and unrelated pixels that
// no line between two colours fits.
enum class Picture { Gradient, Smooth, Noise };

// The same kind, size and seed give the same pixels. Gradient ignores the seed: fx and fy are
// drawn for it too, but only Smooth uses them.
std::vector<uint32_t> makePicture(Picture kind, int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    double fx = 0.05 + (random() % 100) / 1000.0, fy = 0.04 + (random() % 100) / 1000.0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t r, g, b, a;
            switch (kind) {
            case Picture::Gradient:
                // The lower bound of 1 keeps a picture one pixel wide from dividing by zero.
                r = uint32_t(x * 255 / std::max(1, width - 1));
                g = uint32_t(y * 255 / std::max(1, height - 1));
                b = uint32_t((x + y) * 255 / std::max(1, width + height - 2));
                a = 255 - r / 2;
                break;
            case Picture::Smooth:
                r = uint32_t(127.5 + 127.5 * std::sin(x * fx + y * fy));
                g = uint32_t(127.5 + 127.5 * std::cos(x * fy - y * fx));
                b = uint32_t(127.5 + 127.5 * std::sin((x + y) * fx * 0.7));
                a = uint32_t(127.5 + 127.5 * std::cos(y * fy));
                break;
            case Picture::Noise:
                // One statement a channel fixes the order of the draws, which keeps the picture
                // the same for a seed.
                r = random() & 0xFF;
                g = random() & 0xFF;
                b = random() & 0xFF;
                a = random() & 0xFF;
                break;
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

// Random pictures come back through the block decoders within a quality floor: smooth pictures
// close to the source, noise well above chance.
TEST(HostTextureCompression, DecodedPicturesKeepAQualityFloor)
{
    struct Case {
        Picture kind;
        double floor;
    };
    for (Case c : { Case { Picture::Gradient, 32.0 }, Case { Picture::Smooth, 27.0 }, Case { Picture::Noise, 12.5 } }) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            // Sizes 40x28, 48x32 and 56x36 are whole blocks, so padding plays no part. They also
            // vary the gradient, which the seed alone wouldn't change.
            int32_t width = 32 + int32_t(seed) * 8, height = 24 + int32_t(seed) * 4;
            std::vector<uint32_t> source = makePicture(c.kind, width, height, seed);
            // DXT1 is scored on colour alone, since its blocks carry no alpha from the source.
            for (bool withAlpha : { false, true }) {
                Blocks blocks = compress(source, width, height, withAlpha ? kTextureBlockFormatDXT5 : kTextureBlockFormatDXT1);
                ASSERT_TRUE(blocks.ok);
                std::vector<uint32_t> decoded(source.size());
                if (withAlpha)
                    glimt::texture::decodeDXT5Blocks(blocks.bytes.data(), decoded.data(), uint32_t(width), uint32_t(height));
                else
                    glimt::texture::decodeDXT1Blocks(blocks.bytes.data(), decoded.data(), uint32_t(width), uint32_t(height));
                double quality = psnr(source, decoded, withAlpha);
                EXPECT_GE(quality, c.floor) << int(c.kind) << " seed " << seed << " alpha " << withAlpha;
            }
        }
    }
}

// On gradients the encoder stays within 1 dB of ImageMagick's DXT1 writer (a slower endpoint
// search), both decoded back.
TEST(HostTextureCompression, GradientQualityNearsImageMagick)
{
    struct Peer {
        int32_t width, height;
        double quality;
    };
    const Peer peers[] = {
#include "ImageMagickQuality.inc"
    };
    for (const Peer& peer : peers) {
        // The seed has no effect here, as a gradient depends on its size alone. Changing the
        // Gradient formula would make the table's figures describe another picture.
        std::vector<uint32_t> source = makePicture(Picture::Gradient, peer.width, peer.height, 0);
        Blocks blocks = compress(source, peer.width, peer.height, kTextureBlockFormatDXT1);
        ASSERT_TRUE(blocks.ok);
        std::vector<uint32_t> decoded(source.size());
        glimt::texture::decodeDXT1Blocks(blocks.bytes.data(), decoded.data(), uint32_t(peer.width), uint32_t(peer.height));
        EXPECT_GE(psnr(source, decoded, false), peer.quality - 1.0) << peer.width << "x" << peer.height;
    }
}

// The strips are the same blocks whoever encodes them: no workers, a pool of 16 (15 of which
// take strips), and a pool turned off give the same bytes, for many shapes.
TEST(HostTextureCompression, WorkersGiveTheSameBytesAsTheCallingThread)
{
    player::testing::GlobalsOwner heap;
    BackgroundWorkManager pool(16);
    BackgroundWorkManager disabled(16);
    disabled.setDisabled(true);
    struct Shape {
        int32_t width, height;
    };
    // 1x300, 300x1 and 64x4 have a single block column or row, so they stay one job. 61x67 is
    // padded to 16x17 blocks; cut in 15 strips, 14 get one row and the last gets three. 128x124
    // has 31 block rows, which 15 strips share as fourteen twos and a three.
    for (Shape s : { Shape { 256, 256 }, Shape { 1, 300 }, Shape { 300, 1 }, Shape { 61, 67 }, Shape { 64, 4 },
             Shape { 128, 124 } }) {
        std::vector<uint32_t> source = makePicture(Picture::Noise, s.width, s.height, uint32_t(s.width * s.height));
        for (int32_t format : { int32_t(kTextureBlockFormatDXT1), int32_t(kTextureBlockFormatDXT5) }) {
            Blocks alone = compress(source, s.width, s.height, format);
            ASSERT_TRUE(alone.ok);
            // The number of idle workers can differ from call to call and changes the cuts, so the
            // pool is tried three times.
            for (int round = 0; round < 3; ++round)
                EXPECT_EQ(compress(source, s.width, s.height, format, &pool).bytes, alone.bytes)
                    << s.width << "x" << s.height << " format " << format;
            EXPECT_EQ(compress(source, s.width, s.height, format, &disabled).bytes, alone.bytes);
        }
    }
}

} // namespace
} // namespace hostios
