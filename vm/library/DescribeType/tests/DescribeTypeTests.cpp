// describeType and describeTypeJSON of the library's own classes, compared with the documents
// they must give, and the qualified name functions.

#include "vm/library/XML/tests/E4XFixture.h"

#include "abc/corelib.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/PoolObject.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/DescribeType/DescribeTypeFlags.h"
#include "vm/library/DescribeType/DescribeTypeNatives.h"
#include "vm/library/Array/ArrayNatives.h"

#include <functional>
#include <map>
#include <string>

namespace pondrak::test {
namespace {

using namespace describetype;

// Offers two ways to the description: describe runs the library's function that gives XML, and
// json calls the native directly and prints its tree. Both take the same flags, so a test can look
// at a type from either side.
class DescribeTypeTest : public E4XTest {
protected:
    XMLObject* describe(Atom value, uint32_t flags)
    {
        PoolObject* pool = core->builtinPool();
        // The library function is called directly from C++, so the environment it expects is made
        // by hand from its method in the builtin block. It is a local and lives until the call has
        // returned.
        MethodEnv env(pool->methods[corelib::methodIndex_pondrak_describeType].get(), toplevel, nullptr);
        XMLObject* made = nullptr;
        // The call runs inside errorOf, so an error raised by the script side comes back as a
        // number. The result stays null in that case, and the caller receives that null.
        int32_t error = errorOf([&] {
            made = corelib::pondrak_describeType(toplevel->tables().objects.global, value, flags, &env);
        });
        EXPECT_EQ(error, 0);
        return made;
    }
    // The tree as JSON text with the keys of each object in alphabetical order.
    std::string json(Atom value, uint32_t flags)
    {
        ScriptObject* global = toplevel->tables().objects.global;
        return canonical(DescribeTypeClass::describeTypeJSON(global, value, flags));
    }
    // Gives one fixed text for a tree by calling itself on elements and members. The tests for
    // null and booleans come first, because the next test would print any other value that is not
    // an object as a quoted string.
    std::string canonical(Atom value)
    {
        if (value == nullObjectAtom || value == nullStringAtom)
            return "null";
        if (value == trueAtom || value == falseAtom)
            return value == trueAtom ? "true" : "false";
        // Numbers are quoted as well and nothing is escaped, so the text serves for comparison and
        // is not strict JSON.
        if (!isObjectAtom(value))
            return "\"" + utf8(core->atomToString(value)) + "\"";
        ScriptObject* object = atomToScriptObject(value);
        // For an object that is no array the pointer is null, and the code goes on to list its
        // properties.
        if (auto* array = static_cast<ArrayObject*>(object->asArray())) {
            std::string out = "[";
            for (uint32_t i = 0; i < array->get_length(); i++)
                out += (i ? "," : "") + canonical(array->getUintProperty(i));
            return out + "]";
        }
        // The map sorts the keys, so the expected texts do not depend on the order in which the
        // object lists its properties.
        std::map<std::string, std::string> members;
        // The index 0 both starts the walk and marks its end, so an object without properties
        // skips the loop and prints as "{}".
        for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
            members[utf8(core->atomToString(object->nextName(i)))] = canonical(object->nextValue(i));
        std::string out = "{";
        for (const auto& [name, text] : members)
            out += (out.size() > 1 ? "," : "") + ("\"" + name + "\":") + text;
        return out + "}";
    }
    Atom instanceOf(BuiltinClassId id)
    {
        // The array has one slot although the count passed is 0, since the count does not include
        // the slot at index 0.
        Atom argv[1] = { undefinedAtom };
        Atom made = undefinedAtom;
        EXPECT_EQ(errorOf([&] { made = toplevel->builtinClass(id)->construct(0, argv); }), 0);
        return made;
    }
};

// The documents are compared as whole strings, so line breaks and the indent of two spaces matter.
// The constructor shows that parameters are numbered from 1 and that an untyped one is written as
// "*".
const char* const kQNameInstance = R"(<type name="QName" base="Object" isDynamic="false" isFinal="true" isStatic="false">
  <extendsClass type="Object"/>
  <constructor>
    <parameter index="1" type="*" optional="true"/>
    <parameter index="2" type="*" optional="true"/>
  </constructor>
  <accessor name="localName" access="readonly" type="String" declaredBy="QName"/>
  <accessor name="uri" access="readonly" type="*" declaredBy="QName"/>
</type>)";

// The factory repeats the instance document one level deeper, without the flags and the base that
// stand on the type element. The constructor appears only there, not on the class side.
const char* const kQNameClass = R"(<type name="QName" base="Class" isDynamic="true" isFinal="true" isStatic="true">
  <extendsClass type="Class"/>
  <extendsClass type="Object"/>
  <constant name="length" type="int"/>
  <accessor name="prototype" access="readonly" type="*" declaredBy="Class"/>
  <factory type="QName">
    <extendsClass type="Object"/>
    <constructor>
      <parameter index="1" type="*" optional="true"/>
      <parameter index="2" type="*" optional="true"/>
    </constructor>
    <accessor name="localName" access="readonly" type="String" declaredBy="QName"/>
    <accessor name="uri" access="readonly" type="*" declaredBy="QName"/>
  </factory>
</type>)";

