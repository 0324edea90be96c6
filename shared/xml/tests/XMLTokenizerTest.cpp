/*
 * Checks the 8-bit and the UTF-16 tokenizer against tables of short markup. Helpers turn each
 * token into a line of type, text, attributes and marks, and close the list with the result code,
 * so one comparison covers kinds, contents and the way the text ends. The 8-bit lines show decoded
 * text, the UTF-16 lines the raw source span. Separate tests cover attribute lookup, text too long
 * for the token's inline storage, and scanning in blocks.
 */
#include "shared/xml/XMLTokenizer.h"
#include "shared/xml/XMLTokenizer16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacy;

namespace {

// The cases fill this in order, as in { 5, true, false }; a case without options gets version 8
// with both switches off. The UTF-16 tokenizer has no condenseWhite, so tokenize16 ignores it.
struct TokenizeOptions {
    int version = 8;
    bool ignoreWhite = false;
    bool condenseWhite = false;
};

std::u16string widen(const char* text)
{
    std::u16string out;
    // The step through uint8_t keeps bytes above 127 positive where char is signed: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (; *text; ++text)
        out += static_cast<char16_t>(static_cast<uint8_t>(*text));
    return out;
}

std::string narrow(const uint16_t* units, int32_t length)
{
    std::string out;
    // Units outside ASCII show as '?', which is how a decoded no-break space appears in the
    // expected lines.
    for (int32_t i = 0; i < length; ++i)
        out += units[i] < 128 ? static_cast<char>(units[i]) : '?';
    return out;
}

std::string narrow(const std::u16string& text)
{
    return narrow(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()));
}

// The UTF-16 tokenizer's tokens in the form of tokenize: the text of a token is its span in the source
// (a "&" mark follows a text token that holds an entity), attributes are their decoded copies, and an
// end tag adds "<end>". With the length given, texts are scanned in blocks.
std::vector<std::string> tokenize16(const std::u16string& text, TokenizeOptions options, bool giveLength)
{
    // Points into the caller's string, which must stay unchanged while the loop runs, since every
    // token is an offset into it.
    const auto* units = reinterpret_cast<const uint16_t*>(text.c_str());
    XMLTokenizer16 tokenizer;
    // Code-page conversion is off, so the expected characters do not depend on the system's code
    // page.
    tokenizer.setText(units, options.version, false, options.ignoreWhite, giveLength ? text.size() : 0);
    std::vector<std::string> out;
    XMLToken16 token;
    // Bounds the loop should the tokenizer stop advancing. The list then lacks its "end:" line and
    // the comparison fails.
    for (int guard = 0; guard < 100; ++guard) {
        int result = tokenizer.nextToken(token);
        if (result) {
            out.push_back("end:" + std::to_string(result));
            break;
        }
        std::string line = std::to_string(token.type) + ":" + narrow(units + token.offset, token.length);
        for (const XMLAttribute16& a : token.attributes)
            line += " " + narrow(a.name) + "=" + narrow(a.value);
        // The marks are added in a fixed order, "/" then "&" then "<end>", which the expected
        // strings must follow.
        if (token.empty)
            line += "/";
        if (token.hasEntity)
            line += "&";
        if (token.isEndTag)
            line += "<end>";
        out.push_back(line);
    }
    return out;
}

// The tokens read with and without the length, which must agree.
std::vector<std::string> tokenize16(const char* markup, TokenizeOptions options = {})
{
    std::u16string text = widen(markup);
    std::vector<std::string> tokens = tokenize16(text, options, false);
    // A non-fatal check, because a gtest ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(tokenize16(text, options, true), tokens) << markup;
    return tokens;
}

// Every token as "type:text" (elements add " name=value" per attribute, first in source order, and a
// trailing "/" when empty), then "end:<code>".
std::vector<std::string> tokenize(const char* markup, TokenizeOptions options = {})
{
    XMLTokenizer tokenizer;
    tokenizer.setText(markup, options.version, false, true, options.ignoreWhite);
    tokenizer.condenseWhite = options.condenseWhite;
    std::vector<std::string> out;
    XMLToken token;
    for (int guard = 0; guard < 100; ++guard) {
        int result = tokenizer.nextToken(token, kPlayerEntityTable);
        if (result) {
            out.push_back("end:" + std::to_string(result));
            break;
        }
        std::string text = std::to_string(token.type) + ":" + token.value;
        std::vector<std::string> attributes;
        // The token's list runs from the last attribute to the first. Putting each one at the
        // front restores source order: b, then a, becomes a, b.
        for (XMLAttribute* a = token.attributes; a; a = a->next)
            attributes.insert(attributes.begin(), std::string(" ") + a->name + "=" + a->value);
        for (const std::string& a : attributes)
            text += a;
        if (token.empty)
            text += "/";
        out.push_back(text);
    }
    return out;
}

using Tokens = std::vector<std::string>;

} // namespace

