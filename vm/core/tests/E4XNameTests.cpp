/*
 * Turns texts, multinames and values into E4X names and checks the flags, names and namespaces
 * that come out. Some tests convert plain text with xmlNameFromText, while others pass a Multiname
 * through toE4XMultiname, which returns 0 on success and an error number otherwise. That
 * conversion may need a default XML namespace, so those tests first install the fixture's method
 * frame as the core's current one. The teardown takes the frame away again before the core goes.
 */
#include "tests/support/CoreFixture.h"

#include "vm/core/E4XNames.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/XMLText.h"

namespace pondrak::testing {
namespace {

class E4XNameTest : public CoreTest {
protected:
    Namespace* ns(const char* uri) { return core->internNamespace(core->newNamespaceFromURI(interned(uri), 0)); }
    // A null name is the wildcard and prints as "<any>", which keeps it apart from the empty name
    // that "@" gives.
    std::string nameOf(const Multiname& m) { return m.name() ? utf8(m.name()) : "<any>"; }
    // Keeps the order of the set, so comparing the lists also checks where a namespace was added.
    std::vector<Namespace*> namespacesOf(const Multiname& m)
    {
        std::vector<Namespace*> list;
        for (int32_t i = 0; i < m.namespaceCount(); i++)
            list.push_back(m.namespaceAt(i));
        return list;
    }
    // Runs with a script frame whose default XML namespace is the given one.
    void withDefaultNamespace(const char* uri)
    {
        frame.next = nullptr;
        core->setCurrentMethodFrame(&frame);
        core->setDefaultXmlNamespace(&frame, interned(uri));
    }
    // The frame is a member of the fixture, so the core must let go of it before the base class
    // tears down.
    void TearDown() override
    {
        if (core)
            core->setCurrentMethodFrame(nullptr);
        CoreTest::TearDown();
    }

