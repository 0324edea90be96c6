// The building blocks shared by the JPEG XR encoder and decoder: the overlap operators, the
// adaptive code tables, the HP block-pattern prediction and the DC prediction.
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/JxrPixelFormat.h"
#include "codecs/image/jxr/internal/JxrCoding.h"
#include "codecs/image/jxr/internal/JxrOverlap.h"
#include "codecs/image/jxr/internal/JxrTransform.h"
#include "codecs/image/jxr/internal/JxrVlc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace glimt::jxr;

namespace {

uint32_t nextRandom(uint32_t& state)
{
    state = state * 1103515245u + 12345u;
    return state >> 1;
}

int32_t randomValue(uint32_t& state)
{
    return int32_t(nextRandom(state) % (1u << 21)) - (1 << 20);
}

} // namespace

// Each forward operator is undone exactly by its inverse, whatever the values.
TEST(JxrOverlap, ForwardThenInverseIsIdentity)
{
    uint32_t state = 7;
    for (int round = 0; round < 20000; ++round) {
        std::array<int32_t, 16> window;
        for (int32_t& v : window)
            v = randomValue(state);
        std::array<int32_t, 16> original = window;
        overlap4x4(JxrOverlapDirection::Forward, window.data());
        overlap4x4(JxrOverlapDirection::Inverse, window.data());
        ASSERT_EQ(window, original) << round;

        int32_t a = randomValue(state), b = randomValue(state), c = randomValue(state), d = randomValue(state);
        int32_t a0 = a, b0 = b, c0 = c, d0 = d;
        overlap4(JxrOverlapDirection::Forward, a, b, c, d);
        overlap4(JxrOverlapDirection::Inverse, a, b, c, d);
        ASSERT_TRUE(a == a0 && b == b0 && c == c0 && d == d0) << round;
        overlap2x2(JxrOverlapDirection::Forward, a, b, c, d);
        overlap2x2(JxrOverlapDirection::Inverse, a, b, c, d);
        ASSERT_TRUE(a == a0 && b == b0 && c == c0 && d == d0) << round;
        overlap2(JxrOverlapDirection::Forward, a, b);
        overlap2(JxrOverlapDirection::Inverse, a, b);
        ASSERT_TRUE(a == a0 && b == b0) << round;
    }
}

// Four blocks transformed side by side in lanes give the values of four transforms one at a
// time, for blocks one after another (step 16) and side by side in a plane (step 4, a row
// stride), written elsewhere or in place; values up to 2^20 and the largest that the sample
// range allows.
TEST(JxrTransform, FourBlocksAtOnceEqualOneAtATime)
{
    uint32_t state = 11;
    for (int round = 0; round < 5000; ++round) {
        bool large = round % 2 == 1;
        std::array<int32_t, 64> blocks;
        for (int32_t& v : blocks)
            v = large ? int32_t(nextRandom(state) % (1u << 27)) - (1 << 26) : randomValue(state);
        for (bool inverse : { false, true }) {
            std::array<int32_t, 64> single = blocks;
            for (int j = 0; j < 4; ++j)
                inverse ? inverseCoreTransform(&single[size_t(j) * 16]) : forwardCoreTransform(&single[size_t(j) * 16]);
            auto transform4 = inverse ? inverseCoreTransform4 : forwardCoreTransform4;

            std::array<int32_t, 64> consecutive {};
            transform4(blocks.data(), 16, 4, consecutive.data(), 16, 4);
            ASSERT_EQ(consecutive, single) << round << " " << inverse;
            if (wideLanesAvailable()) {
                // Eight lanes: the same blocks as both groups, the second written elsewhere.
                auto transform8 = inverse ? inverseCoreTransform8 : forwardCoreTransform8;
                std::array<int32_t, 64> first {}, second {};
                transform8(blocks.data(), blocks.data(), 16, 4, first.data(), second.data(), 16, 4);
                ASSERT_EQ(first, single) << round << " " << inverse;
                ASSERT_EQ(second, single) << round << " " << inverse;
            }

            // The same blocks as a 16 x 4 strip of a plane with a row stride of 20, in place.
            std::vector<int32_t> plane(20 * 4, 99);
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 16; ++k)
                    plane[size_t(k / 4) * 20 + size_t(j * 4 + k % 4)] = blocks[size_t(j) * 16 + size_t(k)];
            transform4(plane.data(), 4, 20, plane.data(), 4, 20);
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 16; ++k)
                    ASSERT_EQ(plane[size_t(k / 4) * 20 + size_t(j * 4 + k % 4)], single[size_t(j) * 16 + size_t(k)]) << round;
            for (size_t row = 0; row < 4; ++row)
                for (size_t x = 16; x < 20; ++x)
                    ASSERT_EQ(plane[row * 20 + x], 99);
        }
    }
}

