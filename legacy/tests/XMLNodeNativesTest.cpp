/*
 * Builds XML documents through script constructors and checks them as script would see them, by
 * reading properties, calling methods and comparing the text form. XMLFixture wires the classes up
 * for a chosen content version, and its helpers turn results into strings so that null and
 * undefined can be compared like other values. Most tests parse a text, change the tree or a
 * property, then read links, childNodes and toString() again, since these views must agree. A few
 * call natives by number or go to the records directly, to cover refused calls and lifetimes that
 * ordinary script calls don't reach.
 */
#include "LegacyTestPlayer.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/XMLNodeNatives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

// A player that can stand for one with a debugger connected, keeping the objects reported to it.
class ReportingPlayer : public TestPlayer {
public:
    using TestPlayer::TestPlayer;
    bool debuggerConnected() const override { return connected; }
    void sendObjectToDebugger(ScriptObject* object) override
    {
        // Recorded before the read below, so a getter that reported again would show up as an
        // extra entry and break the exact counts in the debugger test.
        reported.push_back(object);
        // A report reads the object's members, which runs its getters: those report nothing more.
        ScriptAtom value;
        getMemberByName(object, "nodeName", &value);
    }
    // Off at first, so building and reading a document reports nothing until a test switches it
    // on.
    bool connected { false };
    std::vector<ScriptObject*> reported;
};

// A player with the XML classes as content's start-up defines them: the constructors from class 253,
// XML.prototype inheriting from XMLNode.prototype, and the methods bound by the native binder.
struct XMLFixture {
    ReportingPlayer player;
    // Owned by the player and fetched once; valid as long as the fixture.
    ScriptObject* g;

    // The version decides how ids, declarations and contentType behave, so tests of those pass
    // their own; the others run at 10.
    explicit XMLFixture(int version = 10)
        : player(version)
    {
        player.installPrimitiveClasses();
        g = player.global();
        ScriptObject* asConstructor = player.member(g, "ASconstructor").getObject();
        ScriptObject* asNative = player.member(g, "ASnative").getObject();
        // The function at (4, 0) binds a comma-separated list of names to consecutive natives of a
        // class, starting at the number given last.
        ScriptObject* binder = player.callFunction(asNative, g, { player.number(4), player.number(0) }).getObject();
        // In class 253, number 0 constructs a node and number 9 a document. That leaves 1 to 8 for
        // the node methods and 10 to 12 for the document methods.
        ScriptAtom node = player.callFunction(asConstructor, g, { player.number(253), player.number(0) });
        ScriptAtom xml = player.callFunction(asConstructor, g, { player.number(253), player.number(9) });
        g->setVariableByName("XMLNode", node, kVarDontEnum);
        g->setVariableByName("XML", xml, kVarDontEnum);
        ScriptAtom nodePrototype = player.member(node.getObject(), "prototype");
        ScriptAtom xmlPrototype = player.member(xml.getObject(), "prototype");
        // Gives documents the node methods, such as toString() and appendChild(), which are bound
        // on the node prototype only.
        xmlPrototype.getObject()->setVariableByName("__proto__", nodePrototype, 0);
        // The order of the names fixes their numbers: cloneNode is 1, toString is 6,
        // getPrefixForNamespace is 8. Moving a name would bind it to another native.
        player.callFunction(binder, g,
            { nodePrototype, player.number(253),
                player.string("cloneNode,removeNode,insertBefore,appendChild,hasChildNodes,toString,"
                              "getNamespaceForPrefix,getPrefixForNamespace"),
                player.number(1) });
        player.callFunction(binder, g,
            { xmlPrototype, player.number(253), player.string("createElement,createTextNode,parseXML"),
                player.number(10) });
    }
    // Without a text the constructor gets no argument at all, which differs from passing an empty
    // string.
    ScriptObject* xml(const char* text = nullptr)
    {
        std::vector<ScriptAtom> args;
        if (text)
            args.push_back(player.string(text));
        return player.callMember(g, "XML", args, true).getObject();
    }
    ScriptObject* prototypeOf(const char* className)
    {
        return player.member(player.member(g, className).getObject(), "prototype").getObject();
    }
    // Null and undefined are spelled out here before the player's own conversion is asked, so
    // their text doesn't depend on the content version.
    std::string text(const ScriptAtom& value)
    {
        if (value.getType() == kTypeNull)
            return "null";
        if (value.getType() == kTypeUndefined)
            return "undefined";
        return player.text(value);
    }
    // A member read through the getters, as text.
    std::string read(ScriptObject* object, const char* name) { return text(player.member(object, name)); }
    ScriptObject* node(ScriptObject* object, const char* name) { return player.member(object, name).getObject(); }
    std::string call(ScriptObject* object, const char* method, const std::vector<ScriptAtom>& args = {})
    {
        // Goes through the member lookup, so it also proves that the method was bound; tests that
        // need a wrong receiver use player.invoke() instead.
        return text(player.callMember(object, method, args));
    }
    ScriptAtom object(ScriptObject* o) { return player.object(o); }
    // The node names (or values) of the childNodes Array.
    std::string childList(ScriptObject* parent)
    {
        // Reads the array anew on each call, so a list taken after a change shows whether
        // childNodes kept up with the tree.
        ScriptObject* array = node(parent, "childNodes");
        if (!array)
            return "(none)";
        std::string out;
        for (int32_t i = 0; i < array->getLength(); ++i) {
            ScriptAtom child;
            array->getElement(i, &child);
            ScriptObject* object = child.getObject();
            // An element that is no object is written as its own text instead of being skipped, so
            // it shows up in the comparison.
            std::string name = object ? read(object, "nodeName") : text(child);
            // A null nodeName marks a text node, whose value is listed instead. With children q
            // and a text "t" the result is "q,t".
            out += (i ? "," : "") + (name == "null" && object ? read(object, "nodeValue") : name);
        }
        return out;
    }
};

