/*
 * Parses E4X source into node trees, then prints, copies, compares and disposes them, checking the
 * result after each step. Most tests go through the fixture's parse(), which builds a wrapper
 * element and selects the document node from it, and print(), which fails the test on any printer
 * error. Round-trip and entity rows come from tables, while malformed sources and their error
 * codes are listed in place. Later tests build nodes by hand, force collections during the work,
 * listen to an allocation sampler and run a tree deep enough to exhaust the stack.
 */
#include "tests/support/CoreFixture.h"

#include "gc/AllocationSampler.h"
#include "gc/EnterFrame.h"
#include "gc/GC.h"

#include "vm/core/E4XNode.h"
#include "vm/core/E4XParser.h"
#include "vm/core/E4XPrinter.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"

#include <map>
#include <set>
#include <string>

namespace pondrak::testing {
namespace {

struct RoundTripCase {
    std::u16string_view source;
    // Each letter switches one default off: c keeps comments, p keeps processing instructions, w
    // keeps whitespace and n stops pretty printing. With "cn", comments survive and the output is
    // not indented, while instructions and whitespace are still dropped.
    const char* flags;
    int32_t indent;
    std::u16string_view printed;
};

// The source is placed between <a> and </a> and has to produce exactly one child, whose value is
// compared with the decoded text.
struct EntityCase {
    std::u16string_view source;
    std::u16string_view decoded;
};

#include "E4XTables.inc"

class E4XTreeTest : public CoreTest {
protected:
    // The length is passed explicitly, so a NUL inside the text reaches the parser instead of
    // cutting the string short.
    String* wide(std::u16string_view text) { return core->newStringUTF16(text.data(), int32_t(text.size())); }
    static std::u16string units(const String* text)
    {
        std::u16string out;
        // The null test precedes length(), so a null string comes out as an empty one and print()
        // can hand on the result of a failed print.
        for (int32_t i = 0; text && i < text->length(); i++)
            out.push_back(char16_t(text->charAt(i)));
        return out;
    }
    // XML() of the text: parsed under the public namespace as the default one.
    E4XNode* parse(std::u16string_view text, E4XError& error, const E4XSettings& settings = {})
    {
        E4XNode* wrapper = parseE4XTree(core, wide(text), core->publicNamespace(), settings, error);
        // Null can come from either step, the tree parse or the selection of the document node;
        // the caller tells them apart through the error alone.
        return wrapper ? selectE4XDocumentNode(core, wrapper, error) : nullptr;
    }
    std::u16string print(const E4XNode* node, const E4XSettings& settings = {})
    {
        E4XError error;
        String* text = printE4XNode(core, node, settings, error);
        // This check does not stop the test: a failed print is reported here and the caller's
        // comparison still runs on whatever text came back.
        EXPECT_EQ(error.code, 0);
        return units(text);
    }
    Namespace* ns(const char* uri)
    {
        return core->internNamespace(core->newNamespaceFromURI(interned(uri), Namespace::Public));
    }
};

// Makes text readable in failure messages. Each unit from 128 up becomes '?', so different texts
// can narrow to the same string and equality here does not prove that the originals match.
std::string narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t unit : text)
        out.push_back(unit < 128 ? char(unit) : '?');
    return out;
}

TEST_F(E4XTreeTest, ParsedTextsPrintBack)
{
    for (const RoundTripCase& c : kRoundTrips) {
        std::string flags = c.flags;
        E4XSettings settings;
        // A missing letter leaves the ignore setting on, so an empty flags string ignores all
        // three kinds and pretty prints.
        settings.ignoreComments = flags.find('c') == std::string::npos;
        settings.ignoreProcessingInstructions = flags.find('p') == std::string::npos;
        settings.ignoreWhitespace = flags.find('w') == std::string::npos;
        settings.prettyPrinting = flags.find('n') == std::string::npos;
        settings.prettyIndent = c.indent;
        E4XError error;
        E4XNode* node = parse(c.source, error, settings);
        ASSERT_TRUE(node) << narrow(c.source) << " error " << error.code;
        EXPECT_EQ(narrow(print(node, settings)), narrow(c.printed)) << narrow(c.source) << " flags " << flags;
        // Repeats the comparison on the full UTF-16 text, because the narrowed one above cannot
        // tell two non-ASCII characters apart.
        EXPECT_EQ(print(node, settings), c.printed);
    }
}

