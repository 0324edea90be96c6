/*
 * Checks the blur from the numbers computed for one pass, through single rows and byte planes, up
 * to whole pictures and the surface filter. Input pixels come from a seeded generator, so a line
 * of the reference table can name its input by kind, size and seed instead of listing it. blurRow
 * sends one row through a pass and is the yardstick for blurring many rows at once. A pass writes
 * its result transposed: pixel i of source row j is read back at index i * rows + j.
 */
#include "render/software/BlurPass.h"
#include "render/software/SurfaceFilters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::render {
namespace {

// The generator of make_blur_table.py: a 32-bit linear congruential generator whose draws
// yield their top byte.
class Generator {
public:
    explicit Generator(uint32_t seed)
        : m_state(seed)
    {
    }
    uint32_t byte()
    {
        // The state steps before the byte is taken, so the seed itself is never a draw. The
        // recurrence relies on unsigned arithmetic wrapping at 32 bits.
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 24;
    }

private:
    uint32_t m_state;
};

// Any kind but "opaque", such as the "clear" passed below, gives a mixed picture: a pick below 64
// is an empty pixel, 64 to 79 is colour under zero alpha, and the rest is premultiplied colour.
// The number and order of draws are part of the input: one draw more or fewer shifts every later
// pixel, and the table's results no longer match.
std::vector<uint32_t> pixelsOf(const std::string& kind, size_t count, uint32_t seed)
{
    Generator g(seed);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; ++i) {
        if (kind == "opaque") {
            // Each initialiser finishes before the next starts, so red, green and blue take
            // consecutive draws. Calls gathered into one expression could run in another order.
            uint32_t red = g.byte(), green = g.byte(), blue = g.byte();
            out.push_back(0xFF000000u | red << 16 | green << 8 | blue);
            continue;
        }
        uint32_t pick = g.byte();
        if (pick < 64) {
            out.push_back(0);
        } else if (pick < 80) {
            uint32_t red = g.byte(), green = g.byte(), blue = g.byte();
            out.push_back(red << 16 | green << 8 | blue);
        } else {
            uint32_t alpha = g.byte();
            // The remainder by alpha + 1 keeps each channel at or below alpha: alpha 100 allows 0
            // to 100, alpha 0 only 0, and alpha 255 keeps the byte as drawn.
            uint32_t red = g.byte() % (alpha + 1), green = g.byte() % (alpha + 1), blue = g.byte() % (alpha + 1);
            out.push_back(alpha << 24 | red << 16 | green << 8 | blue);
        }
    }
    return out;
}

// 32-bit FNV-1a over the four bytes of each word, lowest byte first whatever the host's byte
// order, so that a single number in the table can stand for a whole row.
uint32_t fnv(const std::vector<uint32_t>& words)
{
    uint32_t h = 0x811C9DC5u;
    for (uint32_t w : words) {
        for (int shift = 0; shift < 32; shift += 8)
            h = (h ^ ((w >> shift) & 0xFF)) * 0x01000193u;
    }
    return h;
}

std::vector<uint32_t> blurRow(const std::vector<uint32_t>& row, double blur, int32_t quality)
{
    std::vector<uint32_t> out(row.size(), 0);
    // With one row the transposed output is a column one pixel wide, so a destination stride of 4
    // bytes puts the results side by side in out.
    blurAxisPass(reinterpret_cast<const uint8_t*>(row.data()), ptrdiff_t(row.size()) * 4,
        reinterpret_cast<uint8_t*>(out.data()), 4, int32_t(row.size()), 1, quality, blur);
    return out;
}

std::string passFields(const BlurPass& p)
{
    std::ostringstream out;
    // The field order and the single spaces are the format of the expected text on a "pass" line,
    // which is compared as one string.
    out << p.radius << ' ' << p.reach << ' ' << p.totalShift << ' ' << p.reciprocalInteger << ' '
        << p.reciprocalFraction << ' ' << p.reciprocal24 << ' ' << p.initialWeight << ' ' << p.subShift << ' '
        << p.endWeight << ' ' << p.complement << ' ' << p.endShift << ' ' << p.complementShift << ' ' << p.middleCount;
    return out.str();
}

