#include "text/fields/TextDevice.h"
#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/tests/FieldTestSupport.h"
#include "text/fonts/layout/FallbackFontTable.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/system/FontEngineHost.h"
#include "text/fonts/system/FontManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace textfields {
namespace {

using testing::FixedDevice;
using testing::TestHost;

TEST(TextFieldDrawing, RunsFramesBulletsAndUnderlines)
{
    struct Case {
        const char* name;
        uint32_t flags;
        const char* html;
        const char* drawn;
    };
    // Ascent 160, descent 40; the text rectangle starts at (40, 40).
    const Case cases[] = {
        { "plain", 0, "ab", "run(40,200):ab;" },
        { "border and background", kBorder | kBackground, "ab", "frame(0,4000,border,background);run(40,200):ab;" },
        { "underline", 0, "<u>ab</u>", "run(40,200):ab;line(40,220-240);" },
        { "bullet left of the line", kMultiline, "<li>ab</li>", "run(400,200):?;run(760,200):ab;" },
        { "password masks tabs too", kPassword, "a<tab>b", "run(40,200):***;" },
        { "hidden text keeps the frame", kBorder | kTextHidden, "ab", "frame(0,4000,border);" },
    };
    for (const Case& c : cases) {
        TestHost host;
        FixedDevice* device = nullptr;
        auto field = testing::makeField(host, device, c.flags | kHtml, 4000);
        field->setText(c.html, true);
        device->drawn.clear();
        field->draw(nullptr);
        EXPECT_EQ(device->drawn, c.drawn) << c.name;
    }
}

TEST(TextFieldDrawing, RotatedDeviceFontFieldsDrawNothing)
{
    TestHost host;
    host.toDevice.setComponents(0, 0, 0, 1, -1, 0);
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kBorder, 4000);
    field->setText("ab", false);
    device->drawn.clear();
    field->draw(nullptr);
    EXPECT_EQ(device->drawn, "");
}

TEST(TextFieldDrawing, DeviceFontsMeasureAndDraw)
{
    TestHost host;
    host.toDevice.setScaleFloat(0.05f, 0.05f);
    auto owned = std::make_unique<TextDevice>();
    TextDevice* device = owned.get();
    RichEdit field(std::move(owned), &host, nullptr, 0, { 0, 4000, 0, 1000 });
    field.updateDeviceMatrix();
    field.currentCharFormat().setFont("_sans", -480, 0, 0xFF000000, 10);
    field.setText("Hello World", false);
    if (!DeviceFonts::instance().systemFont(false, false))
        GTEST_SKIP() << "no fonts on this machine";
    // 24 pixels: a line about 28 pixels tall, words a few dozen pixels wide.
    LineMetrics metrics = field.getLineMetrics(0);
    EXPECT_GT(metrics.ascent, 15);
    EXPECT_LT(metrics.ascent + metrics.descent, 40);
    double end = 0;
    field.getCharX(0, 0, &end, true);
    EXPECT_GT(end - 2, 100);
    EXPECT_LT(end - 2, 200);
    // The space ends on a whole pixel.
    double afterSpace = field.getCharX(0, 6, nullptr, true);
    EXPECT_EQ(afterSpace, static_cast<int>(afterSpace));

    std::vector<uint32_t> pixels(200 * 50, 0);
    TextCanvas canvas { pixels.data(), 200, 50, 200, 0, 0 };
    device->attachCanvas(&canvas);
    field.draw(nullptr);
    int inked = 0;
    for (uint32_t p : pixels)
        inked += p != 0;
    EXPECT_GT(inked, 100);
    EXPECT_LT(inked, 200 * 50 / 2);
}

// A font of glyph shapes: 1024 units to the em, ascent 800, descent 200; 'a' advances 532 units
// and 'b' 1000, both drawn as squares of 500 units standing on the baseline; 'c' is missing;
// the pair "ab" kerns by -100.
class SquareShapeFont final : public ShapeFont {
public:
    bool smallText { false };

