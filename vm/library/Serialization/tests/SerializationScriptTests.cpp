// Object serialisation of script classes: aliases and sealed members, externalizable objects
// and the stream objects they are given, and dynamic property writers.

#include "ScriptEngine.h"
#include "SerializationFixture.h"

#include <string>

namespace pondrak::test {
namespace {

// The bytes as bytesOf writes them: decimal, each followed by a space.
std::string decimal(const char* hexBytes)
{
    std::string out;
    for (uint8_t byte : hex(hexBytes))
        out += std::to_string(byte) + " ";
    return out;
}

class SerializationScriptTest : public ScriptEngineTest { };

TEST_F(SerializationScriptTest, AliasedClassesWriteTheirReadWriteMembers)
{
    embed::Report report = call("pointRoundTrip");
    ASSERT_TRUE(report.completed()) << report.message;
    // x, y and the accessor label; not the Transient variables, the constant nor the read-only
    // accessor. Read back as a Point, label through its setter.
    std::string bytes = decimal("0A 33 05 70 74 03 78 03 79 0B 6C 61 62 65 6C 04 01 06 07 74 77 6F 06 03 4C");
    EXPECT_EQ(report.result, bytes + "|true 1 two L");
}

TEST_F(SerializationScriptTest, ExternalizableObjectsWriteThemselves)
{
    embed::Report report = call("externalRoundTrip");
    ASSERT_TRUE(report.completed()) << report.message;
    // The array, the plain object, then the externalizable traits with alias "ext" and what
    // writeExternal wrote: 42 as an int and a reference to the object written before.
    std::string bytes = decimal("09 05 01 0A 0B 01 01 0A 07 07 65 78 74 00 00 00 2A 0A 02");
    EXPECT_EQ(report.result, bytes + "|42 true");
}

TEST_F(SerializationScriptTest, AnExternalizableObjectsByteOrderHoldsForTheRestOfTheStream)
{
    embed::Report report = call("byteOrderRoundTrip");
    ASSERT_TRUE(report.completed()) << report.message;
    // The int, the UTF length and the double after the object are little endian.
    std::string bytes = decimal("09 05 01 0A 07 0D 6C 69 74 74 6C 65 01 00 00 00 03 00 68 C3 A9 01"
                                " 05 00 00 00 00 00 00 E0 3F");
    EXPECT_EQ(report.result, bytes + "|1 h\xC3\xA9 true 0.5");
}

TEST_F(SerializationScriptTest, StreamObjectsEndWithTheirCall)
{
    // Before any alias is registered: an externalizable class needs one.
    embed::Report unaliased = call("externalWithoutAlias");
    EXPECT_EQ(unaliased.errorNumber, 2004) << unaliased.message;
    embed::Report kept = call("useKeptOutput");
    EXPECT_EQ(kept.errorNumber, 2007) << kept.message;
    EXPECT_NE(kept.message.find("[INTERNAL ERROR m_out]"), std::string::npos) << kept.message;
    embed::Report made = call("newObjectInput");
    EXPECT_EQ(made.errorNumber, 2012) << made.message;
}

TEST_F(SerializationScriptTest, DynamicPropertyWritersChooseTheDynamicMembers)
{
    embed::Report report = call("withPropertyWriters");
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(report.result,
        decimal("0A 0B 01 09 6F 6E 6C 79 04 07 01") + "|" + decimal("0A 0B 01 01") + "|"
            + decimal("0A 0B 01 03 61 04 01 01"));
}

} // namespace
} // namespace pondrak::test
