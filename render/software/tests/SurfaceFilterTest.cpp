#include "render/software/SurfaceFilters.h"

#include "bitmap/tests/ShaderAssembler.h"
#include "foundation/geometry/Geometry.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/BlurPass.h"
#include "render/software/FilterList.h"
#include "render/software/tests/ProgramShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::render {
namespace {

struct Picture {
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> pixels;
};

std::vector<uint32_t> hexWords(std::istream& in)
{
    std::vector<uint32_t> out;
    std::string word;
    while (in >> word && word != ":")
        out.push_back(uint32_t(std::stoul(word, nullptr, 16)));
    return out;
}

std::vector<float> numbers(std::istream& in)
{
    std::vector<float> out;
    std::string word;
    while (in >> word && word != ":")
        out.push_back(std::stof(word));
    return out;
}

// The largest difference of any channel between two pictures, and where.
std::string compare(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected, int tolerance)
{
    if (got.size() != expected.size())
        return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            int a = int((got[i] >> shift) & 0xFF), b = int((expected[i] >> shift) & 0xFF);
            if (std::abs(a - b) > tolerance) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel %zu: %08x, expected %08x", i, got[i], expected[i]);
                return text;
            }
        }
    }
    return "";
}

std::vector<uint32_t> run(const FilterRecord& record, const Picture& picture)
{
    std::vector<uint32_t> pixels = picture.pixels;
    makeSurfaceFilter(record)->apply(
        reinterpret_cast<uint8_t*>(pixels.data()), picture.width * 4, picture.width, picture.height);
    return pixels;
}

std::shared_ptr<bitmap::Canvas> canvasOf(const Picture& picture)
{
    auto canvas = std::make_shared<bitmap::MemoryCanvas>(nullptr, picture.width, picture.height, 2);
    EXPECT_TRUE(canvas->lock(nullptr));
    for (int32_t y = 0; y < picture.height; ++y) {
        std::memcpy(canvas->getBits() + size_t(y) * size_t(canvas->getRowBytes()),
            &picture.pixels[size_t(y) * size_t(picture.width)], size_t(picture.width) * 4);
    }
    canvas->unlock(0);
    return canvas;
}

// filter_table.txt comes from make_filter_tables.py: the convolution and displacement rules
// computed with numpy, and ImageMagick's own convolutions of an opaque picture. Sums are
// single floats here and doubles there, so a channel may differ by one where a sum falls
// on a half.
TEST(SurfaceFilters, ConvolutionAndDisplacementMatchTheReferences)
{
    std::ifstream in("filter_table.txt");
    ASSERT_TRUE(in) << "filter_table.txt";
    std::map<std::string, Picture> pictures;
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind == "picture") {
            Picture& p = pictures[name];
            std::string colon;
            words >> p.width >> p.height >> colon;
            p.pixels = hexWords(words);
            continue;
        }
        ASSERT_TRUE(pictures.count(name)) << line;
        const Picture& source = pictures[name];
        FilterRecord f;
        std::string colon;
        if (kind == "convolution" || kind == "magick") {
            f.kind = FilterKind::Convolution;
            words >> f.matrixX >> f.matrixY;
            if (kind == "convolution") {
                int preserve = 0, clamp = 0;
                std::string colour;
                words >> f.divisor >> f.bias >> preserve >> clamp >> colour;
                f.preserveAlpha = preserve;
                f.clamp = clamp;
                f.colour = uint32_t(std::stoul(colour, nullptr, 16));
            }
            words >> colon;
            f.kernel = numbers(words);
        } else if (kind == "displacement") {
            f.kind = FilterKind::DisplacementMap;
            std::string map, colour;
            int mode = 0;
            words >> map >> f.displacement.mapPointX >> f.displacement.mapPointY >> f.displacement.componentX >> f.displacement.componentY >> f.displacement.scaleX >> f.displacement.scaleY >> mode
                >> colour >> colon;
            f.displacement.mode = DisplacementMode(mode);
            f.displacement.color = uint32_t(std::stoul(colour, nullptr, 16));
            f.displacement.map = canvasOf(pictures[map]);
        } else {
            FAIL() << line;
        }
        std::vector<uint32_t> expected = hexWords(words);
        EXPECT_EQ(compare(run(f, source), expected, 1), "") << line.substr(0, 80);
        ++checked;
    }
    EXPECT_EQ(checked, 22);
}