TEST(LegacyXMLNatives, ParsedTreeThroughProperties)
{
    XMLFixture f;
    // One text covers several cases: a declaration, two attributes, an entity, a prefix declared
    // on the element that uses it, and a name that ends in a colon.
    ScriptObject* doc = f.xml("<?xml version=\"1.0\"?><a x=\"1\" y=\"2\">t&amp;u<b:c xmlns:b=\"urn:b\"/><d:/></a>");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->kind, kKindXMLDocument);
    EXPECT_EQ(f.read(doc, "status"), "0");
    EXPECT_EQ(f.read(doc, "xmlDecl"), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(f.read(doc, "docTypeDecl"), "undefined");
    EXPECT_EQ(f.read(doc, "nodeName"), "null");
    EXPECT_EQ(f.read(doc, "nodeType"), "1");
    ScriptObject* a = f.node(doc, "firstChild");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, kKindXMLNode);
    // The same record gives the same object every time.
    EXPECT_EQ(f.node(doc, "firstChild"), a);
    // The declaration is no child at version 10, so the one element is both first and last. At
    // version 5 it would be a child of its own.
    EXPECT_EQ(f.node(doc, "lastChild"), a);
    EXPECT_EQ(f.node(a, "parentNode"), doc);
    ScriptObject* text = f.node(a, "firstChild");
    ScriptObject* bc = f.node(text, "nextSibling");
    ScriptObject* colonLast = f.node(a, "lastChild");
    // The reads below go through all three pointers, so the test stops if one is null.
    ASSERT_TRUE(text && bc && colonLast);
    EXPECT_EQ(f.node(bc, "previousSibling"), text);
    EXPECT_EQ(f.read(text, "previousSibling"), "null");
    EXPECT_EQ(f.read(colonLast, "nextSibling"), "null");

    struct Case {
        ScriptObject* node;
        const char* property;
        const char* expected;
    };
    // A name is split at its colon only when something follows it: "b:c" gives "b" and "c", while
    // "d:" has an empty prefix and keeps "d:" as its local name. Without a matching declaration
    // the namespace is null, not empty.
    const Case cases[] = {
        { a, "nodeName", "a" },
        { a, "nodeValue", "null" },
        { text, "nodeType", "3" },
        { text, "nodeName", "null" },
        { text, "nodeValue", "t&u" },
        { bc, "nodeName", "b:c" },
        { bc, "prefix", "b" },
        { bc, "localName", "c" },
        { bc, "namespaceURI", "urn:b" },
        { colonLast, "prefix", "" },
        { colonLast, "localName", "d:" },
        { a, "prefix", "" },
        { a, "localName", "a" },
        { a, "namespaceURI", "null" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.read(c.node, c.property), c.expected) << c.property;

    ScriptObject* attributes = f.node(a, "attributes");
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(f.read(attributes, "x"), "1");
    EXPECT_EQ(f.read(attributes, "y"), "2");
    // The same object comes back on a second read, so script that kept it goes on editing the live
    // attributes.
    EXPECT_EQ(f.node(a, "attributes"), attributes);
    EXPECT_EQ(f.childList(a), "t&u,b:c,d:");
    EXPECT_EQ(f.call(a, "hasChildNodes"), "true");
    EXPECT_EQ(f.call(text, "hasChildNodes"), "false");
    // The text form is rebuilt from the tree, not kept from the source: "&" is escaped again and
    // empty elements get a space before the slash. Parsed attributes come out in source order.
    EXPECT_EQ(f.call(doc, "toString"),
        "<?xml version=\"1.0\"?><a x=\"1\" y=\"2\">t&amp;u<b:c xmlns:b=\"urn:b\" /><d: /></a>");
    EXPECT_EQ(f.call(bc, "getNamespaceForPrefix", { f.player.string("b") }), "urn:b");
    EXPECT_EQ(f.call(bc, "getNamespaceForPrefix", { f.player.string("q") }), "null");
    EXPECT_EQ(f.call(bc, "getPrefixForNamespace", { f.player.string("urn:b") }), "b");
    EXPECT_EQ(f.call(bc, "getPrefixForNamespace", { f.player.string("urn:q") }), "null");
}

