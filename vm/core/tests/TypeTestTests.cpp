/*
 * Tests type checks and E4X equality on type graphs built by hand. type() creates a Traits under
 * an optional base, instanceOf() makes an object atom of one, and isOfType is then asked about
 * pairs of atom and type. Primitive atoms are checked from a table; objects go through the
 * supertype chain, where deep types and interfaces need the secondary list and its remembered
 * results. The last test wraps E4X nodes in small script objects, so that node identity, structure
 * and text can be varied independently when strict and loose equality are compared.
 */
#include "tests/support/CoreFixture.h"

#include "vm/core/E4XNode.h"
#include "vm/core/Namespace.h"

namespace pondrak::testing {
namespace {

class TypeTest : public CoreTest {
protected:
    Traits* type(
        const char* name, Traits* base, uint8_t builtin = BUILTIN_none, Traits::Kind kind = Traits::Kind::Class)
    {
        // The fixture's vector owns the traits through unique pointers, so the raw pointer
        // returned here stays valid when the vector grows.
        traits.push_back(std::make_unique<Traits>(interned(name), core->publicNamespace(), base, builtin, kind));
        return traits.back().get();
    }
    Atom instanceOf(Traits* t) { return (new (gc.get()) TestObject(t, undefinedAtom, str("instance")))->toAtom(); }
};

TEST_F(TypeTest, PrimitivesByTheAcceptTable)
{
    Traits* object = type("Object", nullptr, BUILTIN_object);
    Traits* number = type("Number", object, BUILTIN_number);
    Traits* intType = type("int", object, BUILTIN_int);
    Traits* uintType = type("uint", object, BUILTIN_uint);
    Traits* string = type("String", object, BUILTIN_string);
    Traits* boolean = type("Boolean", object, BUILTIN_boolean);
    Traits* nullType = type("null", nullptr, BUILTIN_null);
    Traits* voidType = type("void", nullptr, BUILTIN_void);
    Traits* nsType = type("Namespace", object, BUILTIN_namespace);

    Atom ns = core->publicNamespace()->toAtom();
    struct Case {
        Atom atom;
        Traits* type;
        bool accepted;
    };
    // Null and undefined match their own types here but not Object, and atom 0 also counts as
    // null. Numbers are judged by value, not by how they are stored: the double 4294967295.0 is a
    // uint while 4294967296 is one too large, and 3e9 is no int because it exceeds 2147483647.
    // Nothing is converted, so the string 5 is no Number.
    const Case cases[] = {
        { nullObjectAtom, nullType, true },
        { nullObjectAtom, object, false },
        { 0, nullType, true },
        { undefinedAtom, voidType, true },
        { undefinedAtom, object, false },
        { strAtom("s"), string, true },
        { strAtom("s"), object, true },
        { strAtom("5"), number, false },
        { ns, nsType, true },
        { ns, object, true },
        { trueAtom, boolean, true },
        { trueAtom, number, false },
        { AvmCore::intToAtom(-1), number, true },
        { AvmCore::intToAtom(-1), intType, true },
        { AvmCore::intToAtom(-1), uintType, false },
        { AvmCore::uintToAtom(4294967295u), uintType, true },
        { AvmCore::uintToAtom(4294967295u), intType, false },
        { core->int64ToAtom(4294967296), uintType, false },
        { core->doubleToAtom(4294967295.0), uintType, true },
        { core->doubleToAtom(2.5), uintType, false },
        { core->doubleToAtom(2.5), intType, false },
        { core->doubleToAtom(-1.5), uintType, false },
        { core->nanAtom(), intType, false },
        { core->doubleToAtom(3e9), intType, false },
        { core->doubleToAtom(2.5), number, true },
        { strAtom("s"), nullptr, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(core->isOfType(c.atom, c.type), c.accepted)
            << text(c.atom) << " is " << (c.type ? utf8(c.type->name()) : "*");
}

TEST_F(TypeTest, ObjectsBySupertypeDisplayAndSecondaryList)
{
    Traits* object = type("Object", nullptr, BUILTIN_object);
    Traits* chain = object;
    // levels[i] lies i steps below Object, up to 11, so the chain runs past the depth that has
    // display positions of its own.
    std::vector<Traits*> levels { object };
    for (int i = 1; i < 12; i++) {
        chain = type(("Level" + std::to_string(i)).c_str(), chain);
        levels.push_back(chain);
    }
    Atom deepest = instanceOf(chain);
    for (Traits* level : levels)
        EXPECT_TRUE(core->isOfType(deepest, level)) << utf8(level->name());
    // An object of a supertype is not accepted by types further down, whether near or deep in the
    // chain.
    EXPECT_FALSE(core->isOfType(instanceOf(levels[3]), levels[4]));
    EXPECT_FALSE(core->isOfType(instanceOf(levels[3]), levels[10]));
    // Level10 is too deep for a display slot, yet the loop above must still accept it as a
    // supertype.
    EXPECT_EQ(levels[10]->displayPosition(), Traits::kSecondaryPosition);

    // An interface is a secondary supertype; hits and misses are remembered.
    Traits* iface = type("IThing", nullptr, BUILTIN_none, Traits::Kind::Interface);
    Traits* other = type("IOther", nullptr, BUILTIN_none, Traits::Kind::Interface);
    Traits* iface2 = type("IDeep", levels[9]); // deep: secondary position
    Traits* secondary[] = { iface, nullptr };
    Traits* implementor = type("Thing", object);
    implementor->setSecondarySupertypes(secondary);
    Atom thing = instanceOf(implementor);
    EXPECT_EQ(iface2->displayPosition(), Traits::kSecondaryPosition);
    EXPECT_TRUE(core->isOfType(thing, object));
    EXPECT_FALSE(core->isOfType(thing, levels[1]));
    EXPECT_FALSE(core->isOfType(thing, iface2));
    // The first call can record the miss and the second answer from it; a miss leaves
    // lastSecondaryHit null.
    EXPECT_FALSE(core->isOfType(thing, other));
    EXPECT_FALSE(core->isOfType(thing, other));
    EXPECT_EQ(implementor->lastSecondaryHit(), nullptr);
    EXPECT_TRUE(core->isOfType(thing, iface));
    EXPECT_EQ(implementor->lastSecondaryHit(), iface);
    EXPECT_FALSE(core->isOfType(thing, other)) << "after a hit, the remembered miss still answers";
}

TEST_F(TypeTest, BuiltinTypeQueriesAndTypeof)
{
    Traits* object = type("Object", nullptr, BUILTIN_object);
    Traits* function = type("Function", object, BUILTIN_function);
    Traits* closure = type("MethodClosure", function, BUILTIN_methodClosure);
    Traits* dictionary = type("Dictionary", object);
    dictionary->setDictionary();
    // Function is registered with the core before typeof runs. The closure's type derives from it
    // and answers function, while a plain object answers object.
    core->builtinTraits().functionTraits = function;

    Atom f = instanceOf(closure);
    EXPECT_EQ(utf8(core->typeofAtom(f)), "function");
    EXPECT_EQ(utf8(core->typeofAtom(instanceOf(object))), "object");
    EXPECT_TRUE(AvmCore::isObjectOfBuiltinType(f, BUILTIN_methodClosure));
    // Builtin queries compare the object's own type and ignore its bases, so a closure is no
    // Function here. The plural form takes a mask with one bit per builtin.
    EXPECT_FALSE(AvmCore::isObjectOfBuiltinType(f, BUILTIN_function));
    EXPECT_TRUE(AvmCore::isObjectOfBuiltinTypes(f, (1u << BUILTIN_function) | (1u << BUILTIN_methodClosure)));
    // A string atom is not an object, so this is false even for the matching builtin.
    EXPECT_FALSE(AvmCore::isObjectOfBuiltinType(strAtom("s"), BUILTIN_string));
    EXPECT_TRUE(AvmCore::isDictionary(instanceOf(dictionary)));
    EXPECT_FALSE(AvmCore::isDictionary(f));
    EXPECT_FALSE(AvmCore::isDictionary(nullObjectAtom));
    EXPECT_FALSE(AvmCore::isXML(f));
    EXPECT_FALSE(AvmCore::isXMLList(f));
    EXPECT_EQ(AvmCore::atomToXMLNode(f), nullptr);
}

// E4X values as the equality operators see them: an XML value is a wrapper of a node, an
// XMLList value answers == itself.
class TestXML : public ScriptObject {
public:
    TestXML(Traits* traits, E4XNode* node, String* text)
        : ScriptObject(traits)
        , m_node(node)
        , m_text(text)
    {
    }
    // The text comes from the constructor, not from the node, so a wrapper can disagree with its
    // node.
    Atom defaultValue() override { return m_text->toAtom(); }
    String* toString() override { return m_text; }
    E4XNode* xmlNode() const override { return m_node; }

private:
    E4XNode* m_node;
    String* m_text;
};

class TestXMLList : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom defaultValue() override { return undefinedAtom; }
    String* toString() override { return nullptr; }
    // Records the operand and answers true whatever it is, so a true result together with asked
    // shows that equality was left to the list.
    Atom xmlListEquals(Atom other) override
    {
        asked = other;
        return trueAtom;
    }
    Atom asked { 0 };
};

TEST_F(TypeTest, E4XEquality)
{
    Traits* object = type("Object", nullptr, BUILTIN_object);
    Traits* xmlType = type("XML", object, BUILTIN_xml);
    Traits* listType = type("XMLList", object, BUILTIN_xmlList);
    Traits* qnameType = type("QName", object, BUILTIN_qName);
    grumel::GC* g = core->gc();
    // Wraps one child in a new element. A text child gives simple content; an element child gives
    // complex content.
    auto element = [&](const char* name, E4XNode* child) {
        E4XElement* e = E4XElement::create(g);
        e->setQName(core, interned(name), nullptr);
        e->appendChild(child);
        return e;
    };
    E4XNode* simpleNode = element("a", E4XText::create(g, str("5")));
    E4XNode* complexNode = element("a", element("b", E4XText::create(g, str("x"))));
    E4XNode* sameShape = element("a", element("b", E4XText::create(g, str("x"))));
    E4XNode* attributeNode = E4XAttribute::create(g, str("5"));

    auto* simple = new (gc.get()) TestXML(xmlType, simpleNode, str("5"));
    // Shares simple's node but carries other text, so strict equality can hold only by comparing
    // nodes.
    auto* sameNode = new (gc.get()) TestXML(xmlType, simpleNode, str("other"));
    auto* attribute = new (gc.get()) TestXML(xmlType, attributeNode, str("5"));
    auto* complex = new (gc.get()) TestXML(xmlType, complexNode, str("<a><b>x</b></a>"));
    auto* twin = new (gc.get()) TestXML(xmlType, sameShape, str("<a><b>x</b></a>"));

    EXPECT_EQ(AvmCore::atomToXMLNode(simple->toAtom()), simpleNode);
    EXPECT_TRUE(AvmCore::isXML(simple->toAtom()));
    EXPECT_EQ(core->strictEquals(simple->toAtom(), sameNode->toAtom()), trueAtom) << "one node, two wrappers";
    EXPECT_EQ(core->strictEquals(simple->toAtom(), attribute->toAtom()), falseAtom);
    EXPECT_EQ(core->strictEquals(complex->toAtom(), twin->toAtom()), falseAtom) << "two nodes of one shape";
    EXPECT_EQ(core->equals(attribute->toAtom(), simple->toAtom()), trueAtom) << "attribute against simple content";
    EXPECT_EQ(core->equals(complex->toAtom(), simple->toAtom()), falseAtom);
    EXPECT_EQ(core->equals(complex->toAtom(), twin->toAtom()), trueAtom) << "structural equality";
    // The node holds the text 5, so the string 5 equals it and 6 does not; the two checks put the
    // XML value on either side.
    EXPECT_EQ(core->equals(simple->toAtom(), strAtom("5")), trueAtom) << "simple content compares as text";
    EXPECT_EQ(core->equals(strAtom("6"), simple->toAtom()), falseAtom);
    EXPECT_EQ(utf8(core->typeofAtom(simple->toAtom())), "xml");

    auto* list = new (gc.get()) TestXMLList(listType);
    EXPECT_TRUE(AvmCore::isXMLList(list->toAtom()));
    EXPECT_FALSE(AvmCore::isXML(list->toAtom()));
    // The list stands on the right, yet it is the one asked, with the left operand as argument.
    EXPECT_EQ(core->equals(AvmCore::intToAtom(1), list->toAtom()), trueAtom);
    EXPECT_EQ(list->asked, AvmCore::intToAtom(1));
    EXPECT_EQ(utf8(core->typeofAtom(list->toAtom())), "xml");

    String* local = interned("n");
    // q1 and q2 are distinct objects with equal uri and local name: loose equality compares the
    // names, strict equality the objects. q3 differs in the local name alone.
    auto* q1 = new (gc.get()) TestQName(qnameType, str("http://q"), local);
    auto* q2 = new (gc.get()) TestQName(qnameType, str("http://q"), local);
    auto* q3 = new (gc.get()) TestQName(qnameType, str("http://q"), interned("m"));
    EXPECT_EQ(core->equals(q1->toAtom(), q2->toAtom()), trueAtom);
    EXPECT_EQ(core->strictEquals(q1->toAtom(), q2->toAtom()), falseAtom);
    EXPECT_EQ(core->equals(q1->toAtom(), q3->toAtom()), falseAtom);
    EXPECT_EQ(AvmCore::atomToQName(q1->toAtom()), q1);
    // The new namespace takes its uri from the QName, and its prefix is left undefined.
    Namespace* fromQName = core->newNamespaceFromAtom(q1->toAtom(), Namespace::Public);
    EXPECT_EQ(utf8(fromQName->uri()), "http://q");
    EXPECT_EQ(fromQName->prefix(), undefinedAtom);
}

} // namespace
} // namespace pondrak::testing
