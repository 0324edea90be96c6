/*
 * Checks the software filter classes as plain values, then through FilterList, then by the bounds
 * and pixels they give. Settings enter by three routes: default construction, FilterRecord objects
 * and raw movie bytes; the tests read them back through accessors, records or written bytes. Lists
 * own their filters and link them both ways, so several tests walk next() and previous() and
 * change a copy to see that the source stays as it was. Casts to concrete classes rest on the
 * order in which the test itself put the filters in. One test also reads a table of expected
 * rectangles from the working directory.
 */
#include "render/software/BitmapFilterImpl.h"
#include "render/software/FilterList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::render {
namespace {

// A quarter of pi, 45 degrees in radians, which is the unit the angle setting is held in.
constexpr double kQuarter = 0.785398163;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a filter with its class's defaults. Both gradient kinds come from one class, told apart
// by the constructor's flag. Callers use the result without a null check, so they must pass one of
// the listed kinds.
std::unique_ptr<BitmapFilterImpl> made(FilterKind kind)
{
    switch (kind) {
    case FilterKind::DropShadow:
        return std::make_unique<DropShadowFilterImpl>();
    case FilterKind::Blur:
        return std::make_unique<BlurFilterImpl>();
    case FilterKind::Glow:
        return std::make_unique<GlowFilterImpl>();
    case FilterKind::Bevel:
        return std::make_unique<BevelFilterImpl>();
    case FilterKind::GradientGlow:
        return std::make_unique<GradientFilterImpl>(false);
    case FilterKind::Convolution:
        return std::make_unique<ConvolutionFilterImpl>();
    case FilterKind::ColorMatrix:
        return std::make_unique<ColorMatrixFilterImpl>();
    case FilterKind::GradientBevel:
        return std::make_unique<GradientFilterImpl>(true);
    case FilterKind::DisplacementMap:
        return std::make_unique<DisplacementMapFilterImpl>();
    case FilterKind::Shader:
        return std::make_unique<ShaderFilterImpl>();
    }
    // Reached only by a value without a case. With no default label above, compilers that check
    // switches over enums can warn when a new kind is not handled here.
    return nullptr;
}

TEST(BitmapFilterImpl, EveryClassNamesItsKindsAndStartsFromItsDefaults)
{
    struct Case {
        FilterKind kind;
        int32_t legacyKind;
        const char* className;
        // The shadow family's defaults; unused for the others.
        ShadowSettings shadow;
    };
    // The values are given by position, so reordering the fields of ShadowSettings changes what
    // these lines mean. Strength counts in 256ths: filterStrengthOf(1.5) is 384, so 256 is a
    // strength of 1 and the glow's 512 is a strength of 2.
    const ShadowSettings dropShadow { 0xFF000000, 0xFF000000, 4, 4, 1, 256, kQuarter, 4, false, false, true, false,
        false };
    const ShadowSettings glow { 0xFFFF0000, 0xFF000000, 6, 6, 1, 512, 0, 0, false, false, true, false, false };
    const ShadowSettings bevel { 0xFFFFFFFF, 0xFF000000, 4, 4, 1, 256, kQuarter, 4, true, false, true, true, false };
    const ShadowSettings gradientGlow { 0xFF000000, 0xFF000000, 4, 4, 1, 256, kQuarter, 4, true, false, true, false,
        false };
    // Glow and bevel gradients share their defaults except for this flag.
    ShadowSettings gradientBevel = gradientGlow;
    gradientBevel.bevel = true;
    // The legacy number is its own table, not an offset from the kind: GradientBevel has 33
    // although its row comes after Convolution's 34, and Shader has 0.
    const Case cases[] = {
        { FilterKind::DropShadow, 28, "glimt.filters.DropShadowFilter", dropShadow },
        { FilterKind::Blur, 29, "glimt.filters.BlurFilter", {} },
        { FilterKind::Glow, 30, "glimt.filters.GlowFilter", glow },
        { FilterKind::Bevel, 31, "glimt.filters.BevelFilter", bevel },
        { FilterKind::GradientGlow, 32, "glimt.filters.GradientGlowFilter", gradientGlow },
        { FilterKind::Convolution, 34, "glimt.filters.ConvolutionFilter", {} },
        { FilterKind::ColorMatrix, 35, "glimt.filters.ColorMatrixFilter", {} },
        { FilterKind::GradientBevel, 33, "glimt.filters.GradientBevelFilter", gradientBevel },
        { FilterKind::DisplacementMap, 36, "glimt.filters.DisplacementMapFilter", {} },
        { FilterKind::Shader, 0, "glimt.filters.ShaderFilter", {} },
    };
    for (const Case& c : cases) {
        std::unique_ptr<BitmapFilterImpl> filter = made(c.kind);
        SCOPED_TRACE(c.className);
        EXPECT_EQ(filter->movieType(), c.kind);
        EXPECT_EQ(filter->legacyKind(), c.legacyKind);
        EXPECT_STREQ(filter->className(), c.className);
        // A new filter belongs to no list, so both links start null.
        EXPECT_EQ(filter->next(), nullptr);
        EXPECT_EQ(filter->previous(), nullptr);
        // The cast gives null for classes outside the shadow family, which skips the check; their
        // empty `{}` settings are never compared. GradientFilterImpl derives from
        // DropShadowFilterImpl, so gradients are checked here too.
        if (auto* shadow = dynamic_cast<DropShadowFilterImpl*>(filter.get()))
            EXPECT_TRUE(shadow->settings() == c.shadow);
    }

    BlurFilterImpl blur;
    EXPECT_EQ(blur.blurX(), 4);
    EXPECT_EQ(blur.blurY(), 4);
    EXPECT_EQ(blur.quality(), 1);
    GradientFilterImpl gradient(false);
    EXPECT_EQ(gradient.count(), 0);
    // With no stops there is nothing to interpolate, and the ramp is zero throughout.
    for (uint32_t entry : gradient.ramp())
        EXPECT_EQ(entry, 0u);
    ConvolutionFilterImpl convolution;
    EXPECT_TRUE(convolution.settings() == ConvolutionSettings {});
    EXPECT_EQ(convolution.settings().divisor, 1.0f);
    EXPECT_TRUE(convolution.settings().preserveAlpha && convolution.settings().clamp);
    EXPECT_EQ(convolution.elementCount(), 0);
    ColorMatrixFilterImpl colorMatrix;
    // Read as four rows of five, the ones fall on the diagonal at 0, 6, 12 and 18 and the fifth
    // column is 0: the identity, which leaves colours unchanged.
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(colorMatrix.matrix()[i], i % 6 == 0 && i < 19 ? 1.0f : 0.0f) << i;
    EXPECT_FALSE(colorMatrix.isAlphaOnly() || colorMatrix.isInteger());
    DisplacementMapFilterImpl displacement;
    EXPECT_TRUE(displacement.settings() == DisplacementSettings {});
    ShaderFilterImpl shader;
    EXPECT_EQ(shader.program(), nullptr);
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(shader.extension(), (std::array<int32_t, 4> { 0, 0, 0, 0 }));
}

TEST(BitmapFilterImpl, SettersClampAsScriptsAndLegacyArgumentsAsk)
{
    // Results are widened to double so that one table holds fractions and integers alike; a double
    // holds each 32-bit value exactly.
    struct Case {
        const char* what;
        double got;
        double expected;
    };
    // Strength is held to 255 before scaling, so 300 gives 255 * 256 = 65280. Alpha 0.5 is 127.5
    // of 255 and loses its fraction. Angles wrap by whole turns but keep their sign: 405 becomes
    // 45, while -90 stays -90 and does not become 270.
    const Case cases[] = {
        { "blur 300", clampFilterBlur(300), 255 },
        { "blur -5", clampFilterBlur(-5), 0 },
        { "blur 7.25", clampFilterBlur(7.25), 7.25 },
        { "quality 20", double(clampFilterQuality(20)), 15 },
        { "quality -1", double(clampFilterQuality(-1)), 0 },
        { "strength 300", double(filterStrengthOf(300)), 65280 },
        { "strength 1.5", double(filterStrengthOf(1.5)), 384 },
        { "strength -2", double(filterStrengthOf(-2)), 0 },
        { "strength NaN", double(filterStrengthOf(kNaN)), 0 },
        { "alpha 2", double(withFilterAlpha(0x123456, 2) >> 24), 255 },
        { "alpha 0.5", double(withFilterAlpha(0x123456, 0.5) >> 24), 127 },
        { "alpha -1", double(withFilterAlpha(0xFF123456, -1) >> 24), 0 },
        { "alpha NaN", double(withFilterAlpha(0xFF123456, kNaN) >> 24), 0 },
        { "alpha keeps colour", double(withFilterAlpha(0xFF123456, 0) & 0xFFFFFF), 0x123456 },
        { "colour keeps alpha", double(withFilterRgb(0x80000000, 0xFFABCDEF)), double(0x80ABCDEF) },
        { "angle 405", filterAngleDegrees(filterAngleOf(405)), 45 },
        { "angle -90", filterAngleDegrees(filterAngleOf(-90)), -90 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.expected, 1e-9) << c.what;
    // Blur hands NaN back, where strength and alpha turn it into 0. It stands apart from the table
    // because EXPECT_NEAR cannot succeed with NaN.
    EXPECT_TRUE(std::isnan(clampFilterBlur(kNaN)));

    struct Mode {
        const char* text;
        DisplacementMode mode;
    };
    // Matching ignores case, and text that names no mode, such as "other", falls back to Wrap.
    const Mode modes[] = { { "clamp", DisplacementMode::Clamp }, { "CoLoR", DisplacementMode::Color },
        { "IGNORE", DisplacementMode::Ignore }, { "wrap", DisplacementMode::Wrap }, { "other", DisplacementMode::Wrap },
        { "", DisplacementMode::Wrap } };
    for (const Mode& m : modes)
        EXPECT_EQ(DisplacementMapFilterImpl::modeFromString(m.text), m.mode) << m.text;
    // The first four entries hold each mode once. The trip starts from the mode, not from the
    // text, because modeToString gives one fixed spelling whatever case was read.
    for (const Mode& m : { modes[0], modes[1], modes[2], modes[3] })
        EXPECT_EQ(DisplacementMapFilterImpl::modeFromString(DisplacementMapFilterImpl::modeToString(m.mode)), m.mode);
    EXPECT_STREQ(DisplacementMapFilterImpl::modeToString(DisplacementMode::Color), "color");
    EXPECT_STREQ(DisplacementMapFilterImpl::modeToString(DisplacementMode(7)), "unknown");
}

// Settings a list's bytes would give each class, different from the defaults everywhere.
std::vector<FilterRecord> recordsOfEveryKind()
{
    // The order of the pushes matters to the copy test: it takes records[0] alone for a short
    // list, casts the second filter to BlurFilterImpl and expects the shader at the tail. Add new
    // records between the blur and the shader.
    std::vector<FilterRecord> records;
    FilterRecord shadow;
    shadow.kind = FilterKind::DropShadow;
    shadow.colour = 0x80112233;
    shadow.blurX = 3.5;
    shadow.blurY = 9;
    shadow.passes = 3;
    shadow.strength = 700;
    shadow.angle = 1.25;
    shadow.distance = 6.5;
    shadow.knockout = true;
    shadow.compositeSource = false;
    records.push_back(shadow);
    FilterRecord blur;
    blur.kind = FilterKind::Blur;
    blur.blurX = 2.25;
    blur.blurY = 16;
    blur.passes = 2;
    records.push_back(blur);
    FilterRecord glow = shadow;
    glow.kind = FilterKind::Glow;
    glow.inner = true;
    records.push_back(glow);
    FilterRecord bevel = shadow;
    bevel.kind = FilterKind::Bevel;
    bevel.shadowColour = 0xFF00FF00;
    bevel.onTop = true;
    records.push_back(bevel);
    FilterRecord gradient = shadow;
    gradient.kind = FilterKind::GradientGlow;
    // Parallel arrays: entry i of the ratios and entry i of the colours make one stop, so both
    // need the same length.
    gradient.ratios = { 0, 128, 255 };
    gradient.gradientColours = { 0x00FF0000, 0xFF00FF00, 0x800000FF };
    records.push_back(gradient);
    FilterRecord convolution;
    convolution.kind = FilterKind::Convolution;
    // The kernel holds matrixX * matrixY values, here 3 * 1. Its sum, 1 + 2 + 1, equals the
    // divisor of 4.
    convolution.matrixX = 3;
    convolution.matrixY = 1;
    convolution.kernel = { 1, 2, 1 };
    convolution.divisor = 4;
    convolution.bias = 8;
    convolution.preserveAlpha = false;
    convolution.colour = 0xFF445566;
    records.push_back(convolution);
    FilterRecord matrix;
    matrix.kind = FilterKind::ColorMatrix;
    // The last diagonal entry, which is 1 in a new ColorMatrixFilterImpl; changing it is what
    // makes this filter unequal to a default one.
    matrix.matrix[18] = 0.5f;
    records.push_back(matrix);
    FilterRecord gradientBevel = gradient;
    gradientBevel.kind = FilterKind::GradientBevel;
    records.push_back(gradientBevel);
    FilterRecord displacement;
    displacement.kind = FilterKind::DisplacementMap;
    displacement.displacement.mapPointX = -3;
    displacement.displacement.mapPointY = 7;
    displacement.displacement.componentX = 1;
    displacement.displacement.componentY = 4;
    displacement.displacement.scaleX = 12.5f;
    displacement.displacement.scaleY = -3;
    displacement.displacement.mode = DisplacementMode::Color;
    displacement.displacement.color = 0x40FFFFFF;
    records.push_back(displacement);
    FilterRecord shader;
    shader.kind = FilterKind::Shader;
    shader.extension = { 1, 2, 3, 4 };
    records.push_back(shader);
    return records;
}

TEST(FilterList, CopiesCompareAndKeepTheirOwnFilters)
{
    std::vector<FilterRecord> records = recordsOfEveryKind();
    FilterList list = FilterList::fromRecords(records);
    // Stops the test on a wrong count, since the loop below indexes the records by position in the
    // list.
    ASSERT_EQ(list.count(), int32_t(records.size()));
    // Linked both ways in the order given, and back to the same settings.
    size_t index = 0;
    BitmapFilterImpl* before = nullptr;
    // `before` trails one filter behind, so it checks each back link and ends on the last filter
    // reached, which must be the tail.
    for (BitmapFilterImpl* f = list.head(); f; before = f, f = f->next(), ++index) {
        EXPECT_EQ(f->movieType(), records[index].kind);
        EXPECT_EQ(f->previous(), before);
    }
    EXPECT_EQ(before, list.tail());
    EXPECT_EQ(list.tail()->movieType(), FilterKind::Shader);
    std::vector<FilterRecord> back = list.records();
    ASSERT_EQ(back.size(), records.size());
    // Comparing written bytes covers the settings that writeFilterList puts out, without a
    // field-by-field comparison of records.
    EXPECT_EQ(writeFilterList(back), writeFilterList(records));

    // A copy clones: equal, but its own objects, and a change to one leaves the other.
    FilterList copy = list;
    EXPECT_TRUE(copy.equals(list));
    EXPECT_NE(copy.head(), list.head());
    auto* blur = static_cast<BlurFilterImpl*>(copy.head()->next());
    // 2.25 and 3.25 are exact in binary, so adding 1 and then taking it away restores the same
    // value and the lists become equal again without a tolerance.
    blur->setBlur(blur->blurX() + 1, blur->blurY());
    EXPECT_FALSE(copy.equals(list));
    blur->setBlur(blur->blurX() - 1, blur->blurY());
    EXPECT_TRUE(copy.equals(list));

    // Every class's clone equals it and its equality sees each class's own parameters.
    for (BitmapFilterImpl* f = list.head(); f; f = f->next()) {
        std::unique_ptr<BitmapFilterImpl> clone = f->clone();
        EXPECT_TRUE(clone->equals(*f)) << f->className();
        EXPECT_EQ(clone->next(), nullptr);
        // A shader filter compares only its program, which both lack here.
        bool sameAsNew = f->movieType() == FilterKind::Shader;
        // A clone test alone would pass with an equals() that accepted everything. Comparing with
        // a default filter of the same kind shows that differing settings are noticed.
        EXPECT_EQ(made(f->movieType())->equals(*f), sameAsNew) << f->className();
    }

    // Counts differ; the same types in another order differ; assigning a list to itself
    // keeps it.
    FilterList shorter = list;
    FilterList reordered;
    // Walking back from the tail reverses the order. Each filter is cloned because append takes an
    // owning pointer and `list` keeps its own filters.
    for (BitmapFilterImpl* f = list.tail(); f; f = f->previous())
        reordered.append(f->clone());
    EXPECT_FALSE(reordered.equals(list));
    // Assigning replaces the earlier contents: the ten filters copied in above give way to one.
    shorter.assign(FilterList::fromRecords({ records[0] }));
    EXPECT_EQ(shorter.count(), 1);
    EXPECT_FALSE(shorter.equals(list));
    // An assign that emptied its target before reading the source would lose everything here, as
    // both are the same object.
    FilterList& self = list;
    list.assign(self);
    EXPECT_EQ(list.count(), int32_t(records.size()));
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.tail(), nullptr);
}

// A movie's list bytes become filters as the records give them: blurs above 255 held to 255
// (the fields are unsigned), five bits of quality kept as they are, a glow's angle 0, every stop
// of a gradient record consumed and the first 16 kept; a record cut short is kept and reported.
TEST(FilterList, ParseTakesMovieRecordsAsTheyAre)
{
    // Blur: blurX 256.0, blurY 0x80000000 (32768.0 unsigned), quality bits 11111.
    const std::vector<uint8_t> blur = { 1, 1, 0, 0, 0, 1, 0, 0, 0, 0x80, 0xF8 };
    // The bytes above are a count of 1, kind 1 for blur, two little-endian 16.16 numbers and a
    // last byte whose top five bits are the quality. The bytes 0, 0, 0, 1 read as 0x01000000,
    // which is 256.0.
    FilterList blurs;
    size_t consumed = 0;
    ASSERT_TRUE(blurs.parse(blur.data(), blur.size(), &consumed));
    EXPECT_EQ(consumed, blur.size());
    ASSERT_EQ(blurs.count(), 1);
    auto* read = static_cast<const BlurFilterImpl*>(blurs.head());
    EXPECT_EQ(read->blurX(), 255);
    EXPECT_EQ(read->blurY(), 255);
    // Parsing does not apply the limit of 15 that clampFilterQuality sets; 0xF8 is 11111 000,
    // giving 31.
    EXPECT_EQ(read->quality(), 31);

    // A glow, then a gradient glow of 20 stops, then a byte after the list.
    std::vector<uint8_t> list = { 2, 2, 0x10, 0x20, 0x30, 0xFF };
    // Both blurs are 4.0 and the strength bytes 0, 1 are 0x0100, or 1.0. In 0xA1, binary 101
    // 00001, the top bit marks an inner glow and the low five bits give a quality of 1.
    list.insert(list.end(), { 0, 0, 4, 0, 0, 0, 4, 0, 0, 1, 0xA1 });
    list.insert(list.end(), { 4, 20 });
    // Colours are stored red, green, blue, alpha, with the stop's index as red, so stop 15 must
    // read back as 0xFF0F0000. The ratios follow after the twentieth colour, ten apart, up to 190.
    for (int i = 0; i < 20; ++i)
        list.insert(list.end(), { uint8_t(i), 0, 0, 0xFF });
    for (int i = 0; i < 20; ++i)
        list.push_back(uint8_t(i * 10));
    // The rest of the gradient record: four 4-byte numbers for the blurs, angle and distance, two
    // bytes of strength and one of flags make 19.
    list.insert(list.end(), 19, 0);
    list.push_back(0xEE);
    FilterList mixed;
    ASSERT_TRUE(mixed.parse(list.data(), list.size(), &consumed));
    // The trailing 0xEE belongs to whatever follows the list, so it must not be counted.
    EXPECT_EQ(consumed, list.size() - 1);
    ASSERT_EQ(mixed.count(), 2);
    auto* glow = static_cast<const GlowFilterImpl*>(mixed.head());
    EXPECT_EQ(glow->settings().colour, 0xFF102030u);
    EXPECT_EQ(glow->settings().angle, 0);
    EXPECT_EQ(glow->settings().distance, 0);
    EXPECT_EQ(glow->settings().quality, 1);
    EXPECT_TRUE(glow->settings().inner);
    auto* gradient = static_cast<const GradientFilterImpl*>(mixed.tail());
    EXPECT_EQ(gradient->movieType(), FilterKind::GradientGlow);
    EXPECT_EQ(gradient->count(), 16);
    // Ratio 150 at index 15 shows that the reader passed all 20 colours before the ratios. Passing
    // only the 16 it keeps would read colour bytes as ratios.
    EXPECT_EQ(gradient->ratios()[15], 150);
    EXPECT_EQ(gradient->colours()[15], 0xFF0F0000u);

    // Cut inside the second record: the first and the cut one stay, the fault is reported.
    FilterList cut;
    // The count and the whole glow take 17 bytes; kind 4, the stop count and one byte of the first
    // colour make 20. The cut thus falls inside the first stop, and the bytes given still count as
    // consumed.
    EXPECT_FALSE(cut.parse(list.data(), 20, &consumed));
    EXPECT_EQ(consumed, 20u);
    EXPECT_EQ(cut.count(), 2);
}

// A filter holding not a number equals its copy, as a list read again from the same record
// must equal the list it gave before; another value still differs.
TEST(FilterList, NotANumberEqualsNotANumber)
{
    // Each maker puts the value into an otherwise default filter, so two filters from one maker
    // can differ only where the value went.
    auto shadow = [](double value) {
        auto f = std::make_unique<DropShadowFilterImpl>();
        f->editSettings().angle = value;
        return std::unique_ptr<BitmapFilterImpl>(std::move(f));
    };
    auto blur = [](double value) {
        auto f = std::make_unique<BlurFilterImpl>();
        f->setBlur(4, value);
        return std::unique_ptr<BitmapFilterImpl>(std::move(f));
    };
    auto matrix = [](double value) {
        auto f = std::make_unique<ColorMatrixFilterImpl>();
        // Entry 7 lies off the diagonal and is 0 by default. The change is made on a copy, which
        // setMatrix then takes whole.
        ColorMatrixFilterImpl::Matrix m = f->matrix();
        m[7] = float(value);
        f->setMatrix(m);
        return std::unique_ptr<BitmapFilterImpl>(std::move(f));
    };
    auto convolution = [](double value) {
        auto f = std::make_unique<ConvolutionFilterImpl>();
        // A 1 by 1 matrix needs exactly one element. The value goes into both the matrix and the
        // bias, so neither comparison may treat NaN as different from itself.
        f->editSettings().matrixX = f->editSettings().matrixY = 1;
        f->editSettings().matrix = { float(value) };
        f->editSettings().bias = float(value);
        return std::unique_ptr<BitmapFilterImpl>(std::move(f));
    };
    auto displacement = [](double value) {
        auto f = std::make_unique<DisplacementMapFilterImpl>();
        f->editSettings().scaleY = float(value);
        return std::unique_ptr<BitmapFilterImpl>(std::move(f));
    };
    struct Case {
        const char* what;
        // Each lambda has a type of its own; std::function lets them share one table.
        std::function<std::unique_ptr<BitmapFilterImpl>(double)> make;
    };
    const Case cases[] = { { "shadow angle", shadow }, { "blurY", blur }, { "matrix", matrix },
        { "convolution", convolution }, { "displacement scaleY", displacement } };
    for (const Case& c : cases) {
        FilterList list;
        list.append(c.make(kNaN));
        EXPECT_TRUE(list.equals(list)) << c.what;
        // The copy holds its own filters, so this equality has to come from comparing values,
        // which comparing a list with itself does not prove.
        FilterList copy = list;
        EXPECT_TRUE(copy.equals(list)) << c.what;
        FilterList other;
        other.append(c.make(2));
        // Checked from both sides, because NaN stands on the left in one comparison and on the
        // right in the other.
        EXPECT_FALSE(other.equals(list)) << c.what;
        EXPECT_FALSE(list.equals(other)) << c.what;
    }
}

TEST(FilterList, BoundsGrowThroughEachFilterInTurn)
{
    FilterList list;
    list.append(std::make_unique<BlurFilterImpl>());
    list.append(std::make_unique<DropShadowFilterImpl>());
    foundation::SRECT out;
    // The blur turns 0..100 into -2..102, and that is the shadow's input. Its offset is 4 * cos 45
    // = 2.83, cut to 2, so the low side is -2 - 2 + 2 = -2 and the high side 102 + 2 + 2 = 106.
    ASSERT_TRUE(list.computeBounds({ 0, 100, 0, 100 }, { 0, 100, 0, 100 }, out, 1, {}));
    // The blur's 2 on every side, then the shadow's reach of 2 moved by its offset of 2.
    EXPECT_EQ(out.xmin, -2);
    EXPECT_EQ(out.xmax, 106);
    EXPECT_EQ(out.ymin, -2);
    EXPECT_EQ(out.ymax, 106);
    FilterList empty;
    // An empty list succeeds and hands back the second rectangle. The two differ here, so
    // returning the first would show. The values run xmin, xmax, ymin, ymax.
    ASSERT_TRUE(empty.computeBounds({ 0, 10, 0, 10 }, { 1, 5, 2, 6 }, out, 1, {}));
    EXPECT_EQ(out.xmin, 1);
    EXPECT_EQ(out.ymax, 6);
}

// shadow_bounds_table.txt comes from make_shadow_bounds_table.py, which works the rule out on
// its own: the offset along the angle, the blur's reach by quality, two-sided for bevels,
// clipped for inner effects, refused past 32 bits.
TEST(DropShadowFilterImpl, BoundsFollowTheOffset)
{
    // The name is relative, so the test must run in the directory that holds the table.
    std::ifstream in("shadow_bounds_table.txt");
    ASSERT_TRUE(in) << "shadow_bounds_table.txt";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream row(line);
        int bevel, inner, quality, expectedOk;
        double blurX, blurY, angle, distance, scaleX, scaleY;
        int32_t multiplier;
        foundation::SRECT source, clip, expected;
        std::string colon;
        // The extraction order is the column order of the table, with the expected result after a
        // separator. That separator needs whitespace on both sides, as a string is read up to the
        // next space; its text is not checked.
        row >> bevel >> inner >> blurX >> blurY >> quality >> angle >> distance >> scaleX >> scaleY >> multiplier
            >> source.xmin >> source.xmax >> source.ymin >> source.ymax >> clip.xmin >> clip.xmax >> clip.ymin
            >> clip.ymax >> colon >> expectedOk >> expected.xmin >> expected.xmax >> expected.ymin >> expected.ymax;
        // A missing or malformed column leaves the stream failed, and the test stops there instead
        // of checking leftover values.
        ASSERT_TRUE(row) << line;
        std::unique_ptr<DropShadowFilterImpl> filter;
        // Bevel rows use the gradient bevel for the two-sided rule, reached through the base class
        // so that the rest of the loop is shared.
        if (bevel)
            filter = std::make_unique<GradientFilterImpl>(true);
        else
            filter = std::make_unique<DropShadowFilterImpl>();
        ShadowSettings& s = filter->editSettings();
        s.inner = inner;
        s.blurX = blurX;
        s.blurY = blurY;
        s.quality = quality;
        s.angle = angle;
        s.distance = distance;
        foundation::SRECT out {};
        // The clip is passed before the source, the reverse of their order in the table's columns.
        bool ok = filter->computeBounds(clip, source, out, multiplier, { scaleX, scaleY });
        EXPECT_EQ(ok, bool(expectedOk)) << line;
        // The rectangles are compared only where both sides accept the row; a disagreement has
        // already been reported above.
        if (ok && expectedOk) {
            EXPECT_EQ(out.xmin, expected.xmin) << line;
            EXPECT_EQ(out.xmax, expected.xmax) << line;
            EXPECT_EQ(out.ymin, expected.ymin) << line;
            EXPECT_EQ(out.ymax, expected.ymax) << line;
        }
        ++rows;
    }
    // Keeps a table with nothing but comments or blank lines from passing.
    EXPECT_GT(rows, 0);
}