    MethodFrame frame;
};

TEST_F(E4XNameTest, TextsBecomeNamesInThePublicNamespace)
{
    struct Case {
        const char* text;
        bool attribute;
        const char* name;
    };
    // Only a leading "@" marks an attribute, and only a lone "*" after it is the wildcard: "a@b"
    // and "**" stay ordinary names, and "@" leaves an empty name, not a null one.
    static const Case cases[] = {
        { "id", false, "id" },
        { "@id", true, "id" },
        { "*", false, "<any>" },
        { "@*", true, "<any>" },
        { "@", true, "" },
        { "a@b", false, "a@b" },
        { "**", false, "**" },
    };
    for (const Case& c : cases) {
        Multiname out;
        xmlNameFromText(core, str(c.text), out);
        EXPECT_EQ(out.isAttribute(), c.attribute) << c.text;
        EXPECT_EQ(nameOf(out), c.name) << c.text;
        EXPECT_EQ(out.singleNamespace(), core->findPublicNamespace()) << c.text;
        // A wildcard has no string to test.
        if (out.name()) {
            EXPECT_TRUE(out.name()->isInterned()) << c.text;
        }
    }
}

TEST_F(E4XNameTest, DefaultNamespaceJoinsTheNamespacesOnce)
{
    withDefaultNamespace("urn:d");
    Namespace* a = ns("urn:a");
    Namespace* b = ns("urn:b");
    Namespace* d = core->findDefaultXmlNamespace();

    NamespaceSet* ab = NamespaceSet::create(gc.get(), 2);
    ab->setNsAt(0, a);
    ab->setNsAt(1, b);
    Multiname out;
    ASSERT_EQ(toE4XMultiname(core, Multiname(ab, interned("x")), out), 0);
    // The default namespace goes in after the existing ones: {a, b} becomes {a, b, d}.
    EXPECT_EQ(namespacesOf(out), (std::vector<Namespace*> { a, b, d }));
    EXPECT_FALSE(out.namespaceSet()->containsAnyPublicNamespace());

    NamespaceSet* ad = NamespaceSet::create(gc.get(), 2);
    ad->setNsAt(0, a);
    ad->setNsAt(1, ns("urn:d"));
    ASSERT_EQ(toE4XMultiname(core, Multiname(ad, interned("x")), out), 0);
    // Compares pointers: no new set is made when nothing has to be added.
    EXPECT_EQ(out.namespaceSet(), ad) << "a set holding the default namespace stays as it is";

    ASSERT_EQ(toE4XMultiname(core, Multiname(NamespaceSet::createSingle(gc.get(), ns("urn:d")), nullptr), out), 0);
    EXPECT_FALSE(out.isNamespaceSet()) << "a set of one collapses to its namespace";
    EXPECT_EQ(out.singleNamespace()->uri(), interned("urn:d"));

    NamespaceSet* withPublic = NamespaceSet::createSingle(gc.get(), core->publicNamespace());
    ASSERT_EQ(toE4XMultiname(core, Multiname(withPublic, interned("x")), out), 0);
    EXPECT_TRUE(out.namespaceSet()->containsAnyPublicNamespace());
}

TEST_F(E4XNameTest, QualifiedAndNamespacelessNamesKeepTheirNamespaces)
{
    Namespace* a = ns("urn:a");
    Multiname out;
    // No script frame sets a default namespace here, and none is needed.
    MethodEnv env(nullptr, nullptr, nullptr);
    frame.envOrCodeContext = reinterpret_cast<uintptr_t>(&env);
    core->setCurrentMethodFrame(&frame);
    ASSERT_EQ(toE4XMultiname(core, Multiname(a, interned("x"), true), out), 0);
    EXPECT_EQ(out.singleNamespace(), a);
    // The cast picks the constructor that takes a Namespace, since a bare nullptr would fit the
    // NamespaceSet one as well.
    ASSERT_EQ(toE4XMultiname(core, Multiname(static_cast<Namespace*>(nullptr), interned("x")), out), 0);
    EXPECT_TRUE(out.isAnyNamespace());
    // Without the third argument, the same name needs a default namespace, and the number returned
    // reports that there is none.
    EXPECT_EQ(toE4XMultiname(core, Multiname(a, interned("x")), out), 1082);
}

TEST_F(E4XNameTest, LocalNamesOfExtendedNames)
{
    withDefaultNamespace("urn:d");
    struct Case {
        const char* name; // null: no local name
        bool attribute;
        bool outAttribute;
        const char* outName;
    };
    // The result is an attribute if the input was flagged as one or its name starts with "@". The
    // "@" is stripped only from unflagged names, while "*" becomes the wildcard either way.
    static const Case cases[] = {
        { "x", false, false, "x" },
        { "*", false, false, "<any>" },
        { "@x", false, true, "x" },
        { "@*", false, true, "<any>" },
        { "@x", true, true, "@x" }, // an attribute name keeps its "@"
        { "*", true, true, "<any>" },
        { nullptr, false, false, "<any>" },
    };
    for (const Case& c : cases) {
        Multiname m(ns("urn:a"), c.name ? interned(c.name) : nullptr);
        m.setAttribute(c.attribute);
        Multiname out;
        ASSERT_EQ(toE4XMultiname(core, m, out), 0);
        EXPECT_EQ(out.isAttribute(), c.outAttribute) << (c.name ? c.name : "null");
        EXPECT_EQ(nameOf(out), c.outName) << (c.name ? c.name : "null");
    }
}

TEST_F(E4XNameTest, ValuesAreTestedAndEscapedAsTheirStrings)
{
    // Null and undefined are refused outright, although the words "null" and "undefined" would
    // pass as names. The number 5 fails because a name can't start with a digit, and true passes
    // as "true".
    EXPECT_FALSE(isXMLName(core, nullObjectAtom));
    EXPECT_FALSE(isXMLName(core, undefinedAtom));
    EXPECT_FALSE(isXMLName(core, AvmCore::intToAtom(5)));
    EXPECT_TRUE(isXMLName(core, trueAtom));
    EXPECT_TRUE(isXMLName(core, strAtom("_a1")));
    // The newline and the quote are escaped, but ">" stays as it is. Null is written out as its
    // string here, unlike in the name test above.
    EXPECT_EQ(utf8(escapeAttributeValue(core, strAtom("a>\n\"b"))), "a>&#xA;&quot;b");
    EXPECT_EQ(utf8(escapeAttributeValue(core, nullObjectAtom)), "null");
}

} // namespace
} // namespace pondrak::testing
