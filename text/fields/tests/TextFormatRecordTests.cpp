/*
 * Exercises the format record in both directions: filling it from a field's text or default
 * format, and applying it to a range, to single formats or as the default. The flags say which
 * properties of a record count, so the tests check flags and values separately. Most work on a
 * field built by the helpers below and read formats back one character at a time.
 */
#include "text/fields/TextFormatRecord.h"

#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

namespace textfields {
namespace {

using testing::FixedDevice;
using testing::TestHost;

std::unique_ptr<RichEdit> htmlField(TestHost& host, const std::string& html)
{
    // The helper needs this pointer as an out parameter; the tests here have no use for the
    // device.
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kHtml | kMultiline, 40000);
    // Passing true makes the field parse the tags; the plain text test below passes false.
    field->setText(html, true);
    return field;
}

const ECharFormat& charFormatAt(RichEdit& field, int64_t index)
{
    int32_t line = 0;
    int32_t offset = 0;
    field.findLine(index, line, offset);
    // The offset indexes the line's characters directly, so the index has to name an existing
    // character.
    return *field.getCharFormatAt(field.line(line).chars[static_cast<size_t>(offset)].charFormat);
}

TEST(TextFormatRecord, FillKeepsWhatTheRangeAgreesOn)
{
    TestHost host;
    auto field = htmlField(host, "<p align=\"right\"><font face=\"Alpha\" size=\"12\" color=\"#00ff00\">ab<b>cd</b></font></p>");
    struct Case {
        int64_t begin;
        int64_t end;
        uint32_t set;
        uint32_t unset;
    };
    using R = TextFormatRecord;
    // The text is "abcd" with only "cd" bold. Range 0..2 agrees on not bold and 2..4 on bold,
    // while 0..4 mixes both and so loses its bold flag.
    const Case cases[] = {
        { 0, 2, R::kFont | R::kSize | R::kColor | R::kBold | R::kAlign, 0 },
        { 0, 4, R::kFont | R::kSize | R::kColor | R::kAlign, R::kBold },
        { 2, 4, R::kBold, 0 },
        // Clamped to the text; an empty range sets nothing.
        { -5, 1, R::kFont | R::kBold, 0 },
        { 3, 3, 0, R::kAllBits },
        { 10, 20, 0, R::kAllBits },
    };
    for (const Case& c : cases) {
        TextFormatRecord record;
        record.fillFromRange(*field, c.begin, c.end);
        // Flags named in neither mask are left unchecked.
        EXPECT_EQ(record.flags & c.set, c.set) << c.begin << ".." << c.end;
        EXPECT_EQ(record.flags & c.unset, 0u) << c.begin << ".." << c.end;
    }
    TextFormatRecord whole;
    whole.fillFromRange(*field, 0, 2);
    EXPECT_EQ(whole.font, u"Alpha");
    EXPECT_EQ(whole.size, 12);
    EXPECT_EQ(whole.color, 0x00FF00u);
    // The bold flag is set for this range although the value is 0: the flag means the range
    // agrees, the value says on what.
    EXPECT_EQ(whole.bold, 0);
    EXPECT_EQ(whole.align, EParaFormat::Right);
    TextFormatRecord bold;
    bold.fillFromRange(*field, 2, 4);
    EXPECT_EQ(bold.bold, 1);
}

TEST(TextFormatRecord, ApplyChangesOnlyTheRangeAndTheSetProperties)
{
    TestHost host;
    auto field = htmlField(host, "<font face=\"Alpha\" size=\"12\">abcdef</font>");
    TextFormatRecord record;
    record.bold = 1;
    record.size = 30;
    record.flags = TextFormatRecord::kBold | TextFormatRecord::kSize;
    record.applyToRange(*field, 1, 3);
    // One letter per character, B where the format should change. The end of range 1..3 is
    // exclusive, so indexes 1 and 2 change.
    const char* expected = "nBBnnn";
    for (int64_t i = 0; i < 6; ++i) {
        const ECharFormat& format = charFormatAt(*field, i);
        bool changed = expected[i] == 'B';
        EXPECT_EQ((format.flags & kFormatBold) != 0, changed) << i;
        // Sizes are points in the record and twips in the format, 20 to a point: 30 gives 600 and
        // 12 gives 240.
        EXPECT_EQ(format.heightTwips(), changed ? 600 : 240) << i;
        EXPECT_EQ(format.face, "Alpha") << i;
    }
    TextFormatRecord back;
    back.fillFromRange(*field, 1, 3);
    EXPECT_EQ(back.size, 30);
    EXPECT_TRUE(back.isSet(TextFormatRecord::kBold));
}

TEST(TextFormatRecord, ApplyLimitsSizesAndConvertsUnits)
{
    struct Case {
        int32_t size;
        bool largeAllowed;
        int32_t twips;
    };
    // Without the large size permission 500 is held to 127 points, or 2540 twips. Zero and
    // negative sizes rise to one point, and a product too big for 32 bits stops at INT32_MAX.
    const Case cases[] = {
        { 12, false, 240 },
        { 127, false, 2540 },
        { 500, false, 2540 },
        { 500, true, 10000 },
        { 0, false, 20 },
        { -40, false, 20 },
        { INT32_MAX, true, INT32_MAX },
    };
    for (const Case& c : cases) {
        TextFormatRecord record;
        record.size = c.size;
        record.flags = TextFormatRecord::kSize;
        ECharFormat format;
        record.applyToCharFormat(format, 10, c.largeAllowed);
        EXPECT_EQ(format.heightTwips(), c.twips) << c.size;
    }
    TextFormatRecord paragraph;
    paragraph.leftMargin = 5;
    paragraph.indent = -3;
    paragraph.letterSpacing = 1.5;
    paragraph.flags = TextFormatRecord::kLeftMargin | TextFormatRecord::kIndent | TextFormatRecord::kLetterSpacing;
    EParaFormat para;
    paragraph.applyToParaFormat(para);
    // Margins, indents and letter spacing use the same factor of 20 and keep their sign, so -3
    // becomes -60 and 1.5 becomes 30.
    EXPECT_EQ(para.leftMargin, 100);
    EXPECT_EQ(para.indent, -60);
    ECharFormat spaced;
    paragraph.applyToCharFormat(spaced, 10, false);
    EXPECT_EQ(spaced.letterSpacing, 30);
}

TEST(TextFormatRecord, FontNamesStopAtMarkupAndControlCharacters)
{
    struct Case {
        std::u16string given;
        std::u16string stored;
    };
    // The name is cut at the first markup, quote, backslash or control character, and what
    // precedes it is kept untrimmed, as the space after Times shows. Length is capped at 64 units.
    const Case cases[] = {
        { u"Arial<b>", u"Arial" },
        { u"Times \"New\"", u"Times " },
        { u"A\tB", u"A" },
        { u"back\\slash", u"back" },
        { u"", u"" },
        { std::u16string(100, u'x'), std::u16string(64, u'x') },
        { u"\u65e5\u672c", u"\u65e5\u672c" },
    };
    for (const Case& c : cases) {
        TextFormatRecord record;
        record.setFont(c.given.data(), c.given.size());
        EXPECT_EQ(record.font, c.stored);
        // Even an empty name marks the font as set.
        EXPECT_TRUE(record.isSet(TextFormatRecord::kFont));
    }
}

TEST(TextFormatRecord, DefaultFormatIsWhatNewTextTakes)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kMultiline, 40000);
    TextFormatRecord record;
    record.italic = 1;
    record.color = 0x123456;
    record.tabStops = { 10, 20 };
    record.flags = TextFormatRecord::kItalic | TextFormatRecord::kColor | TextFormatRecord::kTabStops;
    // The default has to be applied before the text is set, because the new characters take their
    // format from it.
    record.applyAsDefault(*field);
    field->setText("xy", false);
    EXPECT_TRUE(charFormatAt(*field, 1).flags & kFormatItalic);
    // The record's colour has no alpha; the stored format carries 0xFF in the top byte.
    EXPECT_EQ(charFormatAt(*field, 1).color, 0xFF123456u);
    TextFormatRecord back;
    back.fillFromDefault(*field);
    // A default is one format with nothing to disagree, so the properties left out of the applied
    // record are reported as well.
    EXPECT_EQ(back.flags, TextFormatRecord::kAllBits);
    EXPECT_EQ(back.italic, 1);
    EXPECT_EQ(back.tabStops, (std::vector<int32_t> { 10, 20 }));
}

} // namespace
} // namespace textfields