// An Error is dynamic, but only declared members are listed: two untyped variables, one accessor
// and one method. None of Object's own methods appear.
const char* const kErrorInstance = R"(<type name="Error" base="Object" isDynamic="true" isFinal="false" isStatic="false">
  <extendsClass type="Object"/>
  <constructor>
    <parameter index="1" type="*" optional="true"/>
    <parameter index="2" type="*" optional="true"/>
  </constructor>
  <variable name="message" type="*"/>
  <variable name="name" type="*"/>
  <accessor name="errorID" access="readonly" type="int" declaredBy="Error"/>
  <method name="getStackTrace" declaredBy="Error" returnType="String"/>
</type>)";

// The members an interface declares carry the interface's namespace.
const char* const kDataInputFactoryStart = R"(<factory type="glimt.utils::IDataInput">
  <accessor name="bytesAvailable" access="readonly" type="uint" declaredBy="glimt.utils::IDataInput" uri="glimt.utils:IDataInput"/>)";

TEST_F(DescribeTypeTest, LibraryClassesAsXML)
{
    struct Case {
        const char* what;
        // A function and not a ready value, so each object is made only when the loop reaches its
        // case.
        std::function<Atom()> value;
        const char* expected;
    };
    const Case cases[] = {
        { "a QName", [&] { return instanceOf(BuiltinClassId::QName); }, kQNameInstance },
        { "the QName class", [&] { return qnameClass->toAtom(); }, kQNameClass },
        { "an Error", [&] { return instanceOf(BuiltinClassId::Error); }, kErrorInstance },
    };
    for (const Case& c : cases) {
        XMLObject* described = describe(c.value(), GLIMT10_FLAGS);
        // A null document ends the test here, before the next line would call through the pointer.
        ASSERT_NE(described, nullptr) << c.what;
        EXPECT_EQ(print(described->toAtom()), c.expected) << c.what;
        keepForPython(print(described->toAtom()));
    }
    XMLObject* dataInput = describe(toplevel->builtinClass(BuiltinClassId::IDataInput)->toAtom(), GLIMT10_FLAGS);
    std::string factory = print(path(dataInput->toAtom(), "factory"));
    // The text is cut to the length of the expected start, so only the opening tag and the first
    // accessor are checked; members after them may change without failing this test.
    EXPECT_EQ(factory.substr(0, std::string(kDataInputFactoryStart).size()), kDataInputFactoryStart);
    // Interfaces come with what they extend; methods with their parameters.
    XMLObject* bytes = describe(instanceOf(BuiltinClassId::ByteArray), GLIMT10_FLAGS);
    keepForPython(print(bytes->toAtom()));
    keepForPython(print(dataInput->toAtom()));
    // The builder does not sort interfaces, so this pins the order in which the type itself
    // reports them.
    EXPECT_EQ(print(path(bytes->toAtom(), "implementsInterface/@type")),
        "glimt.utils::IDataInput2\nglimt.utils::IDataOutput2\nglimt.utils::IDataOutput\nglimt.utils::IDataInput");
    // The method has three parameters of which two are optional, so one is required and only the
    // first is marked "false".
    EXPECT_EQ(print(path(bytes->toAtom(), "method/[0]")),
        "<method name=\"readBytes\" declaredBy=\"glimt.utils::ByteArray\" returnType=\"void\">\n"
        "  <parameter index=\"1\" type=\"glimt.utils::ByteArray\" optional=\"false\"/>\n"
        "  <parameter index=\"2\" type=\"uint\" optional=\"true\"/>\n"
        "  <parameter index=\"3\" type=\"uint\" optional=\"true\"/>\n"
        "</method>");
    // Two calls give two documents.
    Atom q = instanceOf(BuiltinClassId::QName);
    XMLObject* first = describe(q, GLIMT10_FLAGS);
    XMLObject* second = describe(q, GLIMT10_FLAGS);
    // The nodes must differ while the content compares equal, so a document kept from an earlier
    // call and returned again would fail here.
    EXPECT_NE(first->node(), second->node());
    EXPECT_EQ(core->equals(first->toAtom(), second->toAtom()), trueAtom);
}

