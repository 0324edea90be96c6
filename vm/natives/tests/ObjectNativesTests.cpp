#include "NativesFixture.h"

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/library/Object/ObjectNatives.h"
#include "vm/library/Object/ObjectScript.h"

#include <map>
#include <set>
#include <string>

namespace pondrak::testing {
namespace {

// An object model over test objects: each object has declared names (its traits' public
// bindings, bases included), dynamic properties with their enumerable flag, and a prototype
// link. Builtin classes bind the names listed for them.
class TestObjectModel : public ObjectModel {
public:
    struct Entry {
        std::set<std::string> declared;
        std::map<std::string, bool> dynamic; // name -> enumerable
        Atom prototype { nullObjectAtom };
    };

    bool bindsPublicly(ScriptObject* object, String* name) override
    {
        return entries[object].declared.count(CoreTest::utf8(name));
    }
    bool builtinBindsPublicly(BuiltinClassId id, String* name) override
    {
        return builtinNames[id].count(CoreTest::utf8(name));
    }
    bool hasAtomProperty(ScriptObject* object, Atom name) override
    {
        return entries[object].dynamic.count(nameOf(name));
    }
    bool getAtomPropertyIsEnumerable(ScriptObject* object, Atom name) override
    {
        auto& dynamic = entries[object].dynamic;
        auto found = dynamic.find(nameOf(name));
        return found != dynamic.end() && found->second;
    }
    void setAtomPropertyIsEnumerable(ScriptObject* object, Atom name, bool enumerable) override
    {
        auto& dynamic = entries[object].dynamic;
        auto found = dynamic.find(nameOf(name));
        if (found != dynamic.end())
            found->second = enumerable;
    }
    String* formatObjectString(ScriptObject* object) override { return object->toString(); }
    Atom prototypeLink(ScriptObject* object) override { return entries[object].prototype; }
    Atom builtinPrototype(BuiltinClassId id) override { return builtinPrototypes[id]; }
    Atom newPlainObject() override
    {
        ++plainObjectsMade;
        return plainObject;
    }

    std::map<ScriptObject*, Entry> entries;
    std::map<BuiltinClassId, std::set<std::string>> builtinNames;
    std::map<BuiltinClassId, Atom> builtinPrototypes;
    Atom plainObject { nullObjectAtom };
    int plainObjectsMade { 0 };

private:
    static std::string nameOf(Atom name) { return CoreTest::utf8(static_cast<String*>(atomPointer(name))); }
};

class ObjectNativesTest : public NativesTest {
protected:
    void SetUp() override
    {
        NativesTest::SetUp();
        objectPrototype = newObject("[object Object]");
        numberPrototype = newObject("0");
        model.entries[numberPrototype].prototype = objectPrototype->toAtom();
        model.builtinPrototypes[BuiltinClassId::Number] = numberPrototype->toAtom();
        model.builtinNames[BuiltinClassId::String] = { "length" };
        model.plainObject = newObject("[object Object]")->toAtom();
        objectClass = std::make_unique<ObjectClass>(toplevel.get(), &model);
    }
    void TearDown() override
    {
        objectClass.reset();
        NativesTest::TearDown();
    }
    ScriptObject* newObject(const char* text)
    {
        return new (gc.get()) TestObject(&objectTraits, undefinedAtom, str(text));
    }
    Atom namespaceAtom() { return core->newNamespaceFromURI(str("urn:x"), 0)->toAtom(); }