TEST_F(E4XTreeTest, CharacterReferencesDecode)
{
    for (const EntityCase& c : kEntities) {
        E4XError error;
        // The view is copied into a string because + does not join a string with a view. The
        // joined temporary lives until the end of this statement, which covers the whole parse.
        E4XNode* node = parse(u"<a>" + std::u16string(c.source) + u"</a>", error);
        ASSERT_TRUE(node) << narrow(c.source);
        // Stops the test before childAt(0) is dereferenced if the reference split the text or
        // produced no node.
        ASSERT_EQ(node->childCount(), 1u);
        EXPECT_EQ(units(node->childAt(0)->getValue()), c.decoded) << narrow(c.source);
    }
}

TEST_F(E4XTreeTest, MalformedInputGivesTheParserError)
{
    // Code 0 means that the parse has to succeed. A null argument means that the error's argument
    // is not compared, not that it must be null.
    struct Case {
        std::u16string_view source;
        int32_t code;
        const char* arg1;
        const char* arg2;
    };
    // For 1085 the arguments name the innermost open element, so <a><b></a> reports b and not a.
    // For 1104 attributes clash by URI and local name: p:x and q:x are duplicates when both
    // prefixes stand for 'u', and the report gives x and the element a.
    static const Case cases[] = {
        { u"<a><b></a>", 1085, "b", "b" },
        { u"<a>", 1085, "a", "a" },
        { u"<a><b>", 1085, "b", "b" },
        { u"<a></a>x", 1088, nullptr, nullptr },
        { u"<a/><b/>", 1088, nullptr, nullptr },
        { u"</a>", 1088, nullptr, nullptr },
        { u"<a></a></b>", 1088, nullptr, nullptr },
        { u"x", 0, nullptr, nullptr }, // a single text is a text node
        { u"<a><![CDATA[x</a>", 1091, nullptr, nullptr },
        { u"<?xml version='1.0'", 1092, nullptr, nullptr },
        { u"<!DOCTYPE a [<!ELEMENT a ANY>]", 1093, nullptr, nullptr },
        { u"<!-- x", 1094, nullptr, nullptr },
        { u"<a b=\"x<y\"/>", 1095, nullptr, nullptr },
        { u"<a b=\"x", 1095, nullptr, nullptr },
        { u"<a b=x/>", 1090, nullptr, nullptr },
        { u"<a b/>", 1090, nullptr, nullptr },
        { u"<a =\"1\"/>", 1090, nullptr, nullptr },
        { u"<a", 1090, nullptr, nullptr },
        { u"<>", 1090, nullptr, nullptr },
        { u"</>", 1090, nullptr, nullptr },
        { u"<a b='1' ", 1090, nullptr, nullptr },
        // A character reference in a name that stands for a name's delimiter.
        { u"<a b&#x20;c=\"1\"/>", 1090, nullptr, nullptr },
        { u"<a b&#x3D;c=\"1\"/>", 1090, nullptr, nullptr },
        { u"<a&#x20;b/>", 1090, nullptr, nullptr },
        { u"<a&#x2F;>x</a&#x2F;>", 1090, nullptr, nullptr },
        { u"<?pi x", 1097, nullptr, nullptr },
        { u"<a x=\"1\" x=\"2\"/>", 1104, "x", "a" },
        { u"<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>", 1104, "x", "a" },
        { u"<p:a/>", 1083, "p", "a" },
        { u"<a p:b='1'/>", 1083, "p", "b" },
        { u"<:a/>", 1084, ":a", nullptr },
        { u"<a xmlns:='u'/>", 1084, "xmlns:", nullptr },
    };
    for (const Case& c : cases) {
        // A fresh error for each row keeps the code of one failure from being read as the result
        // of the next row.
        E4XError error;
        E4XNode* node = parse(c.source, error);
        EXPECT_EQ(error.code, c.code) << narrow(c.source);
        // Ties the two results together: a null node comes with a nonzero code, and a node with
        // code 0.
        EXPECT_EQ(node == nullptr, c.code != 0) << narrow(c.source);
        if (c.arg1) {
            EXPECT_EQ(utf8(error.arg1), c.arg1) << narrow(c.source);
        }
        if (c.arg2) {
            EXPECT_EQ(utf8(error.arg2), c.arg2) << narrow(c.source);
        }
    }
}