// blur_table.txt comes from make_blur_table.py, which blurs one channel at a time in plain
// integers and checks its one-pass results against scipy's float convolution.
TEST(BlurPass, MatchesTheIntegerReference)
{
    std::ifstream in("blur_table.txt");
    ASSERT_TRUE(in) << "blur_table.txt";
    std::string line;
    // A line holds its kind, its inputs, a colon standing as a word of its own, and the expected
    // result. A blank line or an unknown kind reaches FAIL, which ends the test.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, colon;
        words >> kind;
        if (kind == "pass") {
            int32_t n = 0;
            double blur = 0;
            words >> n >> blur >> colon;
            std::string expected;
            // std::ws drops the space after the colon; the rest of the line is then either the
            // fields or "none", the text used when computeBlurPass returns false.
            std::getline(words >> std::ws, expected);
            BlurPass pass;
            EXPECT_EQ(computeBlurPass(n, blur, pass) ? passFields(pass) : "none", expected) << line;
        } else if (kind == "row") {
            int32_t n = 0, quality = 0;
            double blur = 0, scale = 0;
            std::string pixels, hash;
            uint32_t seed = 0;
            words >> n >> blur >> scale >> quality >> pixels >> seed >> colon >> hash;
            std::vector<uint32_t> out = blurRow(pixelsOf(pixels, size_t(n), seed), effectiveBlur(blur, scale), quality);
            EXPECT_EQ(fnv(out), uint32_t(std::stoul(hash, nullptr, 16))) << line;
        } else if (kind == "rect") {
            int32_t width = 0, height = 0, quality = 0;
            double blurX = 0, blurY = 0;
            std::string pixels;
            uint32_t seed = 0;
            words >> width >> height >> blurX >> blurY >> quality >> pixels >> seed >> colon;
            std::vector<uint32_t> picture = pixelsOf(pixels, size_t(width) * size_t(height), seed);
            ASSERT_TRUE(blurPixelsInPlace(reinterpret_cast<uint8_t*>(picture.data()), ptrdiff_t(width) * 4, width,
                height, blurX, blurY, quality));
            // The expected pixels follow as hexadecimal words in row order. The assertion stops at
            // the first wrong pixel; a line that ends early leaves word empty, and std::stoul
            // throws.
            for (size_t i = 0; i < picture.size(); ++i) {
                std::string word;
                words >> word;
                ASSERT_EQ(picture[i], uint32_t(std::stoul(word, nullptr, 16)))
                    << "pixel " << i << ": " << line.substr(0, 60);
            }
        } else {
            FAIL() << line;
        }
    }
}

// Rows blurred together (four at a time through vectors where the processor has them, the
// rest alone) give each row what blurring it alone gives, written as the same columns.
TEST(BlurPass, RowsBlurredTogetherMatchEachRowAlone)
{
    const double blurs[] = { 1.0, 1.5, 2, 2.25, 3.7, 4, 7.99, 16.5, 100, 255 };
    const int32_t lengths[] = { 2, 3, 5, 100, 1000 };
    // Five groups of four (a whole block of four groups and one more), and three rows alone.
    const int32_t rows = 23;
    for (double blur : blurs) {
        for (int32_t n : lengths) {
            for (int32_t quality = 1; quality <= 3; ++quality) {
                for (const char* kind : { "clear", "opaque" }) {
                    // The seed depends on length and quality but not on the blur, so all blurs of
                    // one length and quality work on the same picture.
                    std::vector<uint32_t> picture = pixelsOf(kind, size_t(n) * rows, uint32_t(n * 31 + quality));
                    std::vector<uint32_t> columns(picture.size(), 0);
                    blurAxisPass(reinterpret_cast<const uint8_t*>(picture.data()), ptrdiff_t(n) * 4,
                        reinterpret_cast<uint8_t*>(columns.data()), ptrdiff_t(rows) * 4, n, rows, quality, blur);
                    for (int32_t j = 0; j < rows; ++j) {
                        std::vector<uint32_t> row(
                            picture.begin() + ptrdiff_t(j) * n, picture.begin() + ptrdiff_t(j + 1) * n);
                        std::vector<uint32_t> alone = blurRow(row, blur, quality);
                        // Counting the mismatches gives one report for a bad row instead of up to
                        // 1000.
                        int mismatches = 0;
                        for (int32_t i = 0; i < n; ++i)
                            mismatches += columns[size_t(i) * rows + size_t(j)] != alone[size_t(i)];
                        EXPECT_EQ(mismatches, 0)
                            << "blur " << blur << " n " << n << " quality " << quality << " " << kind << " row " << j;
                    }
                }
            }
        }
    }
}