TEST(LegacyXMLNatives, StatusAndIdMapByContentVersion)
{
    struct Case {
        const char* text;
        const char* status;
    };
    // An end tag that matches an element further out leaves the inner one unclosed, which gives
    // -9. One that matches no open element gives -10. Names are compared whole, so "a" and "ab"
    // don't match in either direction. Several top-level elements are accepted.
    const Case cases[] = {
        { "<a><b></a>", "-9" },
        { "<a></b>", "-10" },
        { "<a>", "-9" },
        { "<a></ab>", "-10" },
        { "<ab></a>", "-10" },
        { "<a><!-- x", "-5" },
        { "<a/><b>t</b>", "0" },
    };
    for (const Case& c : cases) {
        // A fresh player for each text, so no status or class state carries over.
        XMLFixture f;
        EXPECT_EQ(f.read(f.xml(c.text), "status"), c.status) << c.text;
    }

    XMLFixture v8(8);
    // The empty id adds no entry, which is why the map holds one item for two elements.
    ScriptObject* doc = v8.xml("<r id=\"x\"/><s id=\"\"/>");
    ScriptObject* map = v8.node(doc, "idMap");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(v8.node(map, "x"), v8.node(doc, "firstChild"));
    EXPECT_EQ(map->used(), 1u);
    // From version 8 the ids live in idMap only; at version 7 they are members of the document
    // itself and there is no idMap.
    EXPECT_EQ(v8.read(doc, "x"), "undefined");

    XMLFixture v7(7);
    ScriptObject* older = v7.xml("<r id=\"x\"/>");
    EXPECT_EQ(v7.node(older, "x"), v7.node(older, "firstChild"));
    EXPECT_EQ(v7.read(older, "idMap"), "undefined");

    // Parsing again replaces the content: the first child follows, or is null when the text has no nodes.
    XMLFixture f;
    ScriptObject* again = f.xml("<a/><b/>");
    // Held across both parses below: the array is refilled in place rather than replaced, so a
    // script's reference sees the new children.
    ScriptObject* array = f.node(again, "childNodes");
    EXPECT_EQ(f.childList(again), "a,b");
    f.call(again, "parseXML", { f.player.string("<c/>") });
    EXPECT_EQ(f.read(f.node(again, "firstChild"), "nodeName"), "c");
    EXPECT_EQ(f.node(again, "childNodes"), array);
    EXPECT_EQ(f.childList(again), "c");
    f.call(again, "parseXML", { f.player.string("") });
    EXPECT_EQ(f.read(again, "firstChild"), "null");
    // Emptying the document empties the array script already holds.
    EXPECT_EQ(array->getLength(), 0);
}