// The engine's own end-tag rule for names whose prefixes differ from the end tag's: with
// compatibility bit 14 only the element's own name closes it, and only in the default
// namespace; without it, an element outside the default namespace is closed by any end tag.
TEST_F(E4XTreeTest, EndTagsOfNamespacedElements)
{
    bool strict = core->currentCompatibilityFlags() & 0x4000;
    // Neither end tag repeats the prefix: </q> differs in the local name too, while </a> differs
    // in the prefix alone. Both are treated alike, giving 1085 with the bit set and no error
    // without it.
    for (std::u16string_view source : { u"<p:a xmlns:p='urn:p'></q>", u"<p:a xmlns:p='urn:p'></a>" }) {
        E4XError error;
        parse(source, error);
        EXPECT_EQ(error.code, strict ? 1085 : 0) << narrow(source);
    }
    E4XError error;
    // The full name p:a closes the element in both modes, and the unprefixed b inside closes
    // normally.
    EXPECT_TRUE(parse(u"<p:a xmlns:p='urn:p'><b></b></p:a>", error));
}

TEST_F(E4XTreeTest, DocumentSelectionAndListMarkers)
{
    E4XError error;
    // An empty source is not an error; it selects a text node whose value is empty.
    E4XNode* empty = parse(u"", error);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->kind(), kE4XText);
    EXPECT_EQ(units(empty->getValue()), u"");

    E4XSettings keepAll;
    keepAll.ignoreComments = keepAll.ignoreProcessingInstructions = keepAll.ignoreWhitespace = false;
    // The comment, the instruction and the whitespace are all kept around the element, yet the
    // element is selected, and its parent is null instead of the wrapper.
    E4XNode* root = parse(u" <!--c--> <a/> <?p?> ", error, keepAll);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind(), kE4XElement);
    EXPECT_EQ(root->parent(), nullptr);

    // A NUL ends the source unless the compatibility flags keep it.
    bool keepsNul = core->currentCompatibilityFlags() & 0x80;
    // The length 9 is spelled out (four units, the NUL, four more) because a view made from the
    // bare literal would end at the NUL. If the source ends there, <a/> parses alone; if the NUL
    // is kept, the parse has to fail.
    EXPECT_EQ(parse(std::u16string_view(u"<a/>\0<b/>", 9), error) == nullptr, keepsNul);

    String* list = stripE4XListMarkers(core, wide(u"<><a/><b/></>"));
    // The wrapper is read directly because two top-level elements are legal in a list. Selecting a
    // document node from the same pair gives 1088, as in the malformed cases.
    E4XNode* wrapper = parseE4XTree(core, list, core->publicNamespace(), {}, error);
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->childCount(), 2u);

    // Without a default namespace the first node is the root; nothing may follow a leaf.
    E4XNode* bare = parseE4XTree(core, wide(u"<a><b/></a>"), nullptr, {}, error);
    ASSERT_TRUE(bare);
    EXPECT_EQ(utf8(bare->localName()), "a");
    EXPECT_FALSE(parseE4XTree(core, wide(u"text<a/>"), nullptr, {}, error));
    EXPECT_EQ(error.code, 1088);
}

