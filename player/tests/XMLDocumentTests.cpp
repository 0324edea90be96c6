// The older XML tree (glimt.xml): documents parsed into the trees Python's minidom builds of
// them (XMLDocumentTrees.inc, from make_xml_document_trees.py), the parse errors and the empty
// document they leave, the tree operations and their errors, the namespace lookups, printing,
// the internal tokenizer class, and documents nested too deep for any recursion.

#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCallTest.h"
#include "vm/core/ClassClosure.h"

#include "gc/GCRootedMember.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

// One source text and the dump expected for its tree, which must match what dump() writes
// character for character.
struct XMLTreeCase {
    const char* source;
    const char* tree;
};

const XMLTreeCase kMinidomTrees[] = {
#include "player/tests/XMLDocumentTrees.inc"
};

// Fixture that drives the XML classes the way a script would, by class name, property name and
// method name. Its helpers build atoms and read them back; errors raised inside them surface
// through errorOf, so the tests put their calls in its lambda.
class XMLDocuments : public ScriptCallTest {
protected:
    Atom classNamed(const char* name)
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
    Atom construct(const char* name, std::initializer_list<Atom> list = {})
    {
        Atom cls = classNamed(name);
        Arguments argv = arguments(cls, list);
        return api::display::objectOfAtom(cls)->construct(argv.count, argv.values);
    }
    Atom document(const char* source) { return construct("glimt.xml.XMLDocument", { text(source) }); }
    Atom element(const char* name) { return construct("glimt.xml.XMLNode", { core->intToAtom(1), text(name) }); }
    // Absent values come back as different atoms: a null object, undefined or a null string. All
    // three count as null here, but an empty string does not, which is what separates an empty
    // prefix from a missing one.
    bool isNull(Atom value)
    {
        return value == pondrak::nullObjectAtom || value == pondrak::undefinedAtom || value == pondrak::nullStringAtom;
    }

    static std::string escaped(const std::string& utf8)
    {
        std::string out;
        std::u16string units;
        // The dump's escapes are per UTF-16 unit, as the Python script writes them.
        for (size_t i = 0; i < utf8.size();) {
            unsigned char byte = static_cast<unsigned char>(utf8[i]);
            uint32_t code = byte;
            size_t length = 1;
            if (byte >= 0xF0) {
                code = byte & 0x07;
                length = 4;
            } else if (byte >= 0xE0) {
                code = byte & 0x0F;
                length = 3;
            } else if (byte >= 0xC0) {
                code = byte & 0x1F;
                length = 2;
            }
            // The second condition stops a sequence cut off at the end of the string from reading
            // past it.
            for (size_t k = 1; k < length && i + k < utf8.size(); k++)
                code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            i += length;
            // Quotes and backslashes are escaped because dump() puts attribute values between
            // quotes; line breaks take the numeric form below, which keeps every node on one line
            // of the dump.
            if (code == '\\' || code == '"') {
                out += '\\';
                out += char(code);
            } else if (code >= 0x20 && code < 0x7F) {
                out += char(code);
            } else {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
                out += buffer;
            }
        }
        return out;
    }

    // The tree under the node in the dump form of make_xml_document_trees.py.
    void dump(Atom node, int depth, std::string& out)
    {
        // Siblings are followed in a loop and children by recursion, two spaces deeper per level.
        // The starting node itself is not written, so passing a document lists its top-level nodes
        // at depth 0. The recursion suits shallow trees only; the deep nesting test stays away
        // from it.
        for (Atom child = get(node, "firstChild"); !isNull(child); child = get(child, "nextSibling")) {
            out += std::string(size_t(depth) * 2, ' ');
            if (number(get(child, "nodeType")) == 1) {
                out += "element " + escaped(string(get(child, "nodeName")));
                Atom attributes = get(child, "attributes");
                pondrak::ScriptObject* object = api::display::objectOfAtom(attributes);
                std::vector<std::pair<std::string, std::string>> pairs;
                // Property enumeration starts from index 0 and ends when 0 comes back, so a valid
                // index is always above 0.
                for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
                    pairs.push_back({ string(object->nextName(i)), string(object->nextValue(i)) });
                // Sorting by name makes the dump independent of the order in which the attributes
                // object enumerates its properties.
                std::sort(pairs.begin(), pairs.end());
                for (const auto& [name, value] : pairs)
                    out += " " + escaped(name) + "=\"" + escaped(value) + "\"";
                out += "\n";
                dump(child, depth + 1, out);
            } else {
                out += "text " + escaped(string(get(child, "nodeValue"))) + "\n";
            }
        }
    }
};