TEST(LegacyXMLNatives, TreeOperationsKeepLinksAndChildNodes)
{
    XMLFixture f;
    ScriptObject* doc = f.xml("<p><q/></p>");
    ScriptObject* p = f.node(doc, "firstChild");
    ScriptObject* q = f.node(p, "firstChild");
    // Created nodes belong to no tree until they are inserted; the document is only the receiver
    // of the call.
    ScriptObject* made = f.player.callMember(doc, "createElement", { f.player.string("m") }).getObject();
    ScriptObject* words = f.player.callMember(doc, "createTextNode", { f.player.string("a<b") }).getObject();
    ASSERT_TRUE(made && words);
    EXPECT_EQ(f.read(made, "parentNode"), "null");
    EXPECT_EQ(f.read(words, "nodeType"), "3");

    // Read before the tree changes, so the later comparisons check that a list already handed out
    // follows each operation.
    EXPECT_EQ(f.childList(p), "q");
    f.call(p, "appendChild", { f.object(made) });
    EXPECT_EQ(f.childList(p), "q,m");
    // Appending a child already there leaves the order alone; so does appending an ancestor below.
    f.call(p, "appendChild", { f.object(q) });
    // Moving p below its own child would form a loop with no way in from the document, so the call
    // has to leave both nodes alone.
    f.call(q, "appendChild", { f.object(p) });
    f.call(q, "insertBefore", { f.object(p), f.player.object(nullptr) });
    EXPECT_EQ(f.childList(p), "q,m");
    f.call(p, "insertBefore", { f.object(words), f.object(q) });
    // The list shows the raw value "a<b"; escaping happens only in the text form.
    EXPECT_EQ(f.childList(p), "a<b,q,m");
    // Inserting at the front has to update both the neighbour's back link and the parent's first
    // child.
    EXPECT_EQ(f.node(q, "previousSibling"), words);
    EXPECT_EQ(f.node(p, "firstChild"), words);
    // A null place does nothing; an undefined one or one that is no node appends.
    ScriptAtom null;
    null.setNull();
    // One node serves both calls: the null place leaves it detached, so the undefined place can
    // still append it.
    ScriptObject* extra = f.player.callMember(doc, "createElement", { f.player.string("e") }).getObject();
    f.call(p, "insertBefore", { f.object(extra), null });
    EXPECT_EQ(f.childList(p), "a<b,q,m");
    f.call(p, "insertBefore", { f.object(extra), ScriptAtom() });
    EXPECT_EQ(f.childList(p), "a<b,q,m,e");
    // A node that already is a child stays where it is.
    f.call(p, "insertBefore", { f.object(q), f.object(words) });
    EXPECT_EQ(f.childList(p), "a<b,q,m,e");
    // Moving a node takes it from its old parent's list.
    f.call(made, "appendChild", { f.object(q) });
    // One move changes two lists: q leaves p's and enters made's, and its parent link follows.
    EXPECT_EQ(f.childList(p), "a<b,m,e");
    EXPECT_EQ(f.node(q, "parentNode"), made);
    EXPECT_EQ(f.childList(made), "q");
    // Takes q along, since q is now below made; neither appears in the text form that follows.
    f.call(made, "removeNode");
    EXPECT_EQ(f.childList(p), "a<b,e");
    EXPECT_EQ(f.read(made, "parentNode"), "null");
    EXPECT_EQ(f.call(doc, "toString"), "<p>a&lt;b<e /></p>");

    // A shallow clone copies the element without its children, a deep one the whole subtree. Both
    // start without a parent.
    ScriptObject* shallow = f.player.callMember(p, "cloneNode", { f.player.boolean(false) }).getObject();
    ScriptObject* deep = f.player.callMember(p, "cloneNode", { f.player.boolean(true) }).getObject();
    ASSERT_TRUE(shallow && deep);
    EXPECT_EQ(f.call(shallow, "toString"), "<p />");
    EXPECT_EQ(f.call(deep, "toString"), "<p>a&lt;b<e /></p>");
    EXPECT_EQ(f.read(deep, "parentNode"), "null");
    // The deep clone's children are nodes of their own, so editing the copy can't reach the
    // original text.
    EXPECT_NE(f.node(deep, "firstChild"), words);
    // Methods on things that are no nodes do nothing.
    ScriptObject* plain = f.player.newScriptObject(0);
    // Number 6 is toString() on an object with no node behind it. Number 10 is createElement() on
    // an element, which is a node but no document. Both return undefined and raise no error.
    EXPECT_EQ(f.text(f.player.invoke(xmlNodeNatives, 6, f.object(plain))), "undefined");
    EXPECT_EQ(f.text(f.player.invoke(xmlNodeNatives, 10, f.object(p), { f.player.string("x") })), "undefined");
    EXPECT_TRUE(f.player.raisedErrors().empty());
}