// Byte planes (a shadow's alpha) blurred sixteen rows at a time give each row what blurring
// it alone gives.
TEST(BlurPass, PlaneRowsBlurredTogetherMatchEachRowAlone)
{
    const double blurs[] = { 1.5, 2, 3.7, 7.99, 16.5, 100, 255 };
    const int32_t lengths[] = { 3, 17, 100, 700 };
    // Five groups of sixteen and three rows alone.
    const int32_t rows = 83;
    for (double blur : blurs) {
        for (int32_t n : lengths) {
            for (int32_t quality = 1; quality <= 3; ++quality) {
                std::vector<uint32_t> picture = pixelsOf("clear", size_t(n) * rows, uint32_t(n * 17 + quality));
                std::vector<uint8_t> plane(picture.size()), columns(picture.size(), 0);
                for (size_t i = 0; i < picture.size(); ++i)
                    plane[i] = uint8_t(picture[i] >> 24);
                // Strides are in bytes, and a plane has one byte per pixel: n from row to row in
                // the source, rows in the transposed destination.
                blurAlphaPass(plane.data(), n, columns.data(), rows, n, rows, quality, blur);
                for (int32_t j = 0; j < rows; ++j) {
                    std::vector<uint8_t> alone(size_t(n), 0);
                    blurAlphaPass(plane.data() + ptrdiff_t(j) * n, n, alone.data(), 1, n, 1, quality, blur);
                    int mismatches = 0;
                    for (int32_t i = 0; i < n; ++i)
                        mismatches += columns[size_t(i) * rows + size_t(j)] != alone[size_t(i)];
                    EXPECT_EQ(mismatches, 0) << "blur " << blur << " n " << n << " quality " << quality << " row " << j;
                }
            }
        }
    }
}

// blurX 2 weighs left, centre and right 16, 32 and 16 of 64; the row's ends repeat outward.
TEST(BlurPass, WeightsOfSmallBlurs)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> row;
        double blur;
        std::vector<uint32_t> expected;
    };
    // Fractions are dropped. At blur 2, 255 * 16 / 64 = 63.75 gives 0x3F and 255 * 32 / 64 = 127.5
    // gives 0x7F; a first pixel repeated outward counts 16 + 32, so 191.25 gives 0xBF. At blur 1.5
    // the ends weigh 0.25 against a centre of 1, that is 1/6 and 2/3 of the sum: 42.5 gives 0x2A
    // and 170 gives 0xAA.
    const Case cases[] = {
        { "single pixel spreads 16/32/16", { 0, 0, 0xFFFFFFFF, 0, 0 }, 2.0,
            { 0, 0x3F3F3F3F, 0x7F7F7F7F, 0x3F3F3F3F, 0 } },
        { "first pixel repeated outward", { 0xFF000000, 0, 0, 0, 0 }, 2.0, { 0xBF000000, 0x3F000000, 0, 0, 0 } },
        { "half-weight ends of 1.5", { 0, 0, 0xFF000000, 0, 0 }, 1.5, { 0, 0x2A000000, 0xAA000000, 0x2A000000, 0 } },
        { "colour without alpha stays out", { 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0, 0 }, 2.0, { 0, 0, 0, 0, 0 } },
        { "a row of two is never blurred", { 0xFF000000, 0 }, 255.0, { 0xFF000000, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(blurRow(c.row, c.blur, 1), c.expected) << c.name;
}

TEST(BlurFilter, QualityZeroAndUnitBlursLeaveThePixelsAndTheOutsetFollowsTheReach)
{
    struct Case {
        double blurX;
        double blurY;
        int32_t quality;
        int32_t outset;
        bool changes;
    };
    // The outset need not be 0 when the pixels stay as they are: unit blurs at quality 3 change
    // nothing yet report 2.
    const Case cases[] = {
        { 4, 4, 0, 0, false },
        { 1, 1, 3, 2, false },
        { 4, 4, 1, 2, true },
        { 2, 16.5, 2, 18, true },
        { 255, 2, 15, 893, true },
    };
    std::vector<uint32_t> picture = pixelsOf("clear", 40 * 30, 7);
    for (const Case& c : cases) {
        FilterRecord record;
        record.kind = FilterKind::Blur;
        record.blurX = c.blurX;
        record.blurY = c.blurY;
        record.passes = c.quality;
        std::unique_ptr<SurfaceFilter> filter = makeSurfaceFilter(record);
        // The filter works in place, so each case gets its own copy and picture stays the
        // untouched original to compare with.
        std::vector<uint32_t> pixels = picture;
        filter->apply(reinterpret_cast<uint8_t*>(pixels.data()), 40 * 4, 40, 30);
        EXPECT_EQ(filter->outset(), c.outset) << c.blurX << " " << c.blurY << " " << c.quality;
        EXPECT_EQ(pixels != picture, c.changes) << c.blurX << " " << c.blurY << " " << c.quality;
    }
}

} // namespace
} // namespace glimt::render