TEST_F(E4XTreeTest, NamespacesResolveAndPrefixesAreInvented)
{
    E4XError error;
    E4XNode* root = parse(u"<p:a xmlns:p='urn:p'><p:b><c xml:lang='en'/></p:b></p:a>", error);
    ASSERT_TRUE(root);
    E4XNode* b = root->childAt(0);
    EXPECT_EQ(utf8(b->nameNamespace(nullptr)->uri()), "urn:p");
    E4XNode* lang = b->childAt(0)->attributeAt(0);
    // The xml prefix resolves without a declaration anywhere in the source.
    EXPECT_EQ(utf8(lang->nameNamespace(nullptr)->uri()), kXMLNamespaceURI);

    // An element and attribute in namespaces declared nowhere: the element's becomes the
    // default namespace, the attribute's gets the first three-letter prefix.
    E4XElement* e = E4XElement::create(core->gc());
    e->setQName(core, interned("e"), ns("urn:e"));
    E4XNode* attribute = E4XAttribute::create(core->gc(), str("v"));
    attribute->setQName(core, interned("k"), ns("urn:f"));
    attribute->setParent(e);
    e->addAttribute(attribute);
    EXPECT_EQ(print(e), u"<e aaa:k=\"v\" xmlns=\"urn:e\" xmlns:aaa=\"urn:f\"/>");

    // An attribute in an undeclared namespace never takes the empty prefix, which would
    // leave it in no namespace when the text is parsed again.
    E4XElement* plain = E4XElement::create(core->gc());
    // The element has no namespace and prints no xmlns, so the empty prefix is free here; the
    // attribute still has to be given aaa.
    plain->setQName(core, interned("p"), nullptr);
    E4XNode* other = E4XAttribute::create(core->gc(), str("1"));
    other->setQName(core, interned("k"), ns("urn:g"));
    plain->addAttribute(other);
    EXPECT_EQ(print(plain), u"<p aaa:k=\"1\" xmlns:aaa=\"urn:g\"/>");

    // Redeclaring a prefix with another URI moves the names that used it.
    E4XNode* x = parse(u"<x:a xmlns:x='urn:1' x:k='v'/>", error);
    ASSERT_TRUE(x);
    Namespace* redeclared = core->newNamespaceFromPrefixAndURI(interned("x")->toAtom(), interned("urn:2")->toAtom(), 0);
    x->addInScopeNamespace(core, redeclared);
    // The new declaration replaces the old one for x, so the count stays at 1. The element and its
    // attribute keep urn:1 but lose their prefix, since x now stands for urn:2.
    EXPECT_EQ(x->namespaceCount(), 1u);
    EXPECT_EQ(x->nameNamespace(nullptr)->prefix(), undefinedAtom);
    EXPECT_EQ(utf8(x->nameNamespace(nullptr)->uri()), "urn:1");
    EXPECT_EQ(x->attributeAt(0)->nameNamespace(nullptr)->prefix(), undefinedAtom);

    // A declared URI holding markup characters prints escaped and parses back to itself.
    E4XNode* marked = parse(u"<q:a xmlns:q='say \"x\" &amp; &lt;y&gt;'/>", error);
    ASSERT_TRUE(marked);
    std::u16string printed = print(marked);
    // In an attribute value the quote, the ampersand and < are escaped, while > is printed as it
    // stands.
    EXPECT_EQ(printed, u"<q:a xmlns:q=\"say &quot;x&quot; &amp; &lt;y>\"/>");
    E4XNode* again = parse(printed, error);
    ASSERT_TRUE(again) << "error " << error.code;
    EXPECT_EQ(utf8(again->nameNamespace(nullptr)->uri()), "say \"x\" & <y>");
}

