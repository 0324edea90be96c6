// The E4X operators on XML and XMLList values: reads by name, attribute, wildcard, index and
// descendants; assignments that create, replace and empty; deletion; membership; calls and
// enumeration. Expected results are written by hand from the E4X rules, small and exact.

#include "E4XFixture.h"
#include "vm/library/XML/tests/E4XEscapedElements.h"

#include "vm/core/E4XNode.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Namespace.h"
#include "vm/exec/execution/AotConversions.h"

#include <string>

namespace pondrak::test {
namespace {

constexpr const char* kDocument = "<r><a id=\"1\">x</a><b><c>1</c><c>2</c></b><a id=\"2\"/><!-- note --></r>";

// The compiled code's element escape gives what the interpreter's esc_xelem gives
// (E4XScriptTests.cpp): XML and XMLList values as their markup, other values as escaped text.
TEST_F(E4XTest, CompiledElementEscapeGivesTheMarkup)
{
    Atom values[] = {
        parse("<a x=\"1\"><b>t&amp;</b></a>")->toAtom(),
        step(parse("<r><b>1</b><b>2</b></r>")->toAtom(), "b"),
        parse("<c>x&lt;y</c>")->toAtom(),
        str("a<b"),
    };
    MethodFrame host;
    std::string joined;
    for (Atom value : values) {
        String* escaped = nullptr;
        ASSERT_EQ(errorOf([&] { escaped = aotToXMLString(&host, value); }), 0);
        joined += (joined.empty() ? "" : "|") + utf8(escaped);
    }
    EXPECT_EQ(joined, kEscapedElements);
}

TEST_F(E4XTest, ReadsByNameAttributeWildcardIndexAndDescendants)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        { "a", "<a id=\"1\">x</a>\n<a id=\"2\"/>" },
        { "a/@id", "1\n2" },
        { "a/[1]/@id", "2" },
        { "b/c", "<c>1</c>\n<c>2</c>" },
        { "b/c/[1]", "<c>2</c>" },
        { "b/c/[2]", "undefined" },
        { "..c", "<c>1</c>\n<c>2</c>" },
        { "..@id", "1\n2" },
        { "..*", "<a id=\"1\">x</a>\nx\n<b>\n  <c>1</c>\n  <c>2</c>\n</b>\n<c>1</c>\n1\n<c>2</c>\n2\n<a id=\"2\"/>" },
        { "*", "<a id=\"1\">x</a>\n<b>\n  <c>1</c>\n  <c>2</c>\n</b>\n<a id=\"2\"/>" },
        { "a/*", "x" },
        { "@*", "" },
        { "missing", "" },
        { "missing/deeper", "" },
        { "[0]/b/[0]/c/[0]", "<c>1</c>" },
        { "[1]", "undefined" },
    };
    Atom root = parse(kDocument)->toAtom();
    for (const Case& c : cases) {
        Atom value = undefinedAtom;
        ASSERT_EQ(errorOf([&] { value = path(root, c.path); }), 0) << c.path;
        EXPECT_EQ(print(value), c.expected) << c.path;
    }
}

