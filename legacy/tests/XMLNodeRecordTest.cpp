/*
 * Checks how XMLNodeRecord keeps its child list, parent and sibling links, copies, names, values
 * and namespace declarations. The tree test runs a table of single operations, each on a newly
 * built Tree, and compares the resulting child order through childNames, which checks the links on
 * the same walk. Operations that would form a cycle or name a node under another parent are
 * expected to leave the tree as it was, not to raise anything. The remaining tests build small
 * trees of their own.
 */
#include "legacy/xml/XMLNodeRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace legacy {
namespace {

XMLNodeRef element(const char16_t* name)
{
    return std::make_shared<XMLNodeRecord>(kXMLNodeElement, name);
}

// The children's names in order, checked against the sibling links both ways.
std::u16string childNames(const XMLNodeRecord& parent)
{
    // Names are joined without a separator, so the result is unambiguous only while each node's
    // name is one letter, as in Tree.
    std::u16string names;
    const XMLNodeRecord* previous = nullptr;
    for (const XMLNodeRef& child : parent.children()) {
        EXPECT_EQ(child->parentNode(), &parent);
        EXPECT_EQ(child->previousSibling(), previous);
        // A forward link can be checked only once the following child is known, so it runs one
        // step late; the last child's is checked after the loop.
        if (previous)
            EXPECT_EQ(previous->nextSibling(), child.get());
        names += child->getName();
        previous = child.get();
    }
    if (previous)
        EXPECT_EQ(previous->nextSibling(), nullptr);
    // The empty case is tested first because front() on an empty list is undefined.
    EXPECT_EQ(parent.firstChild(), parent.children().empty() ? nullptr : parent.children().front().get());
    return names;
}

// Builds r with children a, b, c, and d under a. The fixture holds its own reference to every
// node, so one that an operation detaches stays alive for the checks.
struct Tree {
    XMLNodeRef root { element(u"r") };
    XMLNodeRef a { element(u"a") };
    XMLNodeRef b { element(u"b") };
    XMLNodeRef c { element(u"c") };
    XMLNodeRef d { element(u"d") };