    int32_t emSquare() const override { return 1024; }
    bool isSmallText() const override { return smallText; }
    int32_t ascent() const override { return 800; }
    int32_t descent() const override { return 200; }
    int32_t glyphFor(uint16_t code) const override { return code == 'a' ? 0 : code == 'b' ? 1 : -1; }
    int32_t advance(int32_t glyph) const override { return glyph == 0 ? 532 : 1000; }
    bool hasKerning() const override { return true; }
    int32_t kerning(uint16_t first, uint16_t second) const override { return first == 'a' && second == 'b' ? -100 : 0; }
    bool outline(int32_t, std::vector<ShapeSegment>& out) const override
    {
        using Kind = ShapeSegment::Kind;
        out = { { Kind::Move, 0, 0, 0, 0 }, { Kind::Line, 0, 0, 500, 0 }, { Kind::Line, 0, 0, 500, -500 },
            { Kind::Line, 0, 0, 0, -500 }, { Kind::Line, 0, 0, 0, 0 } };
        return true;
    }
    uint32_t contentHash() const override { return 0x5155u; }
};

class ShapeFontHost final : public TestHost {
public:
    SquareShapeFont font;
    EmbeddedFont findEmbeddedFont(const std::string& name, bool, bool) override
    {
        return name == "Squares" ? EmbeddedFont { nullptr, nullptr, &font } : EmbeddedFont {};
    }
};

// A field that embeds its fonts, in twips drawn at 20 to a pixel, with the device set to the
// square font at 512 twips.
struct ShapeFontField {
    ShapeFontHost host;
    TextDevice* device { nullptr };
    std::unique_ptr<RichEdit> field;

    ShapeFontField(int version, bool smallText, uint32_t flags = 0, int32_t letterSpacing = 0)
    {
        host.version = version;
        host.font.smallText = smallText;
        host.toDevice.setScaleFloat(0.05f, 0.05f);
        auto owned = std::make_unique<TextDevice>();
        device = owned.get();
        field = std::make_unique<RichEdit>(std::move(owned), &host, nullptr, 0, foundation::SRECT { 0, 4000, 0, 1000 });
        field->setFlags(kUseOutlines);
        field->updateDeviceMatrix();
        ECharFormat format;
        format.setFont("Squares", -512, flags, 0xFF000000, version);
        format.letterSpacing = letterSpacing;
        device->setFormat(format, version);
    }
};

TEST(TextFieldDrawing, FontsOfGlyphShapesMeasureByTheirTables)
{
    struct Case {
        const char* name;
        int version;
        bool smallText;
        uint32_t flags;
        int32_t letterSpacing;
        const char* text;
        double width;
    };
    // 512 twips high: an advance of a units is a / 2 twips, in whole twips.
    const Case cases[] = {
        { "advances", 10, false, 0, 0, "ab", 266 + 500 },
        { "a missing glyph has no width", 10, false, 0, 0, "acb", 266 + 500 },
        { "kerning from version 8", 10, false, kFormatKerning, 0, "ab", 216 + 500 },
        { "no kerning before version 8", 7, false, kFormatKerning, 0, "ab", 266 + 500 },
        { "letter spacing from version 8", 10, false, 0, 40, "ab", 306 + 540 },
        { "no letter spacing before version 8", 7, false, 0, 40, "ab", 266 + 500 },
        { "small text on whole pixels from version 7", 7, true, 0, 0, "ab", 280 + 500 },
        { "small text as it is before version 7", 6, true, 0, 0, "ab", 266 + 500 },
    };
    for (const Case& c : cases) {
        ShapeFontField shaped(c.version, c.smallText, c.flags, c.letterSpacing);
        TextDevice* device = shaped.device;
        ASSERT_NE(device->currentShapeFont(), nullptr) << c.name;
        std::u16string text(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(device->measureRun(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), 0, 0), c.width) << c.name;
        FontMetrics metrics = device->metrics();
        EXPECT_EQ(metrics.ascent, 400) << c.name;
        EXPECT_EQ(metrics.descent, 100) << c.name;
        EXPECT_EQ(metrics.tabUnit, 250) << c.name;
    }
}

