// describeType and describeTypeJSON of the classes of an interpreted script
// (DescribeTypeScripts.gs): the documents are written out here from the rules of the
// description (members base first in declaration order, a derived declaration in place of its
// base's, constants apart from variables, uri only for a namespace with a URI, metadata after
// parameters, the class's own metadata after its members and the factory last).

#include "vm/library/Serialization/tests/ScriptEngine.h"
#include "vm/library/XML/tests/XmlForPython.h"

#include <string>

namespace pondrak::test {
namespace {

// The instance side, as an instance and inside the class's factory, at the given indent.
std::string circleMembers(const std::string& indent)
{
    // Bases come nearest first, while members come root first, so "origin" of BaseShape stands
    // before "diameter" of Circle. The constant "kind" stands among the variables because the
    // builder keeps both in one list and marks a constant only by its access.
    const char* const lines[] = {
        "<extendsClass type=\"glimt.tests::BaseShape\"/>",
        "<extendsClass type=\"Object\"/>",
        "<implementsInterface type=\"glimt.tests::IShape\"/>",
        "<constructor>",
        "  <parameter index=\"1\" type=\"Number\" optional=\"true\"/>",
        "</constructor>",
        "<variable name=\"id\" type=\"int\"/>",
        "<variable name=\"radius\" type=\"Number\"/>",
        "<constant name=\"kind\" type=\"String\"/>",
        "<variable name=\"label\" type=\"String\">",
        "  <metadata name=\"Bindable\">",
        "    <arg key=\"event\" value=\"labelChanged\"/>",
        "  </metadata>",
        "</variable>",
        "<variable name=\"hidden\" type=\"*\" uri=\"http://glimt.org/2006/glimtscript/glimt/proxy\"/>",
        "<accessor name=\"origin\" access=\"readonly\" type=\"String\" declaredBy=\"glimt.tests::BaseShape\"/>",
        "<accessor name=\"diameter\" access=\"readwrite\" type=\"Number\" declaredBy=\"glimt.tests::Circle\"/>",
        "<accessor name=\"tint\" access=\"writeonly\" type=\"uint\" declaredBy=\"glimt.tests::Circle\">",
        "  <metadata name=\"Inspectable\"/>",
        "</accessor>",
        "<method name=\"describe\" declaredBy=\"glimt.tests::Circle\" returnType=\"String\">",
        "  <parameter index=\"1\" type=\"String\" optional=\"false\"/>",
        "  <parameter index=\"2\" type=\"int\" optional=\"true\"/>",
        "</method>",
        "<method name=\"area\" declaredBy=\"glimt.tests::Circle\" returnType=\"Number\"/>",
        "<method name=\"scaled\" declaredBy=\"glimt.tests::Circle\" returnType=\"glimt.tests::Circle\" "
        "uri=\"http://glimt.org/2006/glimtscript/glimt/proxy\">",
        "  <parameter index=\"1\" type=\"Number\" optional=\"false\"/>",
        "  <parameter index=\"2\" type=\"glimt.tests::BaseShape\" optional=\"true\"/>",
        "  <metadata name=\"Deprecated\">",
        "    <arg key=\"replacement\" value=\"area\"/>",
        "  </metadata>",
        "</method>",
    };
    std::string out;
    // Every line ends in a newline, the last one too, so the caller can append the next piece
    // directly. The lines carry their own inner indent, and the argument only shifts the whole
    // block.
    for (const char* line : lines)
        out += indent + line + "\n";
    return out;
}

// Used for the class side and for the instance side, because the builder leads both to the same
// metadata list.
std::string classMetadata(const std::string& indent)
{
    // Two items: keys and values are paired in their order.
    return indent + "<metadata name=\"Entity\">\n" + indent + "  <arg key=\"table\" value=\"shapes\"/>\n" + indent
        + "  <arg key=\"cached\" value=\"yes\"/>\n" + indent + "</metadata>\n" + indent + "<metadata name=\"Sealed\"/>\n";
}

class DescribeTypeScriptTest : public ScriptEngineTest {
protected:
    // Runs a function of the script and returns its document. A failed run is recorded with the
    // function's name and message, but the test goes on and compares the result as well. The
    // document is also handed on for the Python side.
    std::string described(const char* function)
    {
        embed::Report report = call(function);
        EXPECT_TRUE(report.completed()) << function << ": " << report.message;
        keepXmlForPython(report.result);
        return report.result;
    }
};

TEST_F(DescribeTypeScriptTest, AnInstanceOfAScriptClass)
{
    // The members sit two spaces deep, directly under the type element, and the closing tag has no
    // newline after it.
    std::string expected = "<type name=\"glimt.tests::Circle\" base=\"glimt.tests::BaseShape\" isDynamic=\"true\" "
                           "isFinal=\"false\" isStatic=\"false\">\n"
        + circleMembers("  ") + classMetadata("  ") + "</type>";
    EXPECT_EQ(described("describeCircle"), expected);
}

// The members of the instance side appear only inside the factory, at four spaces, and so do the
// constructor parameters. The class metadata appears twice, once for each side. The base given for
// the class object is Class, although Circle itself extends BaseShape.
TEST_F(DescribeTypeScriptTest, TheClassObjectWithItsFactoryLast)
{
    // The class side: Class's members and the statics; the instance side in the factory.
    std::string expected = "<type name=\"glimt.tests::Circle\" base=\"Class\" isDynamic=\"true\" isFinal=\"true\" "
                           "isStatic=\"true\">\n"
                           "  <extendsClass type=\"Class\"/>\n"
                           "  <extendsClass type=\"Object\"/>\n"
                           "  <variable name=\"count\" type=\"int\"/>\n"
                           "  <accessor name=\"prototype\" access=\"readonly\" type=\"*\" declaredBy=\"Class\"/>\n"
                           "  <method name=\"make\" declaredBy=\"glimt.tests::Circle\" returnType=\"glimt.tests::Circle\"/>\n"
        + classMetadata("  ") + "  <factory type=\"glimt.tests::Circle\">\n" + circleMembers("    ")
        + classMetadata("    ") + "  </factory>\n</type>";
    EXPECT_EQ(described("describeCircleClass"), expected);
}

TEST_F(DescribeTypeScriptTest, AnInterfaceNamesItsMethodsInItsOwnNamespace)
{
    // The uri "glimt.tests:IShape" has a single colon because it is the interface's namespace,
    // while the type name has two. The factory has no extendsClass line, as an interface has no
    // base, and the class object around it still extends Class and Object.
    EXPECT_EQ(described("describeInterface"),
        "<type name=\"glimt.tests::IShape\" base=\"Class\" isDynamic=\"true\" isFinal=\"true\" isStatic=\"true\">\n"
        "  <extendsClass type=\"Class\"/>\n"
        "  <extendsClass type=\"Object\"/>\n"
        "  <accessor name=\"prototype\" access=\"readonly\" type=\"*\" declaredBy=\"Class\"/>\n"
        "  <factory type=\"glimt.tests::IShape\">\n"
        "    <method name=\"area\" declaredBy=\"glimt.tests::IShape\" returnType=\"Number\" uri=\"glimt.tests:IShape\"/>\n"
        "  </factory>\n"
        "</type>");
}

TEST_F(DescribeTypeScriptTest, TheTreeAndTheQualifiedNames)
{
    embed::Report tree = call("describeCircleJSON");
    // Stops the test here if the call failed, so that its result is not compared as if it were a
    // real answer.
    ASSERT_TRUE(tree.completed()) << tree.message;
    EXPECT_EQ(tree.result,
        "glimt.tests::Circle false 2 scaled http://glimt.org/2006/glimtscript/glimt/proxy true readonly writeonly Number");
    embed::Report names = call("circleNames");
    ASSERT_TRUE(names.completed()) << names.message;
    // The names climb from the class to its base and on to the root.
    EXPECT_EQ(names.result, "glimt.tests::Circle glimt.tests::BaseShape Object");
}

} // namespace
} // namespace pondrak::test