TEST_F(DescribeTypeTest, TheTreeOfDescribeTypeJSON)
{
    Atom error = instanceOf(BuiltinClassId::Error);
    // With no flags only the head of the tree is filled, and "traits" is present but null.
    EXPECT_EQ(json(error, 0), "{\"isDynamic\":true,\"isFinal\":false,\"isStatic\":false,\"name\":\"Error\",\"traits\":null}");
    // Sections that were not asked for are null and not missing, so a reader may rely on the keys
    // being there.
    EXPECT_EQ(json(error, INCLUDE_TRAITS | INCLUDE_VARIABLES),
        "{\"isDynamic\":true,\"isFinal\":false,\"isStatic\":false,\"name\":\"Error\",\"traits\":{"
        "\"accessors\":null,\"bases\":null,\"constructor\":null,\"interfaces\":null,\"metadata\":null,"
        "\"methods\":null,\"variables\":["
        "{\"access\":\"readwrite\",\"metadata\":null,\"name\":\"message\",\"type\":\"*\",\"uri\":null},"
        "{\"access\":\"readwrite\",\"metadata\":null,\"name\":\"name\",\"type\":\"*\",\"uri\":null}]}}");
    // HIDE_OBJECT leaves out Object's members but not its name, which is why "bases" still holds
    // "Object". A method without parameters has an empty array, unlike a constructor without
    // parameters, which is null.
    EXPECT_EQ(json(error, INCLUDE_TRAITS | INCLUDE_METHODS | INCLUDE_ACCESSORS | INCLUDE_CONSTRUCTOR | INCLUDE_BASES | HIDE_OBJECT),
        "{\"isDynamic\":true,\"isFinal\":false,\"isStatic\":false,\"name\":\"Error\",\"traits\":{"
        "\"accessors\":[{\"access\":\"readonly\",\"declaredBy\":\"Error\",\"metadata\":null,\"name\":\"errorID\","
        "\"type\":\"int\",\"uri\":null}],"
        "\"bases\":[\"Object\"],"
        "\"constructor\":[{\"optional\":true,\"type\":\"*\"},{\"optional\":true,\"type\":\"*\"}],"
        "\"interfaces\":null,\"metadata\":null,"
        "\"methods\":[{\"declaredBy\":\"Error\",\"metadata\":null,\"name\":\"getStackTrace\",\"parameters\":[],"
        "\"returnType\":\"String\",\"uri\":null}],\"variables\":null}}");
    // Without HIDE_OBJECT the members of Object are there too.
    std::string withObject = json(error, INCLUDE_TRAITS | INCLUDE_METHODS);
    // The two calls differ in HIDE_OBJECT alone, so any difference in the text comes from that
    // flag.
    std::string withoutObject = json(error, INCLUDE_TRAITS | INCLUDE_METHODS | HIDE_OBJECT);
    EXPECT_NE(withObject.find("\"declaredBy\":\"Object\",\"metadata\":null,\"name\":\"hasOwnProperty\""), std::string::npos)
        << withObject;
    // Looks for any member declared by Object, which is stronger than checking that hasOwnProperty
    // alone is gone.
    EXPECT_EQ(withoutObject.find("\"declaredBy\":\"Object\""), std::string::npos) << withoutObject;
    // A value without instance traits has no instance side.
    EXPECT_EQ(json(error, USE_ITRAITS), "null");
    // Null and undefined have types of their own, so they give a full head and not a null result
    // as the case above does.
    EXPECT_EQ(json(nullObjectAtom, 0), "{\"isDynamic\":false,\"isFinal\":true,\"isStatic\":false,\"name\":\"null\",\"traits\":null}");
    EXPECT_EQ(json(undefinedAtom, 0), "{\"isDynamic\":false,\"isFinal\":true,\"isStatic\":false,\"name\":\"void\",\"traits\":null}");
}