// A plane filtered in place, whose inner windows go eight or four at a time, equals the
// operators applied window by window: planes 4 to 76 values wide (no inner window up to
// eighteen: groups of eight and four and rests), both directions.
TEST(JxrOverlap, PlaneEqualsWindowByWindow)
{
    uint32_t state = 5;
    for (uint32_t width = 4; width <= 76; width += 4) {
        for (auto direction : { JxrOverlapDirection::Forward, JxrOverlapDirection::Inverse }) {
            const uint32_t height = 12;
            std::vector<int32_t> plane(size_t(width) * height);
            for (int32_t& v : plane)
                v = randomValue(state);
            std::vector<int32_t> expected = plane;
            auto at = [&](uint32_t x, uint32_t y) -> int32_t& { return expected[size_t(y) * width + x]; };
            // Row groups: two edge rows, four-row windows straddling each unit boundary, two
            // edge rows; the same along each row.
            const uint32_t groupRows[] = { 0, 2, 6, 10 };
            for (uint32_t y : groupRows) {
                bool edgeRows = y == 0 || y == height - 2;
                for (uint32_t x = 0; x < width; x += (x == 0 || x + 2 == width) ? 2 : 4) {
                    bool edgeColumns = x == 0 || x + 2 == width;
                    if (edgeRows && edgeColumns) {
                        overlap4(direction, at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1));
                    } else if (edgeRows) {
                        for (uint32_t i = 0; i < 2; ++i)
                            overlap4(direction, at(x, y + i), at(x + 1, y + i), at(x + 2, y + i), at(x + 3, y + i));
                    } else if (edgeColumns) {
                        for (uint32_t i = 0; i < 2; ++i)
                            overlap4(direction, at(x + i, y), at(x + i, y + 1), at(x + i, y + 2), at(x + i, y + 3));
                    } else {
                        int32_t window[16];
                        for (uint32_t k = 0; k < 16; ++k)
                            window[k] = at(x + k % 4, y + k / 4);
                        overlap4x4(direction, window);
                        for (uint32_t k = 0; k < 16; ++k)
                            at(x + k % 4, y + k / 4) = window[k];
                    }
                }
            }
            overlapPlane(direction, plane.data(), width, width, height);
            ASSERT_EQ(plane, expected) << width << " " << int(direction);
        }
    }
}

// Whole planes, with their edge and corner windows, and chroma lowpass grids with their corner
// rule, come back exactly.
TEST(JxrOverlap, PlanesComeBack)
{
    struct Case { uint32_t width, height; bool chroma; };
    const Case cases[] = { { 4, 4, false }, { 16, 8, false }, { 32, 48, false }, { 4, 2, true }, { 8, 6, true }, { 6, 8, true } };
    uint32_t state = 11;
    for (const Case& c : cases) {
        std::vector<int32_t> plane(size_t(c.width) * c.height);
        for (int32_t& v : plane)
            v = randomValue(state);
        std::vector<int32_t> original = plane;
        auto run = [&](JxrOverlapDirection direction) {
            if (c.chroma)
                overlapChromaLowpass(direction, plane.data(), c.width, c.width, c.height);
            else
                overlapPlane(direction, plane.data(), c.width, c.width, c.height);
        };
        run(JxrOverlapDirection::Forward);
        EXPECT_NE(plane, original) << c.width << "x" << c.height;
        run(JxrOverlapDirection::Inverse);
        EXPECT_EQ(plane, original) << c.width << "x" << c.height;

    }
}