    Tree()
    {
        root->appendChild(a);
        root->appendChild(b);
        root->appendChild(c);
        a->appendChild(d);
    }
};

TEST(XMLNodeRecord, TreeOperations)
{
    struct Case {
        const char* name;
        void (*operate)(Tree&);
        const char16_t* rootChildren;
        const char16_t* aChildren;
    };
    // Adding a node already under the same parent keeps its place: c inserted before a still gives
    // "abc", not "cab". A node from another parent moves instead: d inserted before a gives "dabc"
    // and leaves a empty.
    const Case cases[] = {
        { "append a new node", [](Tree& t) { t.root->appendChild(element(u"e")); }, u"abce", u"d" },
        { "append the first child again", [](Tree& t) { t.root->appendChild(t.a); }, u"abc", u"d" },
        { "append a node to its own descendant", [](Tree& t) { t.d->appendChild(t.root); }, u"abc", u"d" },
        { "append a node to itself", [](Tree& t) { t.a->appendChild(t.a); }, u"abc", u"d" },
        { "append moves a node from its old parent", [](Tree& t) { t.root->appendChild(t.d); }, u"abcd", u"" },
        { "insert before the first", [](Tree& t) { t.root->insertBefore(t.d, t.a.get()); }, u"dabc", u"" },
        { "insert before a middle child", [](Tree& t) { t.root->insertBefore(element(u"e"), t.c.get()); }, u"abec",
            u"d" },
        { "insert before a node of another parent", [](Tree& t) { t.root->insertBefore(element(u"e"), t.d.get()); },
            u"abc", u"d" },
        { "insert a child already there", [](Tree& t) { t.root->insertBefore(t.c, t.a.get()); }, u"abc", u"d" },
        { "insert into a descendant", [](Tree& t) { t.a->insertBefore(t.root, t.d.get()); }, u"abc", u"d" },
        { "insert without before appends", [](Tree& t) { t.root->insertBefore(t.d, nullptr); }, u"abcd", u"" },
        { "remove the first", [](Tree& t) { t.root->removeChild(t.a.get()); }, u"bc", u"d" },
        { "remove the middle", [](Tree& t) { t.root->removeChild(t.b.get()); }, u"ac", u"d" },
        { "remove the last", [](Tree& t) { t.root->removeChild(t.c.get()); }, u"ab", u"d" },
        { "remove a grandchild from the wrong parent", [](Tree& t) { t.root->removeChild(t.d.get()); }, u"abc", u"d" },
        { "remove the only child", [](Tree& t) { t.a->removeChild(t.d.get()); }, u"abc", u"" },
        { "remove all", [](Tree& t) { t.root->removeAllChildren(); }, u"", u"d" },
    };
    for (const Case& c : cases) {
        Tree t;
        c.operate(t);
        EXPECT_EQ(childNames(*t.root), c.rootChildren) << c.name;
        // This also holds for the rows that detach a from the root: it keeps its own child d.
        EXPECT_EQ(childNames(*t.a), c.aChildren) << c.name;
    }
    // A removed node keeps no links.
    Tree t;
    // b is the middle child, so parent and both siblings were set beforehand and each null below
    // shows a link being cleared.
    t.root->removeChild(t.b.get());
    EXPECT_EQ(t.b->parentNode(), nullptr);
    EXPECT_EQ(t.b->nextSibling(), nullptr);
    EXPECT_EQ(t.b->previousSibling(), nullptr);
}

TEST(XMLNodeRecord, ChildrenOutliveTheirParent)
{
    // Declared outside the block so that it survives the parent, which is released at the closing
    // brace. The sibling j has no other holder here, so a link to it left in kept would dangle.
    XMLNodeRef kept = element(u"k");
    {
        XMLNodeRef parent = element(u"p");
        parent->appendChild(element(u"j"));
        parent->appendChild(kept);
    }
    EXPECT_EQ(kept->parentNode(), nullptr);
    EXPECT_EQ(kept->previousSibling(), nullptr);
}

TEST(XMLNodeRecord, Clone)
{
    Tree t;
    t.a->setAttribute(u"k", u"v");
    // Puts text two levels below a, so the deep copy must recurse past its direct children.
    t.d->appendChild(std::make_shared<XMLNodeRecord>(kXMLNodeText, u"text"));
    XMLNodeRef shallow = t.a->clone(false);
    EXPECT_EQ(shallow->getName(), u"a");
    EXPECT_EQ(shallow->parentNode(), nullptr);
    EXPECT_FALSE(shallow->hasChildNodes());
    ASSERT_NE(shallow->getAttribute(u"k"), nullptr);
    XMLNodeRef deep = t.a->clone(true);
    // Stops the test on a mismatch, since the lines below dereference the first child.
    ASSERT_EQ(deep->children().size(), 1u);
    // A different address shows that d was copied, not shared or moved.
    EXPECT_NE(deep->firstChild(), t.d.get());
    EXPECT_EQ(deep->firstChild()->firstChild()->getValue(), u"text");
    // The copy's attributes are its own.
    deep->setAttribute(u"k", u"w");
    EXPECT_EQ(*t.a->getAttribute(u"k"), u"v");
}

TEST(XMLNodeRecord, NamesAndValues)
{
    struct Case {
        const char16_t* name;
        const char16_t* prefix;
        const char16_t* localName;
    };
    // The first colon splits the name, so "a:b:c" gives "a" and "b:c". A trailing colon does not
    // split: "a:" stays whole as the local name. A leading one is dropped, leaving an empty
    // prefix.
    const Case cases[] = {
        { u"a:b", u"a", u"b" },
        { u"a:", u"", u"a:" },
        { u"plain", u"", u"plain" },
        { u":b", u"", u"b" },
        { u"a:b:c", u"a", u"b:c" },
    };
    for (const Case& c : cases) {
        XMLNodeRecord node(kXMLNodeElement, c.name);
        EXPECT_EQ(node.prefix(), c.prefix);
        EXPECT_EQ(node.localName(), c.localName);
    }
    // A text node named loses its value; an element given a value loses its name.
    XMLNodeRecord text(kXMLNodeText, u"v");
    EXPECT_TRUE(text.hasValue());
    text.setName(u"n");
    EXPECT_FALSE(text.hasValue());
    EXPECT_EQ(text.getValue(), u"");
    EXPECT_EQ(text.getName(), u"n");
    XMLNodeRecord named(kXMLNodeElement, u"e");
    named.setValue(u"x");
    EXPECT_FALSE(named.hasName());
    EXPECT_EQ(named.getName(), u"");
}

TEST(XMLNodeRecord, Namespaces)
{
    XMLNodeRef outer = element(u"o");
    outer->setAttribute(u"xmlns", u"urn:default");
    outer->setAttribute(u"xmlns:p", u"urn:p");
    XMLNodeRef inner = element(u"p:i");
    inner->setAttribute(u"xmlns:q", u"urn:q");
    // The newer of two declarations of a prefix on one node wins.
    inner->setAttribute(u"xmlns:p", u"urn:inner");
    // Without this link the lookup from inner could not reach the default namespace, which only
    // outer declares.
    outer->appendChild(inner);
    struct Case {
        const char16_t* prefix;
        const char16_t* uri;
    };
    const Case cases[] = {
        { u"", u"urn:default" },
        { u"p", u"urn:inner" },
        { u"q", u"urn:q" },
        { u"z", nullptr },
    };
    for (const Case& c : cases) {
        const std::u16string* found = inner->namespaceForPrefix(c.prefix);
        // Both sides turn null into the same marker, so an undeclared prefix such as z compares
        // equal without dereferencing null.
        EXPECT_EQ(found ? *found : u"(none)", c.uri ? c.uri : u"(none)");
    }
    std::u16string prefix;
    EXPECT_TRUE(inner->prefixForNamespace(u"urn:default", &prefix));
    EXPECT_EQ(prefix, u"");
    // Found on outer, although looking up p from inner gives urn:inner: the two lookups are not
    // inverses of each other.
    EXPECT_TRUE(inner->prefixForNamespace(u"urn:p", &prefix));
    EXPECT_EQ(prefix, u"p");
    EXPECT_FALSE(inner->prefixForNamespace(u"urn:none", &prefix));
}

} // namespace
} // namespace legacy