// The gradient filters over a ramp that only fades one colour in draw what the plain filter
// of that colour draws. (An inner gradient glow reads the object's alpha where an inner glow
// reads its complement, so the two have no such match.)
TEST(SurfaceFilters, GradientFiltersOfOneColourDrawThePlainFilter)
{
    Picture square { 24, 24, std::vector<uint32_t>(24 * 24, 0) };
    for (int32_t y = 8; y < 16; ++y) {
        for (int32_t x = 6; x < 18; ++x)
            square.pixels[size_t(y) * 24 + size_t(x)] = 0xFF2040C0;
    }
    struct Case {
        const char* what;
        FilterKind plain;
        FilterKind gradient;
        bool inner;
        bool full;
        // Gradient stops (ratio, 0xAARRGGBB).
        std::vector<std::pair<uint8_t, uint32_t>> stops;
        int tolerance;
    };
    const Case cases[] = {
        { "outer glow", FilterKind::Glow, FilterKind::GradientGlow, false, false,
            { { 0, 0x00FF8000 }, { 255, 0xFFFF8000 } }, 2 },
        { "inner bevel", FilterKind::Bevel, FilterKind::GradientBevel, true, false,
            { { 0, 0xFF000000 }, { 127, 0x00000000 }, { 128, 0x00FFFFFF }, { 255, 0xFFFFFFFF } }, 4 },
        { "full bevel", FilterKind::Bevel, FilterKind::GradientBevel, false, true,
            { { 0, 0xFF000000 }, { 127, 0x00000000 }, { 128, 0x00FFFFFF }, { 255, 0xFFFFFFFF } }, 4 },
    };
    for (const Case& c : cases) {
        FilterRecord plain;
        plain.kind = c.plain;
        plain.colour = c.plain == FilterKind::Bevel ? 0xFFFFFFFF : 0xFFFF8000;
        plain.shadowColour = 0xFF000000;
        plain.distance = c.plain == FilterKind::Glow ? 0 : 3;
        plain.blurX = plain.blurY = 5;
        plain.passes = 2;
        plain.strength = 512;
        plain.inner = c.inner;
        plain.onTop = c.full;
        FilterRecord gradient = plain;
        gradient.kind = c.gradient;
        for (const auto& [ratio, colour] : c.stops) {
            gradient.ratios.push_back(ratio);
            gradient.gradientColours.push_back(colour);
        }
        std::vector<uint32_t> expected = run(plain, square);
        std::vector<uint32_t> got = run(gradient, square);
        EXPECT_EQ(compare(got, expected, c.tolerance), "") << c.what;
        // And the filter draws something beyond the square.
        EXPECT_NE(got, square.pixels) << c.what;
    }
}

// Displacement filters keep every setting and their map through a list's copy (a list's
// bytes leave them out), and a displacement filter with no map leaves the pixels as they are.
TEST(SurfaceFilters, DisplacementSettingsRoundTripAndAMissingMapDrawsNothing)
{
    FilterRecord f;
    f.kind = FilterKind::DisplacementMap;
    f.displacement.mapPointX = -3;
    f.displacement.mapPointY = 70000;
    f.displacement.componentX = kChannelAlpha;
    f.displacement.componentY = kChannelGreen;
    f.displacement.scaleX = -12.5f;
    f.displacement.scaleY = 65535;
    f.displacement.mode = DisplacementMode::Color;
    f.displacement.color = 0x80112233;
    FilterList list = FilterList::fromRecords({ f });
    FilterList copy = list;
    std::vector<FilterRecord> read = copy.records();
    ASSERT_EQ(read.size(), 1u);
    const FilterRecord& r = read[0];
    EXPECT_EQ(r.kind, FilterKind::DisplacementMap);
    EXPECT_EQ(r.displacement.mapPointX, -3);
    EXPECT_EQ(r.displacement.mapPointY, 70000);
    EXPECT_EQ(r.displacement.componentX, uint32_t(kChannelAlpha));
    EXPECT_EQ(r.displacement.componentY, uint32_t(kChannelGreen));
    EXPECT_EQ(r.displacement.scaleX, -12.5f);
    EXPECT_EQ(r.displacement.scaleY, 65535.0f);
    EXPECT_EQ(r.displacement.mode, DisplacementMode::Color);
    EXPECT_EQ(r.displacement.color, 0x80112233u);
    EXPECT_EQ(r.displacement.map, nullptr);
    EXPECT_EQ(writeFilterList(read), std::vector<uint8_t> { 0 });

    Picture tiny { 2, 1, { 0xFF102030, 0x80402010 } };
    EXPECT_EQ(run(r, tiny), tiny.pixels);
    f.displacement.map = canvasOf({ 1, 1, { 0xFFFFFFFF } });
    FilterList mapped = FilterList::fromRecords({ f });
    EXPECT_EQ(FilterList(mapped).records()[0].displacement.map, f.displacement.map);
}

