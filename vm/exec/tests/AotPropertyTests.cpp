/*
 * Checks how property access from compiled code picks its route: by atom key, by completed
 * multiname, by element index, or to an error. Three recording objects override the virtual
 * accessors, so a test calls a helper and then reads which override ran and with what. The helpers
 * get the fixture's frame, and the errors they raise are compared as integer atoms of their
 * numbers.
 */
#include "vm/exec/tests/ExecCoreFixture.h"

#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/execution/AotProperties.h"

#include <limits>
#include <string>
#include <vector>

namespace pondrak::test {
namespace {

// An object that records the keys of its atom-keyed accesses, as a dictionary sees them.
class KeyedObject : public testing::TestObject {
public:
    using TestObject::TestObject;
    Atom getAtomProperty(Atom name) override { return record("get", name); }
    void setAtomProperty(Atom name, Atom value) override
    {
        record("set", name);
        // Kept apart from the key, so the test can tell that key and value were not swapped on the
        // way.
        stored = value;
    }
    bool deleteAtomProperty(Atom name) override
    {
        record("delete", name);
        return true;
    }

    std::vector<std::string> accesses;
    Atom lastKey { 0 };
    Atom stored { 0 };

private:
    Atom record(const char* kind, Atom key)
    {
        accesses.push_back(kind);
        // The raw atom is kept, which lets the test see whether an object key arrived as itself or
        // as its string.
        lastKey = key;
        // A value the test can recognise as the getter's result; the set and delete overrides drop
        // it.
        return AvmCore::intToAtom(5);
    }
};

// An object that records the multinames of its reads.
class NamedObject : public testing::TestObject {
public:
    using TestObject::TestObject;
    Atom getMultinameProperty(const Multiname& name) override
    {
        // The parts are copied out because the reference may be to a name that lives only as long
        // as the call.
        seenName = name.name();
        seenNamespace = name.singleNamespace();
        seenFlags = name.flags();
        return trueAtom;
    }

    String* seenName { nullptr };
    Namespace* seenNamespace { nullptr };
    uint32_t seenFlags { 0 };
};

// An object that records whether an access went to its elements or to a named property.
class ElementObject : public testing::TestObject {
public:
    using TestObject::TestObject;
    // Elements and names are recorded under different prefixes, since index 7 and a property named
    // 7 would otherwise read the same.
    Atom getUintProperty(uint32_t index) override { return record("element " + std::to_string(index)); }
    void setUintProperty(uint32_t index, Atom) override { record("element " + std::to_string(index)); }
    Atom getMultinameProperty(const Multiname& name) override { return record("name " + text(name.name())); }
    void setMultinameProperty(const Multiname& name, Atom) override { record("name " + text(name.name())); }

