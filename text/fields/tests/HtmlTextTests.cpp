/*
 * Checks how a field turns HTML into lines and formats and writes them back as HTML. Most tests
 * set a text on a new field and compare what it reports: its lines through lineTexts, the format
 * of a character, or the exported markup. The export test also feeds its output to a second field,
 * so reader and writer are held to each other. The rest cover line ends in plain text, the parsing
 * of tab stops and their layout at extreme values, and a set that arrives while another is
 * running.
 */
#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

namespace textfields {
namespace {

using testing::FixedDevice;
using testing::lineTexts;
using testing::TestHost;

// The default makes a multiline field without word wrap, so line breaks come from the markup and
// not from the width.
std::unique_ptr<RichEdit> htmlField(TestHost& host, uint32_t extra = kMultiline)
{
    // The field owns the device and these tests never adjust it, so the pointer is let go.
    FixedDevice* device = nullptr;
    return testing::makeField(host, device, kHtml | extra, 4000);
}

TEST(TextFieldHtml, ImportTable)
{
    // The expected lines use the notation of lineTexts: "|" between lines and a backslash for a
    // line feed. "one\\|two\\|" is therefore three lines, the last one empty, because the second
    // paragraph also ends with a line end.
    struct Case {
        const char* name;
        int version;
        uint32_t flags;
        const char* html;
        const char* lines;
    };
    const Case cases[] = {
        { "plain text", 10, kMultiline, "abc", "abc" },
        { "entities", 10, kMultiline, "&lt;a&gt; &amp; &quot;", "<a> & \"" },
        { "paragraphs", 10, kMultiline, "<p>one</p><p>two</p>", "one\\|two\\|" },
        { "br in a multiline field", 10, kMultiline, "a<br>b", "a\\|b" },
        { "br in a single-line field", 10, 0, "a<br>b", "ab" },
        { "br always breaks up to version 6", 6, 0, "a<br>b", "a\\|b" },
        { "sbr is a soft break", 10, 0, "a<sbr>b", "a\r|b" },
        { "tab", 10, 0, "a<tab>b", "a\tb" },
        { "unknown tags are dropped", 10, kMultiline, "<blink>x</blink>y", "xy" },
        { "list items", 10, kMultiline, "<li>a</li><li>b</li>", "a\\|b\\|" },
        { "unquoted attribute ends the import", 10, kMultiline, "ab<font size=12>cd", "ab" },
        { "malformed tag keeps what came before", 10, kMultiline, "ab<", "ab" },
        { "nbsp", 10, kMultiline, "a&nbsp;b", "a?b" },
    };
    for (const Case& c : cases) {
        TestHost host;
        // Has to be set before the text, as the import depends on it: in a single-line field
        // "a<br>b" gives one line for version 10 and two for version 6.
        host.version = c.version;
        auto field = htmlField(host, c.flags);
        // Malformed markup also counts as a successful set; the text read before the fault stays.
        EXPECT_TRUE(field->setText(c.html, true)) << c.name;
        std::string lines = lineTexts(*field);
        for (char& ch : lines) {
            if (ch == 13)
                ch = '\r';
        }
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(TextFieldHtml, FormatsFromTags)
{
    TestHost host;
    auto field = htmlField(host);
    field->setText("<font face=\"Arial\" size=\"+2\" color=\"#FF0000\">a</font><b>b</b><i>c</i><u>d</u>"
                   "<a href=\"http://x/\" target=\"_top\">e</a><font size=\"300\">f</font><font size=\"0\">g</font>"
                   "<font color=\"#F00\">h</font>",
        true);
    // Goes from the character to its format index and copies the format out.
    auto format = [&](int index) { return *field->getCharFormatAt(field->line(0).chars[static_cast<size_t>(index)].charFormat); };
    EXPECT_EQ(format(0).face, "Arial");
    // Sizes are negative and in twips, 20 to the point: -(12 + 2) * 20 = -280. A signed size in
    // the tag is relative to the current one.
    EXPECT_EQ(format(0).size, -280); // 12 points plus 2
    // The top byte is opaque alpha; red, green and blue follow.
    EXPECT_EQ(format(0).color, 0xFFFF0000u);
    EXPECT_TRUE(format(1).flags & kFormatBold);
    EXPECT_TRUE(format(2).flags & kFormatItalic);
    EXPECT_TRUE(format(3).flags & kFormatUnderline);
    EXPECT_EQ(format(4).url, "http://x/");
    EXPECT_EQ(format(4).target, "_top");
    // 300 points are cut to 127, and 127 * 20 = 2540.
    EXPECT_EQ(format(5).size, -2540); // 127 points at most without large text
    EXPECT_EQ(format(6).size, -20); // at least 1 point
    // "#F00" is 0x000F00, a dark green, and not the red that CSS shorthand would give.
    EXPECT_EQ(format(7).color, 0xFF000F00u); // the digits read as one number
}

TEST(TextFieldHtml, ExportGoldens)
{
    struct Case {
        const char* name;
        int version;
        const char* html;
        const char* exported;
    };
    // The outermost FONT spells out every attribute, while a nested one names just what differs,
    // such as SIZE="20". Changing a default format or the order of attributes therefore alters all
    // of these strings.
    const Case cases[] = {
        { "escaped text", 10, "&lt;a&gt;",
            "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\">&lt;a&gt;</FONT></P>" },
        { "one bold word", 10, "a <b>bold</b> word",
            "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\">a <B>bold</B> word</FONT></P>" },
        { "return to the first font closes the inner one", 10, "a<font size=\"20\">b</font>c",
            "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\">a<FONT SIZE=\"20\">b</FONT>c</FONT></P>" },
        { "nbsp", 10, "a&nbsp;b",
            "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\">a&nbsp;b</FONT></P>" },
        { "text format and tab stops", 10, "<textformat leftmargin=\"5\" tabstops=\"10,,20\">x</textformat>",
            "<TEXTFORMAT LEFTMARGIN=\"5\" TABSTOPS=\"10,0,20\"><P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" "
            "COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">x</FONT></P></TEXTFORMAT>" },
        { "link attributes are escaped", 10, "<a href=\"a&amp;b&quot;\">x</a>",
            "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\"><A HREF=\"a&amp;b&quot;\" TARGET=\"\">x</A></FONT></P>" },
        { "centered list item", 10, "<p align=\"center\">c</p><li>d</li>",
            "<P ALIGN=\"CENTER\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\">c</FONT></P><LI><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
            "KERNING=\"0\">d</FONT></LI>" },
    };
    for (const Case& c : cases) {
        TestHost host;
        host.version = c.version;
        auto field = htmlField(host);
        field->setText(c.html, true);
        std::string exported = field->getHTMLText();
        EXPECT_EQ(exported, c.exported) << c.name;
        // What the writer gives the reader reads back to the same text and formats.
        auto again = htmlField(host);
        again->setText(exported, true);
        // The export must be a fixed point: reading it and writing it again gives the same bytes.
        // A loss on either side shows here even if the golden string was updated to match it.
        EXPECT_EQ(again->getHTMLText(), exported) << c.name;
        // The reader ends a paragraph element with a line end: the texts agree up to it.
        auto trimmed = [](std::string text) {
            // Strips every trailing return, so this comparison can't notice a difference in the
            // number of empty lines at the end.
            while (!text.empty() && text.back() == '\r')
                text.pop_back();
            return text;
        };
        EXPECT_EQ(trimmed(again->getPlainText(0, again->textLength(), "\r")),
            trimmed(field->getPlainText(0, field->textLength(), "\r")))
            << c.name;
    }
}

TEST(TextFieldHtml, PlainTextAndUnchangedSets)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kMultiline, 4000);
    // Both kinds of line end are stored as a line feed, which the calls below bring out: the
    // separator passed in replaces it, and 0 leaves it as stored.
    EXPECT_TRUE(field->setText("a\rb\nc", false));
    EXPECT_EQ(field->getPlainText(0, field->textLength(), "\r"), "a\rb\rc");
    EXPECT_EQ(testing::utf8(field->getTextRange(0, field->textLength(), 13)), "a\rb\rc");
    EXPECT_EQ(testing::utf8(field->getTextRange(0, field->textLength(), 0)), "a\nb\nc");
    // False means that nothing changed. The returns become line feeds before the comparison, so
    // this text equals the "a\rb\nc" set above, and the check depends on that earlier call.
    EXPECT_FALSE(field->setText("a\rb\rc", false));
    EXPECT_EQ(field->lineCount(), 3);
    EXPECT_TRUE(field->setText("x", false));
}

TEST(TextFieldHtml, TabStopsParseAndWrite)
{
    EParaFormat p;
    // An empty entry between commas counts as a stop at 0 and is written back as one.
    p.parseTabStops("10,,20");
    EXPECT_EQ(p.tabStops, (std::vector<int32_t> { 10, 0, 20 }));
    EXPECT_EQ(p.writeTabStops(), "10,0,20");
    // Characters other than digits and commas are skipped without ending the number: "1 2" joins
    // to 12 and "x3" gives 3. The new list replaces the old one.
    p.parseTabStops("1 2,x3");
    EXPECT_EQ(p.tabStops, (std::vector<int32_t> { 12, 3 }));
    p.parseTabStops("");
    EXPECT_TRUE(p.tabStops.empty());
}

TEST(TextFieldHtml, TabStopsBeyondAnyFieldLayOutWithoutWrapping)
{
    // Stops read from HTML have no bound: ones far past the field (or wrapped negative by
    // the reader) must lay out, not overflow when turned into twips.
    for (const char* stops : { "999999999", "4294967295", "2147483647,1", "63029413" }) {
        TestHost host;
        auto field = htmlField(host, kMultiline | kWordWrap);
        // One tab is a literal character and the other a tag; both count as one character, which
        // makes five with a, b and c. At 20 twips each, 999999999 would far exceed a 32-bit
        // integer.
        std::string html = std::string("<textformat tabstops=\"") + stops + "\">a\tb<tab>c</textformat>";
        field->setText(html, true);
        // Wrapped or not, the five characters are all laid out.
        EXPECT_EQ(field->textLength(), 5) << stops;
        EXPECT_GE(field->lineCount(), 1) << stops;
    }
}

TEST(TextFieldHtml, NestedHtmlSetDuringImportIsRefused)
{
    // A style sheet that sets the field's HTML from inside the import.
    struct Reentrant : StyleSheetStyles {
        RichEdit* field { nullptr };
        // Starts as true so that the test also fails if the import never calls applyStyle.
        bool answer { true };
        int applyStyle(const std::string&, ECharFormat&, EParaFormat&, int) override
        {
            // Runs while the outer setText is still importing, on the same field.
            if (field)
                answer = field->setText("<p>x</p>", true);
            return -1;
        }
    } sheet;
    TestHost host;
    auto field = htmlField(host);
    // The pointer is set before the outer import starts, or applyStyle would skip the nested call.
    // The sheet is declared before the field, so it is destroyed after it.
    sheet.field = field.get();
    field->setStyleSheet(&sheet);
    field->setText("<p>a</p>", true);
    EXPECT_FALSE(sheet.answer);
}

} // namespace
} // namespace textfields