// A divisor of 0 divides by 1, a kernel of zero size or of values that are not numbers
// draws nothing odd, and the largest kernel runs over a picture smaller than itself.
TEST(SurfaceFilters, ConvolutionEdgeSettings)
{
    Picture one { 1, 1, { 0xFF804020 } };
    FilterRecord f;
    f.kind = FilterKind::Convolution;
    f.matrixX = f.matrixY = 1;
    f.kernel = { 1 };
    f.divisor = 0;
    EXPECT_EQ(run(f, one), one.pixels);
    f.kernel = { std::nanf("") };
    EXPECT_EQ(run(f, one)[0], 0xFF000000u);
    f.matrixX = 0;
    EXPECT_EQ(run(f, one), one.pixels);
    f.matrixX = f.matrixY = 15;
    f.kernel.assign(225, 1.0f);
    f.divisor = 225;
    EXPECT_EQ(compare(run(f, one), one.pixels, 1), "");
}

// Convolution records keep kernels wider than 15 whole: a 17 x 3 kernel written and read back
// is the same, and one wider than a record's byte keeps its top left 255 columns, row by row.
TEST(SurfaceFilters, ConvolutionRecordsKeepLargeKernels)
{
    struct Case {
        int32_t columns, rows;
        int32_t writtenColumns;
    };
    for (const Case c : { Case { 17, 3, 17 }, Case { 16, 1, 16 }, Case { 300, 2, 255 } }) {
        FilterRecord f;
        f.kind = FilterKind::Convolution;
        f.matrixX = c.columns;
        f.matrixY = c.rows;
        for (int32_t k = 0; k < c.columns * c.rows; ++k)
            f.kernel.push_back(float(k));
        std::vector<uint8_t> bytes = writeFilterList({ f });
        std::vector<FilterRecord> read;
        ASSERT_TRUE(readFilterList(bytes.data(), bytes.size(), read)) << c.columns;
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].matrixX, c.writtenColumns);
        EXPECT_EQ(read[0].matrixY, c.rows);
        ASSERT_EQ(read[0].kernel.size(), size_t(c.writtenColumns * c.rows));
        for (int32_t row = 0; row < c.rows; ++row) {
            for (int32_t column = 0; column < c.writtenColumns; ++column)
                ASSERT_EQ(read[0].kernel[size_t(row * c.writtenColumns + column)], float(row * c.columns + column))
                    << c.columns << ": " << column << ", " << row;
        }
    }
}

// The route a matrix takes, and what each route makes of a pixel: the alpha-only route
// scales the stored bytes, the integer route truncates 11-bit fixed point, the double
// route rounds to nearest; a pixel of nothing takes the offsets.
TEST(SurfaceFilters, ColorMatrixRoutes)
{
    using M = std::array<float, 20>;
    const M identity { 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 };
    auto with = [&](std::initializer_list<std::pair<size_t, float>> entries) {
        M m = identity;
        for (const auto& [index, value] : entries)
            m[index] = value;
        return m;
    };
    struct Case {
        const char* name;
        M matrix;
        ColorMatrixRoute route;
        uint32_t pixel;
        uint32_t expected;
    };
    const Case cases[] = {
        { "identity", identity, ColorMatrixRoute::AlphaOnly, 0x80402010, 0x80402010 },
        { "alpha halved halves every byte", with({ { 18, 0.5f } }), ColorMatrixRoute::AlphaOnly, 0x80402010,
            0x40201008 },
        { "alpha zero", with({ { 18, 0.0f } }), ColorMatrixRoute::AlphaOnly, 0xFFFFFFFF, 0 },
        { "alpha 1.5", with({ { 18, 1.5f } }), ColorMatrixRoute::Integer, 0xA0A00000, 0xF0F00000 },
        { "alpha 1.5 clamps at 255", with({ { 18, 1.5f } }), ColorMatrixRoute::Integer, 0xC8C80000, 0xFFFF0000 },
        { "negative alpha scale", with({ { 18, -0.1f } }), ColorMatrixRoute::Integer, 0xFF102030, 0 },
        { "alpha offset", with({ { 19, 1.0f } }), ColorMatrixRoute::Integer, 0xFF102030, 0xFF102030 },
        { "integer truncates", with({ { 0, 0.9f } }), ColorMatrixRoute::Integer, 0xFF030405, 0xFF020405 },
        { "a multiplier of 16 rounds", with({ { 0, 0.9f }, { 18, 16.0f } }), ColorMatrixRoute::Float, 0xFF030405,
            0xFF030405 },
        { "a row summing to 15.6 stays integer", with({ { 1, 14.6f } }), ColorMatrixRoute::Integer, 0xFF000100,
            0xFF0E0100 },
        { "negative 16 rounds", with({ { 1, -16.0f } }), ColorMatrixRoute::Float, 0xFF800100, 0xFF700100 },
        { "offset above 8000", with({ { 9, 8001.0f } }), ColorMatrixRoute::Float, 0xFF000000, 0xFF00FF00 },
        { "nothing takes the offsets", with({ { 4, 10 }, { 9, 20 }, { 14, 30 }, { 19, 255 } }),
            ColorMatrixRoute::Integer, 0, 0xFF0A141E },
        { "nothing with no alpha offset", with({ { 4, 10 }, { 9, 20 }, { 14, 30 } }), ColorMatrixRoute::Integer, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorMatrixRouteOf(c.matrix), c.route) << c.name;
        FilterRecord f;
        f.kind = FilterKind::ColorMatrix;
        f.matrix = c.matrix;
        EXPECT_EQ(run(f, { 1, 1, { c.pixel } })[0], c.expected) << c.name;
    }
}