TEST(LegacyXMLNatives, SettersAndAttributes)
{
    XMLFixture f;
    ScriptObject* doc = f.xml("<e/>");
    ScriptObject* e = f.node(doc, "firstChild");
    ScriptObject* attributes = f.node(e, "attributes");
    // Writing to the attributes object is enough to change the element; nothing is assigned back
    // to it.
    attributes->setVariableByName("x", f.player.string("1"), 0);
    attributes->setVariableByName("y", f.player.string("\"q\""), 0);
    // The text form writes attributes newest first.
    EXPECT_EQ(f.call(doc, "toString"), "<e y=\"&quot;q&quot;\" x=\"1\" />");
    ScriptObject* replacement = f.player.newScriptObject(0);
    replacement->setVariableByName("z", f.player.number(3), 0);
    // The setter copies the members into the element's own attributes object and drops the old
    // ones. The object read back is therefore not the one assigned, and the number 3 turns into
    // text.
    e->setVariableByName("attributes", f.object(replacement), 0);
    EXPECT_EQ(f.call(e, "toString"), "<e z=\"3\" />");
    EXPECT_NE(f.node(e, "attributes"), replacement);
    // Anything but an object is expected to leave the attributes alone, shown here with a string.
    e->setVariableByName("attributes", f.player.string("ignored"), 0);
    EXPECT_EQ(f.call(e, "toString"), "<e z=\"3\" />");

    // Prefix and local name are derived from the node name, so they follow the assignment.
    e->setVariableByName("nodeName", f.player.string("n:m"), 0);
    EXPECT_EQ(f.read(e, "prefix"), "n");
    EXPECT_EQ(f.read(e, "localName"), "m");
    // Assigning undefined keeps the name; it does not store the text "undefined".
    e->setVariableByName("nodeName", ScriptAtom(), 0);
    EXPECT_EQ(f.read(e, "nodeName"), "n:m");
    ScriptObject* t = f.player.callMember(doc, "createTextNode", { f.player.string("v") }).getObject();
    t->setVariableByName("nodeValue", f.player.number(5), 0);
    EXPECT_EQ(f.read(t, "nodeValue"), "5");
    // A text node that is given a name loses its value.
    t->setVariableByName("nodeName", f.player.string("k"), 0);
    EXPECT_EQ(f.read(t, "nodeValue"), "null");
    EXPECT_EQ(f.read(t, "nodeName"), "k");
    // Read-only properties keep their value.
    e->setVariableByName("nodeType", f.player.number(3), 0);
    EXPECT_EQ(f.read(e, "nodeType"), "1");

    // The document's own properties.
    EXPECT_EQ(f.read(doc, "loaded"), "undefined");
    EXPECT_EQ(f.read(doc, "contentType"), "application/x-www-form-urlencoded");
    // Set on the prototype, yet the existing document reads it, because it has no contentType of
    // its own until one is assigned below.
    f.prototypeOf("XML")->setVariableByName("contentType", f.player.string("text/xml"), 0);
    EXPECT_EQ(f.read(doc, "contentType"), "text/xml");
    struct Case {
        const char* property;
        ScriptAtom value;
        const char* expected;
    };
    // Values are converted to the property's type: 1 and "yes" become true, and -7.9 is cut toward
    // zero to -7. The last row depends on the earlier status row, since undefined must leave that
    // -7 in place.
    const Case cases[] = {
        { "loaded", f.player.number(1), "true" },
        { "contentType", f.player.string("a/b"), "a/b" },
        { "status", f.player.number(-7.9), "-7" },
        { "xmlDecl", f.player.string("<?xml?>"), "<?xml?>" },
        { "docTypeDecl", f.player.string("<!DOCTYPE x>"), "<!DOCTYPE x>" },
        { "ignoreWhite", f.player.string("yes"), "true" },
        { "status", ScriptAtom(), "-7" },
    };
    for (const Case& c : cases) {
        doc->setVariableByName(c.property, c.value, 0);
        EXPECT_EQ(f.read(doc, c.property), c.expected) << c.property;
    }
    // The assigned declarations are written ahead of the tree, in this order, though neither was
    // ever parsed. The element still has the name and attribute given to it above.
    EXPECT_EQ(f.call(doc, "toString"), "<?xml?><!DOCTYPE x><n:m z=\"3\" />");
}