TEST(LegacyXMLTokenizer, MarkupToTokens)
{
    struct Case {
        const char* markup;
        Tokens tokens;
        TokenizeOptions options;
    };
    // Some pairs differ only in version. "&#x263A;" gives three UTF-8 bytes in version 8 but the
    // two bytes 0x26 and 0x3A in version 5. A line break in a value is refused in version 6 and
    // accepted in 7. Trailing white space vanishes in version 8 and leaves an empty text in 5. The
    // entity "&AMP;" is decoded here, while the UTF-16 cases expect it unchanged.
    const Case cases[] = {
        { "<p align='left'>Hi &amp; bye</p>", { "1:p align=left", "3:Hi & bye", "1:/p", "end:-1" } },
        { "<br/>", { "1:br/", "end:-1" } },
        { "<a href=\"x\" b = 'y' />", { "1:a href=x b=y/", "end:-1" } },
        { "a \t\n b", { "3:a b", "end:-1" }, { 8, false, true } },
        { "&#65;&#x263A;&foo;&AMP;&", { "3:A\xE2\x98\xBA&foo;&&", "end:-1" } },
        { "&#65;&#x263A;", { "3:A\x26\x3A", "end:-1" }, { 5, false, false } },
        { "<?xml version='1.0'?><r/>", { "4:<?xml version='1.0'?>", "1:r/", "end:-1" } },
        { "<!DOCTYPE a [<!ENTITY b 'c'>]><a/>", { "5:<!DOCTYPE a [<!ENTITY b 'c'>]>", "1:a/", "end:-1" } },
        { "<![CDATA[<x>&amp;]]>", { "6:<x>&amp;", "end:-1" } },
        { "<!-- note -->t", { "3:t", "end:-1" } },
        { "<!-- open", { "end:-5" } },
        { "<![CDATA[open", { "end:-2" } },
        { "<?xml open", { "end:-3" } },
        { "<!DOCTYPE <a>", { "end:-4" } },
        { "<>", { "end:-6" } },
        { "<a", { "end:-6" } },
        { "<a b>", { "end:-6" } },
        { "<a b=c>", { "end:-6" } },
        { "<a b='<'>", { "end:-8" } },
        { "<a b='x\ny'>", { "end:-8" }, { 6, false, false } },
        { "<a b='x\ny'>", { "1:a b=x\ny", "end:-1" }, { 7, false, false } },
        { "   <a/>", { "1:a/", "end:-1" }, { 8, true, false } },
        { "  x<a/>", { "3:  x", "1:a/", "end:-1" }, { 8, true, false } },
        { "<a/>   ", { "1:a/", "end:-1" }, { 8, true, false } },
        { "<a/>   ", { "1:a/", "3:", "end:-1" }, { 5, true, false } },
        { "<A B='1'>", { "1:A B=1", "end:-1" } },
        { "", { "end:-1" } },
    };
    // A failing case does not stop the rest, and its markup is printed to identify it.
    for (const Case& c : cases)
        EXPECT_EQ(tokenize(c.markup, c.options), c.tokens) << c.markup;
}

TEST(LegacyXMLTokenizer, AttributeLookups)
{
    XMLTokenizer tokenizer;
    // Passes false for copy, which suits a literal that outlives the tokenizer. The upper-case
    // SIZE, the blank before 12 and the exponent in 1.5e1 are what the lookups below must cope
    // with.
    tokenizer.setText("<font SIZE=' 12' scale='1.5e1' name='a' name='b'>", 8, false, false, false);
    XMLToken token;
    ASSERT_EQ(tokenizer.nextToken(token, kPlayerEntityTable), 0);
    int32_t size = 0;
    EXPECT_TRUE(token.getAttributeInt("size", &size));
    EXPECT_EQ(size, 12);
    double scale = 0;
    EXPECT_TRUE(token.getAttributeNumber("Scale", &scale));
    // Exact comparison works because 15 has an exact double representation.
    EXPECT_EQ(scale, 15);
    EXPECT_STREQ(token.getAttribute("name"), "b"); // the list holds the last attribute first
    EXPECT_EQ(token.getAttribute("missing"), nullptr);
    // A missing attribute must answer false rather than count as zero.
    EXPECT_FALSE(token.getAttributeInt("missing", &size));
}

TEST(LegacyXMLTokenizer, LongTextsLeaveTheInlineStorage)
{
    std::string text(1000, 'x');
    XMLTokenizer tokenizer;
    tokenizer.setText(text.c_str(), 8, false, true, false);
    XMLToken token;
    ASSERT_EQ(tokenizer.nextToken(token, kPlayerEntityTable), 0);
    // Compares addresses, not characters: the value must not point into the token.
    EXPECT_NE(token.value, token.inlineText);
    EXPECT_EQ(std::string(token.value), text);
}