// The pictures of make_shadow_table.py: a soft-edged disc, or a hard block with a
// translucent corner, with room around them for the effect.
Picture shadowPicture(const std::string& name)
{
    Picture p { 26, 22, {} };
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            if (name == "disc") {
                int32_t d2 = (2 * x - 25) * (2 * x - 25) + (2 * y - 21) * (2 * y - 21);
                uint32_t alpha = d2 < 100 ? 255 : uint32_t(std::max(0, 255 - (d2 - 100) * 3));
                p.pixels.push_back(foundation::scalePixelByAlpha(0xFF3080E0, alpha));
            } else if (x >= 8 && x < 18 && y >= 7 && y < 15) {
                p.pixels.push_back(x >= 15 && y >= 12 ? 0x80401008 : 0xFFC02040);
            } else {
                p.pixels.push_back(0);
            }
        }
    }
    return p;
}

uint32_t fnv(const std::vector<uint32_t>& words)
{
    uint32_t h = 0x811C9DC5u;
    for (uint32_t w : words) {
        for (int shift = 0; shift < 32; shift += 8)
            h = (h ^ ((w >> shift) & 0xFF)) * 0x01000193u;
    }
    return h;
}

// shadow_table.txt comes from make_shadow_table.py, a port of the filter in plain integers:
// every kind with inner, knockout, hideObject and full settings, fractional blurs and
// sub-pixel offsets.
TEST(SurfaceFilters, ShadowFamilyMatchesThePort)
{
    std::ifstream in("shadow_table.txt");
    ASSERT_TRUE(in) << "shadow_table.txt";
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, colour, second, picture, stops, colon, hash;
        int kind = 0, inner = 0, knockout = 0, show = 0, onTop = 0;
        FilterRecord f;
        words >> word >> kind >> colour >> second >> f.blurX >> f.blurY >> f.passes >> f.strength >> f.angle
            >> f.distance >> inner >> knockout >> show >> onTop >> picture >> stops >> colon >> hash;
        f.kind = FilterKind(kind);
        f.colour = uint32_t(std::stoul(colour, nullptr, 16));
        f.shadowColour = uint32_t(std::stoul(second, nullptr, 16));
        f.inner = inner;
        f.knockout = knockout;
        f.compositeSource = show;
        f.onTop = onTop;
        std::istringstream stopWords(stops == "-" ? "" : stops);
        std::string stop;
        while (std::getline(stopWords, stop, ',')) {
            size_t colonAt = stop.find(':');
            f.ratios.push_back(uint8_t(std::stoul(stop.substr(0, colonAt))));
            f.gradientColours.push_back(uint32_t(std::stoul(stop.substr(colonAt + 1), nullptr, 16)));
        }
        EXPECT_EQ(fnv(run(f, shadowPicture(picture))), uint32_t(std::stoul(hash, nullptr, 16))) << line;
    }
}

// Offsets in whole pixels and 1/256 parts, as the shadow samples its plane.
TEST(SurfaceFilters, ShadowOffsets)
{
    struct Case {
        double angle;
        double distance;
        int32_t ix, iy, fx, fy;
    };
    const double quarter = 1.5707963267948966;
    const Case cases[] = {
        { 0, 0, 0, 0, 0, 0 },
        { quarter / 2, 4, 2, 2, 212, 212 },
        { std::nan(""), 3, 3, 0, 0, 0 },
        { quarter, std::nan(""), 0, 0, 0, 0 },
        { 0, 1.5, 1, 0, 128, 0 },
        { 2 * quarter, 1.5, -2, 0, 128, 0 },
    };
    for (const Case& c : cases) {
        ShadowOffset o = shadowOffsetOf(c.angle, c.distance, 1, 1);
        EXPECT_EQ((std::vector<int32_t> { o.ix, o.iy, o.fx, o.fy }), (std::vector<int32_t> { c.ix, c.iy, c.fx, c.fy }))
            << c.angle << " " << c.distance;
    }
}