TEST_F(E4XTreeTest, ChildStorageCopyAndEquality)
{
    grumel::GC* g = core->gc();
    E4XElement* e = E4XElement::create(g);
    E4XNode* t = E4XText::create(g, str("t"));
    e->appendChild(t);
    // A lone child is held without a list; the second append creates one and has to keep the first
    // child at index 0.
    EXPECT_FALSE(e->hasChildList());
    EXPECT_EQ(e->childAt(0), t);
    EXPECT_EQ(e->childAt(1), nullptr);
    e->appendChild(E4XText::create(g, str("u")));
    EXPECT_TRUE(e->hasChildList());
    EXPECT_EQ(e->childAt(0), t);
    // Setting past the end grows the storage: two children become five, with null at indexes 2 and
    // 3. The node t now sits at both 0 and 4.
    e->setChildAt(4, t);
    EXPECT_EQ(e->childCount(), 5u);
    EXPECT_EQ(e->childAt(3), nullptr);
    // Detaching clears the node's parent and closes the gap, so the count falls from 5 to 4.
    e->detachChildAt(0);
    EXPECT_EQ(t->parent(), nullptr);
    EXPECT_EQ(e->childCount(), 4u);

    E4XError error;
    E4XSettings keep;
    keep.ignoreComments = keep.ignoreProcessingInstructions = false;
    E4XNode* doc = parse(u"<a x='1' y='2'><!--c--><?p q?><b>t</b></a>", error, keep);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->childCount(), 3u);
    // With both arguments true the copy leaves out comments and processing instructions, so three
    // children become one. With both false, as below, the copy equals its source.
    E4XNode* copy = doc->deepCopy(core, true, true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->childCount(), 1u);
    EXPECT_EQ(print(copy), u"<a x=\"1\" y=\"2\">\n  <b>t</b>\n</a>");
    EXPECT_TRUE(E4XNode::deepEquals(doc->deepCopy(core, false, false), doc));

    E4XNode* swapped = parse(u"<a y='2' x='1'><b>t</b></a>", error);
    // Attribute order does not matter to equality, but child order does, as the next pair shows.
    EXPECT_TRUE(E4XNode::deepEquals(copy, swapped));
    E4XNode* reordered = parse(u"<r><b/><c/></r>", error);
    E4XNode* other = parse(u"<r><c/><b/></r>", error);
    EXPECT_FALSE(E4XNode::deepEquals(reordered, other));
    EXPECT_EQ(reordered->childAt(1)->childIndex(), 1);
    EXPECT_TRUE(reordered->hasComplexContent());
    EXPECT_TRUE(swapped->childAt(0)->hasSimpleContent());
    EXPECT_GT(doc->subtreeSize(), reordered->subtreeSize());

    E4XError stringError;
    // The comment stays in the tree but adds nothing to the string, so the texts on either side of
    // it join.
    EXPECT_EQ(units(e4xNodeToString(core, parse(u"<a>x<!--c-->y</a>", error, keep), {}, stringError)), u"xy");
}

// Collections and reaps every few allocations while parsing, copying and printing: a node,
// name or namespace held where the collector cannot see it would be freed while in use.
TEST_F(E4XTreeTest, TreesSurviveCollectionsWhileBuilt)
{
    gc->setStressInterval(3);
    E4XSettings keep;
    keep.ignoreComments = keep.ignoreProcessingInstructions = false;
    std::u16string_view source
        = u"<p:a xmlns:p='urn:p' xmlns='urn:d' p:k='&#x41;v'><b xml:lang='en'>text &amp; more</b><!--c--><?t v?>"
          u"<p:c xmlns:p='urn:q'><![CDATA[x]]></p:c></p:a>";
    // The text differs from the source where printing normalizes it: &#x41; becomes A,
    // declarations follow the attributes, and the xml prefix gets a declaration of its own. The
    // inner p is bound to urn:q and has to be declared again.
    std::u16string expected
        = u"<p:a p:k=\"Av\" xmlns:p=\"urn:p\" xmlns=\"urn:d\">\n"
          u"  <b xml:lang=\"en\" xmlns:xml=\"http://www.w3.org/XML/1998/namespace\">text &amp; more</b>\n"
          u"  <!--c-->\n  <?t v?>\n  <p:c xmlns:p=\"urn:q\"><![CDATA[x]]></p:c>\n</p:a>";
    for (int round = 0; round < 3; round++) {
        E4XError error;
        E4XNode* root = parse(source, error, keep);
        ASSERT_TRUE(root) << error.code;
        EXPECT_EQ(print(root, keep), expected);
        EXPECT_EQ(print(root->deepCopy(core, false, false), keep), expected);
    }
    gc->setStressInterval(0);
}