// Small text starts its run on a whole pixel (the nearest 20 twips, 10 rounding up); the glyph's
// square is filled there, 250 twips wide.
TEST(TextFieldDrawing, FontsOfGlyphShapesDrawTheirOutlines)
{
    struct Case {
        double x;
        bool smallText;
        int32_t firstColumn;
    };
    const Case cases[] = { { 409, true, 20 }, { 410, true, 21 }, { 409, false, 20 } };
    for (const Case& c : cases) {
        ShapeFontField shaped(10, c.smallText);
        TextDevice* device = shaped.device;
        std::vector<uint32_t> pixels(100 * 50, 0);
        TextCanvas canvas { pixels.data(), 100, 50, 100, 0, 0 };
        device->attachCanvas(&canvas);
        const uint16_t b = 'b';
        device->drawRun(&b, 1, 0xFF000000, c.x, 800);
        int32_t first = -1, solid = 0;
        for (int32_t x = 0; x < 100; ++x) {
            uint32_t p = pixels[size_t(30) * 100 + size_t(x)];
            if (p && first < 0)
                first = x;
            solid += (p >> 24) == 0xFF;
        }
        EXPECT_EQ(first, c.firstColumn) << c.x;
        // 12.5 pixels wide: twelve columns full at most.
        EXPECT_GE(solid, 11) << c.x;
        EXPECT_LE(solid, 13) << c.x;
    }
}

// The box of a canvas's pixels whose coverage is a quarter or more.
struct Ink {
    int32_t xMin { INT32_MAX }, xMax { -1 }, yMin { INT32_MAX }, yMax { -1 };
};

Ink inkOf(const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    Ink ink;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] >> 24) >= 64)
                ink = { std::min(ink.xMin, x), std::max(ink.xMax, x), std::min(ink.yMin, y), std::max(ink.yMax, y) };
        }
    }
    return ink;
}

// Glyphs drawn from distance fields against the same text drawn another way: the ink where it
// was within a pixel, the coverage close but not the same.
void expectSameInkOtherCoverage(const std::vector<uint32_t>& reference, const std::vector<uint32_t>& drawn, int32_t width, int32_t height)
{
    Ink referenceInk = inkOf(reference, width, height);
    Ink drawnInk = inkOf(drawn, width, height);
    ASSERT_GE(referenceInk.xMax, 0);
    EXPECT_NEAR(drawnInk.xMin, referenceInk.xMin, 1);
    EXPECT_NEAR(drawnInk.xMax, referenceInk.xMax, 1);
    EXPECT_NEAR(drawnInk.yMin, referenceInk.yMin, 1);
    EXPECT_NEAR(drawnInk.yMax, referenceInk.yMax, 1);
    double squared = 0;
    size_t differing = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        double difference = double(reference[i] >> 24) - double(drawn[i] >> 24);
        squared += difference * difference;
        differing += difference != 0;
    }
    double psnr = 10 * std::log10(255.0 * 255.0 * double(reference.size()) / std::max(squared, 1.0));
    EXPECT_GE(psnr, 30.0);
    EXPECT_GT(differing, 0u);
}