TEST(LegacyXMLNatives, IgnoreWhiteFollowsThePrototypeUntilAssigned)
{
    XMLFixture f;
    ScriptObject* keeps = f.xml(" <a> </a> ");
    EXPECT_EQ(f.read(keeps, "ignoreWhite"), "false");
    EXPECT_EQ(f.call(keeps, "toString"), " <a> </a> ");
    // Must be set before the next document is made, because the constructor parses its text at
    // once.
    f.prototypeOf("XML")->setVariableByName("ignoreWhite", f.player.boolean(true), 0);
    ScriptObject* skips = f.xml(" <a> </a> ");
    EXPECT_EQ(f.read(skips, "ignoreWhite"), "true");
    EXPECT_EQ(f.call(skips, "toString"), "<a />");
    // The document's own false now hides the prototype's true. It affects the next parse only;
    // whitespace already dropped does not come back.
    skips->setVariableByName("ignoreWhite", f.player.boolean(false), 0);
    EXPECT_EQ(f.read(skips, "ignoreWhite"), "false");
    f.call(skips, "parseXML", { f.player.string(" <b> </b>") });
    EXPECT_EQ(f.call(skips, "toString"), " <b> </b>");
}

TEST(LegacyXMLNatives, ConstructorsNeedAConstructingCallOnAPlainObject)
{
    XMLFixture f;
    ScriptObject* node
        = f.player.callMember(f.g, "XMLNode", { f.player.number(1), f.player.string("tag") }, true).getObject();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, kKindXMLNode);
    EXPECT_EQ(f.call(node, "toString"), "<tag />");
    // The type is converted to a number, so the string "3" makes a text node, and its second
    // argument is the value rather than a name.
    ScriptObject* text
        = f.player.callMember(f.g, "XMLNode", { f.player.string("3"), f.player.string("a&b") }, true).getObject();
    EXPECT_EQ(f.call(text, "toString"), "a&amp;b");

    struct Case {
        std::vector<ScriptAtom> args;
        bool construct;
    };
    // In turn: no second argument, an undefined second, an undefined first, and valid arguments
    // without a constructing call.
    const Case refused[] = {
        { { f.player.number(1) }, true },
        { { f.player.number(1), ScriptAtom() }, true },
        { { ScriptAtom(), f.player.string("x") }, true },
        { { f.player.number(1), f.player.string("x") }, false },
    };
    for (const Case& c : refused) {
        ScriptObject* plain = f.player.newScriptObject(0);
        f.player.invoke(xmlNodeNatives, 0, f.object(plain), c.args, c.construct);
        EXPECT_EQ(plain->kind, kKindObject);
        // A refused call must leave no native data behind, as the kind alone would not reveal a
        // half-made node.
        EXPECT_EQ(plain->nativeData(), nullptr);
    }
    ScriptObject* plain = f.player.newScriptObject(0);
    // Number 9 needs the constructing flag as well, even though it requires no arguments.
    f.player.invoke(xmlNodeNatives, 9, f.object(plain), {}, false);
    EXPECT_EQ(plain->kind, kKindObject);
    f.player.invoke(xmlNodeNatives, 13, f.object(plain), {}, true);
    EXPECT_EQ(plain->kind, kKindLoadVars);
    // The object already has another kind, so it is refused. An XML object, as below, is the
    // exception and may be constructed again.
    f.player.invoke(xmlNodeNatives, 9, f.object(plain), {}, true);
    EXPECT_EQ(plain->kind, kKindLoadVars);

    // An XML object constructed again takes a new document.
    ScriptObject* doc = f.xml("<a/>");
    f.player.invoke(xmlNodeNatives, 9, f.object(doc), { f.player.string("<b/>") }, true);
    EXPECT_EQ(f.call(doc, "toString"), "<b />");
    // The new document is tied to the same script object, so climbing from its child leads back to
    // doc.
    EXPECT_EQ(f.node(f.node(doc, "firstChild"), "parentNode"), doc);
}