// A shadow or bevel cast hundreds of pixels away, left, right, up or down, falls wholly off the
// surface: only the object remains, and the object's alpha is never copied from outside the
// plane that holds it.
TEST(SurfaceFilters, EffectsCastFarAwayLeaveOnlyTheObject)
{
    Picture picture { 12, 10, std::vector<uint32_t>(120, 0) };
    for (int32_t y = 3; y < 7; ++y)
        for (int32_t x = 2; x < 9; ++x)
            picture.pixels[size_t(y * 12 + x)] = 0xFF3060A0u;
    const double quarter = 1.5707963267948966;
    for (FilterKind kind : { FilterKind::DropShadow, FilterKind::Bevel }) {
        for (double angle : { 0.0, quarter, 2 * quarter, 3 * quarter }) {
            FilterRecord f;
            f.kind = kind;
            f.angle = angle;
            f.distance = 500;
            EXPECT_EQ(run(f, picture), picture.pixels) << int(kind) << " " << angle;
        }
    }
}

// A soft disc of colours over width x height: filters change every part of it.
Picture bandTestPicture(int32_t width, int32_t height)
{
    Picture picture { width, height, {} };
    int32_t cx = width / 2, cy = height / 2;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            int32_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            uint32_t alpha = d2 < 400 ? 255 : uint32_t(std::max(0, 255 - (d2 - 400) / 2));
            picture.pixels.push_back(foundation::scalePixelByAlpha(
                0xFF000000u | uint32_t(x * 2 & 0xFF) << 16 | uint32_t(y * 3 & 0xFF) << 8 | 0x40, alpha));
        }
    }
    return picture;
}

// One filter of each way of running: shadows, bevel, gradient glow, colour matrix,
// convolution, displacement (its map the picture), blur and shader.
std::vector<FilterRecord> bandTestRecords(const Picture& picture)
{
    std::vector<FilterRecord> records(7);
    records[0].kind = FilterKind::DropShadow;
    records[0].blurX = 5.5;
    records[1].kind = FilterKind::Bevel;
    records[1].onTop = true;
    records[2].kind = FilterKind::GradientGlow;
    records[2].ratios = { 0, 255 };
    records[2].gradientColours = { 0x00FF0000, 0xFFFFFF00 };
    records[3].kind = FilterKind::ColorMatrix;
    records[3].matrix[1] = 0.3f;
    records[4].kind = FilterKind::Convolution;
    records[4].matrixX = records[4].matrixY = 3;
    records[4].kernel = { 1, 2, 1, 2, 4, 2, 1, 2, 1 };
    records[4].divisor = 16;
    records[5].kind = FilterKind::DisplacementMap;
    records[5].displacement.map = canvasOf(picture);
    records[5].displacement.componentX = kChannelRed;
    records[5].displacement.componentY = kChannelGreen;
    records[5].displacement.scaleX = records[5].displacement.scaleY = 12;
    records[6].kind = FilterKind::Blur;
    records[6].blurX = records[6].blurY = 7.5;
    records[6].passes = 3;
    records.push_back({});
    records.back().kind = FilterKind::Shader;
    records.back().program = testing::swappedNeighbour(1);
    return records;
}

// Filters cut into bands over 15 workers write what one thread writes; the blur never cuts,
// the displacement map always does, the shader filter above 4,000 pixels (each band runs an
// interpreter of its own from its own first row).
TEST(SurfaceFilters, BandsOverWorkersMatchOneThread)
{
    BandWorkerPool pool(15);
    Picture picture = bandTestPicture(90, 70);
    std::vector<FilterRecord> records = bandTestRecords(picture);
    ASSERT_TRUE(records.back().program);
    for (const FilterRecord& record : records) {
        std::unique_ptr<SurfaceFilter> filter = makeSurfaceFilter(record);
        std::vector<uint32_t> alone = picture.pixels, banded = picture.pixels;
        filter->applyInBands(
            reinterpret_cast<uint8_t*>(alone.data()), picture.width * 4, picture.width, picture.height, nullptr);
        filter->applyInBands(
            reinterpret_cast<uint8_t*>(banded.data()), picture.width * 4, picture.width, picture.height, &pool);
        EXPECT_EQ(banded, alone) << int(record.kind);
        EXPECT_NE(alone, picture.pixels) << int(record.kind);
    }
}

// Band workers that count the bands handed to them.
class CountedBandWorkers final : public bitmap::BandWorkers {
public:
    explicit CountedBandWorkers(int workers)
        : m_pool(workers)
    {
    }
    int acquire(int maximum) override { return m_pool.acquire(maximum); }
    void run(int worker, std::function<void()> band) override
    {
        ++bands;
        m_pool.run(worker, std::move(band));
    }
    void waitAll() override { m_pool.waitAll(); }

