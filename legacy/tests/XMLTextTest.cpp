/*
 * Runs XML text through the parser and the writer and compares trees, status codes and written
 * text with expected strings. The helpers at the top turn UTF-8 literals into UTF-16, print a tree
 * in a compact form and collect a document's text form. Most tests loop over a table of cases and
 * print the source text on failure, so a broken row can be found without a debugger. No test
 * shares a document or node with another.
 */
#include "legacy/xml/XMLText.h"
#include "shared/xml/XMLTokenizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace legacy {
namespace {

// Decodes well-formed UTF-8 only: the lead byte alone decides how many bytes are read, with no
// check that they are there. The bytes C3 A9 give 3 from the lead and 0x29 from the second, so 3
// << 6 | 0x29 = 0xE9.
std::u16string utf16(std::u8string_view text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t c = text[i];
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Strips the length bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes.
        c &= more ? 0x3F >> more : 0xFF;
        for (int k = 1; k <= more; ++k)
            c = c << 6 | (text[i + size_t(k)] & 0x3F);
        i += size_t(more) + 1;
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            // The low half needs no subtraction, as 0x10000 has its ten low bits clear. U+1F600
            // becomes D83D DE00: 0xF600 >> 10 is 0x3D, and 0x1F600 & 0x3FF is 0x200.
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// For failure messages only: each unit outside ASCII turns into one '?', so a surrogate pair shows
// as two.
std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? char(c) : '?';
    return out;
}

// An empty value counts as white too. The node is not const because getValue may decode a pending
// value in place.
bool isWhiteText(XMLNodeRecord& node)
{
    return node.nodeType() == kXMLNodeText && node.getValue().find_first_not_of(u" \t\r\n") == std::u16string::npos;
}

// The dump form of make_xml_tree_cases.py; white space between the document's top nodes is left
// out, as expat reports none there.
std::u16string dump(XMLNodeRecord& parent, bool top = false)
{
    std::u16string out;
    bool inText = false;
    for (const XMLNodeRef& child : parent.children()) {
        if (child->nodeType() == kXMLNodeText) {
            if (top && isWhiteText(*child))
                continue;
            // Neighbouring text nodes print as one run: the closing quote of the last is taken off
            // before the next value is added, so the nodes ab and cd give "abcd". How the parser
            // splits text therefore does not affect the comparison.
            if (inText)
                out.pop_back();
            else
                out += u'"';
            out += child->getValue() + u'"';
            inText = true;
            continue;
        }
        inText = false;
        out += u'{' + child->getName();
        // Walks from the back, the same newest-first order the text form uses. An element a with
        // the attribute b="1" and the text hi prints as {a b="1"|"hi"}.
        for (auto it = child->attributes().rbegin(); it != child->attributes().rend(); ++it)
            out += u' ' + it->first + u"=\"" + it->second + u'"';
        out += u'|' + dump(*child) + u'}';
    }
    return out;
}

std::u16string textForm(XMLDocRecord& document)
{
    std::u16string buffer;
    writeDocument(document, buffer);
    return buffer;
}

TEST(XMLText, TreesMatchExpat)
{
    struct Case {
        const char8_t* document;
        const char8_t* tree;
    };
    const Case cases[] = {
#include "data/XMLTreeCases.inc"
    };
    for (const Case& c : cases) {
        std::u16string source = utf16(c.document);
        XMLDocRecord document;
        ASSERT_EQ(document.parse(source, {}, false), kXMLStatusOK) << narrow(source);
        EXPECT_EQ(dump(document, true), utf16(c.tree)) << narrow(source);
        // The text form reads back as the same tree.
        XMLDocRecord again;
        // The dump above has already read each text value, so the writer works on decoded text
        // here and has to escape it again for the second parse to agree.
        std::u16string written = textForm(document);
        ASSERT_EQ(again.parse(written, {}, false), kXMLStatusOK) << narrow(written);
        EXPECT_EQ(dump(again, true), utf16(c.tree)) << narrow(written);
    }
}

TEST(XMLText, ParseStatus)
{
    struct Case {
        const char16_t* text;
        int32_t status;
    };
    // An end tag that names an outer open element leaves the inner one unclosed, while one that
    // names no open element is unmatched. The ab and a rows make sure that names are compared in
    // full, not just by their common start.
    const Case cases[] = {
        { u"", kXMLStatusOK },
        { u"<a/><b></b>text", kXMLStatusOK },
        { u"<a><b></a>", kXMLStatusUnclosedElement },
        { u"<a></b>", kXMLStatusUnmatchedEndTag },
        { u"<a>", kXMLStatusUnclosedElement },
        { u"<a><b>", kXMLStatusUnclosedElement },
        { u"<a></ab>", kXMLStatusUnmatchedEndTag },
        { u"<ab></a>", kXMLStatusUnmatchedEndTag },
        { u"</a>", kXMLStatusUnmatchedEndTag },
        { u"<a></a></a>", kXMLStatusUnmatchedEndTag },
        { u"<a><![CDATA[x", kXMLUnterminatedCData },
        { u"<?xml version", kXMLUnterminatedDeclaration },
        { u"<!DOCTYPE x", kXMLUnterminatedDoctype },
        { u"<a><!-- x", kXMLUnterminatedComment },
        { u"<a", kXMLMalformedTag },
        { u"<a b=\"x></a>", kXMLForbiddenCharacter },
    };
    for (const Case& c : cases) {
        XMLDocRecord document;
        EXPECT_EQ(document.parse(c.text, {}, false), c.status) << narrow(c.text);
        EXPECT_EQ(document.getStatus(), c.status) << narrow(c.text);
    }
    // The nodes built before an error stay.
    XMLDocRecord document(u"<a><b/><c>");
    // Stops the test here, since the next line goes through the pointer. Both b and c must be in
    // the list although c and a were never closed.
    ASSERT_NE(document.firstChild(), nullptr);
    EXPECT_EQ(document.firstChild()->children().size(), 2u);
    EXPECT_EQ(document.getStatus(), kXMLStatusUnclosedElement);
}

TEST(XMLText, Escaping)
{
    struct Case {
        std::u16string text;
        std::u16string escaped;
    };
    // Escaping does not look for entities already there: the & of "&amp;" is escaped like any
    // other, which is what lets one round of unescaping restore the text exactly.
    const Case cases[] = {
        { u"", u"" },
        { u"plain \u00e9", u"plain \u00e9" },
        { u"<&>\"'", u"&lt;&amp;&gt;&quot;&apos;" },
        { u"a&amp;b", u"a&amp;amp;b" },
        // Six units for each one: far past any buffer sized from the source.
        { std::u16string(4000, u'"'),
            [] {
                std::u16string out;
                for (int i = 0; i < 4000; ++i)
                    out += u"&quot;";
                return out;
            }() },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeXMLText(c.text), c.escaped) << narrow(c.text);
        // A text node writes its value escaped the same way.
        XMLNodeRecord node(kXMLNodeText, c.text);
        std::u16string buffer;
        writeNode(node, buffer);
        EXPECT_EQ(buffer, c.escaped) << narrow(c.text);
    }
}