TEST_F(XMLDocuments, DocumentsParseIntoTheTreesMinidomBuilds)
{
    for (const XMLTreeCase& c : kMinidomTrees) {
        std::string tree;
        std::string printed;
        // errorOf yields the number of the error its body raised, or 0 for none. Both dumps are
        // declared outside, so they can still be compared, and shown in the failure output, after
        // the body has ended.
        EXPECT_EQ(errorOf([&] {
            Atom parsed = document(c.source);
            dump(parsed, 0, tree);
            // The document printed and parsed again gives the same tree.
            Atom again = document(string(call(parsed, "toString")).c_str());
            dump(again, 0, printed);
        }),
            0)
            << c.source << ": " << lastMessage;
        EXPECT_EQ(tree, c.tree) << c.source;
        // Adjacent texts (a CDATA section between two) print as one.
        if (!std::strstr(c.source, "CDATA[inside"))
            EXPECT_EQ(printed, c.tree) << c.source;
    }
}

TEST_F(XMLDocuments, MalformedTextRaisesItsErrorAndLeavesAnEmptyDocument)
{
    struct Case {
        const char* source;
        int32_t error;
    };
    // An element left open and a closing tag of the wrong name share 1096, while a closing tag
    // with nothing open gives 2070, as in <a/></b>, where a is already closed. The other numbers
    // tell which construct was cut short: CDATA 1091, declaration 1092, doctype 1093, comment
    // 1094, quoted value 1095, processing instruction 2071; a malformed tag gives 1090.
    const Case cases[] = {
        { "<a>", 1096 },
        { "<a>text", 1096 },
        { "<a></b>", 1096 },
        { "<a/></b>", 2070 },
        { "</a>", 2070 },
        { "<a><![CDATA[x</a>", 1091 },
        { "<?xml version=\"1.0\"", 1092 },
        { "<!DOCTYPE a", 1093 },
        { "<a><!-- x</a>", 1094 },
        { "<a b=\"1></a>", 1095 },
        { "<a b=1></a>", 1090 },
        { "<>", 1090 },
        { "<a><?pi never ends</a>", 2071 },
    };
    for (const Case& c : cases) {
        // The constructor parses its argument, so it must raise the same error as the explicit
        // parseXML call further down.
        EXPECT_EQ(errorOf([&] { document(c.source); }), c.error) << c.source << ": " << lastMessage;
        // The document has to outlive the lambda that creates it, and a rooted member keeps the
        // collector from freeing it between the separate errorOf calls.
        grumel::GCRootedMember<pondrak::ScriptObject> kept(core->gc());
        // The document first holds good content, so the checks for emptiness prove that a failed
        // parse clears it. ASSERT is needed because kept is dereferenced afterwards and would
        // still be unset after a failure here.
        ASSERT_EQ(errorOf([&] {
            Atom doc = construct("glimt.xml.XMLDocument");
            call(doc, "parseXML", { text("<keep><me/></keep>") });
            kept = api::display::objectOfAtom(doc);
        }),
            0)
            << lastMessage;
        EXPECT_EQ(errorOf([&] { call(kept->toAtom(), "parseXML", { text(c.source) }); }), c.error) << c.source;
        std::string printed;
        bool firstIsNull = false;
        // Starting values differ from the expected ones where possible, so a property read that
        // never happened cannot pass for an empty document.
        double length = -1;
        std::string name;
        EXPECT_EQ(errorOf([&] {
            Atom doc = kept->toAtom();
            printed = string(call(doc, "toString"));
            firstIsNull = isNull(get(doc, "firstChild"));
            length = number(get(get(doc, "childNodes"), "length"));
            name = string(get(doc, "nodeName"));
        }),
            0)
            << c.source << ": " << lastMessage;
        EXPECT_EQ(printed, "<>") << c.source;
        EXPECT_TRUE(firstIsNull) << c.source;
        EXPECT_EQ(length, 0) << c.source;
        EXPECT_EQ(name, "") << c.source;
    }
}