TEST_F(DescribeTypeTest, QualifiedNames)
{
    ScriptObject* global = toplevel->tables().objects.global;
    // A missing name prints as "(null)" with brackets, which keeps it apart from "null", the real
    // name of null's type.
    auto name = [&](Atom value) {
        String* text = DescribeTypeClass::getQualifiedClassName(global, value);
        return text ? utf8(text) : std::string("(null)");
    };
    auto superName = [&](Atom value) {
        String* text = DescribeTypeClass::getQualifiedSuperclassName(global, value);
        return text ? utf8(text) : std::string("(null)");
    };
    struct Case {
        const char* what;
        Atom value;
        const char* name;
        const char* superName;
    };
    // The pair 3 and 2^30 shows the limit in traitsOf: 3 is within 268435455 and is an int, while
    // 1073741824 is above it and is a Number. The QName class and a QName give the same two names,
    // because a class object is named by its instance type. Null, undefined and a plain object
    // have no base and so no superclass name.
    const Case cases[] = {
        { "3", core->intToAtom(3), "int", "Object" },
        { "1.5", core->doubleToAtom(1.5), "Number", "Object" },
        { "2^30", core->doubleToAtom(1073741824.0), "Number", "Object" },
        { "a string", str("s"), "String", "Object" },
        { "true", trueAtom, "Boolean", "Object" },
        { "null", nullObjectAtom, "null", "(null)" },
        { "undefined", undefinedAtom, "void", "(null)" },
        { "the QName class", qnameClass->toAtom(), "QName", "Object" },
        { "a QName", instanceOf(BuiltinClassId::QName), "QName", "Object" },
        { "a byte array", instanceOf(BuiltinClassId::ByteArray), "glimt.utils::ByteArray", "Object" },
        { "a RangeError", instanceOf(BuiltinClassId::RangeError), "RangeError", "Error" },
        { "an object", toplevel->coreClasses().newPlainObject(toplevel->coreClasses().objectPrototype())->toAtom(),
            "Object", "(null)" },
    };
    // Both names are checked for each value with EXPECT, so one wrong entry does not hide the ones
    // after it.
    for (const Case& c : cases) {
        EXPECT_EQ(name(c.value), c.name) << c.what;
        EXPECT_EQ(superName(c.value), c.superName) << c.what;
    }
}

} // namespace
} // namespace pondrak::test