// Hears the nodes made under their memory categories, and the releases of those nodes.
class CategorySampler final : public grumel::AllocationSampler {
public:
    void recordAllocation(const void*, size_t) override { }
    void recordDeallocation(const void* pointer, size_t size) override
    {
        // Raw allocations are ignored, so a release counts only for an object announced earlier by
        // name. The sets hold addresses, and the same address released twice counts once.
        if (made.count(pointer) && size > 0)
            released.insert(pointer);
    }
    void recordNamedObject(const void* object, const char* name, size_t size) override
    {
        // The category is counted even when the size is 0, but such an object is not remembered
        // and its release is not heard.
        ++categories[name];
        if (size > 0)
            made.insert(object);
    }
    std::map<std::string, int> categories;
    std::set<const void*> made;
    std::set<const void*> released;
};

// An attached sampler hears each node made under its kind's category, and each node's release
// when the tree is disposed; without a sampler nothing is reported.
TEST_F(E4XTreeTest, NodesReportTheirMemoryCategories)
{
    // The sampler is found through the thread's entry frame, as when the player runs script.
    grumel::EnterFrame entry;
    entry.setCurrentGC(gc.get());
    CategorySampler sampler;
    gc->setAllocationSampler(&sampler);
    E4XSettings keep;
    keep.ignoreComments = keep.ignoreProcessingInstructions = false;
    E4XError error;
    E4XNode* root = parse(u"<a x='1' y='2'>t<!--c--><?p q?><b><![CDATA[d]]></b></a>", error, keep);
    ASSERT_TRUE(root) << error.code;
    const std::map<std::string, int> expected = { { ".mem.xml.attribute", 2 }, { ".mem.xml.cdata", 1 }, { ".mem.xml.comment", 1 },
        { ".mem.xml.element", 2 }, { ".mem.xml.processinginstruction", 1 }, { ".mem.xml.text", 1 } };
    // The parser may make a wrapper element around the document: at least the tree's nodes.
    for (const auto& [category, count] : expected)
        EXPECT_GE(sampler.categories[category], count) << category;
    // Equal sizes mean that no category outside the expected six was reported.
    EXPECT_EQ(sampler.categories.size(), expected.size());
    // Taken just before dispose(), so objects released during the parse stay out of the
    // difference. The tree's own nodes are two elements, two attributes and one each of text,
    // comment, instruction and CDATA: 8.
    size_t before = sampler.released.size();
    root->dispose();
    EXPECT_EQ(sampler.released.size() - before, 8u);
    // The sampler is a local object, so it has to be detached before it goes out of scope.
    gc->setAllocationSampler(nullptr);
    grumel::setCollectorSamplerQuery(nullptr);
    size_t heard = sampler.made.size();
    ASSERT_TRUE(parse(u"<a>t</a>", error, keep));
    EXPECT_EQ(sampler.made.size(), heard);
}

TEST_F(E4XTreeTest, DeepTreesEndWithTheStackError)
{
    constexpr int kDepth = 200000;
    std::u16string text;
    for (int i = 0; i < kDepth; i++)
        text += u"<a>";
    for (int i = 0; i < kDepth; i++)
        text += u"</a>";
    E4XError error;
    E4XNode* root = parse(text, error);
    // The parser has to cope with 200000 nested elements; the stack error is expected from
    // printing, and the copy returns null.
    ASSERT_TRUE(root) << error.code;
    EXPECT_FALSE(printE4XNode(core, root, {}, error));
    EXPECT_EQ(error.code, 1023);
    EXPECT_FALSE(root->deepCopy(core, true, true));
    // Comparing, measuring and disposing walk without recursion.
    E4XNode* twin = parse(text, error);
    // The error still holds 1023 from the failed print, so the second parse is judged by its node
    // alone.
    ASSERT_TRUE(twin);
    EXPECT_TRUE(E4XNode::deepEquals(root, twin));
    EXPECT_GT(root->subtreeSize(), size_t(kDepth));
    root->dispose();
    // A disposed root has lost its children, which is why it no longer equals its twin.
    EXPECT_EQ(root->childCount(), 0u);
    EXPECT_FALSE(E4XNode::deepEquals(root, twin));
}

} // namespace
} // namespace pondrak::testing
