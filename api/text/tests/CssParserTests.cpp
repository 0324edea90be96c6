/*
 * Checks the CSS parser's table, font family and colour functions against literal results. Parsed
 * tables are first flattened to one line of text by a helper, so a whole result compares as a
 * single string. The expected strings record exact behaviour, stray spaces included, so a change
 * in the parser's leniency shows up here.
 */
#include "api/text/classic/CssParser.h"

#include <gtest/gtest.h>

namespace apitext {
namespace {

// The table as text: selector{name=value;...} in order.
std::string show(const std::optional<CssTable>& table)
{
    // A failed parse must stay distinct from a table without selectors: the first gives "null",
    // the second an empty string, as for empty text.
    if (!table)
        return "null";
    std::string out;
    for (const auto& [name, declarations] : *table) {
        out += name + "{";
        for (const auto& [property, value] : declarations)
            out += property + "=" + value + ";";
        out += "}";
    }
    return out;
}

TEST(TextCss, ParseTable)
{
    struct Case {
        const char* name;
        const char* css;
        const char* table;
    };
    // Selectors come out in lower case, and a dash is dropped with the next letter raised:
    // "font-size" gives "fontSize". Spaces before a colon or a closing brace stay, hence
    // "marginLeft " and "12 ".
    const Case cases[] = {
        { "values keep the space before a brace", "h1 { color: #FF0000; font-size: 12 }", "h1{color=#FF0000;fontSize=12 ;}" },
        { "selectors share declarations", "H1, P { margin-left : 4px }", "h1{marginLeft =4px ;}p{marginLeft =4px ;}" },
        { "a block of white space", "h1 { }", "null" },
        { "an empty block", "h1 {}", "h1{}" },
        { "trailing white space", "h1 {a:b}\n  \n", "h1{a=b;}" },
        { "a value to the end", "h1 {a:b", "null" },
        { "a last declaration ended by a semicolon", "h1 {a:b;", "h1{a=b;}" },
        { "two names without a comma", "h1 p { a: b }", "null" },
        { "a comment before the first selector", "/* c */ h1 {a:b}", "h1{a=b;}" },
        { "a comment at the start of a block", "h1 {/* c */ a: b}", "null" },
        { "a later rule replaces", "h1 {a:b} h1 {c:d}", "h1{c=d;}" },
        { "a dash at the end stays", "h1 {a-:b}", "h1{a-=b;}" },
        { "empty text", "", "" },
        { "a line end ends a value", "h1 {a:b\nc:d}", "h1{a=b;c=d;}" },
        { "a text ending after a comma", "h1,", "h1{}" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(parseCSS(c.css)), c.table) << c.name;
}

TEST(TextCss, SelectorLimit)
{
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += (i ? "," : "") + std::string("s") + std::to_string(i);
    EXPECT_TRUE(parseCSS(sixteen + "{a:b}").has_value());
    // One selector past sixteen fails the whole parse; the list is not cut short.
    EXPECT_FALSE(parseCSS(sixteen + ",s16{a:b}").has_value());
}

TEST(TextCss, FontFamiliesAndColours)
{
    EXPECT_EQ(parseCSSFontFamily("\"Times New Roman\", serif, MONO").value_or("null"), "Times New Roman,_serif,_typewriter");
    EXPECT_EQ(parseCSSFontFamily("Arial , sans-serif").value_or("null"), "Arial ,_sans");
    EXPECT_EQ(parseCSSFontFamily("\"Arial\" Black, serif").value_or("null"), "null");
    EXPECT_EQ(parseCSSFontFamily("  ").value_or("null"), "null");

    struct Case {
        const char* text;
        uint32_t color;
    };
    // 0 is also the result for unreadable text, so black and failure look alike. Short forms are
    // not widened: "#f00" is 0xF00.
    const Case colours[] = { { "#ff0000", 0xFF0000 }, { "#f00", 0xF00 }, { "#ff0000 ", 0xFF0000 }, { "#ff00001", 0 },
        { "#ffg000", 0 }, { "#0000ff", 255 }, { "red", 0 }, { "", 0 } };
    for (const Case& c : colours)
        EXPECT_EQ(parseCSSColor(c.text), c.color) << c.text;
}

} // namespace
} // namespace apitext
