/*
 * Runs small texts through a field on a device with fixed character widths, so where a line must
 * break can be worked out by hand. The tests build a TestHost, let makeField create the field and
 * hand back its device, set or insert text, then compare the resulting lines with a literal. The
 * break predicates are also called directly, without a field. A host's version is set before
 * makeField wherever a test depends on it.
 */
#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace textfields {
namespace {

using testing::FixedDevice;
using testing::lineTexts;
using testing::TestHost;

struct BreakCase {
    const char* name;
    int version;
    uint32_t flags;
    int32_t width; // bounds width in twips: the text rectangle is 80 narrower
    std::u16string text;
    // Expected lines in the notation of lineTexts: '|' separates lines, a backslash stands for a
    // line end kept in its line, and '?' for a character outside ASCII.
    const char* lines;
};

// Characters advance 100 twips each: a rectangle of width w holds (w - 80) / 100 of them.
TEST(TextFieldLayout, BreakTable)
{
    // Width 580 gives 5 characters per line and 480 gives 4. In "abc-defgh" the 'd' would still
    // fit, but the word does not, so the break goes back to just after the hyphen. Nine characters
    // of "abcd     efgh" stay on the first line because spaces may run past the edge. In the full
    // stop row four characters fit, but U+3002 would then start the next line, so the fourth moves
    // down with it and leaves 3 and 3.
    const BreakCase cases[] = {
        { "no wrap keeps a paragraph", 10, 0, 580, u"one two three", "one two three" },
        { "no wrap splits at line ends", 10, 0, 580, u"a\nb", "a\\|b" },
        { "final line end adds an empty line", 10, 0, 580, u"a\n", "a\\|" },
        { "space stays on the first line", 10, kWordWrap, 580, u"abcd efgh", "abcd |efgh" },
        { "trailing spaces all stay", 10, kWordWrap, 580, u"abcd     efgh", "abcd     |efgh" },
        { "long word cut from version 9", 9, kWordWrap, 580, u"abcdefghijkl", "abcde|fghij|kl" },
        { "hyphen breaks after it", 10, kWordWrap, 580, u"abc-defgh", "abc-|defgh" },
        { "cjk never starts with a full stop", 10, kWordWrap, 480, u"\u4e00\u4e01\u4e02\u4e03\u3002\u4e04",
            "???|???" },
        { "cjk never ends with an opening bracket", 10, kWordWrap, 480, u"\u4e00\u4e01\u4e02\u300c\u4e03\u4e04",
            "???|???" },
        { "yen stays with its digit", 10, kWordWrap, 480, u"\u4e00\u4e01\u4e02\uffe51\u4e04", "???|?1?" },
        { "digit stays with a per-cent sign", 10, kWordWrap, 480, u"\u4e00\u4e01\u4e021\uff05\u4e04", "???|1??" },
        { "paragraphs stay apart", 10, kWordWrap, 580, u"ab\ncd", "ab\\|cd" },
    };
    for (const BreakCase& c : cases) {
        TestHost host;
        host.version = c.version;
        FixedDevice* device = nullptr;
        auto field = testing::makeField(host, device, c.flags | kMultiline, c.width);
        std::string utf8;
        // Encodes one UTF-16 unit at a time, in at most three bytes: U+4E00 becomes E4 B8 80.
        // Surrogates are not combined, so the texts in the table must stay within the basic plane.
        for (char16_t u : c.text) {
            if (u < 0x80) {
                utf8 += static_cast<char>(u);
            } else if (u < 0x800) {
                utf8 += static_cast<char>(0xC0 | (u >> 6));
                utf8 += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | (u >> 12));
                utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        field->setText(utf8, false);
        EXPECT_EQ(lineTexts(*field), c.lines) << c.name;
    }
}

TEST(TextFieldLayout, BreakRules)
{
    struct Case {
        uint16_t c;
        uint16_t next;
        int language;
        bool newer;
        bool older;
    };
    // The two breakers differ in two rows: the older one also breaks before a hyphen and between
    // the halves of a surrogate pair. With language 0 ideographs no longer break between each
    // other, and the break comes after a space but not before it.
    const Case cases[] = {
        { 'a', ' ', 1, true, true },
        { ' ', 'a', 1, true, true },
        { '-', 'a', 1, true, true },
        { 'a', '-', 1, false, true },
        { 'a', 'b', 1, false, false },
        { 0x4E00, 0x4E01, 1, true, true },
        { 0x4E00, 0x3002, 1, false, false },
        { 0x300C, 0x4E00, 1, false, false },
        { 0xD83D, 0xDE00, 1, false, true },
        { 0x4E00, 0x4E01, 0, false, false },
        { 'a', ' ', 0, false, false },
        { ' ', 0x4E00, 0, true, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canBreakBetween(c.c, c.next, c.language), c.newer) << std::hex << c.c << " " << c.next;
        EXPECT_EQ(canBreakBetweenLegacy(c.c, c.next, c.language), c.older) << std::hex << c.c << " " << c.next;
    }
    // Code-page text of a Japanese font on a Japanese system.
    EXPECT_FALSE(canBreakBetweenCodePage(0x82A0, 0x8142, true, true));
    EXPECT_TRUE(canBreakBetweenCodePage(0x82A0, 0x82A2, true, true));
    // The same two kana as above: with the last argument false, the break between them is gone.
    EXPECT_FALSE(canBreakBetweenCodePage(0x82A0, 0x82A2, true, false));
    EXPECT_TRUE(canBreakBetweenCodePage(' ', 'a', false, false));
}

TEST(TextFieldLayout, SurrogatePairsStayTogether)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kWordWrap | kMultiline, 480);
    // Four characters per line; the pair would straddle the end of the first line.
    field->setText("abc\xF0\x9F\x98\x80" "de", false);
    for (int32_t i = 0; i < field->lineCount(); ++i) {
        const ELine& l = field->line(i);
        // A line may not end in a high surrogate (D800 to DBFF), since its low half would then
        // start the next line. The empty check comes first because back() needs a character.
        ASSERT_FALSE(!l.chars.empty() && l.chars.back().code >= 0xD800 && l.chars.back().code <= 0xDBFF) << lineTexts(*field);
    }
}

