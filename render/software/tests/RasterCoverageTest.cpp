/*
 * Checks how much of each pixel the raster finds covered by a shape. readCases loads reference
 * shapes and alphas, addContours turns a shape into edges at the case's factor, and render paints
 * it in opaque white so that the resulting alpha is the coverage. Further tests need no exact
 * reference: shapes sharing an edge must add up to full coverage, and the order in which shapes
 * arrive must not change the pixels.
 */
#include "render/software/CRaster.h"
#include "render/software/EdgeBuilder.h"
#include "render/software/tests/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace glimt::render;
using glimt::render::testing::RasterFixture;

namespace {

// One step of a contour. M and L keep their end point in v[0] and v[1]; Q keeps its control point
// there and its end point in v[2] and v[3]. Coordinates are in sixteenths of a pixel.
struct Segment {
    char kind;
    int64_t v[4];
};

// A shape with its reference alphas, listed row by row, width times height of them. The factor is
// the number of sub-pixels along each side of a pixel, and a rule other than "evenodd" is painted
// as non-zero.
struct CoverageCase {
    std::string name;
    std::string rule;
    int32_t factor;
    int32_t width;
    int32_t height;
    std::vector<std::vector<Segment>> contours;
    std::vector<uint32_t> expected;
};

// Reads coverage_table.txt, written by make_coverage_table.py with numpy.
std::vector<CoverageCase> readCases()
{
    std::ifstream in("coverage_table.txt");
    std::vector<CoverageCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        // Contour and expect lines belong to the latest case, so a case line must come before
        // them; with no case yet, back() would have nothing to refer to.
        if (word == "case") {
            CoverageCase c;
            words >> c.name >> c.rule >> c.factor >> c.width >> c.height;
            cases.push_back(c);
        } else if (word == "contour") {
            std::vector<Segment> contour;
            std::string kind;
            while (words >> kind) {
                Segment s { kind[0], {} };
                int count = kind == "Q" ? 4 : 2;
                for (int i = 0; i < count; ++i)
                    words >> s.v[i];
                contour.push_back(s);
            }
            cases.back().contours.push_back(contour);
        } else if (word == "expect") {
            uint32_t v;
            while (words >> v)
                cases.back().expected.push_back(v);
        }
    }
    return cases;
}

// From sixteenths of a pixel to sub-pixels, rounding down: 40 (2.5 pixels) gives 10 at factor 4,
// and 2 at factor 1, where the half is lost. Factor 16 keeps the value unchanged.
int32_t scaled(int64_t v, int32_t factor)
{
    return static_cast<int32_t>((v * factor) >> 4);
}

void addContours(EdgeBuilder& builder, const CoverageCase& c)
{
    for (const auto& contour : c.contours) {
        foundation::SPOINT start {}, current {};
        for (const Segment& s : contour) {
            foundation::SPOINT to { scaled(s.v[s.kind == 'Q' ? 2 : 0], c.factor), scaled(s.v[s.kind == 'Q' ? 3 : 1], c.factor) };
            if (s.kind == 'M') {
                start = current = to;
            } else if (s.kind == 'L') {
                builder.addLine(current, to);
                current = to;
            } else {
                builder.addCurve(current, { scaled(s.v[0], c.factor), scaled(s.v[1], c.factor) }, to);
                current = to;
            }
        }
        // Closes a contour that does not end where it began. Only the last start is remembered, so
        // each contour should hold a single M.
        if (!(current == start))
            builder.addLine(current, start);
    }
}

std::vector<uint32_t> render(const CoverageCase& c, bool floatEdges = false)
{
    RasterFixture fixture(c.width, c.height, c.factor);
    fixture.raster.setFloatEdges(floatEdges);
    RColor white;
    white.setSolid(nullptr, 255, 255, 255, 255);
    EdgeBuilder builder(&white, c.rule == "evenodd" ? kEvenOdd : kNonZero);
    addContours(builder, c);
    fixture.raster.addEdges(builder.list(&white));
    fixture.raster.paint();
    return fixture.alphas();
}

const std::vector<CoverageCase>& cases()
{
    // The file is parsed on first use and the table is then shared by the tests.
    static const std::vector<CoverageCase> table = readCases();
    return table;
}

} // namespace

TEST(RasterCoverage, MatchesSupersampledReference)
{
    // Without this check a missing table would leave the loop with no cases and the test would
    // pass.
    ASSERT_FALSE(cases().empty());
    for (const CoverageCase& c : cases()) {
        for (bool floatEdges : { false, true }) {
            std::vector<uint32_t> actual = render(c, floatEdges);
            ASSERT_EQ(actual.size(), c.expected.size()) << c.name;
            bool curved = c.name == "curved";
            // Line crossings are computed exactly as the reference rounds them; fixed-point
            // stepping may move a crossing by one column on a few sub-rows. Flattened curves
            // differ a little more.
            int64_t cells = static_cast<int64_t>(c.factor) * c.factor;
            // The alpha one sub-pixel is worth, rounded up. At factor 4 that is 255 / 16 + 1 = 16,
            // so a pixel may be off by 4 * 16 + 1 = 65, one column on each of its four sub-rows,
            // or by 129 when curved.
            int64_t cellValue = 255 / cells + 1;
            int64_t perPixel = (curved ? 2 * c.factor : c.factor) * cellValue + 1;
            // The sums may differ by a twentieth of the expected coverage plus four whole pixels,
            // which leaves small shapes some slack.
            int64_t total = 0, difference = 0;
            for (size_t i = 0; i < actual.size(); ++i) {
                int64_t d = std::llabs(int64_t(actual[i]) - int64_t(c.expected[i]));
                total += c.expected[i];
                difference += d;
                if (c.factor > 1)
                    EXPECT_LE(d, perPixel)
                        << c.name << " factor " << c.factor << " pixel " << i % c.width << "," << i / c.width;
            }
            // At factor 1 a crossing one column off changes a whole pixel; the sums must agree.
            EXPECT_LE(difference, total / 20 + 4 * 255) << c.name << " factor " << c.factor << " float " << floatEdges;
        }
    }
}

