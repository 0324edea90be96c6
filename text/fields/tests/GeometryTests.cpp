#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

namespace textfields {
namespace {

using testing::FixedDevice;
using testing::TestHost;

TEST(TextFieldGeometry, AlignmentPlacesLines)
{
    struct Case {
        const char* name;
        int32_t align;
        const char* text;
        double expectedStart;
    };
    // Bounds 0..2000: text rectangle 40..1960; "ab" is 200 wide.
    const Case cases[] = {
        { "left", EParaFormat::Left, "ab", 40 },
        { "right ends one unit short", EParaFormat::Right, "ab", 1960 - 200 - 1 },
        { "right ignores trailing spaces", EParaFormat::Right, "ab  ", 1960 - 200 - 1 },
        { "center", EParaFormat::Center, "ab", 40 + (1920 - 200) / 2 },
        { "justify last line is flush left", EParaFormat::Justify, "a b", 40 },
    };
    for (const Case& c : cases) {
        TestHost host;
        FixedDevice* device = nullptr;
        auto field = testing::makeField(host, device, kMultiline);
        field->currentParaFormat().align = c.align;
        field->setText(c.text, false);
        EXPECT_DOUBLE_EQ(field->getCharX(0, 0, nullptr, false), c.expectedStart) << c.name;
    }
}

TEST(TextFieldGeometry, JustifiedLinesSpreadTheirSpaces)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kMultiline | kWordWrap, 880);
    field->currentParaFormat().align = EParaFormat::Justify;
    field->setText("a b cc ddddd", false);
    ASSERT_EQ(testing::lineTexts(*field), "a b cc |ddddd");
    // "a b cc " on an 800-wide line: without its trailing space it is 600 wide, and the free
    // 200 go to its two inner spaces.
    EXPECT_DOUBLE_EQ(field->getCharX(0, 2, nullptr, false), 40 + 200 + 100);
    EXPECT_DOUBLE_EQ(field->getCharX(0, 4, nullptr, false), 40 + 400 + 200);
    // The last line of the paragraph is flush left.
    EXPECT_DOUBLE_EQ(field->getCharX(1, 0, nullptr, false), 40);
}

TEST(TextFieldGeometry, ScrollingLimits)
{
    TestHost host;
    FixedDevice* device = nullptr;
    // 400 twips high: the text rectangle is 320 tall, a line 200 (160 + 40).
    auto field = testing::makeField(host, device, kMultiline | kReadOnly);
    field->setText("a", false);
    EXPECT_EQ(field->getMaxScrollV(), 0);
    EXPECT_EQ(field->getBottomScrollV(), 1);
    field->setText("a\nb\nc\nd\n", false);
    // The empty last line of read-only text is not counted: lines a..d, one fits.
    EXPECT_EQ(field->getMaxScrollV(), 3);
    field->setScrollV(10);
    EXPECT_EQ(field->scrollV(), 3);
    field->setScrollV(0);
    EXPECT_EQ(field->scrollV(), 0);
    EXPECT_EQ(field->getBottomScrollV(), 1);
    EXPECT_EQ(field->getScrollTop(), 0);
    field->setScrollV(2);
    EXPECT_EQ(field->getScrollTop(), 400);
}

TEST(TextFieldGeometry, HorizontalScrollOnlyWithoutWordWrap)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kWordWrap | kMultiline);
    field->setText("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false);
    EXPECT_EQ(field->getMaxScrollH(), 0);
    field->setScrollH(100);
    EXPECT_EQ(field->scrollH(), 0);
    field->setFlags(field->flags() | kScrollSetByScript);
    field->setScrollH(100);
    EXPECT_EQ(field->scrollH(), 0); // clamped to the maximum of 0

    auto wide = testing::makeField(host, device, kReadOnly);
    wide->setText("aaaaaaaaaaaaaaaaaaaaaaaaa", false);
    // 2500 units of text from 40 in a rectangle ending at 1960.
    EXPECT_EQ(wide->getMaxScrollH(), 40 + 2500 - 1960 - 40 + 40);
    wide->setScrollH(5000);
    EXPECT_EQ(wide->scrollH(), wide->getMaxScrollH());
}

TEST(TextFieldGeometry, AutoSizeMovesTheRightEdges)
{
    struct Case {
        const char* name;
        AutoSize mode;
        uint32_t flags;
        foundation::SRECT expected;
    };
    // Text "abc" 300 wide and 200 high, bounds 1000..3000: the extent plus gutters is
    // 300 + 80 (+ 25, half the tab unit, for the caret of an editable field) by 280.
    const Case cases[] = {
        { "left", AutoSize::Left, kReadOnly, { 1000, 1380, 0, 280 } },
        { "right", AutoSize::Right, kReadOnly, { 2620, 3000, 0, 280 } },
        { "center", AutoSize::Center, kReadOnly, { 1810, 2190, 0, 280 } },
        { "editable adds caret room", AutoSize::Left, 0, { 1000, 1405, 0, 280 } },
        { "word wrap keeps the width", AutoSize::Left, kReadOnly | kWordWrap, { 1000, 3000, 0, 280 } },
    };
    for (const Case& c : cases) {
        TestHost host;
        FixedDevice* device = nullptr;
        auto field = testing::makeField(host, device, c.flags);
        field->setBounds({ 1000, 3000, 0, 400 });
        field->updateDeviceMatrix();
        field->setAutoSize(c.mode);
        field->setText("abc", false);
        foundation::SRECT bounds = field->getBounds();
        EXPECT_EQ(bounds, c.expected) << c.name << " " << bounds.xmin << " " << bounds.xmax << " " << bounds.ymin << " "
                                      << bounds.ymax;
    }
}