TEST_F(XMLDocuments, DeclarationsIdsAndPrinting)
{
    EXPECT_EQ(errorOf([&] {
        EXPECT_EQ(string(call(construct("glimt.xml.XMLDocument"), "toString")), "<>");
        EXPECT_TRUE(isNull(get(construct("glimt.xml.XMLDocument"), "nodeName")));

        Atom doc = document("<?xml version=\"1.0\"?><?xml encoding=\"UTF-8\"?><!DOCTYPE a><a id=\"x\"><b/></a>");
        // Several declarations are joined in source order with nothing between them, and the
        // doctype is held apart; printing puts both in front of the tree.
        EXPECT_EQ(string(get(doc, "xmlDecl")), "<?xml version=\"1.0\"?><?xml encoding=\"UTF-8\"?>");
        EXPECT_EQ(string(get(doc, "docTypeDecl")), "<!DOCTYPE a>");
        EXPECT_EQ(string(call(doc, "toString")),
            "<?xml version=\"1.0\"?><?xml encoding=\"UTF-8\"?><!DOCTYPE a><a id=\"x\"><b /></a>");
        // The map leads from an id attribute's value to the node itself, which is why the atoms
        // are compared for identity.
        Atom a = get(get(doc, "idMap"), "x");
        EXPECT_EQ(a, get(doc, "firstChild"));
        // Parsing again keeps the older ids.
        call(doc, "parseXML", { text("<c id=\"y\"/>") });
        EXPECT_EQ(get(get(doc, "idMap"), "x"), a);
        EXPECT_EQ(string(get(get(get(doc, "idMap"), "y"), "nodeName")), "c");
        // Unlike the ids, the declaration belongs to the latest parse only, and the second source
        // had none.
        EXPECT_TRUE(isNull(get(doc, "xmlDecl")));

        // CDATA becomes text, and text prints escaped.
        Atom cdata = document("<a><![CDATA[<b>&]]></a>");
        Atom inner = get(get(cdata, "firstChild"), "firstChild");
        EXPECT_EQ(number(get(inner, "nodeType")), 3);
        EXPECT_EQ(string(call(inner, "toString")), "&lt;b&gt;&amp;");

        struct Case {
            const char* source;
            const char* printed;
        };
        // An element without children gains a space before the slash, quotes and apostrophes in
        // values print as entities, and two top-level elements are accepted.
        const Case cases[] = {
            { "<a/>", "<a />" },
            { "<a>x</a>", "<a>x</a>" },
            { "<a b=\"1\"/>", "<a b=\"1\" />" },
            { "<a b=\"&quot;&apos;\">&lt;</a>", "<a b=\"&quot;&apos;\">&lt;</a>" },
            { "<a/><b/>", "<a /><b />" },
        };
        for (const Case& c : cases)
            EXPECT_EQ(string(call(document(c.source), "toString")), c.printed) << c.source;

        // A nameless element prints its attributes and children only.
        Atom nameless = element("x");
        set(nameless, "nodeName", pondrak::nullObjectAtom);
        set(get(nameless, "attributes"), "k", text("v"));
        call(nameless, "appendChild", { element("p") });
        call(nameless, "appendChild", { element("q") });
        EXPECT_EQ(string(call(nameless, "toString")), " k=\"v\"<p /><q />");

        // ignoreWhite drops the blank text between tags; the tokenizer also skips the white
        // space that starts a text.
        Atom blank = construct("glimt.xml.XMLDocument");
        set(blank, "ignoreWhite", pondrak::trueAtom);
        // The flag is set on an empty document because it takes effect during the parse. Both runs
        // of blanks around <s> vanish, while " x " loses only its leading space and prints as "x
        // ".
        call(blank, "parseXML", { text("<r>\n  <s> x </s>\n</r>") });
        EXPECT_EQ(string(call(blank, "toString")), "<r><s>x </s></r>");
    }),
        0)
        << lastMessage;
}

