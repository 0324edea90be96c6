#include "player/globals/BackgroundWork.h"
#include "player/view/YuvConversion.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// A planar 4:2:0 frame held in one buffer: luma, then U, then V, each packed.
struct Frame {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> bytes;

    int32_t chromaWidth() const { return (width + 1) / 2; }
    int32_t chromaHeight() const { return (height + 1) / 2; }
    YuvPlanes planes() const
    {
        size_t lumaSize = size_t(width) * size_t(height);
        size_t chromaSize = size_t(chromaWidth()) * size_t(chromaHeight());
        return { bytes.data(), bytes.data() + lumaSize, bytes.data() + lumaSize + chromaSize, width, height, width,
            chromaWidth() };
    }
};

Frame randomFrame(int32_t width, int32_t height, uint32_t seed)
{
    Frame frame { width, height, {} };
    frame.bytes.resize(size_t(width) * size_t(height)
        + 2 * size_t(frame.chromaWidth()) * size_t(frame.chromaHeight()));
    for (uint8_t& sample : frame.bytes) {
        seed = seed * 1664525u + 1013904223u;
        sample = uint8_t(seed >> 24);
    }
    return frame;
}

// ffmpeg's RGB for one frame under each table (yuv/make_yuv_reference.py writes both). Its
// converter works in fixed point with 15-bit coefficients and rounds once at the end, as ours
// does with 16-bit ones; against the exact values both land within one step (the script's
// frames give ffmpeg 0 or 1 off the rounded exact value), so one step is the tolerance. The
// frames reach colours well outside 0-255 on every table, so the clamps are compared too.
TEST(PlayerYuvConversion, TablesMatchFfmpeg)
{
    struct Case {
        const char* name;
        YuvMatrix matrix;
        bool limited;
    };
    const Case cases[] = {
        { "bt601_full", YuvMatrix::BT601, false },
        { "bt601_limited", YuvMatrix::BT601, true },
        { "bt709_full", YuvMatrix::BT709, false },
        { "bt709_limited", YuvMatrix::BT709, true },
        { "smpte240m_full", YuvMatrix::SMPTE240M, false },
        { "smpte240m_limited", YuvMatrix::SMPTE240M, true },
    };
    for (const Case& c : cases) {
        Frame frame { 32, 18, readFixture(c.limited ? "yuv/frame_limited.yuv" : "yuv/frame_full.yuv") };
        std::vector<uint8_t> expected = readFixture(std::string("yuv/") + c.name + ".bgra");
        ASSERT_EQ(frame.bytes.size(), 32u * 18 + 2 * 16 * 9) << c.name;
        ASSERT_EQ(expected.size(), 32u * 18 * 4) << c.name;
        YuvConversionTable table(c.matrix, c.limited);
        std::vector<uint8_t> pixels(expected.size());
        convertYuvRows(pixels.data(), 32 * 4, 32, { &table, frame.planes() }, 0, 18);
        int32_t worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            worst = std::max(worst, std::abs(int32_t(pixels[i]) - int32_t(expected[i])));
        EXPECT_LE(worst, 1) << c.name;
    }
}

// The coefficient a frame carries names its table: blue per unit of U is 2 (1 - Kb), stretched
// by 255/224 in limited range, which is what chooseYuvMatrix undoes.
TEST(PlayerYuvConversion, TheChosenTableCarriesTheFramesCoefficient)
{
    struct Case {
        double coefficient;
        bool limited;
        YuvMatrix matrix;
    };
    for (Case c : { Case { 1.772, false, YuvMatrix::BT601 }, Case { 1.8556, false, YuvMatrix::BT709 },
             Case { 1.826, false, YuvMatrix::SMPTE240M }, Case { 1.8556 * 255 / 224, true, YuvMatrix::BT709 },
             Case { 1.826 * 255 / 224, true, YuvMatrix::SMPTE240M }, Case { 1.772 * 255 / 224, true, YuvMatrix::BT601 } }) {
        YuvConversionTable table(chooseYuvMatrix(c.coefficient, c.limited), c.limited);
        EXPECT_EQ(table.matrix(), c.matrix) << c.coefficient;
        double perUnit = (table.blueFromU(228) - table.blueFromU(28)) / 200.0 / 65536.0;
        EXPECT_NEAR(perUnit, c.coefficient, 1e-4) << c.coefficient;
    }
}

// Bands over the pool give the bytes of the single-thread conversion, for odd sizes, a first
// row inside the frame and a row count past its end; rows outside the request stay untouched.
TEST(PlayerYuvConversion, BandsOverThePoolEqualTheSingleThreadConversion)
{
    GlobalsOwner heap;
    BackgroundWorkManager pool(8);
    YuvConversionTable table(YuvMatrix::BT709, true);
    struct Case {
        int32_t width;
        int32_t height;
        int32_t firstRow;
        int32_t rowCount;
        bool parallel;
    };
    for (Case c : { Case { 97, 131, 0, 131, true }, Case { 64, 480, 3, 1000, true }, Case { 33, 200, 150, 63, false },
             Case { 320, 64, 0, 64, true }, Case { 5, 1, 0, 1, false } }) {
        Frame frame = randomFrame(c.width, c.height, uint32_t(c.width * 1000 + c.height));
        YuvConversion conversion { &table, frame.planes() };
        size_t rowBytes = size_t(c.width) * 4 + 12;
        std::vector<uint8_t> single(rowBytes * size_t(c.height), 0x5A);
        std::vector<uint8_t> banded = single;
        EXPECT_EQ(convertYuvFrame(nullptr, single.data(), rowBytes, conversion, c.firstRow, c.rowCount), 0);
        for (int round = 0; round < 3; ++round) {
            int32_t workers = convertYuvFrame(&pool, banded.data(), rowBytes, conversion, c.firstRow, c.rowCount);
            EXPECT_EQ(workers > 0, c.parallel) << c.width << "x" << c.height;
        }
        ASSERT_EQ(single, banded) << c.width << "x" << c.height;
        int32_t endRow = std::min(c.height, c.firstRow + c.rowCount);
        for (int32_t row = 0; row < c.height; ++row) {
            bool inside = row >= c.firstRow && row < endRow;
            const uint8_t* line = single.data() + size_t(row) * rowBytes;
            EXPECT_EQ(line[3], inside ? 0xFF : 0x5A) << "row " << row;
            EXPECT_EQ(line[size_t(c.width) * 4], 0x5A) << "row " << row;
        }
    }
    // A disabled pool leaves the work on the calling thread.
    pool.setDisabled(true);
    Frame frame = randomFrame(16, 128, 3);
    std::vector<uint8_t> pixels(16 * 4 * 128);
    EXPECT_EQ(convertYuvFrame(&pool, pixels.data(), 16 * 4, { &table, frame.planes() }, 0, 128), 0);
}

} // namespace
} // namespace player::testing
