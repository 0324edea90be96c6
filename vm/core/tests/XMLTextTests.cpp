#include "StringFixture.h"

#include "vm/core/XMLText.h"

namespace pondrak::testing {
namespace {

using XMLTextTest = StringTest;

TEST_F(XMLTextTest, NameTest)
{
    struct Case {
        std::u16string_view text;
        bool isName;
    };
    static const Case cases[] = {
        { u"_a1", true }, { u"a-b.c", true }, { u"x", true }, { u"\u00E9t\u00E9", true }, // Latin letters
        { u"\u4E00\u4E8C", true }, // ideographs
        { u"\u3007x", true }, // ideographic zero is a letter
        { u"a\u0300", true }, // combining grave accent
        { u"a\u00B7b", true }, // middle dot is an extender
        { u"a\u0660", true }, // Arabic-Indic digit
        { u"1a", false }, { u"-a", false }, { u".a", false }, { u"a:b", false }, { u"", false }, { u"a b", false },
        { u"\u0300a", false }, // a combining mark cannot start a name
        { u"\u00B7a", false }, { u"a\u00D7", false }, // multiplication sign
        { u"\u00AA", false }, // not a letter in the XML 1.0 tables
        { u"\U0001D400", false }, // surrogates are no name characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isXMLNameText(utf16(c.text)), c.isName) << textOf(utf16(c.text));
        EXPECT_EQ(isXMLNameText(wide(c.text)), c.isName) << textOf(utf16(c.text));
    }
    EXPECT_FALSE(isXMLNameText(nullptr));
}

TEST_F(XMLTextTest, ElementValueEscapesMarkupAndTrims)
{
    struct Case {
        std::u16string_view text;
        bool trim;
        std::u16string_view escaped;
    };
    static const Case cases[] = {
        { u"  a<b>&c \n", true, u"a&lt;b&gt;&amp;c" }, { u"  a<b  ", false, u"  a&lt;b  " }, { u" \t\r\n ", true, u"" },
        { u"", true, u"" }, { std::u16string_view(u"x\0y", 3), false, u"x&#x0;y" }, { u"\"'", false, u"\"'" },
        { u"\u4F60\U0001F600", true, u"\u4F60\U0001F600" },
        { u"\u00A0a\u00A0", true, u"\u00A0a\u00A0" }, // only the four ASCII spaces trim
    };
    for (const Case& c : cases)
        EXPECT_EQ(unitsOf(escapeElementValue(core.get(), utf16(c.text), c.trim)), c.escaped);
}

TEST_F(XMLTextTest, AttributeValueEscapesQuotesAndWhitespace)
{
    std::u16string_view text(u"<a>\t\n\r\"&'\0", 10);
    EXPECT_EQ(unitsOf(escapeAttributeText(core.get(), utf16(text))), u"&lt;a>&#x9;&#xA;&#xD;&quot;&amp;'&#x0;");
    EXPECT_EQ(unitsOf(escapeAttributeText(core.get(), wide(u" \u20AC "))), u" \u20AC ");
}

} // namespace
} // namespace pondrak::testing