TEST(TextFieldDrawing, AdvancedAntiAliasingDrawsFromDistanceFields)
{
    TestHost host;
    host.toDevice.setScaleFloat(0.05f, 0.05f);
    auto owned = std::make_unique<TextDevice>();
    TextDevice* device = owned.get();
    RichEdit field(std::move(owned), &host, nullptr, 0, { 0, 4000, 0, 1000 });
    field.updateDeviceMatrix();
    field.currentCharFormat().setFont("_sans", -480, 0, 0xFF000000, 10);
    field.setText("Hello World", false);
    if (!DeviceFonts::instance().systemFont(false, false))
        GTEST_SKIP() << "no fonts on this machine";
    auto draw = [&](std::vector<uint32_t>& pixels) {
        pixels.assign(200 * 50, 0);
        TextCanvas canvas { pixels.data(), 200, 50, 200, 0, 0 };
        device->attachCanvas(&canvas);
        field.draw(nullptr);
        device->attachCanvas(nullptr);
    };
    std::vector<uint32_t> normal, advanced;
    draw(normal);
    distance::DistanceTextSettings settings;
    settings.gridFit = 1;
    device->setDistanceText(settings);
    draw(advanced);
    device->setDistanceText(std::nullopt);
    // The same text in the same place, drawn another way.
    expectSameInkOtherCoverage(normal, advanced, 200, 50);
}

// A host whose fields embed the squares of glyph shapes ("Squares") and DejaVu Sans taken as a
// movie's outline font ("Outlines").
class EmbeddingHost final : public TestHost {
public:
    SquareShapeFont squares;
    EmbeddedFont findEmbeddedFont(const std::string& name, bool, bool) override
    {
        if (name == "Squares")
            return { nullptr, nullptr, &squares };
        fontengine::SfntFont* face = DeviceFonts::instance().findExact("DejaVu Sans", false, false);
        if (name == "Outlines" && face)
            return { face, DeviceFonts::instance().scalerFor(face), nullptr, 0xD1u };
        return {};
    }
};

// Fields that embed their fonts and ask for advanced anti-aliasing draw their glyphs from
// distance fields: the ink of their outlines within a pixel, coverage close but made another
// way. A field drawn smaller than its size, or whose text is taller than distance fields serve,
// draws its outlines as before.
TEST(TextFieldDrawing, EmbeddedFontsDrawFromDistanceFieldsWhenAsked)
{
    if (!DeviceFonts::instance().findExact("DejaVu Sans", false, false))
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    struct Case {
        const char* name;
        const char* face;
        float scale;
        int32_t heightTwips;
        const char* text;
        bool fromDistanceFields;
    };
    const Case cases[] = {
        { "glyph shapes", "Squares", 0.05f, 480, "abab", true },
        { "outline font", "Outlines", 0.05f, 480, "Hello", true },
        { "outline font drawn twice its size", "Outlines", 0.1f, 480, "Hello", true },
        { "drawn smaller than its size", "Outlines", 0.04f, 480, "Hello", false },
        { "taller than distance fields serve", "Squares", 0.05f, 6000, "ab", false },
    };
    constexpr int32_t kSide = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmbeddingHost host;
        host.toDevice.setScaleFloat(c.scale, c.scale);
        auto owned = std::make_unique<TextDevice>();
        TextDevice* device = owned.get();
        RichEdit field(std::move(owned), &host, nullptr, 0, { 0, 8000, 0, 8000 });
        field.setFlags(kUseOutlines);
        field.updateDeviceMatrix();
        field.currentCharFormat().setFont(c.face, -c.heightTwips, 0, 0xFF000000, 10);
        field.setText(c.text, false);
        auto draw = [&](std::vector<uint32_t>& pixels) {
            pixels.assign(size_t(kSide) * kSide, 0);
            TextCanvas canvas { pixels.data(), kSide, kSide, kSide, 0, 0 };
            device->attachCanvas(&canvas);
            field.draw(nullptr);
            device->attachCanvas(nullptr);
        };
        std::vector<uint32_t> outlines, advanced;
        draw(outlines);
        ASSERT_GE(inkOf(outlines, kSide, kSide).xMax, 0);
        distance::DistanceTextSettings settings;
        settings.gridFit = 0;
        device->setDistanceText(settings);
        draw(advanced);
        if (c.fromDistanceFields)
            expectSameInkOtherCoverage(outlines, advanced, kSide, kSide);
        else
            EXPECT_EQ(advanced, outlines);
    }
}