namespace {

// An image record of 2 x 1 macroblocks in two tile columns, hard or soft.
JxrImage* twoTileImage(bool hard)
{
    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(32, 16, margins);
    image->setTileColumnCount(2);
    image->setTileRowCount(1);
    static uint32_t widths[4] = {}, heights[2] = {};
    widths[0] = heights[0] = 0;
    image->setTileColumnWidths(widths);
    image->setTileRowHeights(heights);
    image->setHardTiling(hard ? 1 : 0);
    return image;
}

} // namespace

// Hard tiles are filtered as images of their own: at the boundary between two tiles, the
// columns on each side get the edge operator (4 values down a column) and the tiles' corners
// the corner operator, where soft tiles have one 4x4 window straddling the boundary. Worked
// from the operators themselves on a 32 x 16 sample plane.
TEST(JxrOverlap, HardTilesFilterEachTileAsAnImage)
{
    uint32_t state = 5;
    std::vector<int32_t> source(32 * 16);
    for (int32_t& v : source)
        v = randomValue(state) / 64;
    auto at = [](std::vector<int32_t>& plane, int x, int y) -> int32_t& { return plane[size_t(y) * 32 + size_t(x)]; };
    for (bool hard : { true, false }) {
        SCOPED_TRACE(hard ? "hard tiles" : "soft tiles");
        JxrImage* image = twoTileImage(hard);
        ASSERT_EQ(image->error(), 0);
        std::vector<int32_t> plane = source;
        overlapImagePlane(JxrOverlapDirection::Inverse, *image, plane.data(), 32, 16, 16, false);
        JxrImage::destroy(image);
        std::vector<int32_t> expected = source;
        if (hard) {
            // Rows 2-5 of columns 14, 15 (tile 0's right edge) and 16, 17 (tile 1's left edge).
            for (int x : { 14, 15, 16, 17 })
                overlap4(JxrOverlapDirection::Inverse, at(expected, x, 2), at(expected, x, 3), at(expected, x, 4), at(expected, x, 5));
            // The top corners of both tiles at the boundary.
            overlap4(JxrOverlapDirection::Inverse, at(expected, 14, 0), at(expected, 15, 0), at(expected, 14, 1), at(expected, 15, 1));
            overlap4(JxrOverlapDirection::Inverse, at(expected, 16, 0), at(expected, 17, 0), at(expected, 16, 1), at(expected, 17, 1));
        } else {
            int32_t window[16];
            for (int k = 0; k < 16; ++k)
                window[k] = at(expected, 14 + k % 4, 2 + k / 4);
            overlap4x4(JxrOverlapDirection::Inverse, window);
            for (int k = 0; k < 16; ++k)
                at(expected, 14 + k % 4, 2 + k / 4) = window[k];
            for (int y : { 0, 1 })
                overlap4(JxrOverlapDirection::Inverse, at(expected, 14, y), at(expected, 15, y), at(expected, 16, y), at(expected, 17, y));
        }
        for (int y = 0; y < 6; ++y)
            for (int x = 14; x < 18; ++x)
                EXPECT_EQ(at(plane, x, y), at(expected, x, y)) << x << "," << y;
    }
}