TEST_F(E4XTest, KeysOfAnyValueNameChildrenAndAttributes)
{
    XMLObject* root = parse(kDocument);
    EXPECT_EQ(print(root->getAtomProperty(str("@id"))), "");
    XMLObject* a = atomToXML(path(root->toAtom(), "a/[0]"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(print(a->getAtomProperty(str("@id"))), "1");
    EXPECT_EQ(print(root->getAtomProperty(str("*"))), print(path(root->toAtom(), "*")));
    EXPECT_EQ(root->getAtomProperty(core->intToAtom(0)), root->toAtom());

    // A QName key selects by its URI and local name.
    XMLObject* spaced = parse("<r xmlns:p=\"urn:p\"><p:a>in</p:a><a>out</a></r>");
    Atom qname = undefinedAtom;
    ASSERT_EQ(errorOf([&] {
        Atom argv[3] = { undefinedAtom, str("urn:p"), str("a") };
        qname = qnameClass->construct(2, argv);
    }),
        0);
    EXPECT_EQ(print(spaced->getAtomProperty(qname)), "<p:a xmlns:p=\"urn:p\">in</p:a>");
    // The printed child declares what it inherited.
    EXPECT_EQ(print(path(spaced->toAtom(), "a")), "<a xmlns:p=\"urn:p\">out</a>");

    // Null and undefined name nothing.
    EXPECT_EQ(errorOf([&] { root->getAtomProperty(undefinedAtom); }), kConvertUndefinedError);
    EXPECT_EQ(errorOf([&] { root->getAtomProperty(nullObjectAtom); }), kConvertUndefinedError);
}

// An assignment on a fresh document, then the document printed without layout.
struct Assignment {
    const char* document;
    const char* target; // path to the object assigned through; "" for the root
    const char* name;   // compiled name, or "[n]" for an index
    const char* value;  // text, or markup after "xml:"
    const char* expected;
    int32_t error;
};

TEST_F(E4XTest, AssignmentsCreateReplaceAndEmpty)
{
    const Assignment cases[] = {
        { "<x/>", "", "b", "t", "<x><b>t</b></x>", 0 },
        { "<x><b>1</b><b>2</b></x>", "", "b", "t", "<x><b>t</b></x>", 0 },
        { "<x><b>1</b></x>", "", "b", "", "<x><b/></x>", 0 },
        { "<x><b><c/></b></x>", "", "b", "t", "<x><b>t</b></x>", 0 },
        { "<x/>", "", "@a", "v", "<x a=\"v\"/>", 0 },
        { "<x a=\"1\"/>", "", "@a", "2", "<x a=\"2\"/>", 0 },
        { "<x/>", "", "b", "xml:<y>1</y>", "<x><y>1</y></x>", 0 },
        { "<x><b/></x>", "", "b", "xml:<y/>", "<x><y/></x>", 0 },
        { "<x/>", "", "*", "xml:<y/>", "<x><y/></x>", 0 },
        { "<x/>", "b", "c", "t", "<x><b><c>t</c></b></x>", 0 },
        { "<x/>", "b/c", "d", "t", "<x><b><c><d>t</d></c></b></x>", 0 },
        { "<x><b/><b/></x>", "b", "c", "t", "<x><b/><b/></x>", kAssignToMultiItemListError },
        { "<x><b/></x>", "b", "c", "t", "<x><b><c>t</c></b></x>", 0 },
        { "<x><a/></x>", "a", "[1]", "t", "<x><a/><a>t</a></x>", 0 },
        { "<x><a>1</a><z/></x>", "a", "[0]", "2", "<x><a>2</a><z/></x>", 0 },
        { "<x><a/><z/></x>", "a", "[0]", "xml:<n/>", "<x><n/><z/></x>", 0 },
        { "<x><a/><z/></x>", "a", "[1]", "xml:<n/>", "<x><a/><n/><z/></x>", 0 },
        { "<x/>", "", "[0]", "t", "<x/>", kAssignToIndexedXMLError },
        { "<x/>", "", "1bad", "t", "<x/>", 0 },
        { "<x>t</x>", "[0]/*/[0]", "b", "t", "<x>t</x>", 0 },
    };
    xmlClass->set_prettyPrinting(false);
    for (const Assignment& c : cases) {
        XMLObject* root = parse(c.document);
        ASSERT_NE(root, nullptr) << c.document;
        std::string value = c.value;
        int32_t error = errorOf([&] {
            Atom target = *c.target ? path(root->toAtom(), c.target) : root->toAtom();
            Atom assigned = value.rfind("xml:", 0) == 0 ? xmlClass->toXML(str(value.c_str() + 4))->toAtom()
                                                        : str(value.c_str());
            ScriptObject* object = atomToScriptObject(target);
            if (c.name[0] == '[')
                object->setUintProperty(uint32_t(std::stoul(c.name + 1)), assigned);
            else
                object->setMultinameProperty(compiled(c.name), assigned);
        });
        EXPECT_EQ(error, c.error) << c.document << " " << c.target << "." << c.name;
        EXPECT_EQ(print(root->toAtom()), c.expected) << c.document << " " << c.target << "." << c.name;
        keepForPython(print(root->toAtom()));
    }
}

TEST_F(E4XTest, AttributeAssignmentJoinsListItems)
{
    xmlClass->set_prettyPrinting(false);
    XMLObject* root = parse("<x><i>a</i><i>b</i><i>c</i></x>");
    ASSERT_EQ(errorOf([&] { root->setMultinameProperty(compiled("@all"), path(root->toAtom(), "i")); }), 0);
    EXPECT_EQ(print(path(root->toAtom(), "@all")), "a b c");
    // A later duplicate of the attribute goes when it is assigned.
    XMLObject* twice = parse("<x a=\"1\" b=\"2\"/>");
    ASSERT_EQ(errorOf([&] { twice->setAtomProperty(str("@*"), str("v")); }), 0);
    EXPECT_EQ(print(twice->toAtom()), "<x a=\"v\"/>");
}

TEST_F(E4XTest, DeletionAndMembership)
{
    struct Case {
        const char* document;
        const char* target;
        const char* name; // compiled name, or "[n]"
        const char* expected;
    };
    const Case cases[] = {
        { "<x><a/><b/><a/></x>", "", "a", "<x><b/></x>" },
        { "<x a=\"1\" b=\"2\"/>", "", "@a", "<x b=\"2\"/>" },
        { "<x a=\"1\" b=\"2\"/>", "", "@*", "<x/>" },
        { "<x>t<a/></x>", "", "*", "<x/>" },
        { "<x><a/><b/></x>", "", "[0]", "<x><a/><b/></x>" },
        { "<x><a/><b/><a/></x>", "a", "[1]", "<x><a/><b/></x>" },
        { "<x><a i=\"1\"/><b/></x>", "a/@i", "[0]", "<x><a/><b/></x>" },
        { "<x><p><a/></p><p><a/><c/></p></x>", "p", "a", "<x><p/><p><c/></p></x>" },
    };
    xmlClass->set_prettyPrinting(false);
    for (const Case& c : cases) {
        XMLObject* root = parse(c.document);
        bool result = false;
        ASSERT_EQ(errorOf([&] {
            Atom target = *c.target ? path(root->toAtom(), c.target) : root->toAtom();
            ScriptObject* object = atomToScriptObject(target);
            result = c.name[0] == '[' ? object->delUintProperty(uint32_t(std::stoul(c.name + 1)))
                                      : object->deleteMultinameProperty(compiled(c.name));
        }),
            0)
            << c.document;
        EXPECT_TRUE(result) << c.document;
        EXPECT_EQ(print(root->toAtom()), c.expected) << c.document << " delete " << c.target << "." << c.name;
    }

    XMLObject* root = parse(kDocument);
    EXPECT_TRUE(root->hasMultinameProperty(compiled("a")));
    EXPECT_TRUE(root->hasMultinameProperty(compiled("*")));
    EXPECT_FALSE(root->hasMultinameProperty(compiled("c")));
    EXPECT_FALSE(root->hasMultinameProperty(compiled("@id")));
    EXPECT_TRUE(root->hasAtomProperty(str("0")));
    EXPECT_FALSE(root->hasAtomProperty(str("1")));
    XMLListObject* as = atomToXMLList(path(root->toAtom(), "a"));
    EXPECT_TRUE(as->hasMultinameProperty(compiled("@id")));
    EXPECT_TRUE(as->hasUintProperty(1));
    EXPECT_FALSE(as->hasUintProperty(2));
    // delete of a list from navigation removes the node from its parent and from the list.
    ASSERT_EQ(errorOf([&] { as->delUintProperty(0); }), 0);
    EXPECT_EQ(as->length(), 1);
    EXPECT_EQ(print(path(root->toAtom(), "a/@id")), "2");
}

TEST_F(E4XTest, ListsKeepTheirWrappersAndCompareAsTheirItems)
{
    XMLObject* root = parse(kDocument);
    XMLListObject* as = atomToXMLList(path(root->toAtom(), "a"));
    EXPECT_EQ(as->getUintProperty(0), as->getUintProperty(0)) << "one wrapper per item";
    XMLListObject* empty = atomToXMLList(path(root->toAtom(), "missing"));
    EXPECT_EQ(core->equals(empty->toAtom(), undefinedAtom), trueAtom);
    XMLListObject* one = atomToXMLList(path(root->toAtom(), "a/[0]/@id"));
    EXPECT_EQ(core->equals(one->toAtom(), str("1")), trueAtom);
    EXPECT_EQ(core->equals(one->toAtom(), core->intToAtom(1)), trueAtom);
    EXPECT_EQ(core->equals(as->toAtom(), path(root->toAtom(), "a")), trueAtom);
    EXPECT_EQ(core->equals(as->toAtom(), path(root->toAtom(), "b/c")), falseAtom);
    // Two wrappers of one node are the same XML value.
    EXPECT_EQ(core->equals(path(root->toAtom(), "b/[0]"), path(root->toAtom(), "b/[0]")), trueAtom);
}

TEST_F(E4XTest, EnumerationVisitsTheValueAsAListOfOne)
{
    XMLObject* root = parse(kDocument);
    EXPECT_EQ(root->nextNameIndex(0), 1);
    EXPECT_EQ(print(root->nextName(1)), "0");
    EXPECT_EQ(root->nextValue(1), root->toAtom());
    EXPECT_EQ(root->nextNameIndex(1), 0);

    XMLListObject* cs = atomToXMLList(path(root->toAtom(), "b/c"));
    std::string seen;
    for (int32_t i = cs->nextNameIndex(0); i > 0; i = cs->nextNameIndex(i))
        seen += print(cs->nextName(i)) + "=" + print(cs->nextValue(i)) + ";";
    EXPECT_EQ(seen, "0=<c>1</c>;1=<c>2</c>;");
}

TEST_F(E4XTest, MethodCallsFallBackToStringsOnTextOnlyElements)
{
    XMLObject* root = parse("<r><t>abc</t><e><f/></e></r>");
    Atom text = path(root->toAtom(), "t/[0]");
    Atom result = undefinedAtom;
    ASSERT_EQ(errorOf([&] {
        Atom argv[1] = { text };
        result = atomToScriptObject(text)->callProperty(compiled("toUpperCase"), 0, argv);
    }),
        0);
    EXPECT_EQ(print(result), "ABC");
    // A list of one item calls through its item.
    Atom list = path(root->toAtom(), "t");
    ASSERT_EQ(errorOf([&] {
        Atom argv[2] = { list, core->intToAtom(1) };
        result = atomToScriptObject(list)->callProperty(compiled("charAt"), 1, argv);
    }),
        0);
    EXPECT_EQ(print(result), "b");
    Atom complex = path(root->toAtom(), "e/[0]");
    EXPECT_EQ(errorOf([&] {
        Atom argv[1] = { complex };
        atomToScriptObject(complex)->callProperty(compiled("toUpperCase"), 0, argv);
    }),
        kCallOfNonFunctionError);
    // A prototype function is found before any child of its name.
    XMLObject* named = parse("<r><children/></r>");
    ASSERT_EQ(errorOf([&] {
        Atom argv[1] = { named->toAtom() };
        result = named->callProperty(compiled("children"), 0, argv);
    }),
        0);
    EXPECT_EQ(print(result), "<children/>");
}

TEST_F(E4XTest, ConversionsAndConstruction)
{
    struct Case {
        const char* text;
        int32_t error;
    };
    const Case cases[] = {
        { "<a>", kUnterminatedElementError },
        { "<a></b>", kUnterminatedElementError },
        { "<a/><b/>", kMarkupAfterRootError },
        { "text<a/>", kMarkupAfterRootError },
        { "<a b=\"1\" b=\"2\"/>", kDuplicateAttributeError },
        { "<a><![CDATA[x</a>", kUnterminatedCDataError },
        { "<a><!-- x</a>", kUnterminatedCommentError },
        { "<p:a/>", kUnboundPrefixError },
        { " <a/> ", 0 },
        { "", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { xmlClass->toXML(str(c.text)); }), c.error) << c.text;
    EXPECT_EQ(errorOf([&] { xmlClass->toXML(undefinedAtom); }), kConvertUndefinedError);
    EXPECT_EQ(errorOf([&] { xmlClass->toXML(nullObjectAtom); }), kConvertNullError);

    // XML() of no value is an empty text; new XML(x) is a copy, XML(x) x itself.
    Atom made = undefinedAtom;
    ASSERT_EQ(errorOf([&] {
        Atom argv[1] = { undefinedAtom };
        made = xmlClass->call(0, argv);
    }),
        0);
    EXPECT_EQ(utf8(atomToXML(made)->nodeKind()), "text");
    XMLObject* root = parse("<a><b/></a>");
    Atom argv[2] = { undefinedAtom, root->toAtom() };
    EXPECT_EQ(xmlClass->call(1, argv), root->toAtom());
    Atom copy = xmlClass->construct(1, argv);
    EXPECT_NE(copy, root->toAtom());
    EXPECT_EQ(core->equals(copy, root->toAtom()), trueAtom);

    // XMLList() of text is every top-level node; new XMLList(list) shares the nodes.
    Atom list = undefinedAtom;
    ASSERT_EQ(errorOf([&] {
        Atom args[2] = { undefinedAtom, str("<>one<a/><b/></>") };
        list = listClass->call(1, args);
    }),
        0);
    EXPECT_EQ(atomToXMLList(list)->length(), 3);
    Atom args[2] = { undefinedAtom, list };
    Atom shared = listClass->construct(1, args);
    EXPECT_NE(shared, list);
    xmlClass->set_prettyPrinting(false);
    ASSERT_EQ(errorOf([&] { atomToScriptObject(path(shared, "[1]"))->setMultinameProperty(compiled("c"), str("t")); }), 0);
    EXPECT_EQ(print(path(list, "[1]")), "<a><c>t</c></a>");
}

TEST_F(E4XTest, TheDefaultXMLNamespaceJoinsNamesAndParsing)
{
    xmlClass->set_prettyPrinting(false);
    XMLObject* root = parse("<r><b>public</b><b xmlns=\"urn:d\">default</b><b xmlns=\"urn:o\">other</b></r>");
    // Without a default namespace of its own, content code searches the public namespace.
    EXPECT_EQ(print(path(root->toAtom(), "b/*")), "public");
    {
        ContentFrame content(core, 0, "urn:d");
        // An unqualified name also matches the default namespace; a wildcard matches any.
        EXPECT_EQ(print(path(root->toAtom(), "b/*")), "public\ndefault");
        EXPECT_EQ(print(path(root->toAtom(), "*/*")), "public\ndefault\nother");
        EXPECT_EQ(print(path(root->toAtom(), "..b/[1]/*")), "default");
        // Parsed elements without a prefix are in it.
        XMLObject* made = parse("<a><c/></a>");
        EXPECT_EQ(print(made->toAtom()), "<a xmlns=\"urn:d\"><c/></a>");
        // A new element made by assignment takes it too.
        XMLObject* target = parse("<t/>");
        ASSERT_EQ(errorOf([&] { target->setMultinameProperty(compiled("n"), str("1")); }), 0);
        EXPECT_EQ(utf8(atomToXML(path(target->toAtom(), "n/[0]"))->node()->nameNamespace(nullptr)->uri()),
            "urn:d");
    }
    EXPECT_EQ(print(path(root->toAtom(), "b/*")), "public");
}

TEST_F(E4XTest, AppendingTextFollowsTheContentVersion)
{
    xmlClass->set_prettyPrinting(false);
    XMLObject* older = parse("<r/>");
    {
        // Older content parses a string it appends.
        ContentFrame content(core, 0, "");
        ASSERT_EQ(errorOf([&] { older->appendChild(str("<c/>")); }), 0);
    }
    EXPECT_EQ(print(older->toAtom()), "<r><c/></r>");
    XMLObject* newer = parse("<r/>");
    {
        // Newer content appends it as text.
        ContentFrame content(core, 0x1, "");
        ASSERT_EQ(errorOf([&] { newer->appendChild(str("<c/>")); }), 0);
    }
    EXPECT_EQ(print(newer->toAtom()), "<r>&lt;c/&gt;</r>");
    // With the moving flag, a node appended elsewhere leaves its parent.
    XMLObject* from = parse("<f><m/></f>");
    XMLObject* to = parse("<t/>");
    Atom moved = path(from->toAtom(), "m/[0]");
    {
        ContentFrame content(core, 0x100000, "");
        ASSERT_EQ(errorOf([&] { to->appendChild(moved); }), 0);
    }
    EXPECT_EQ(print(from->toAtom()), "<f/>");
    EXPECT_EQ(print(to->toAtom()), "<t><m/></t>");
}

TEST_F(E4XTest, DeepNestingGivesTheStackOverflowError)
{
    std::string deep;
    for (int i = 0; i < 200000; i++)
        deep += "<a>";
    for (int i = 0; i < 200000; i++)
        deep += "</a>";
    XMLObject* root = nullptr;
    int32_t error = errorOf([&] { root = xmlClass->toXML(str(deep.c_str())); });
    if (error == 0) {
        // The parser builds without recursion; copying, printing and searching recurse.
        EXPECT_EQ(errorOf([&] { root->toXMLString(); }), kStackOverflowError);
        EXPECT_EQ(errorOf([&] { root->copy(); }), kStackOverflowError);
        EXPECT_EQ(errorOf([&] { root->getDescendants(compiled("b")); }), kStackOverflowError);
    } else {
        EXPECT_EQ(error, kStackOverflowError);
    }
}

} // namespace
} // namespace pondrak::test