TEST_F(XMLDocuments, TreeOperationsKeepTheLinksAndTheChildArray)
{
    EXPECT_EQ(errorOf([&] {
        Atom parent = element("p");
        // The array is fetched once, before there are children, and read again after each change:
        // the node must update this same object rather than hand out a new one.
        Atom children = get(parent, "childNodes");
        Atom a = element("a"), b = element("b"), c = element("c");
        call(parent, "appendChild", { a });
        call(parent, "appendChild", { c });
        // The arguments are the new node, then the child it goes in front of, so b lands at index
        // 1 between a and c.
        call(parent, "insertBefore", { b, c });
        EXPECT_EQ(string(call(parent, "toString")), "<p><a /><b /><c /></p>");
        EXPECT_EQ(number(get(children, "length")), 3);
        EXPECT_EQ(api::display::objectOfAtom(children)->getUintProperty(1), b);
        EXPECT_EQ(get(b, "previousSibling"), a);
        EXPECT_EQ(get(b, "nextSibling"), c);
        EXPECT_EQ(get(c, "parentNode"), parent);

        // Appending a node that already is a child changes nothing.
        call(parent, "appendChild", { c });
        // Here a is the first child and stays first; the DOM's appendChild would move it to the
        // end.
        call(parent, "appendChild", { a });
        EXPECT_EQ(string(call(parent, "toString")), "<p><a /><b /><c /></p>");
        EXPECT_EQ(get(parent, "firstChild"), a);
        EXPECT_EQ(number(get(children, "length")), 3);

        // Moving a node from another parent takes it out there.
        Atom other = element("o");
        // The node is not removed first, so appendChild has to unlink it from its old parent:
        // siblings a and c are joined, and c slides from index 2 to 1 in the old array.
        call(other, "appendChild", { b });
        EXPECT_EQ(string(call(parent, "toString")), "<p><a /><c /></p>");
        EXPECT_EQ(number(get(children, "length")), 2);
        EXPECT_EQ(api::display::objectOfAtom(children)->getUintProperty(1), c);
        EXPECT_EQ(get(c, "previousSibling"), a);
        EXPECT_EQ(get(b, "parentNode"), other);

        // Removing the last child must also move lastChild back to a and clear a's nextSibling;
        // removing a afterwards covers the step from one child to none.
        call(c, "removeNode");
        EXPECT_EQ(string(call(parent, "toString")), "<p><a /></p>");
        EXPECT_TRUE(isNull(get(a, "nextSibling")));
        EXPECT_TRUE(isNull(get(c, "parentNode")));
        EXPECT_EQ(get(parent, "lastChild"), a);
        EXPECT_TRUE(boolean(call(parent, "hasChildNodes")));
        call(a, "removeNode");
        EXPECT_FALSE(boolean(call(parent, "hasChildNodes")));
        EXPECT_EQ(number(get(children, "length")), 0);
    }),
        0)
        << lastMessage;

    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t error;
    };
    // A node placed under itself or its own descendant would form a cycle and gives 2103. A
    // position insertBefore cannot use gives 2102, and a null node 1009.
    const Case cases[] = {
        { "append to itself", [&] { Atom n = element("n"); call(n, "appendChild", { n }); }, 2103 },
        { "append an ancestor", [&] {
             // The loop closes over two levels, low to mid to top, so a check of the direct parent
             // alone would miss it.
             Atom top = element("t"), mid = element("m"), low = element("l");
             call(top, "appendChild", { mid });
             call(mid, "appendChild", { low });
             call(low, "appendChild", { top });
         }, 2103 },
        { "append null", [&] { call(element("n"), "appendChild", { pondrak::nullObjectAtom }); }, 1009 },
        { "insert an existing child", [&] {
             // insertBefore refuses a node that is already a child, even with a valid position,
             // where appendChild quietly accepts it.
             Atom p = element("p"), a = element("a"), b = element("b");
             call(p, "appendChild", { a });
             call(p, "appendChild", { b });
             call(p, "insertBefore", { a, b });
         }, 2102 },
        { "insert before a stranger", [&] { call(element("p"), "insertBefore", { element("a"), element("b") }); }, 2102 },
        { "insert null before a child", [&] {
             Atom p = element("p"), a = element("a");
             call(p, "appendChild", { a });
             call(p, "insertBefore", { pondrak::nullObjectAtom, a });
         }, 1009 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.call), c.error) << c.what << ": " << lastMessage;
}