// Filtering a plane a few row groups at a time, over a ring of four macroblock rows, as the
// decoder's pipeline does, gives the plane filtered whole: sample planes and lowpass grids,
// luma and subsampled chroma, soft and hard tiles.
TEST(JxrOverlap, RowGroupsOverARingEqualTheWholePlane)
{
    struct Case {
        const char* name;
        uint32_t macroblockWidth, macroblockHeight;
        bool chroma;
        bool hard;
    };
    const Case cases[] = {
        { "samples", 16, 16, false, false },
        { "samples_hard", 16, 16, false, true },
        { "chroma420_samples", 8, 8, false, false },
        { "lowpass", 4, 4, false, false },
        { "lowpass_hard", 4, 4, false, true },
        { "chroma420_lowpass", 2, 2, true, false },
        { "chroma422_lowpass_hard", 2, 4, true, true },
    };
    constexpr uint32_t columns = 3, rows = 7;
    uint8_t margins[5] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JxrImage* image = JxrImage::createForEncoding(columns * 16, rows * 16, margins);
        image->setTileRowCount(3);
        image->setTileColumnCount(2);
        uint32_t heights[6] = { 2, 4, 1, 0, 2, 6 }, widths[4] = { 1, 2, 0, 1 };
        image->setTileRowHeights(heights);
        image->setTileColumnWidths(widths);
        image->setHardTiling(c.hard ? 1 : 0);
        ASSERT_EQ(image->error(), 0);
        uint32_t width = columns * c.macroblockWidth, height = rows * c.macroblockHeight;
        std::vector<int32_t> whole(size_t(width) * height);
        uint32_t state = 3;
        for (int32_t& v : whole)
            v = randomValue(state) / 16;
        std::vector<int32_t> source = whole;
        overlapImagePlane(JxrOverlapDirection::Inverse, *image, whole.data(), width, c.macroblockWidth, c.macroblockHeight, c.chroma);

        std::vector<int32_t> ring(size_t(width) * c.macroblockHeight * 4);
        JxrRows view { ring.data(), width, c.macroblockHeight, 4 };
        uint32_t half = c.chroma ? 1 : 2, filtered = 0;
        for (uint32_t mby = 0; mby < rows; ++mby) {
            for (uint32_t y = 0; y < c.macroblockHeight; ++y) {
                const int32_t* from = &source[size_t(mby * c.macroblockHeight + y) * width];
                std::copy(from, from + width, view.row(mby * c.macroblockHeight + y));
            }
            uint32_t limit = mby + 1 == rows ? UINT32_MAX : (mby + 1) * c.macroblockHeight - half;
            overlapImageRows(JxrOverlapDirection::Inverse, *image, view, c.macroblockWidth, c.macroblockHeight, c.chroma, filtered, limit);
            filtered = limit;
            // The row above the newest is final now.
            if (mby == 0)
                continue;
            for (uint32_t y = 0; y < c.macroblockHeight; ++y) {
                uint32_t row = (mby - 1) * c.macroblockHeight + y;
                const int32_t* expected = &whole[size_t(row) * width];
                ASSERT_TRUE(std::equal(expected, expected + width, view.row(row))) << "row " << row;
            }
        }
        for (uint32_t y = 0; y < c.macroblockHeight; ++y) {
            uint32_t row = (rows - 1) * c.macroblockHeight + y;
            const int32_t* expected = &whole[size_t(row) * width];
            ASSERT_TRUE(std::equal(expected, expected + width, view.row(row))) << "row " << row;
        }
        JxrImage::destroy(image);
    }
}