TEST(LegacyXMLTokenizer16, MarkupToSpans)
{
    struct Case {
        const char* markup;
        Tokens tokens;
        TokenizeOptions options;
    };
    // The first case shows raw text: "&amp;" stays as written and the final "&" is the entity
    // mark. A CDATA span holding "&amp;" has no such mark, since it is set for text tokens alone.
    // In the "t" attribute, "&lt;", "&#65;" and "&#x42;" become "<AB", the unknown "&AMP;" and
    // "&foo;" stay, and the no-break space prints as '?'.
    const Case cases[] = {
        { "<p align='left'>Hi &amp; bye</p>", { "1:p align=left", "3:Hi &amp; bye&", "1:/p<end>", "end:-1" } },
        { "<br/>", { "1:br/", "end:-1" } },
        { "<a href=\"x\" b = 'y' />", { "1:a href=x b=y/", "end:-1" } },
        { "<a t='&lt;&#65;&#x42;&AMP;&foo;&nbsp;'>", { "1:a t=<AB&AMP;&foo;?", "end:-1" } },
        { "<?xml version='1.0'?><r/>", { "4:<?xml version='1.0'?>", "1:r/", "end:-1" } },
        { "<!DOCTYPE a [<!ENTITY b 'c'>]><a/>", { "5:<!DOCTYPE a [<!ENTITY b 'c'>]>", "1:a/", "end:-1" } },
        { "<![CDATA[<x>&amp;]]>", { "6:<x>&amp;", "end:-1" } },
        { "<!-- note -->t", { "3:t", "end:-1" } },
        { "<!-- open", { "end:-5" } },
        { "<![CDATA[open", { "end:-2" } },
        { "<?xml open", { "end:-3" } },
        { "<!DOCTYPE <a>", { "end:-4" } },
        { "<>", { "end:-6" } },
        { "<a b>", { "end:-6" } },
        { "<a b='<'>", { "end:-8" } },
        { "<a b='x\ny'>", { "end:-8" }, { 6, false, false } },
        { "<a b='x\ny'>", { "1:a b=x\ny", "end:-1" }, { 7, false, false } },
        { "   <a/>", { "1:a/", "end:-1" }, { 8, true, false } },
        { "  x<a/>", { "3:  x", "1:a/", "end:-1" }, { 8, true, false } },
        { "<a/>   ", { "1:a/", "3:", "end:-1" }, { 5, true, false } },
        { "", { "end:-1" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokenize16(c.markup, c.options), c.tokens) << c.markup;
}

TEST(LegacyXMLTokenizer16, TextScannedInBlocksEndsAndMarksEntitiesAsUnitByUnit)
{
    // Texts of 40 units with a '<', an '&' and a 0 unit at every pair of places: the text token
    // must end at the first '<' or 0 and carry the entity mark only for an '&' before that.
    for (size_t stop = 0; stop < 40; ++stop) {
        for (size_t ampersand = 0; ampersand < 40; ++ampersand) {
            for (char16_t ending : { u'<', u'\0' }) {
                // Forty units are five whole blocks of eight, so the places tried cover every
                // position within a block and both sides of each block border.
                std::u16string text(40, u'x');
                text[ampersand] = u'&';
                // When both places coincide the '&' stays and nothing stops the text early; it
                // runs to the '<' of the tag appended at 40.
                if (stop != ampersand)
                    text[stop] = ending;
                text += u"<a/>";
                for (bool giveLength : { false, true }) {
                    XMLTokenizer16 tokenizer;
                    // The length counts the whole string, even past a 0 unit placed inside it, so
                    // the block scan has to notice that 0 by itself.
                    tokenizer.setText(reinterpret_cast<const uint16_t*>(text.c_str()), 8, false, false,
                        giveLength ? text.size() : 0);
                    XMLToken16 token;
                    size_t end = stop == ampersand ? 40 : stop;
                    if (end == 0) {
                        // A text that starts at its 0 unit is empty; one starting at '<' is no text.
                        if (ending == u'\0')
                            EXPECT_EQ(tokenizer.nextToken(token), kXMLEnd);
                        continue;
                    }
                    // Fatal, because the checks below read the token.
                    ASSERT_EQ(tokenizer.nextToken(token), 0);
                    EXPECT_EQ(token.type, uint32_t(kXMLText));
                    EXPECT_EQ(token.length, int32_t(end)) << stop << " " << ampersand << " " << giveLength;
                    // With the stop at 10 and the '&' at 12, both lie in the block of units 8 to
                    // 15, yet the mark must stay off; with the '&' at 9 it must be on.
                    EXPECT_EQ(token.hasEntity, ampersand < end) << stop << " " << ampersand << " " << giveLength;
                }
            }
        }
    }
}

TEST(LegacyXMLTokenizer16, ReferencesBeyondLatin1AndAttributeLookup)
{
    // The source itself is plain ASCII; the character U+263A arises only from decoding the
    // reference.
    std::u16string text = widen("<font Face='&#x263A;' size='3'>");
    XMLTokenizer16 tokenizer;
    tokenizer.setText(reinterpret_cast<const uint16_t*>(text.c_str()), 8, false, false);
    XMLToken16 token;
    ASSERT_EQ(tokenizer.nextToken(token), 0);
    const XMLAttribute16* face = token.getAttribute("face");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->value, u"\u263A");
    EXPECT_EQ(token.getAttribute("missing"), nullptr);
    // Reading on clears the token and its attributes, so face must not be used from here on.
    EXPECT_EQ(tokenizer.nextToken(token), kXMLEnd);
    EXPECT_TRUE(token.attributes.empty());
}