TEST(TextFieldGeometry, QueriesOfLinesAndParagraphs)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kMultiline, 2000, 2000);
    field->setText("ab\r\ncd\nef", false);
    // "ab\n", "\n", "cd\n", "ef": the carriage return became a line feed.
    EXPECT_EQ(field->lineCount(), 4);
    EXPECT_EQ(field->getLineIndexOfChar(0), 0);
    EXPECT_EQ(field->getLineIndexOfChar(field->textLength()), -1);
    EXPECT_EQ(field->getLineOffset(2), 4);
    EXPECT_EQ(field->getLineOffset(9), -1);
    EXPECT_EQ(field->getLineLength(0), 3);
    std::u16string text;
    ASSERT_TRUE(field->getLineText(0, text));
    EXPECT_EQ(text, u"ab\r");
    EXPECT_FALSE(field->getLineText(7, text));
    EXPECT_EQ(field->getFirstCharInParagraph(5), 4);
    EXPECT_EQ(field->getFirstCharInParagraph(field->textLength()), 7);
    EXPECT_EQ(field->getParagraphLength(4), 3);
    EXPECT_EQ(field->getFormatRuns(0, field->textLength()).size(), 1u);

    foundation::SRECT box;
    EXPECT_TRUE(field->getCharBoundaries(0, box, false));
    EXPECT_EQ(box.xmax - box.xmin, 100);
    EXPECT_FALSE(field->getCharBoundaries(field->textLength(), box, false));
    EXPECT_TRUE(field->getCharBoundaries(field->textLength(), box, true));
    EXPECT_FALSE(field->getCharBoundaries(-1, box, false));
}

TEST(TextFieldGeometry, CharacterIndexesAtPoints)
{
    TestHost host;
    host.toDevice.setScaleFloat(0.05f, 0.05f); // text units are pixels
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kMultiline, 4000, 2000);
    device->advance = 10;
    device->fixedMetrics = { 8, 2, 5 };
    field->invalidateMetrics();
    field->setText("abcd\nefgh", false);
    // Text rectangle 2..198 x 2..98 pixels; lines 10 high; the point is moved by (-1, -2).
    EXPECT_EQ(field->getCharIndexAtPoint(1 + 2 + 15, 2 + 2 + 5), 1);
    EXPECT_EQ(field->getCharIndexAtPoint(1 + 2 + 15, 2 + 2 + 15), 6);
    EXPECT_EQ(field->getCharIndexAtPoint(1 + 2 + 150, 2 + 2 + 5), -1);
    EXPECT_EQ(field->getLineIndexAtPoint(1 + 2 + 15, 2 + 2 + 15), 1);
    EXPECT_EQ(field->getCharIndexNearestPoint(1 + 2 + 15, 2 + 2 + 80), static_cast<int32_t>(field->textLength()));
}


// A field that embeds its fonts lays out in twips; switching it to device fonts and back lays it
// out again in device pixels (here half a unit per twip) and in twips.
TEST(TextFieldGeometry, EmbeddingFontsSwitchesTheUnitsOfLayout)
{
    TestHost host;
    host.toDevice.setScaleFloat(0.5f, 0.5f);
    FixedDevice* device = nullptr;
    auto field = makeField(host, device, kReadOnly | kMultiline | kWordWrap, 2000, 400);
    field->setText("aaaa bbbb cccc dddd eeee ffff", false);
    struct Case {
        bool embedded;
        foundation::SRECT textRect;
        const char* lines;
    };
    // Characters are 100 units wide: 960 device pixels hold two words, 1920 twips four.
    const Case cases[] = {
        { false, { 20, 980, 20, 180 }, "aaaa bbbb |cccc dddd |eeee ffff" },
        { true, { 40, 1960, 40, 360 }, "aaaa bbbb cccc dddd |eeee ffff" },
        { false, { 20, 980, 20, 180 }, "aaaa bbbb |cccc dddd |eeee ffff" },
    };
    for (const Case& c : cases) {
        field->setUsesEmbeddedFonts(c.embedded);
        EXPECT_EQ(field->usesEmbeddedFonts(), c.embedded);
        const foundation::SRECT& rect = field->textRect();
        EXPECT_EQ(rect.xmin, c.textRect.xmin) << c.embedded;
        EXPECT_EQ(rect.xmax, c.textRect.xmax) << c.embedded;
        EXPECT_EQ(rect.ymin, c.textRect.ymin) << c.embedded;
        EXPECT_EQ(rect.ymax, c.textRect.ymax) << c.embedded;
        EXPECT_EQ(testing::lineTexts(*field), c.lines) << c.embedded;
    }
}

} // namespace
} // namespace textfields
