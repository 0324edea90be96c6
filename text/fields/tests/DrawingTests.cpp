#include "text/fields/TextDevice.h"
#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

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
    struct Ink {
        int32_t xMin { 1000 }, xMax { -1 }, yMin { 1000 }, yMax { -1 };
    };
    auto drawAndMeasure = [&](std::vector<uint32_t>& pixels) {
        pixels.assign(200 * 50, 0);
        TextCanvas canvas { pixels.data(), 200, 50, 200, 0, 0 };
        device->attachCanvas(&canvas);
        field.draw(nullptr);
        device->attachCanvas(nullptr);
        Ink ink;
        for (int32_t y = 0; y < 50; ++y) {
            for (int32_t x = 0; x < 200; ++x) {
                if ((pixels[static_cast<size_t>(y) * 200 + static_cast<size_t>(x)] >> 24) < 64)
                    continue;
                ink = { std::min(ink.xMin, x), std::max(ink.xMax, x), std::min(ink.yMin, y), std::max(ink.yMax, y) };
            }
        }
        return ink;
    };
    std::vector<uint32_t> normal, advanced;
    Ink normalInk = drawAndMeasure(normal);
    distance::DistanceTextSettings settings;
    settings.gridFit = 1;
    device->setDistanceText(settings);
    Ink advancedInk = drawAndMeasure(advanced);
    device->setDistanceText(std::nullopt);
    // The same text in the same place: ink boxes within a pixel, coverage close but drawn
    // another way.
    EXPECT_NEAR(advancedInk.xMin, normalInk.xMin, 1);
    EXPECT_NEAR(advancedInk.xMax, normalInk.xMax, 1);
    EXPECT_NEAR(advancedInk.yMin, normalInk.yMin, 1);
    EXPECT_NEAR(advancedInk.yMax, normalInk.yMax, 1);
    double squared = 0;
    size_t differing = 0;
    for (size_t i = 0; i < normal.size(); ++i) {
        double difference = double(normal[i] >> 24) - double(advanced[i] >> 24);
        squared += difference * difference;
        differing += difference != 0;
    }
    double psnr = 10 * std::log10(255.0 * 255.0 * double(normal.size()) / std::max(squared, 1.0));
    EXPECT_GE(psnr, 30.0);
    EXPECT_GT(differing, 0u);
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