TEST_F(XMLDocuments, ClonesNamesAndNamespaces)
{
    EXPECT_EQ(errorOf([&] {
        // Both namespaces are declared on the outer element only, so every lookup from the inner
        // nodes has to climb: ns:b finds urn:x one level up, and the unprefixed c takes the
        // default urn:d from two levels up.
        Atom doc = document("<ns:a xmlns:ns=\"urn:x\" xmlns=\"urn:d\" k=\"v\"><ns:b><c/>t</ns:b></ns:a>");
        Atom a = get(doc, "firstChild");
        Atom b = get(a, "firstChild");
        Atom c = get(b, "firstChild");
        EXPECT_EQ(string(get(b, "prefix")), "ns");
        EXPECT_EQ(string(get(b, "localName")), "b");
        EXPECT_EQ(string(get(b, "namespaceURI")), "urn:x");
        EXPECT_EQ(string(get(c, "prefix")), "");
        EXPECT_EQ(string(get(c, "localName")), "c");
        EXPECT_EQ(string(get(c, "namespaceURI")), "urn:d");
        EXPECT_EQ(string(call(c, "getNamespaceForPrefix", { text("ns") })), "urn:x");
        EXPECT_TRUE(isNull(call(c, "getNamespaceForPrefix", { text("none") })));
        EXPECT_EQ(string(call(c, "getPrefixForNamespace", { text("urn:x") })), "ns");
        // The default namespace answers with an empty prefix, while an unknown one answers with
        // null; callers can tell the two apart.
        EXPECT_EQ(string(call(c, "getPrefixForNamespace", { text("urn:d") })), "");
        EXPECT_TRUE(isNull(call(c, "getPrefixForNamespace", { text("urn:none") })));
        // Text nodes have no name parts at all, so these are null rather than the empty prefix an
        // unprefixed element reports.
        Atom textNode = get(b, "lastChild");
        EXPECT_TRUE(isNull(get(textNode, "prefix")));
        EXPECT_TRUE(isNull(get(textNode, "localName")));
        EXPECT_TRUE(isNull(get(textNode, "namespaceURI")));

        Atom shallow = call(a, "cloneNode", { pondrak::falseAtom });
        // A shallow clone keeps the attributes and drops the children. The expected text comes
        // from parsing an equal element, which avoids spelling out the attribute order.
        EXPECT_EQ(string(call(shallow, "toString")), string(call(document("<ns:a xmlns:ns=\"urn:x\" xmlns=\"urn:d\" k=\"v\"/>"), "toString")));
        EXPECT_TRUE(isNull(get(shallow, "parentNode")));
        Atom deep = call(a, "cloneNode", { pondrak::trueAtom });
        EXPECT_EQ(string(call(deep, "toString")), string(call(a, "toString")));
        // The clone needs an attributes object of its own; with a shared one, the change below
        // would show up in the original.
        EXPECT_NE(get(deep, "attributes"), get(a, "attributes"));
        set(get(deep, "attributes"), "k", text("changed"));
        EXPECT_EQ(string(get(get(a, "attributes"), "k")), "v");
        EXPECT_NE(get(deep, "firstChild"), b);
    }),
        0)
        << lastMessage;
}

