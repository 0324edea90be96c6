// JSON with script callbacks against Node.js: revivers and their order, replacer functions
// and arrays, toJSON methods and cycles (JSONScriptTable.inc, written by
// gen_json_script_table.js); the intended differences in a table of their own.

#include "vm/library/Serialization/tests/ScriptEngine.h"

#include "tests/support/Hex.h"

#include <string>

namespace pondrak::test {
namespace {

using pondrak::testing::fromHex;

struct ScriptCase {
    const char* function;
    const char* expectedHex;
};

const ScriptCase kNodeCases[] = {
#define GLIMT_JSON_SCRIPT_ROW(function, expected) { function, expected },
#include "JSONScriptTable.inc"
#undef GLIMT_JSON_SCRIPT_ROW
};

class JSONScriptTest : public ScriptEngineTest { };

TEST_F(JSONScriptTest, CallbacksGiveWhatNodeGives)
{
    for (const ScriptCase& c : kNodeCases) {
        SCOPED_TRACE(c.function);
        embed::Report report = call(c.function);
        std::string expected = fromHex(c.expectedHex);
        if (expected == "TypeError") {
            EXPECT_EQ(report.errorNumber, 1129) << report.message;
            EXPECT_EQ(report.message.rfind("TypeError", 0), 0u) << report.message;
            continue;
        }
        ASSERT_TRUE(report.completed()) << report.message;
        EXPECT_EQ(report.result, expected);
    }
}

// Where this runtime differs from Node.js by design.
TEST_F(JSONScriptTest, IntendedDifferencesFromNode)
{
    struct Difference {
        const char* function;
        const char* result;
        const char* node;
    };
    const Difference differences[] = {
        // The reviver's final undefined is returned as null (parse answers an Object).
        { "reviverDropsTheTop", "null", "undefined" },
        // A sealed class instance writes its declared variables and constants, then its readable
        // accessors, without those marked Transient; Node.js writes own enumerable fields.
        { "sealedInstance", "{\"x\":1,\"y\":2,\"kind\":\"point\",\"sum\":3,\"label\":\"L\"}", "(no such class)" },
    };
    for (const Difference& d : differences) {
        embed::Report report = call(d.function);
        ASSERT_TRUE(report.completed()) << d.function << ": " << report.message;
        EXPECT_EQ(report.result, d.result) << d.function << " (Node.js: " << d.node << ")";
    }
}

} // namespace
} // namespace pondrak::test