    std::string last;

private:
    Atom record(std::string access)
    {
        last = std::move(access);
        return trueAtom;
    }
    // Narrows each code unit to a char, which is enough for the ASCII digits, signs and NaN that
    // these tests produce.
    static std::string text(String* string)
    {
        std::string out;
        for (int32_t i = 0; i < string->length(); i++)
            out.push_back(char(string->charAt(i)));
        return out;
    }
};

class AotPropertyTest : public AotMemberTest {
protected:
    Multiname runtimeName()
    {
        Multiname name(core->publicNamespace(), nullptr);
        // Adds to the flags the constructor set instead of replacing them. The name stays null
        // until a helper fills it from the operand.
        name.setFlags(name.flags() | Multiname::RuntimeName);
        return name;
    }
};

TEST_F(AotPropertyTest, DictionariesTakeObjectNamesAsKeys)
{
    Traits* dictionaryType = type("Dictionary");
    // The mark is on the traits, so it must be set on the type for the helpers to treat its
    // instances as dictionaries.
    dictionaryType->setDictionary();
    auto* dictionary = new (gc) KeyedObject(dictionaryType, undefinedAtom, nullptr);
    Atom key = instance(shape);
    Multiname name = runtimeName();
    EXPECT_EQ(aotGetPropertyRuntimeName(&frame, &name, dictionary->toAtom(), key), AvmCore::intToAtom(5));
    aotSetPropertyRuntimeName(&frame, &name, dictionary->toAtom(), key, trueAtom);
    EXPECT_EQ(aotDeletePropertyRuntimeName(&frame, &name, dictionary->toAtom(), key), trueAtom);
    // Three entries in this order show that each helper made exactly one keyed access and that
    // none fell back to a multiname.
    EXPECT_EQ(dictionary->accesses, (std::vector<std::string> { "get", "set", "delete" }));
    EXPECT_EQ(dictionary->lastKey, key) << "the object itself is the key, not its string";
    EXPECT_EQ(dictionary->stored, trueAtom);
}

TEST_F(AotPropertyTest, RuntimeNamesAndNamespacesCompleteTheName)
{
    auto* object = new (gc) NamedObject(shape, undefinedAtom, nullptr);
    // The template is passed to the helper by pointer, and the object sees a completed name: 12
    // becomes the string 12 and the RuntimeName flag is gone.
    Multiname name = runtimeName();
    // Any other receiver, or a dictionary with a primitive name, takes the name's string.
    EXPECT_EQ(aotGetPropertyRuntimeName(&frame, &name, object->toAtom(), AvmCore::intToAtom(12)), trueAtom);
    EXPECT_TRUE(object->seenName->equalsLatin1("12"));
    EXPECT_FALSE(object->seenFlags & Multiname::RuntimeName);

    Namespace* ns = core->newNamespaceFromURI(core->internStringLatin1("urn:a"), Namespace::Public);
    Multiname qualified(core->publicNamespace(), core->internStringLatin1("x"));
    // The template already holds the public namespace, so finding urn:a afterwards proves that the
    // operand replaced it.
    qualified.setFlags(qualified.flags() | Multiname::RuntimeNamespace);
    // The namespace operand comes before the receiver here, while the runtime name helpers take
    // the receiver first. Both are atoms, so the compiler would not notice a swap.
    EXPECT_EQ(aotGetPropertyRuntimeNamespace(&frame, &qualified, ns->toAtom(), object->toAtom()), trueAtom);
    EXPECT_TRUE(object->seenName->equalsLatin1("x"));
    ASSERT_NE(object->seenNamespace, nullptr);
    EXPECT_TRUE(object->seenNamespace->uri()->equalsLatin1("urn:a"));
    EXPECT_FALSE(object->seenFlags & (Multiname::RuntimeNamespace | Multiname::NamespaceSetFlag));
}

TEST_F(AotPropertyTest, NullAndUndefinedReceiversRaiseTheirErrors)
{
    Multiname name(core->publicNamespace(), core->internStringLatin1("x"));
    for (const NullishCase& c : kNullAndUndefined) {
        EXPECT_EQ(thrownBy(core, [&] { aotGetProperty(&frame, &name, c.value); }), AvmCore::intToAtom(c.error));
        EXPECT_EQ(
            thrownBy(core, [&] { aotSetProperty(&frame, &name, c.value, trueAtom); }), AvmCore::intToAtom(c.error));
        EXPECT_EQ(toplevel->errorClass, BuiltinClassId::TypeError);
    }
}

TEST_F(AotPropertyTest, OperandChecksOfDeleteAndRuntimeNamespaces)
{
    Multiname name = runtimeName();
    Atom list = instance(type("XMLList", nullptr, BUILTIN_xmlList));
    EXPECT_EQ(thrownBy(core, [&] { aotDeletePropertyRuntimeName(&frame, &name, list, string("a")); }),
        AvmCore::intToAtom(1119));
    EXPECT_EQ(toplevel->errorClass, BuiltinClassId::TypeError);
    // A primitive cannot lose a property.
    EXPECT_EQ(thrownBy(core, [&] { aotDeletePropertyRuntimeName(&frame, &name, AvmCore::intToAtom(1), string("a")); }),
        AvmCore::intToAtom(1120));
    EXPECT_EQ(toplevel->errorClass, BuiltinClassId::ReferenceError);

    Multiname qualified(core->publicNamespace(), core->internStringLatin1("x"));
    // A string is not converted to a namespace, and an object that is not a Namespace is refused
    // just like null. The receiver is valid in each round, so the error can come only from the
    // namespace operand.
    for (Atom notANamespace : { string("ns"), nullObjectAtom, instance(shape) }) {
        EXPECT_EQ(
            thrownBy(core, [&] { aotGetPropertyRuntimeNamespace(&frame, &qualified, notANamespace, instance(shape)); }),
            AvmCore::intToAtom(1080));
    }
    // Descendants exist only for objects.
    EXPECT_EQ(thrownBy(core, [&] { aotGetDescendants(&frame, &qualified, AvmCore::intToAtom(1)); }),
        AvmCore::intToAtom(1016));
}

TEST_F(AotPropertyTest, IndexesThatAreNotElementIndexesNameProperties)
{
    auto* object = new (gc) ElementObject(shape, undefinedAtom, nullptr);
    struct Case {
        double index;
        const char* access;
    };
    // An index is an element when it is a whole number from 0 to 4294967295, the largest uint32_t.
    // One more, 4294967296, no longer fits and becomes a name, as do negative, fractional and NaN
    // indexes. Minus zero equals 0 and therefore reaches element 0.
    const Case cases[] = {
        { 0, "element 0" },
        { -0.0, "element 0" },
        { 7, "element 7" },
        { 4294967295.0, "element 4294967295" },
        { 4294967296.0, "name 4294967296" },
        { -1, "name -1" },
        { 1.5, "name 1.5" },
        { std::numeric_limits<double>::quiet_NaN(), "name NaN" },
    };
    for (const Case& c : cases) {
        // Both read overrides return trueAtom, so the result only shows that it was passed
        // through; the route is visible in last.
        EXPECT_EQ(aotGetIndexedDouble(&frame, object, c.index), trueAtom);
        EXPECT_EQ(object->last, c.access) << c.index;
        // Without this the write could pass on the text that the read left behind.
        object->last.clear();
        aotSetIndexedDouble(&frame, object, c.index, trueAtom);
        EXPECT_EQ(object->last, c.access) << c.index;
    }
    aotGetIndexedInt(&frame, object, -3);
    EXPECT_EQ(object->last, "name -3");
    aotSetIndexedInt(&frame, object, 3, trueAtom);
    EXPECT_EQ(object->last, "element 3");
    // The same bits as -1 in a signed int, so a helper that went through int32_t would name a
    // property instead.
    aotGetIndexedUint(&frame, object, 4294967295u);
    EXPECT_EQ(object->last, "element 4294967295");
    // Takes the receiver as an atom, unlike the indexed helpers, which take the object pointer.
    aotGetPropertyInt(&frame, object->toAtom(), -3);
    EXPECT_EQ(object->last, "name -3");
    // Primitives read through their prototype, and cannot be written.
    EXPECT_EQ(thrownBy(core, [&] { aotSetPropertyUint(&frame, AvmCore::intToAtom(5), 1, trueAtom); }),
        AvmCore::intToAtom(1056));
    EXPECT_EQ(toplevel->errorClass, BuiltinClassId::ReferenceError);
    aotSetIndexedUint(&frame, object, 2, trueAtom);
    EXPECT_EQ(object->last, "element 2");

    // The receiver is a bare pointer here, so null can't be told from undefined and 1009 is the
    // error for a missing object.
    EXPECT_EQ(thrownBy(core, [&] { aotGetIndexedUint(&frame, nullptr, 0); }), AvmCore::intToAtom(1009));
    EXPECT_EQ(thrownBy(core, [&] { aotSetIndexedInt(&frame, nullptr, 0, trueAtom); }), AvmCore::intToAtom(1009));
}

} // namespace
} // namespace pondrak::test