TEST(XMLText, Unescaping)
{
    struct Case {
        const char16_t* text;
        const char16_t* decoded;
    };
    // Decoding is a single pass, so "&amp;amp;" stops at "&amp;". Names and the x of a hexadecimal
    // reference are case-sensitive, and whatever is not recognised stays as it was written.
    const Case cases[] = {
        { u"&lt;", u"<" },
        { u"&amp;amp;", u"&amp;" },
        { u"&#65;&#x41;", u"AA" },
        { u"&#X41;", u"&#X41;" },
        { u"&unknown;", u"&unknown;" },
        { u"a & b", u"a & b" },
        { u"&nbsp;&quot;&apos;&gt;", u"\u00a0\"'>" },
        { u"&Lt;", u"&Lt;" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(unescapeXMLText(c.text, {}), c.decoded) << narrow(c.text);
    // A parsed text node keeps its entities until its value is first read.
    XMLDocRecord document(u"<a>x&lt;y</a>");
    XMLNodeRecord* text = document.firstChild()->firstChild();
    // Has to come before the getValue call below, which decodes the text and changes the kind for
    // good.
    EXPECT_EQ(text->textKind(), XMLNodeRecord::TextKind::PendingValue);
    EXPECT_EQ(text->getValue(), u"x<y");
    EXPECT_EQ(text->textKind(), XMLNodeRecord::TextKind::Value);
}

TEST(XMLText, TextForm)
{
    struct Case {
        const char16_t* source;
        const char16_t* written;
    };
    // Of two attributes with the same name the first in the source wins, unlike setAttribute,
    // where the later value replaces the earlier. Since the writer goes from the newest attribute
    // back, b before c in the output means that the parse stores c ahead of b. CDATA comes back as
    // ordinary escaped text, and an element without children always takes the short form.
    const Case cases[] = {
        { u"<e></e>", u"<e />" },
        { u"<a b=\"1\" c=\"&lt;\">t&amp;</a>", u"<a b=\"1\" c=\"&lt;\">t&amp;</a>" },
        { u"<a b=\"1\" b=\"2\"/>", u"<a b=\"1\" />" },
        { u"<?xml version=\"1.0\"?><?xml second?><!DOCTYPE d><d/>",
            u"<?xml version=\"1.0\"?><?xml second?><!DOCTYPE d><d />" },
        { u"<r><![CDATA[<x>]]></r>", u"<r>&lt;x&gt;</r>" },
        { u"<r>it's \"q\"</r>", u"<r>it&apos;s &quot;q&quot;</r>" },
    };
    for (const Case& c : cases) {
        XMLDocRecord document(c.source);
        EXPECT_EQ(textForm(document), c.written) << narrow(c.source);
    }
    // Attributes set in the order x then y write y first.
    XMLNodeRecord element(kXMLNodeElement, u"e");
    element.setAttribute(u"x", u"1");
    element.setAttribute(u"y", u"2");
    std::u16string buffer;
    writeNode(element, buffer);
    EXPECT_EQ(buffer, u"<e y=\"2\" x=\"1\" />");
    // Only the five markup characters are escaped: a decoded line break in an attribute is written
    // as itself, which parses again from content version 7 and is refused below it.
    XMLDocRecord broken(u"<r a=\"&#xA;\"/>", { 5, false });
    std::u16string form = textForm(broken);
    EXPECT_EQ(form, u"<r a=\"\n\" />");
    EXPECT_EQ(XMLDocRecord(u"").parse(form, { 6, false }, false), kXMLForbiddenCharacter);
    EXPECT_EQ(XMLDocRecord(u"").parse(form, { 7, false }, false), kXMLStatusOK);
    // A decoded zero in a text node is written as itself too, and a parse of that form ends the
    // text at it, leaving the element open.
    XMLDocRecord zero(u"<r>a&#x0;b</r>");
    form = textForm(zero);
    // The length is given because a string built from the bare literal would end at the zero,
    // after four units instead of ten.
    EXPECT_EQ(form, std::u16string(u"<r>a\0b</r>", 10));
    EXPECT_EQ(XMLDocRecord(u"").parse(form, {}, false), kXMLStatusUnclosedElement);
}

TEST(XMLText, Declarations)
{
    // Several XML declarations are joined into one string in source order, and neither they nor
    // the document type show up among the children.
    XMLDocRecord document(u"<?xml a?><?xml b?><!DOCTYPE x><x/>");
    EXPECT_EQ(document.xmlDecl(), u"<?xml a?><?xml b?>");
    EXPECT_EQ(document.docTypeDecl(), u"<!DOCTYPE x>");
    EXPECT_EQ(document.children().size(), 1u);
    // Content version 5 keeps them as nodes that take no part in the sibling links.
    XMLDocRecord old(u"<?xml a?><y/><!DOCTYPE x><x/>", { 5, false });
    // The list holds the declaration, y, the document type and x. The links run straight from y to
    // x, past index 2, and the declaration at index 0 has no sibling at all.
    ASSERT_EQ(old.children().size(), 4u);
    EXPECT_EQ(old.children()[0]->nodeType(), kXMLNodeDeclaration);
    EXPECT_EQ(old.children()[2]->nodeType(), kXMLNodeDoctype);
    EXPECT_EQ(old.children()[1]->nextSibling(), old.children()[3].get());
    EXPECT_EQ(old.children()[3]->previousSibling(), old.children()[1].get());
    EXPECT_EQ(old.children()[0]->nextSibling(), nullptr);
    // A new parse replaces everything.
    document.parse(u"", {}, false);
    EXPECT_EQ(document.firstChild(), nullptr);
    EXPECT_TRUE(document.xmlDecl().empty());
    document.parse(u"<n/>", {}, false);
    ASSERT_NE(document.firstChild(), nullptr);
    EXPECT_EQ(document.firstChild()->getName(), u"n");
}

TEST(XMLText, DeepNestingNeedsNoDeepStack)
{
    constexpr int depth = 50000;
    std::u16string source;
    for (int i = 0; i < depth; ++i)
        source += u"<a>";
    // Without this text the innermost element would be empty and be written as "<a />", so the
    // text form could not equal the source.
    source += u"x";
    for (int i = 0; i < depth; ++i)
        source += u"</a>";
    auto document = std::make_unique<XMLDocRecord>(source);
    EXPECT_EQ(document->getStatus(), kXMLStatusOK);
    EXPECT_EQ(textForm(*document), source);
    XMLNodeRef copy = document->firstChild()->clone(true);
    XMLNodeRecord* innermost = copy.get();
    // Starts at one for the outermost copy and adds one for each element below it; the walk ends
    // at the text node x.
    int levels = 1;
    for (; innermost->firstChild() && innermost->firstChild()->nodeType() == kXMLNodeElement; ++levels)
        innermost = innermost->firstChild();
    EXPECT_EQ(levels, depth);
    // Destroys both trees inside the test, so a destructor that recursed once per level would fail
    // here. The copy is a tree of its own and does not depend on the document.
    document.reset();
    copy.reset();
}

TEST(XMLText, IgnoreWhite)
{
    XMLDocRecord kept;
    kept.parse(u"<r>\n  <c/>\n</r>", {}, false);
    EXPECT_EQ(kept.firstChild()->children().size(), 3u);
    XMLDocRecord ignored;
    // The argument alone decides for this overload; the mode stored in the document is not
    // consulted. The two runs of white space around c go, leaving one child.
    ignored.parse(u"<r>\n  <c/>\n</r>", {}, true);
    EXPECT_EQ(ignored.firstChild()->children().size(), 1u);
}

} // namespace
} // namespace legacy