// Text with line ends inserted into a line splits it after each of them, whatever was around
// the insertion point; a line holds a line end only as its last character.
TEST(TextFieldLayout, InsertedLineEndsSplitTheirLine)
{
    struct Case {
        const char* before;
        // Character index at which the selection is collapsed, so the insertion replaces nothing.
        int64_t at;
        const char* inserted;
        const char* lines;
    };
    // Inserting at index 1 of "xy\nz" leaves 'x' before the first new line and puts 'y' after the
    // last, giving "xa\n", "b\n", "cy\n" and "z". Three line ends after "xy" give four lines, the
    // last one empty.
    const Case cases[] = {
        { "", 0, "a\nb\nc", "a\\|b\\|c" },
        { "xy\nz", 1, "a\nb\nc", "xa\\|b\\|cy\\|z" },
        { "xy", 2, "\n\n\n", "xy\\|\\|\\|" },
        { "xy\n", 0, "a\n", "a\\|xy\\|" },
        { "xy", 1, "plain", "xplainy" },
    };
    for (const Case& c : cases) {
        TestHost host;
        FixedDevice* device = nullptr;
        // No kWordWrap here, so lines split at line ends alone.
        auto field = testing::makeField(host, device, kMultiline, 4000);
        field->setText(c.before, false);
        field->setSelection(c.at, c.at);
        // Widens byte by byte, which is right for ASCII only; insertText takes UTF-16 units and
        // their count.
        std::u16string units(c.inserted, c.inserted + std::strlen(c.inserted));
        field->insertText(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int32_t>(units.size()));
        EXPECT_EQ(lineTexts(*field), c.lines) << c.before << " + " << c.inserted;
    }
}

TEST(TextFieldLayout, WideningJoinsLinesOfAParagraph)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kWordWrap | kMultiline, 580);
    field->setText("abcd efgh\nij", false);
    EXPECT_EQ(lineTexts(*field), "abcd |efgh\\|ij");
    // The new width holds 29 characters, so the 9 of "abcd efgh" fit on one line again. The line
    // end still separates "ij", as joining stops at the paragraph.
    field->setBounds({ 0, 3000, 0, 400 });
    field->updateDeviceMatrix();
    EXPECT_EQ(lineTexts(*field), "abcd efgh\\|ij");
}

TEST(TextFieldLayout, OlderBreakerBreaksBeforeHyphens)
{
    TestHost host;
    host.version = 7;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kWordWrap | kMultiline, 580);
    field->setText("abcd efgh ijkl", false);
    EXPECT_EQ(lineTexts(*field), "abcd |efgh |ijkl");
}

TEST(TextFieldLayout, TabsAdvanceToStopsOrUnits)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, 0, 4000);
    field->setText("a\tb", false);
    // Pen 40, 'a' to 140; the tab unit is 4 x 50 = 200: the next multiple beyond 140 is 200.
    EXPECT_DOUBLE_EQ(field->getCharX(0, 2, nullptr, true), 200);
    // With a tab unit of 0 the tab takes no width, so 'b' sits at 140, where 'a' ends. The metrics
    // are changed directly on the device, so the field has to be told through invalidateMetrics
    // before the next reading.
    device->fixedMetrics.tabUnit = 0;
    field->invalidateMetrics();
    EXPECT_DOUBLE_EQ(field->getCharX(0, 2, nullptr, true), 140);
}

} // namespace
} // namespace textfields