    int bands { 0 };

private:
    BandWorkerPool m_pool;
};

// Over bitmap data too, the workers given with the route take bands of every filter but the
// blur: above 4,000 output pixels, and the displacement map at any size. The destination
// receives what one thread writes, onto another bitmap or onto the source itself.
TEST(SurfaceFilters, FiltersOverBitmapDataRunInBands)
{
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
        bool ontoItself;
    };
    const Case cases[] = {
        { "90 x 70 onto another bitmap", 90, 70, false },
        { "90 x 70 onto itself", 90, 70, true },
        { "30 x 20 (below the threshold)", 30, 20, false },
    };
    for (const Case& c : cases) {
        Picture picture = bandTestPicture(c.width, c.height);
        for (const FilterRecord& record : bandTestRecords(picture)) {
            std::unique_ptr<SurfaceFilter> filter = makeSurfaceFilter(record);
            const foundation::SRECT whole { 0, c.width, 0, c.height };
            auto applied = [&](bitmap::BandWorkers* workers) {
                std::shared_ptr<bitmap::Canvas> source = canvasOf(picture);
                std::shared_ptr<bitmap::Canvas> destination
                    = c.ontoItself ? source : canvasOf({ c.width, c.height, std::vector<uint32_t>(picture.pixels.size(), 0xFF102030u) });
                // The source's corner lands on (0, 0): the output where the bounds put it,
                // handed over moved once more by their offset.
                foundation::SRECT output;
                EXPECT_TRUE(filter->computeBounds(whole, whole, output, 1, {}));
                foundation::SRECT at { 2 * output.xmin, 2 * output.xmin + (output.xmax - output.xmin), 2 * output.ymin,
                    2 * output.ymin + (output.ymax - output.ymin) };
                FilterRouteContext context;
                context.workers = workers;
                EXPECT_TRUE(filter->applyToCanvas(source.get(), whole, destination.get(), at, whole, {}, context));
                std::vector<uint32_t> pixels;
                EXPECT_TRUE(destination->lock(nullptr));
                for (int32_t y = 0; destination->getBits() && y < c.height; ++y) {
                    const uint32_t* row = reinterpret_cast<const uint32_t*>(
                        destination->getBits() + ptrdiff_t(destination->getRowBytes()) * y);
                    pixels.insert(pixels.end(), row, row + c.width);
                }
                return pixels;
            };
            CountedBandWorkers workers(15);
            std::vector<uint32_t> alone = applied(nullptr), banded = applied(&workers);
            EXPECT_EQ(banded, alone) << c.what << ": " << int(record.kind);
            bool cut = record.kind == FilterKind::DisplacementMap
                || (record.kind != FilterKind::Blur && c.width * c.height > 4000);
            EXPECT_EQ(workers.bands > 0, cut) << c.what << ": " << int(record.kind);
        }
    }
}