TEST(LegacyXMLNatives, DeclarationNodesAndContentTypeByVersion)
{
    XMLFixture v5(5);
    ScriptObject* doc = v5.xml("<?xml version=\"1.0\"?><!DOCTYPE r><r/>");
    // At version 5 both declarations count as children and come before the element, while xmlDecl
    // and docTypeDecl still return their text.
    EXPECT_EQ(v5.childList(doc), "undefined,undefined,r");
    EXPECT_EQ(v5.call(doc, "toString"), "<?xml version=\"1.0\"?><!DOCTYPE r><r />");
    EXPECT_EQ(v5.read(doc, "xmlDecl"), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(v5.read(doc, "docTypeDecl"), "<!DOCTYPE r>");
    // The declarations are nodes of their own there, outside the sibling links.
    ScriptObject* declaration = v5.node(doc, "firstChild");
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(v5.read(declaration, "nodeType"), "4");
    EXPECT_EQ(v5.read(declaration, "nextSibling"), "null");
    // The element is preceded by the declarations in childNodes but not in the links, so code that
    // walks siblings backwards never meets them.
    EXPECT_EQ(v5.read(v5.node(doc, "lastChild"), "previousSibling"), "null");
    EXPECT_EQ(v5.read(v5.node(doc, "lastChild"), "nodeName"), "r");
    // Declarations written twice are kept one after the other.
    XMLFixture f;
    ScriptObject* twice = f.xml("<?xml a?><?xml b?><r/>");
    EXPECT_EQ(f.read(twice, "xmlDecl"), "<?xml a?><?xml b?>");
    EXPECT_EQ(f.childList(twice), "r");

    // The prototype's contentType counts from version 6 on; at 5 the document keeps the built-in
    // default.
    for (int version : { 5, 6 }) {
        XMLFixture v(version);
        v.prototypeOf("XML")->setVariableByName("contentType", v.player.string("text/xml"), 0);
        EXPECT_EQ(v.read(v.xml(), "contentType"), version >= 6 ? "text/xml" : "application/x-www-form-urlencoded");
    }
}

TEST(LegacyXMLNatives, PropertyAccessIsReportedToAConnectedDebugger)
{
    XMLFixture f;
    ScriptObject* doc = f.xml("<a/>");
    ScriptObject* a = f.node(doc, "firstChild");
    // Getters have already run by now, so an empty list shows that nothing is reported while no
    // debugger is connected.
    EXPECT_TRUE(f.player.reported.empty());
    f.player.connected = true;
    f.read(a, "nodeName");
    // Exactly one entry: the nodeName read made from inside the report adds none.
    EXPECT_EQ(f.player.reported, (std::vector<ScriptObject*> { a }));
    // Setters report too, once per assignment, which brings the count to 2.
    a->setVariableByName("nodeValue", f.player.string("v"), 0);
    EXPECT_EQ(f.player.reported.size(), 2u);
    // A new node's object is reported as it is made.
    f.player.callMember(doc, "createElement", { f.player.string("m") });
    EXPECT_EQ(f.player.reported.size(), 3u);
}

// Script objects and the records behind them: nodes held only by script survive their tree, and a
// tree held only by a detached node stays whole.
TEST(LegacyXMLNatives, RecordsLiveAsLongAsTheirHolders)
{
    XMLFixture f;
    ScriptObject* doc = f.xml("<a><b><c/></b></a>");
    ScriptObject* a = f.node(doc, "firstChild");
    ScriptObject* b = f.node(a, "firstChild");
    // Replaces the whole tree while script still holds a and b. The old root loses its parent, but
    // the link between a and b has to survive.
    f.call(doc, "parseXML", { f.player.string("<z/>") });
    EXPECT_EQ(f.read(a, "parentNode"), "null");
    EXPECT_EQ(f.node(b, "parentNode"), a);
    f.call(b, "removeNode");
    EXPECT_EQ(f.read(b, "parentNode"), "null");
    EXPECT_EQ(f.call(a, "toString"), "<a />");
    EXPECT_EQ(f.call(b, "toString"), "<b><c /></b>");
    // Detaching b keeps its own subtree, though nothing but the script object of b holds it.
    EXPECT_EQ(f.node(f.node(b, "firstChild"), "parentNode"), b);
    XMLNodeRecord* record = XMLNodeNatives::nodeOf(f.object(b));
    ASSERT_NE(record, nullptr);
    // Record and script object lead to each other, so asking again must not make a second object
    // for the same node.
    EXPECT_EQ(XMLNodeNatives::getScriptObject(&f.player, record), b);
    // A document a host keeps by value has nothing to hold it from script.
    XMLDocRecord hostDocument(u"<h/>");
    EXPECT_EQ(XMLNodeNatives::getScriptObject(&f.player, &hostDocument), nullptr);
    ScriptObject* hostChild = XMLNodeNatives::getScriptObject(&f.player, hostDocument.firstChild());
    ASSERT_NE(hostChild, nullptr);
    // The record does have a parent, but that document has no script object to return, so script
    // reads null.
    EXPECT_EQ(f.read(hostChild, "parentNode"), "null");
    EXPECT_EQ(f.call(hostChild, "toString"), "<h />");
    f.call(hostChild, "removeNode");
    // Removal through the script object changes the host's own document as well.
    EXPECT_FALSE(hostDocument.hasChildNodes());
}

} // namespace