TEST_F(XMLDocuments, TheTokenizerClassHandsOutTokens)
{
    EXPECT_EQ(errorOf([&] {
        Atom parser = make(api::display::ApiClass::XMLParser, {});
        Atom tag = make(api::display::ApiClass::XMLTag, {});
        // Compared with undefined exactly, not through isNull: a tag that has not been filled yet
        // differs from one holding a text token, whose attrs are checked with isNull below.
        EXPECT_EQ(get(tag, "attrs"), pondrak::undefinedAtom);
        call(parser, "startParse", { text("<a x=\"1\" x=\"2\">t</a>"), pondrak::falseAtom });
        // One tag object is refilled by each call; 0 means a token was delivered and -1 that the
        // source is used up.
        EXPECT_EQ(number(call(parser, "getNext", { tag })), 0);
        EXPECT_EQ(number(get(tag, "type")), 1);
        EXPECT_EQ(string(get(tag, "value")), "a");
        // When an attribute is repeated, the later value wins.
        EXPECT_EQ(string(get(get(tag, "attrs"), "x")), "2");
        EXPECT_EQ(number(call(parser, "getNext", { tag })), 0);
        EXPECT_EQ(string(get(tag, "value")), "t");
        // A text token must clear the attributes left by the element before it, since the tag is
        // reused.
        EXPECT_TRUE(isNull(get(tag, "attrs")));
        EXPECT_EQ(number(call(parser, "getNext", { tag })), 0);
        // A closing tag comes out as a name with a leading slash, and no node is built for it.
        EXPECT_EQ(string(get(tag, "value")), "/a");
        EXPECT_EQ(number(call(parser, "getNext", { tag })), -1);
        EXPECT_EQ(string(get(tag, "value")), "/a") << "the end leaves the tag as it was";
    }),
        0)
        << lastMessage;
    // Asking for a token before startParse is an error that names the parser, and a null source
    // raises the same number.
    EXPECT_EQ(errorOf([&] { call(make(api::display::ApiClass::XMLParser, {}), "getNext", { make(api::display::ApiClass::XMLTag, {}) }); }), 2007);
    EXPECT_NE(lastMessage.find("parser"), std::string::npos) << lastMessage;
    EXPECT_EQ(errorOf([&] { call(make(api::display::ApiClass::XMLParser, {}), "startParse", { pondrak::nullObjectAtom, pondrak::falseAtom }); }), 2007);
}

// Nesting deeper than any machine stack would hold a recursion for: parsing, printing and
// cloning walk the tree with their own stacks.
TEST_F(XMLDocuments, DeeplyNestedDocumentsParsePrintAndClone)
{
    // Each level adds three characters to open and four to close, so the source has 200000 * 7 + 1
    // = 1400001 characters.
    constexpr int kDepth = 200000;
    std::string source;
    for (int i = 0; i < kDepth; i++)
        source += "<e>";
    // The text keeps the innermost element from being empty. It would otherwise print as <e />,
    // five characters instead of seven, and the length comparisons at the end would fail.
    source += "x";
    for (int i = 0; i < kDepth; i++)
        source += "</e>";
    size_t printedLength = 0;
    EXPECT_EQ(errorOf([&] {
        Atom doc = document(source.c_str());
        printedLength = string(call(doc, "toString")).size();
        // The clone starts at the root element, not the document; with no declarations to print,
        // both must give text of the same length.
        Atom copy = call(get(doc, "firstChild"), "cloneNode", { pondrak::trueAtom });
        EXPECT_EQ(string(call(copy, "toString")).size(), printedLength);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(printedLength, source.size());
}

} // namespace
} // namespace player::testing