// A shader filter runs its program at every pixel centre with the input as texture 1: this one
// reads the input one pixel to the right and swaps red and blue; past the right edge it reads
// the transparent border.
TEST(ShaderSurfaceFilter, ProgramReadsTheInputAtPixelCentres)
{
    FilterRecord record;
    record.kind = FilterKind::Shader;
    record.program = testing::swappedNeighbour(0);
    record.extension = { 2, 0, 5, 1 };
    ASSERT_TRUE(record.program);
    // 0xAARRGGBB, premultiplied.
    const std::vector<uint32_t> input = { 0xFF102030, 0x80402010, 0xFFFFFFFF, 0x00000000, 0xFF0000FF,
        0xFF00FF00, 0xFFFF0000, 0x40404040, 0xFF010203, 0xFF804020 };
    Picture picture { 5, 2, input };
    std::vector<uint32_t> output = run(record, picture);
    auto swapped = [](uint32_t p) { return (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16; };
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(output[size_t(y * 5 + x)], x < 4 ? swapped(input[size_t(y * 5 + x + 1)]) : 0u) << x << "," << y;
    // The output reaches as far as the largest extension on every side.
    EXPECT_EQ(makeSurfaceFilter(record)->outset(), 5);
    // Without a program the filter leaves its input alone.
    record.program = nullptr;
    EXPECT_EQ(run(record, picture), input);
}

// The parts of b outside a, in the order left, right, above, below.
TEST(SurfaceFilters, RectSubtract)
{
    struct Case {
        foundation::SRECT a;
        foundation::SRECT b;
        std::vector<foundation::SRECT> parts;
    };
    const Case cases[] = {
        // b wholly around a: four strips, the upper and lower ones over a's columns.
        { { 2, 8, 2, 8 }, { 0, 10, 0, 10 }, { { 0, 2, 0, 10 }, { 8, 10, 0, 10 }, { 2, 8, 0, 2 }, { 2, 8, 8, 10 } } },
        // b inside a: nothing.
        { { 0, 10, 0, 10 }, { 2, 8, 2, 8 }, {} },
        // Apart: b as it is; edges that touch count as touching, leaving b's part beside a.
        { { 0, 4, 0, 4 }, { 6, 9, 0, 4 }, { { 6, 9, 0, 4 } } },
        { { 0, 4, 0, 4 }, { 4, 9, 0, 4 }, { { 4, 9, 0, 4 } } },
        // b overhangs a below and to the right.
        { { 0, 5, 0, 5 }, { 3, 7, 3, 7 }, { { 5, 7, 3, 7 }, { 3, 5, 5, 7 } } },
    };
    for (const Case& c : cases) {
        foundation::SRECT out[4];
        int count = rectSubtract(c.a, c.b, out);
        ASSERT_EQ(size_t(count), c.parts.size()) << c.b.xmin << "," << c.b.ymin;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(out[i], c.parts[size_t(i)]) << i;
    }
}

// The pixels of a canvas, row after row.
std::vector<uint32_t> pixelsOf(bitmap::Canvas& canvas)
{
    EXPECT_TRUE(canvas.lock(nullptr));
    std::vector<uint32_t> out(size_t(canvas.width()) * size_t(canvas.height()));
    for (int32_t y = 0; y < canvas.height(); ++y) {
        std::memcpy(&out[size_t(y) * size_t(canvas.width())],
            canvas.getBits() + size_t(y) * size_t(canvas.getRowBytes()), size_t(canvas.width()) * 4);
    }
    canvas.unlock(0);
    return out;
}

// A picture of premultiplied pixels of every alpha, no two alike.
Picture routePicture(int32_t width, int32_t height)
{
    Picture picture { width, height, {} };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t alpha = uint32_t((x * 37 + y * 91) % 256);
            uint32_t colour = uint32_t(x * 13 + y * 7) % (alpha + 1);
            picture.pixels.push_back(alpha << 24 | colour << 16 | (alpha - colour) << 8 | colour / 2);
        }
    }
    return picture;
}

// A width x height area of the picture from (left, top), pixels outside the picture
// transparent, blurred inside a frame of more of the picture marginX and marginY wide that
// is cut off afterwards. With no margin the area's edges repeat outward (the in-place route);
// with the windows' reach as margin it is the temporary route.
std::vector<uint32_t> blurredArea(const Picture& picture, int32_t left, int32_t top, int32_t width, int32_t height,
    int32_t marginX, int32_t marginY, double blurX, double blurY, int32_t quality)
{
    int32_t framedWidth = width + 2 * marginX;
    int32_t framedHeight = height + 2 * marginY;
    std::vector<uint32_t> framed;
    for (int32_t y = 0; y < framedHeight; ++y) {
        for (int32_t x = 0; x < framedWidth; ++x) {
            int32_t px = left - marginX + x, py = top - marginY + y;
            bool inside = px >= 0 && px < picture.width && py >= 0 && py < picture.height;
            framed.push_back(inside ? picture.pixels[size_t(py) * size_t(picture.width) + size_t(px)] : 0);
        }
    }
    EXPECT_TRUE(blurPixelsInPlace(
        reinterpret_cast<uint8_t*>(framed.data()), framedWidth * 4, framedWidth, framedHeight, blurX, blurY, quality));
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            out.push_back(framed[size_t(y + marginY) * size_t(framedWidth) + size_t(x + marginX)]);
    }
    return out;
}