// The quantiser's multiply-and-shift division gives the plain rounded division for every step
// the quantiser indices make and numerators up to the ends of the 32-bit range.
TEST(JxrQuantiser, EqualsRoundedDivision)
{
    auto plain = [](int32_t x, int32_t step) {
        int64_t magnitude = (std::llabs(int64_t(x)) + step / 2) / step;
        return int32_t(x < 0 ? -magnitude : magnitude);
    };
    const int32_t steps[] = { 1, 2, 3, 5, 7, 10, 16, 17, 31, 100, 1000, 4097, 65535, 31 << 15, (16 + 15) << 16 };
    uint32_t state = 17;
    for (int32_t step : steps) {
        JxrQuantiser quantise(step);
        std::vector<int32_t> values = { 0, 1, -1, step / 2, -(step / 2), step / 2 + 1, step - 1, step, step + 1, -step,
            INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX - step / 2, INT32_MAX - step, (1 << 30) + 12345 };
        for (int i = 0; i < 20000; ++i)
            values.push_back(int32_t(nextRandom(state) * 2u + (nextRandom(state) & 1)));
        for (int32_t x : values)
            ASSERT_EQ(quantise(x), plain(x, step)) << x << " / " << step;
        // Four at a time in lanes: neighbours of every kind together, the extremes among them.
        for (size_t i = 0; i + 4 <= values.size(); ++i) {
            JxrLanes lanes = { values[i], values[i + 1], values[i + 2], values[i + 3] };
            JxrLanes result = quantise(lanes);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(result[k], plain(lanes[k], step)) << lanes[k] << " / " << step;
        }
    }
}

// The adaptive tables move by their discriminants and clamp them when they cannot move.
TEST(JxrVlc, AdaptClampsAtTheEnds)
{
    JxrAdaptiveVlc twoTable {};
    resetAdaptiveVlc(twoTable, JxrVlcKind::AbsLevel);
    twoTable.tableIndex = 1;
    twoTable.discriminant1 = 70;
    adaptVlc(twoTable, JxrVlcKind::AbsLevel);
    EXPECT_EQ(twoTable.tableIndex, 1);
    EXPECT_EQ(twoTable.discriminant1, 64);

    JxrAdaptiveVlc first {};
    resetAdaptiveVlc(first, JxrVlcKind::FirstIndex);
    EXPECT_EQ(first.tableIndex, 1);
    first.tableIndex = 4;
    first.deltaIndex1 = first.deltaIndex2 = 3;
    first.discriminant2 = 9;
    adaptVlc(first, JxrVlcKind::FirstIndex);
    EXPECT_EQ(first.tableIndex, 4);
    EXPECT_EQ(first.discriminant2, 9);
    first.discriminant2 = 90;
    adaptVlc(first, JxrVlcKind::FirstIndex);
    EXPECT_EQ(first.discriminant2, 64);

    JxrAdaptiveVlc index {};
    resetAdaptiveVlc(index, JxrVlcKind::Index);
    index.discriminant2 = 9;
    adaptVlc(index, JxrVlcKind::Index);
    EXPECT_EQ(index.tableIndex, 2);
    EXPECT_EQ(index.deltaIndex1, 1);
    EXPECT_EQ(index.deltaIndex2, 2);
    EXPECT_EQ(index.discriminant2, 0);
}

// Every table is a complete prefix code: each symbol decodes back from its own bits.
TEST(JxrVlc, EveryCodeDecodesToItsSymbol)
{
    const JxrVlcKind kinds[] = { JxrVlcKind::AbsLevel, JxrVlcKind::NumBlockCBP, JxrVlcKind::Index,
        JxrVlcKind::FirstIndex, JxrVlcKind::QuadrantPattern, JxrVlcKind::QuadrantPatternYUV };
    for (JxrVlcKind kind : kinds) {
        for (int t = 0; t < vlcTableCount(kind); ++t) {
            const JxrVlcTable* table = vlcTable(kind, t);
            ASSERT_NE(table, nullptr);
            double kraft = 0;
            for (int s = 0; s < table->symbolCount; ++s) {
                JxrStream out;
                encodeVlc(out, *table, s);
                out.putBits(0, 7);
                out.flushBits();
                JxrStream in(out.data(), size_t(out.size()));
                EXPECT_EQ(decodeVlc(in, *table), s) << int(kind) << " table " << t;
                kraft += 1.0 / double(1u << table->symbols[s].length);
            }
            EXPECT_EQ(kraft, 1.0) << int(kind) << " table " << t;
        }
    }
}