// A hostile document nests as deep as it is long: the natives' walks (text form, clone, id map,
// attribute copies) and the teardown of its objects use no recursion.
TEST(LegacyXMLNatives, DeepDocumentsNeedNoRecursion)
{
    XMLFixture f;
    std::string text;
    // None of the 10000 elements is closed, so each is nested in the one before. The parse ends
    // with -9 but keeps the tree it built.
    for (int i = 0; i < 10000; ++i)
        text += "<a id=\"x\">";
    ScriptObject* doc = f.xml(text.c_str());
    EXPECT_EQ(f.read(doc, "status"), "-9");
    // All elements share the id "x" and the last one parsed takes the entry, so the map gives the
    // innermost element without a walk down.
    ScriptObject* deepest = f.node(f.node(doc, "idMap"), "x");
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(f.read(deepest, "firstChild"), "null");
    // Changes the outermost element only, so the copy can be told apart from a fresh parse of the
    // same text.
    f.node(f.node(doc, "firstChild"), "attributes")->setVariableByName("y", f.player.string("1"), 0);
    ScriptObject* copy
        = f.player.callMember(f.node(doc, "firstChild"), "cloneNode", { f.player.boolean(true) }).getObject();
    ASSERT_NE(copy, nullptr);
    std::string form = f.call(copy, "toString");
    // The added attribute comes before the parsed one. The 21 characters are the 16 of the first
    // tag, y included, and the 5 of "<a id" from the second.
    EXPECT_EQ(form.substr(0, 21), "<a y=\"1\" id=\"x\"><a id");
    // The document has this one root and no declaration, so its text is as long as that of the
    // root's copy. Equal sizes show that no level was lost.
    EXPECT_EQ(form.size(), f.call(doc, "toString").size());
}