// A blur from a source canvas into a destination goes one of two ways. When its output
// covers the whole destination (and the blur fits in half of it, or the content is older
// than version 10), the source area is copied there and blurred in place, the edges
// repeated outward. Otherwise it is blurred inside a temporary that holds the source area
// with the windows' reach, what lies outside the source's valid area transparent.
TEST(SurfaceFilters, BlurRoutesToACanvas)
{
    FilterRecord record;
    record.kind = FilterKind::Blur;
    record.blurX = 4.5;
    record.blurY = 3;
    record.passes = 2;
    std::unique_ptr<SurfaceFilter> blur = makeSurfaceFilter(record);
    // Extensions: lrint(4.5 x 2.1 + 1) >> 1 = 5 and lrint(3 x 2.1 + 1) >> 1 = 3.
    const int32_t ex = 5, ey = 3;
    foundation::SRECT bounds;
    ASSERT_TRUE(blur->computeBounds({ 0, 30, 0, 20 }, { 0, 30, 0, 20 }, bounds, 1, {}));
    EXPECT_EQ(bounds, (foundation::SRECT { -ex, 30 + ex, -ey, 20 + ey }));

    Picture picture = routePicture(30, 20);
    std::shared_ptr<bitmap::Canvas> source = canvasOf(picture);
    const foundation::SRECT clip { 0, 30, 0, 20 };

    // The output (40 x 26) lands on all of a 40 x 26 destination: in place. The destination
    // rectangle is the output's place moved once more by its offset (-ex, -ey).
    {
        auto destination = std::make_shared<bitmap::MemoryCanvas>(nullptr, 40, 26, 2);
        ASSERT_TRUE(
            blur->applyToCanvas(source.get(), clip, destination.get(), { -ex, 40 - ex, -ey, 26 - ey }, clip, {}, {}));
        EXPECT_EQ(compare(pixelsOf(*destination), blurredArea(picture, -ex, -ey, 40, 26, 0, 0, 4.5, 3, 2), 0), "");
    }
    // The same output one pixel further right no longer covers the destination: the
    // temporary route. The column left of it keeps the destination's pixels.
    {
        std::vector<uint32_t> expected = blurredArea(picture, -ex, -ey, 40, 26, ex + 1, ey + 1, 4.5, 3, 2);
        auto destination = std::make_shared<bitmap::MemoryCanvas>(nullptr, 40, 26, 2);
        destination->lock(nullptr);
        for (int32_t y = 0; y < 26; ++y)
            *reinterpret_cast<uint32_t*>(destination->getBits() + size_t(y) * size_t(destination->getRowBytes()))
                = 0x11223344;
        destination->unlock(0);
        ASSERT_TRUE(blur->applyToCanvas(
            source.get(), clip, destination.get(), { 1 - ex, 41 - ex, -ey, 26 - ey }, clip, {}, {}));
        std::vector<uint32_t> got = pixelsOf(*destination);
        for (int32_t y = 0; y < 26; ++y) {
            EXPECT_EQ(got[size_t(y) * 40], 0x11223344u) << y;
            for (int32_t x = 1; x < 40; ++x)
                ASSERT_EQ(got[size_t(y) * 40 + size_t(x)], expected[size_t(y) * 40 + size_t(x - 1)]) << x << "," << y;
        }
    }
    // A blur wider than half its output goes through the temporary, unless the content is
    // older than version 10. The temporary route reads the source's pixels beyond the
    // rectangle (inside clip), so the two differ.
    {
        FilterRecord wide = record;
        wide.blurX = 30;
        wide.passes = 1;
        std::unique_ptr<SurfaceFilter> wideBlur = makeSurfaceFilter(wide);
        const foundation::SRECT strip { 10, 14, 0, 20 };
        foundation::SRECT grown;
        ASSERT_TRUE(wideBlur->computeBounds(clip, strip, grown, 1, {}));
        int32_t wx = strip.xmin - grown.xmin, wy = strip.ymin - grown.ymin;
        int32_t width = grown.xmax - grown.xmin, height = grown.ymax - grown.ymin;
        EXPECT_EQ(wx, 15);
        auto newer = std::make_shared<bitmap::MemoryCanvas>(nullptr, width, height, 2);
        auto older = std::make_shared<bitmap::MemoryCanvas>(nullptr, width, height, 2);
        foundation::SRECT at { -wx, width - wx, -wy, height - wy };
        FilterRouteContext version9;
        version9.contentVersion = 9;
        ASSERT_TRUE(wideBlur->applyToCanvas(source.get(), strip, newer.get(), at, clip, {}, {}));
        ASSERT_TRUE(wideBlur->applyToCanvas(source.get(), strip, older.get(), at, clip, {}, version9));
        EXPECT_EQ(compare(pixelsOf(*newer),
                      blurredArea(picture, strip.xmin - wx, -wy, width, height, wx + 1, wy + 1, 30, 3, 1), 0),
            "");
        EXPECT_EQ(
            compare(pixelsOf(*older), blurredArea(picture, strip.xmin - wx, -wy, width, height, 0, 0, 30, 3, 1), 0),
            "");
        EXPECT_NE(pixelsOf(*newer), pixelsOf(*older));
    }
    // An output that misses the destination is refused; a missing canvas too.
    auto small = std::make_shared<bitmap::MemoryCanvas>(nullptr, 8, 8, 2);
    EXPECT_FALSE(blur->applyToCanvas(source.get(), clip, small.get(), { 100, 140, 0, 26 }, clip, {}, {}));
    EXPECT_FALSE(blur->applyToCanvas(nullptr, clip, small.get(), { 0, 40, 0, 26 }, clip, {}, {}));
}

} // namespace
} // namespace glimt::render