// The block pattern is coded against the model's state: inverted in state 2, so that a
// macroblock with all 16 blocks coded costs nothing; predicted from the neighbour in state 0.
TEST(JxrCoding, BlockPatternPrediction)
{
    EXPECT_EQ(unpredictBlockPattern(0xFFFF, 2, 16, 0), 0u);
    EXPECT_EQ(unpredictBlockPattern(0xFF, 2, 8, 1), 0u);
    EXPECT_EQ(unpredictBlockPattern(0xF, 2, 4, 1), 0u);
    EXPECT_EQ(unpredictBlockPattern(0x1234, 1, 16, 1), 0x1234u);
    // State 0: the first block chains from the neighbour, the rest from each other, so a
    // uniform pattern whose neighbour agrees codes as 0.
    EXPECT_EQ(unpredictBlockPattern(0xFFFF, 0, 16, 1), 0u);
    EXPECT_EQ(unpredictBlockPattern(0, 0, 16, 0), 0u);
    EXPECT_EQ(unpredictBlockPattern(0xFF, 0, 8, 1), 0u);
    uint32_t state = 3;
    for (int round = 0; round < 2000; ++round) {
        int blocks = round % 3 == 0 ? 16 : round % 3 == 1 ? 8 : 4;
        uint32_t actual = nextRandom(state) & ((1u << blocks) - 1);
        int modelState = int(nextRandom(state) % 3);
        uint32_t neighbour = nextRandom(state) & 1;
        uint32_t coded = unpredictBlockPattern(actual, modelState, blocks, neighbour);
        ASSERT_EQ(predictBlockPattern(coded, modelState, blocks, neighbour), actual) << round;
    }

    JxrCodingState coding;
    coding.resetHP();
    coding.updateBlockPatternModel(0, 16);
    coding.updateBlockPatternModel(0, 16);
    EXPECT_EQ(coding.cbpState[0], 2); // many coded blocks: the inverted form pays
    coding.resetHP();
    coding.updateBlockPatternModel(1, 0);
    coding.updateBlockPatternModel(1, 0);
    EXPECT_EQ(coding.cbpState[1], 1); // few coded blocks: the plain form pays
}

// An adaptive scan moves a position ahead only when its count passes the one before it, and
// keeps its order when only the totals are reset.
TEST(JxrCoding, AdaptiveScanExchangesOnStrictlyHigherCount)
{
    JxrScan scan {};
    scan.reset(lowpassScanOrder);
    EXPECT_EQ(scan.place(2), 1);
    EXPECT_EQ(scan.order[1], 1); // 31 is not above 32
    EXPECT_EQ(scan.place(2), 1);
    EXPECT_EQ(scan.place(2), 1); // 33 > 32: the two positions change places
    EXPECT_EQ(scan.order[0], 1);
    EXPECT_EQ(scan.order[1], 4);
    scan.resetTotals();
    EXPECT_EQ(scan.order[0], 1);
    EXPECT_EQ(scan.totals[0], 32);
}

// DC prediction: nothing at a tile's first macroblock, the upper neighbour in its first column,
// the left one in its first row.
TEST(JxrCoding, DCPredictionAtTileEdges)
{
    EXPECT_EQ(chooseDCPrediction(JxrInternalYOnly, 1, 0, 0, nullptr, nullptr, nullptr), JxrPrediction::None);
    EXPECT_EQ(chooseDCPrediction(JxrInternalYOnly, 1, 0, 3, nullptr, nullptr, nullptr), JxrPrediction::Top);
    EXPECT_EQ(chooseDCPrediction(JxrInternalYOnly, 1, 3, 0, nullptr, nullptr, nullptr), JxrPrediction::Left);
    EXPECT_EQ(dcPredictor(JxrPrediction::None, 10, 20, false), 0);
    EXPECT_EQ(dcPredictor(JxrPrediction::Both, 10, 21, false), 15);
    EXPECT_EQ(dcPredictor(JxrPrediction::Both, 10, 21, true), 16);
}
