// The E4X instructions as the interpreter runs them (E4XScripts.gs): descendants, attributes,
// child writes and deletion, `in`, filters, the default XML namespace of dxns and dxnslate, and
// the escaping instructions.

#include "vm/library/Serialization/tests/ScriptEngine.h"
#include "vm/library/XML/tests/E4XEscapedElements.h"
#include "vm/library/XML/tests/XmlForPython.h"

#include <string>

namespace pondrak::test {
namespace {

class E4XScriptTest : public ScriptEngineTest {
protected:
    std::string result(const char* function)
    {
        embed::Report report = call(function);
        EXPECT_TRUE(report.completed()) << function << ": " << report.message;
        return report.result;
    }
};

TEST_F(E4XScriptTest, ReadsWritesAndEscapes)
{
    std::string document = "<r>\n"
                           "  <a id=\"7\">\n"
                           "    <b>1</b>\n"
                           "  </a>\n"
                           "  <b>2</b>\n"
                           "  <n>new</n>\n"
                           "</r>";
    keepXmlForPython(document);
    // x..b, x.a.@id, x..@k, "c" in x, x.b; after x.a.@id = "7", x.n = "new" and delete x.c the
    // document; then a text escaped as element content (< > &) and as an attribute value
    // (< & " and the control characters; > and the apostrophe stay).
    EXPECT_EQ(result("e4xReadsAndWrites"),
        "<b>1</b>\n<b>2</b>\n<b k=\"v\">3</b>|1|v|true|2|" + document
            + "|a&lt;b&amp;c&gt;\"'|a&lt;b&amp;c>&quot;'&#x9;&#xA;");
}

// XML and XMLList values escape as their markup; other values as escaped text.
TEST_F(E4XScriptTest, EscapedElementsOfXmlAreTheirMarkup)
{
    EXPECT_EQ(result("e4xEscapedElements"), kEscapedElements);
}

TEST_F(E4XScriptTest, FiltersKeepTheMatchingItems)
{
    EXPECT_EQ(result("e4xFilter"), "<item price=\"5\">a</item>\n<item price=\"7\">c</item>");
    // A value that is neither XML nor XMLList is refused by the name of its type.
    struct Case {
        const char* function;
        const char* message;
    };
    const Case cases[] = {
        { "e4xFilterOnObject", "TypeError: Error #1123: Filter operator not supported on type Object." },
        { "e4xFilterOnString", "TypeError: Error #1123: Filter operator not supported on type String." },
    };
    for (const Case& c : cases) {
        embed::Report notXml = call(c.function);
        EXPECT_EQ(notXml.errorNumber, 1123) << c.function;
        EXPECT_EQ(notXml.message, c.message) << c.function;
    }
}

// The E4X operators' refusals of their operands name the operand's type, as TypeErrors.
TEST_F(E4XScriptTest, OperandRefusalsNameTheType)
{
    struct Case {
        const char* function;
        int32_t error;
        const char* message;
    };
    const Case cases[] = {
        { "e4xDescendantsOfNumber", 1016,
            "TypeError: Error #1016: Descendants operator (..) not supported on type Number." },
        { "e4xDescendantsOfString", 1016,
            "TypeError: Error #1016: Descendants operator (..) not supported on type String." },
        { "e4xDeleteByListName", 1119,
            "TypeError: Error #1119: Delete operator is not supported with operand of type XMLList." },
    };
    for (const Case& c : cases) {
        embed::Report refused = call(c.function);
        EXPECT_EQ(refused.errorNumber, c.error) << c.function;
        EXPECT_EQ(refused.message, c.message) << c.function;
    }
}

TEST_F(E4XScriptTest, TheDefaultNamespaceOfTheRunningFunction)
{
    // Under dxns "urn:first" the parsed elements take that namespace and an unqualified name
    // finds them; dxnslate changes it for what follows. A function without a dxns of its own
    // searches the public namespace only.
    std::string first = "<r xmlns=\"urn:first\">\n  <k>1</k>\n</r>";
    EXPECT_EQ(result("e4xDefaultNamespace"), "1|" + first + "|<s xmlns=\"urn:second\"/>");
    EXPECT_EQ(result("e4xWithoutDefaultNamespace"), "");
}

} // namespace
} // namespace pondrak::test