// Paints the two shapes separately and adds their alphas. The table must list both at the same
// factors, since looking up an absent factor yields an empty vector, and both on canvases 16
// pixels wide.
TEST(RasterCoverage, SharedEdgeSumsToFullCoverage)
{
    std::map<std::string, std::map<int32_t, std::vector<uint32_t>>> rendered;
    for (const CoverageCase& c : cases()) {
        if (c.name == "shared_left" || c.name == "shared_right")
            rendered[c.name][c.factor] = render(c);
    }
    ASSERT_EQ(rendered.size(), 2u);
    for (auto& [factor, left] : rendered["shared_left"]) {
        const std::vector<uint32_t>& right = rendered["shared_right"][factor];
        for (int32_t y = 2; y < 14; ++y) {
            for (int32_t x = 2; x < 14; ++x) {
                uint32_t sum = left[y * 16 + x] + right[y * 16 + x];
                // Each share is floored separately.
                EXPECT_GE(sum, 253u) << "factor " << factor << " at " << x << "," << y;
                EXPECT_LE(sum, 255u) << "factor " << factor << " at " << x << "," << y;
            }
        }
    }
}

TEST(RasterCoverage, SharedEdgeInOnePassLeavesNoSeam)
{
    for (int32_t factor : { 1, 2, 4, 8, 16 }) {
        RasterFixture fixture(16, 16, factor);
        RColor a, b;
        a.setSolid(nullptr, 255, 0, 0, 255);
        b.setSolid(nullptr, 0, 0, 255, 255);
        EdgeBuilder left(&a, kNonZero), right(&b, kNonZero);
        // Two triangles split the square from 2 to 14 along its diagonal from top right to bottom
        // left, so the pixels on the diagonal are shared by both colours.
        foundation::SPOINT p1[3] = { { 2 * factor, 2 * factor }, { 14 * factor, 2 * factor }, { 2 * factor, 14 * factor } };
        foundation::SPOINT p2[3] = { { 14 * factor, 2 * factor }, { 14 * factor, 14 * factor }, { 2 * factor, 14 * factor } };
        left.addPolygon(p1, 3);
        right.addPolygon(p2, 3);
        // Both lists go in before the single paint. Painted in two passes, a pixel half covered by
        // each would composite to about three quarters alpha instead of 255.
        fixture.raster.addEdges(left.list(&a));
        fixture.raster.addEdges(right.list(&b));
        fixture.raster.paint();
        for (int32_t y = 2; y < 14; ++y) {
            for (int32_t x = 2; x < 14; ++x)
                EXPECT_EQ(fixture.pixel(x, y) >> 24, 255u) << "factor " << factor << " at " << x << "," << y;
        }
    }
}

// Rows crowded with edges (hundreds of shapes starting on one row, or crossing each other
// all at once) take the raster's bulk sorts; the pixels must not depend on the order the
// shapes arrive in, and columns must be covered exactly where the shapes are.
TEST(RasterCoverage, CrowdedRowsPaintTheSameInAnyOrder)
{
    // 200 shapes at a spacing of 3 columns fill the width of 600 exactly.
    constexpr int32_t kWidth = 600, kHeight = 8, kShapes = 200, kFactor = 4;
    auto paint = [&](bool reversed, bool crossing) {
        RasterFixture fixture(kWidth, kHeight, kFactor);
        RColor solid;
        solid.setSolid(nullptr, 255, 0, 0, 255);
        EdgeBuilder builder(&solid, kNonZero);
        for (int32_t n = 0; n < kShapes; ++n) {
            int32_t i = reversed ? kShapes - 1 - n : n;
            // Columns 3i to 3i+1, or a band from column 3i at the top to the mirrored column
            // at the bottom, so that every band crosses every other one.
            int32_t top = 3 * i, bottom = crossing ? 3 * (kShapes - 1 - i) : top;
            // When crossing, shape 0 runs from column 0 down to column 597 and shape 199 runs the
            // other way.
            foundation::SPOINT corners[4] = { { top * kFactor, 0 }, { (top + 1) * kFactor, 0 },
                { (bottom + 1) * kFactor, kHeight * kFactor }, { bottom * kFactor, kHeight * kFactor } };
            builder.addPolygon(corners, 4);
        }
        // All the shapes share one non-zero fill, so overlaps count as covered once and cannot
        // depend on the order.
        fixture.raster.addEdges(builder.list(&solid));
        fixture.raster.paint();
        return fixture.alphas();
    };
    for (bool crossing : { false, true }) {
        std::vector<uint32_t> forward = paint(false, crossing);
        EXPECT_EQ(forward, paint(true, crossing)) << (crossing ? "crossing" : "columns");
        // Only the upright columns have a pattern known beforehand: columns 0, 3, 6 and so on are
        // full and the two after each are empty. Row 3 stands for the others, as the shapes do not
        // change from top to bottom.
        if (!crossing) {
            for (int32_t x = 0; x < kWidth; ++x)
                EXPECT_EQ(forward[3 * kWidth + x], x % 3 == 0 && x < 3 * kShapes ? 255u : 0u) << "column " << x;
        }
    }
}