    TestObjectModel model;
    ScriptObject* objectPrototype { nullptr };
    ScriptObject* numberPrototype { nullptr };
    std::unique_ptr<ObjectClass> objectClass;
};

TEST_F(ObjectNativesTest, CallingOrConstructingHandsBackAnyArgumentButNullAndUndefined)
{
    Atom object = newObject("o")->toAtom();
    struct Case {
        const char* what;
        int32_t argc;
        Atom argument;
        bool handedBack;
    };
    const Case cases[] = {
        { "the number 5", 1, AvmCore::intToAtom(5), true },
        { "a string", 1, strAtom("s"), true },
        { "false", 1, falseAtom, true },
        { "an object", 1, object, true },
        { "null", 1, nullObjectAtom, false },
        { "undefined", 1, undefinedAtom, false },
        { "no argument", 0, undefinedAtom, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Atom argv[2] = { nullObjectAtom, c.argument };
        Atom expected = c.handedBack ? c.argument : model.plainObject;
        int before = model.plainObjectsMade;
        EXPECT_EQ(objectClass->construct(c.argc, argv), expected);
        EXPECT_EQ(objectClass->call(c.argc, argv), expected);
        EXPECT_EQ(model.plainObjectsMade - before, c.handedBack ? 0 : 2);
    }
}

TEST_F(ObjectNativesTest, HasOwnPropertyAsksBindingsThenDynamicProperties)
{
    ScriptObject* sealed = newObject("s");
    model.entries[sealed].declared = { "inheritedMethod" };
    model.entries[sealed].prototype = objectPrototype->toAtom();
    model.entries[objectPrototype].dynamic["onPrototypeOnly"] = true;
    ScriptObject* dynamic = newObject("d");
    model.entries[dynamic].dynamic["own"] = true;
    model.entries[dynamic].dynamic["null"] = false;
    struct Case {
        const char* what;
        Atom receiver;
        String* name;
        bool expected;
    };
    const Case cases[] = {
        { "a binding of a base class", sealed->toAtom(), str("inheritedMethod"), true },
        { "a name only on the prototype", sealed->toAtom(), str("onPrototypeOnly"), false },
        { "a dynamic property", dynamic->toAtom(), str("own"), true },
        { "a null name tests \"null\"", dynamic->toAtom(), nullptr, true },
        { "a null name elsewhere", sealed->toAtom(), nullptr, false },
        { "a string's length", strAtom("abc"), str("length"), true },
        { "a string's other names", strAtom("abc"), str("own"), false },
        { "a number", AvmCore::intToAtom(3), str("length"), false },
        { "undefined", undefinedAtom, str("length"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(objectClass->_hasOwnProperty(c.receiver, c.name), c.expected);
    }
}

TEST_F(ObjectNativesTest, PropertyIsEnumerableByReceiverKind)
{
    ScriptObject* object = newObject("o");
    model.entries[object].dynamic["shown"] = true;
    model.entries[object].dynamic["hidden"] = false;
    struct Case {
        const char* what;
        Atom receiver;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        { "an enumerable dynamic property", object->toAtom(), "shown", true },
        { "a hidden dynamic property", object->toAtom(), "hidden", false },
        { "a missing property", object->toAtom(), "missing", false },
        { "a namespace's uri", namespaceAtom(), "uri", true },
        { "a namespace's prefix", namespaceAtom(), "prefix", true },
        { "a namespace's other names", namespaceAtom(), "length", false },
        { "a string's length", strAtom("abc"), "length", false },
        { "a number", AvmCore::intToAtom(1), "uri", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(objectClass->_propertyIsEnumerable(c.receiver, str(c.name)), c.expected);
    }
}

TEST_F(ObjectNativesTest, SetPropertyIsEnumerableForwardsForObjectsAndRefusesOthers)
{
    ScriptObject* object = newObject("o");
    model.entries[object].dynamic["toString"] = true;
    objectClass->_setPropertyIsEnumerable(object->toAtom(), str("toString"), false);
    EXPECT_FALSE(objectClass->_propertyIsEnumerable(object->toAtom(), str("toString")));

    attachDebugger();
    for (Atom receiver : { strAtom("abc"), AvmCore::intToAtom(5), trueAtom }) {
        RaisedError error = raised([&] { objectClass->_setPropertyIsEnumerable(receiver, str("p"), true); });
        EXPECT_EQ(error.classId, int32_t(BuiltinClassId::ReferenceError));
        EXPECT_EQ(error.message, "Error #1056: Cannot create property p on class Object.");
    }
}

TEST_F(ObjectNativesTest, IsPrototypeOfWalksTheChainFromTheValuesPrototype)
{
    ScriptObject* child = newObject("c");
    model.entries[child].prototype = objectPrototype->toAtom();
    struct Case {
        const char* what;
        Atom receiver;
        Atom value;
        bool expected;
    };
    const Case cases[] = {
        { "the direct prototype", objectPrototype->toAtom(), child->toAtom(), true },
        { "an object is not its own prototype", child->toAtom(), child->toAtom(), false },
        { "Object.prototype of the number 5", objectPrototype->toAtom(), AvmCore::intToAtom(5), true },
        { "Number.prototype of 1.5", numberPrototype->toAtom(), core->doubleToAtom(1.5), true },
        { "a prototype outside the chain", numberPrototype->toAtom(), child->toAtom(), false },
        { "null", objectPrototype->toAtom(), nullObjectAtom, false },
        { "undefined", objectPrototype->toAtom(), undefinedAtom, false },
        { "a string without a known prototype", objectPrototype->toAtom(), strAtom("s"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(objectClass->_isPrototypeOf(c.receiver, c.value), c.expected);
    }
}

TEST_F(ObjectNativesTest, ToStringNamesTheClassOfPrimitivesAndAsksObjects)
{
    struct Case {
        Atom receiver;
        const char* expected;
    };
    const Case cases[] = {
        { AvmCore::intToAtom(3), "[object Number]" },
        { core->doubleToAtom(1.5), "[object Number]" },
        { strAtom(""), "[object String]" },
        { trueAtom, "[object Boolean]" },
        { namespaceAtom(), "[object Namespace]" },
        { newObject("[class Foo]")->toAtom(), "[class Foo]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(objectClass->_toString(c.receiver)), c.expected);

    attachDebugger();
    RaisedError onNull = raised([&] { objectClass->_toString(nullObjectAtom); });
    EXPECT_EQ(onNull.classId, int32_t(BuiltinClassId::TypeError));
    EXPECT_EQ(onNull.message, "Error #1009: Cannot access a property or method of a null object reference.");
    RaisedError onUndefined = raised([&] { objectClass->_toString(undefinedAtom); });
    EXPECT_EQ(onUndefined.classId, int32_t(BuiltinClassId::TypeError));
    EXPECT_EQ(onUndefined.message, "Error #1010: A term is undefined and has no properties.");
}

TEST_F(ObjectNativesTest, NamespaceTextIsTheUriOrEmptyOnThePrototype)
{
    ObjectScript script(toplevel.get());
    Atom prototype = newObject("ns prototype")->toAtom();
    EXPECT_EQ(utf8(script.namespaceText(namespaceAtom(), prototype)), "urn:x");
    EXPECT_EQ(utf8(script.namespaceText(prototype, prototype)), "");

    attachDebugger();
    struct Case {
        Atom receiver;
        int32_t errorId;
    };
    const Case cases[] = { { nullObjectAtom, 1009 }, { undefinedAtom, 1009 }, { strAtom("urn:x"), 1034 },
        { newObject("o")->toAtom(), 1034 } };
    for (const Case& c : cases) {
        RaisedError error = raised([&] { script.namespaceText(c.receiver, prototype); });
        EXPECT_EQ(error.classId, int32_t(BuiltinClassId::TypeError));
        EXPECT_EQ(error.message.substr(0, 11), "Error #" + std::to_string(c.errorId));
    }
}

} // namespace
} // namespace pondrak::testing
