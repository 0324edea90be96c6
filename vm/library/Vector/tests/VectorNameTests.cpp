// The typed vector classes go by Vector.<Number>, Vector.<int>, Vector.<uint> and Vector.<*>
// wherever a class name is printed (VectorScripts.gs): the class's text, the qualified class
// names, and coercion messages; and a coercion to Vector.<Number> takes the typed class. Vectors
// of other classes (Vector.<String>, Vector.<Point>) are types of their own as well.

#include "vm/library/Serialization/tests/ScriptEngine.h"

#include <string>

namespace pondrak::test {
namespace {

class VectorNameTest : public ScriptEngineTest { };

TEST_F(VectorNameTest, ClassTextAndQualifiedNames)
{
    embed::Report report = call("vectorNames");
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(report.result,
        "[class Vector.<Number>] __GS3__.vec::Vector.<Number> __GS3__.vec::Vector.<Number>\n"
        "[class Vector.<int>] __GS3__.vec::Vector.<int> __GS3__.vec::Vector.<int>\n"
        "[class Vector.<uint>] __GS3__.vec::Vector.<uint> __GS3__.vec::Vector.<uint>\n"
        "[class Vector.<*>] __GS3__.vec::Vector.<*> __GS3__.vec::Vector.<*>\n"
        "[class Vector.<String>] __GS3__.vec::Vector.<String> __GS3__.vec::Vector.<String>\n");
}

TEST_F(VectorNameTest, CoercionsNameTheTypedClasses)
{
    struct Case {
        const char* function;
        const char* message; // The end of the message; the value's text carries an address.
    };
    const Case cases[] = {
        { "coerceToVectorOfNumber", "cannot convert \"x\" to __GS3__.vec.Vector.<Number>." },
        { "coerceVectorToVectorOfInt", " to __GS3__.vec.Vector.<int>." },
    };
    for (const Case& c : cases) {
        embed::Report report = call(c.function);
        EXPECT_EQ(report.errorNumber, 1034) << c.function;
        std::string end = c.message;
        ASSERT_GE(report.message.size(), end.size()) << report.message;
        EXPECT_EQ(report.message.substr(report.message.size() - end.size()), end) << report.message;
        EXPECT_NE(report.message.find("Vector.<Number>"), std::string::npos) << report.message;
    }
    embed::Report same = call("coerceVectorToItsType");
    EXPECT_TRUE(same.completed()) << same.message;
}

TEST_F(VectorNameTest, VectorsOfOtherClassesAreTypesOfTheirOwn)
{
    struct Test {
        const char* function;
        const char* result;
    };
    const Test tests[] = {
        { "stringVectorIsItsType", "true" },
        { "pointVectorIsItsType", "true" },
        { "stringVectorIsNoPointVector", "false" },
        { "anyVectorIsNoStringVector", "false" },
    };
    for (const Test& t : tests) {
        embed::Report report = call(t.function);
        ASSERT_TRUE(report.completed()) << t.function << ": " << report.message;
        EXPECT_EQ(report.result, t.result) << t.function;
    }
    struct Refusal {
        const char* function;
        const char* message; // The end of the message; the value's text carries an address.
    };
    const Refusal refusals[] = {
        { "coerceToVectorOfString", "cannot convert \"x\" to __GS3__.vec.Vector.<String>." },
        { "coerceVectorToVectorOfString", "Vector.<Number>" },
    };
    for (const Refusal& r : refusals) {
        embed::Report report = call(r.function);
        EXPECT_EQ(report.errorNumber, 1034) << r.function;
        EXPECT_NE(report.message.find(r.message), std::string::npos) << report.message;
        std::string end = " to __GS3__.vec.Vector.<String>.";
        ASSERT_GE(report.message.size(), end.size()) << report.message;
        EXPECT_EQ(report.message.substr(report.message.size() - end.size()), end) << report.message;
    }
}

} // namespace
} // namespace pondrak::test