// A text device alone (no field: text units are pixels) with a face at 24 pixels.
struct LoneDevice {
    TextDevice device;
    std::vector<uint32_t> pixels;
    TextCanvas canvas;

    LoneDevice(const char* face, uint32_t flags = 0, int32_t width = 200, int32_t height = 50)
        : pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFFFu)
        , canvas { pixels.data(), width, height, width, 0, 0 }
    {
        ECharFormat format;
        format.setFont(face, -480, flags, 0xFF000000, 10);
        device.setFormat(format, 10);
        device.attachCanvas(&canvas);
    }
    double measure(const std::u16string& text, char16_t next = 0)
    {
        return device.measureRun(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), next, 0);
    }
    std::vector<uint32_t> draw(const std::u16string& text, double x, double y)
    {
        std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
        device.drawRun(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), 0xFF000000, x, y);
        return pixels;
    }
    bool hasFont(const char* family) const
    {
        return device.currentFont() && device.currentFont() == DeviceFonts::instance().findExact(family, false, false);
    }
};

// Device-font glyph images are made once per font, size and quarter-pixel phase: drawing again,
// or a whole pixel further, takes them from the process's cache.
// Typing into a field that embeds its fonts asks the movie's font for each character: a font of
// glyph shapes by its code table, an outline font by its character map. The same text typed in
// a device font keeps everything (what the face lacks comes from a fallback font).
TEST(TextFieldDrawing, TypingKeepsToTheEmbeddedFontsGlyphs)
{
    struct Case {
        const char* face;
        bool embedded;
        std::u16string typed;
        std::u16string expected;
    };
    bool haveOutlines = DeviceFonts::instance().findExact("DejaVu Sans", false, false) != nullptr;
    const Case cases[] = {
        { "Squares", true, u"aBcb", u"abb" },
        { "Outlines", true, u"H\u65E5i\U0001F600", u"Hi" },
        { "_sans", false, u"H\u65E5i", u"H\u65E5i" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        if (std::string(c.face) == "Outlines" && !haveOutlines)
            continue;
        EmbeddingHost host;
        RichEdit field(std::make_unique<TextDevice>(), &host, nullptr, 0, { 0, 8000, 0, 8000 });
        field.setFlags(c.embedded ? kUseOutlines : 0);
        field.updateDeviceMatrix();
        field.currentCharFormat().setFont(c.face, -480, 0, 0xFF000000, 10);
        for (char16_t unit : c.typed)
            field.typeChar(static_cast<uint16_t>(unit));
        EXPECT_EQ(field.getTextRange(0, field.textLength(), 10), c.expected);
    }
}

TEST(TextFieldDrawing, DeviceGlyphImagesComeFromTheCache)
{
    LoneDevice lone("DejaVu Sans");
    if (!lone.hasFont("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    distance::DistanceFieldContext& context = distance::DistanceFieldContext::process();
    const std::u16string text = u"Hello";
    std::vector<uint32_t> first = lone.draw(text, 10.0, 30.0);
    ASSERT_NE(context.bitmapCache(), nullptr);
    int32_t images = context.bitmapCache()->entryCount();
    int32_t misses = context.bitmapCache()->misses();
    struct Case {
        const char* what;
        double x;
        double y;
        // Pixels columns and rows away from the first drawing, or none.
        bool shiftsFirst;
        int32_t dx;
        int32_t dy;
        bool makesImages;
    };
    const Case cases[] = {
        { "again in the same place", 10.0, 30.0, true, 0, 0, false },
        { "a whole pixel right and down", 11.0, 31.0, true, 1, 1, false },
        { "on a whole-pixel baseline", 10.0, 30.4, true, 0, 0, false },
        { "half a pixel right", 10.5, 30.0, false, 0, 0, true },
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> drawn = lone.draw(text, c.x, c.y);
        EXPECT_EQ(context.bitmapCache()->entryCount() > images, c.makesImages) << c.what;
        if (!c.makesImages)
            EXPECT_EQ(context.bitmapCache()->misses(), misses) << c.what;
        images = context.bitmapCache()->entryCount();
        misses = context.bitmapCache()->misses();
        if (!c.shiftsFirst) {
            EXPECT_NE(drawn, first) << c.what;
            continue;
        }
        size_t differing = 0;
        for (int32_t y = 0; y < lone.canvas.height; ++y) {
            for (int32_t x = 0; x < lone.canvas.width; ++x) {
                int32_t fromX = x - c.dx, fromY = y - c.dy;
                bool inside = fromX >= 0 && fromY >= 0 && fromX < lone.canvas.width && fromY < lone.canvas.height;
                uint32_t expected = inside ? first[static_cast<size_t>(fromY * lone.canvas.width + fromX)] : 0xFFFFFFFFu;
                differing += drawn[static_cast<size_t>(y * lone.canvas.width + x)] != expected;
            }
        }
        EXPECT_EQ(differing, 0u) << c.what;
    }
    // Dark text over white leaves ink.
    size_t inked = 0;
    for (uint32_t p : first)
        inked += p != 0xFFFFFFFFu;
    EXPECT_GT(inked, 50u);
}

// With the format's kerning on, a run's width changes by the kern table's pairs, the last one
// made with the character after the run; without it, not at all.
TEST(TextFieldDrawing, KerningOfDeviceRuns)
{
    struct Case {
        const char* text;
        const char* next;
        double kerning;
    };
    const Case cases[] = {
#include "text/fields/tests/KerningReference.inc"
    };
    LoneDevice plain("DejaVu Sans");
    LoneDevice kerned("DejaVu Sans", kFormatKerning);
    if (!plain.hasFont("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    for (const Case& c : cases) {
        std::u16string text(c.text, c.text + std::strlen(c.text));
        char16_t next = c.next[0];
        EXPECT_NEAR(kerned.measure(text, next) - plain.measure(text, next), c.kerning, 1e-3) << c.text << "|" << c.next;
    }
}

// A character the face lacks is measured and drawn in the first font of the font host's
// fallback table that has it; the run's other characters stay in the face.
TEST(TextFieldDrawing, MissingCharactersComeFromFallbackFonts)
{
    LoneDevice cantarell("Cantarell");
    LoneDevice dejaVu("DejaVu Sans");
    if (!cantarell.hasFont("Cantarell") || !dejaVu.hasFont("DejaVu Sans"))
        GTEST_SKIP() << "Cantarell or DejaVu Sans is not installed (fonts-cantarell, fonts-dejavu-core)";
    // Armenian, which Cantarell lacks, from DejaVu Sans for this process.
    static const std::u16string name = u"DejaVu Sans";
    static const fontengine::FontNameRecord record { reinterpret_cast<const uint16_t*>(name.data()),
        static_cast<uint32_t>(name.size()), 0, 0 };
    fontengine::FallbackFontTable* table = fontengine::FontEngineHost::instance().fallbackTable();
    ASSERT_NE(table, nullptr);
    fontengine::EngineStatus status = 0;
    table->addForScript(&status, static_cast<uint32_t>(fontengine::unicodeScript(0x531)), fontengine::languageFromTag("", 0),
        const_cast<fontengine::FontNameRecord*>(&record));
    ASSERT_EQ(status, 0);

    struct Case {
        const char16_t* text;
        // The run measured as its face part in Cantarell plus its Armenian part in DejaVu Sans.
        const char16_t* inFace;
        const char16_t* fallen;
    };
    const Case cases[] = {
        { u"\u0531\u0532", u"", u"\u0531\u0532" },
        { u"ab\u0531", u"ab", u"\u0531" },
        { u"\u0531 b", u" b", u"\u0531" },
    };
    for (const Case& c : cases) {
        double expected = cantarell.measure(c.inFace) + dejaVu.measure(c.fallen);
        EXPECT_NEAR(cantarell.measure(c.text), expected, 1.0) << std::u16string(c.text).size();
    }
    // The Armenian capital drawn in Cantarell is DejaVu Sans's, pixel for pixel.
    EXPECT_EQ(cantarell.draw(u"\u0531", 20.25, 30.0), dejaVu.draw(u"\u0531", 20.25, 30.0));
    EXPECT_NE(cantarell.draw(u"\u0531", 20.25, 30.0), cantarell.draw(u"", 20.25, 30.0));
}

TEST(TextFieldDrawing, GenericFontNames)
{
    EXPECT_EQ(mapGenericFontName("_SANS"), "sans-serif");
    EXPECT_EQ(mapGenericFontName("_serif"), "serif");
    EXPECT_EQ(mapGenericFontName("_typewriter"), "monospace");
    EXPECT_EQ(mapGenericFontName("_\x83\x53\x83\x56\x83\x62\x83\x4E"), "Noto Sans CJK JP");
    EXPECT_EQ(mapGenericFontName("Arial"), "Arial");
}

} // namespace
} // namespace textfields

namespace textfields {
namespace {

// The caret's rectangle (one unit wide, the line's ascent and descent high) follows its line
// and character, and is missing for a line scrolled out of view; a focused editable field
// draws it while its blink shows it.
TEST(TextFieldDrawing, TheCaretStandsAtItsCharacterAndBlinks)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kMultiline, 4000, 400);
    field->setText("ab\rcd\ref", false);
    int32_t lineHeight = field->getLineMetrics(0).height;
    struct Case {
        const char* name;
        int64_t caret;
        int32_t scrollLine;
        bool visible;
        foundation::SRECT rect;
    };
    // Characters advance 100 units from the text rectangle's left edge at 40.
    const Case cases[] = {
        { "start of the text", 0, 0, true, { 40, 41, 40, 240 } },
        { "before the line end", 2, 0, true, { 240, 241, 40, 240 } },
        { "start of the second line", 3, 0, true, { 40, 41, 40 + lineHeight, 240 + lineHeight } },
        { "a line below the text rectangle", 8, 0, false, {} },
        { "a line scrolled above", 1, 1, false, {} },
        { "the scroll line is the first shown", 4, 1, true, { 140, 141, 40, 240 } },
    };
    for (const Case& c : cases) {
        field->setScrollV(c.scrollLine);
        field->setSelection(c.caret, c.caret);
        foundation::SRECT rect {};
        EXPECT_EQ(field->caretRect(rect), c.visible) << c.name;
        if (c.visible) {
            EXPECT_EQ(rect.xmin, c.rect.xmin) << c.name;
            EXPECT_EQ(rect.xmax, c.rect.xmax) << c.name;
            EXPECT_EQ(rect.ymin, c.rect.ymin) << c.name;
            EXPECT_EQ(rect.ymax, c.rect.ymax) << c.name;
        }
    }

    struct DrawCase {
        const char* name;
        bool focused;
        bool shown;
        uint32_t flags;
        bool caretDrawn;
    };
    const DrawCase drawCases[] = {
        { "focused, shown", true, true, kMultiline, true },
        { "focused, in the hidden half of the blink", true, false, kMultiline, false },
        { "not focused", false, true, kMultiline, false },
        { "read-only", true, true, kMultiline | kReadOnly, false },
    };
    for (const DrawCase& c : drawCases) {
        host.focused = c.focused;
        field->setFlags(c.flags);
        field->setScrollV(0);
        field->setSelection(1, 1);
        field->setCaretShown(c.shown);
        device->drawn.clear();
        field->draw(nullptr);
        EXPECT_EQ(device->drawn.find("line(140,40-140);") != std::string::npos, c.caretDrawn) << c.name << ": " << device->drawn;
    }
}

} // namespace
} // namespace textfields