TEST(GradientFilterImpl, KeepsSixteenStopsAndRebuildsItsRamp)
{
    FilterRecord record;
    record.kind = FilterKind::GradientBevel;
    // The largest ratio, 19 * 12 = 228, still fits a byte. Blue carries the stop's index, so a
    // ramp entry tells which stop it came from.
    for (uint32_t i = 0; i < 20; ++i) {
        record.ratios.push_back(uint8_t(i * 12));
        record.gradientColours.push_back(0xFF000000u | i);
    }
    std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
    auto& gradient = static_cast<GradientFilterImpl&>(*filter);
    EXPECT_EQ(gradient.count(), 16);
    EXPECT_EQ(gradient.record().ratios.size(), 16u);
    EXPECT_EQ(gradient.ramp()[0], 0xFF000000u);
    // The last kept stop is number 15, at ratio 180, and its colour holds from there to the end of
    // the ramp. Had all 20 been kept, this entry would end in 0x13.
    EXPECT_EQ(gradient.ramp()[255], 0xFF00000Fu);
    std::array<uint8_t, 16> ratios {};
    std::array<uint32_t, 16> colours {};
    ratios[0] = 0;
    colours[0] = 0xFFFFFFFF;
    // With a count of 1 the other entries are ignored, and the single stop's colour fills the
    // ramp, also at 128, far from its ratio of 0.
    gradient.setStops(1, ratios, colours);
    EXPECT_EQ(gradient.ramp()[128], 0xFFFFFFFFu);
    // New stops leave the choice between glow and bevel as it was.
    EXPECT_EQ(gradient.movieType(), FilterKind::GradientBevel);
}

TEST(BitmapFilterImpl, ChangedSettingsReachThePasses)
{
    // A blur of 0 leaves pixels alone; after a change the same object blurs.
    BlurFilterImpl blur;
    blur.setBlur(0, 0);
    std::vector<uint32_t> pixels(25, 0);
    // Index 12 is row 2, column 2, the centre of the 5 by 5 square. The stride passed below is in
    // bytes: 5 pixels of 4 bytes are 20.
    pixels[12] = 0xFFFFFFFF;
    blur.apply(reinterpret_cast<uint8_t*>(pixels.data()), 20, 5, 5);
    EXPECT_EQ(pixels[12], 0xFFFFFFFFu);
    int32_t narrow = blur.outset();
    blur.setBlur(3, 3);
    EXPECT_GT(blur.outset(), narrow);
    // The lone white pixel is averaged with clear neighbours, so it must change. Passes still
    // prepared for a blur of 0 would leave it white.
    blur.apply(reinterpret_cast<uint8_t*>(pixels.data()), 20, 5, 5);
    EXPECT_NE(pixels[12], 0xFFFFFFFFu);
}

} // namespace
} // namespace glimt::render
