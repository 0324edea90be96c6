#include "debug/debugger/DebugValue.h"
#include "debug/debugger/tests/DebuggerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace debugger {
namespace {

using testing::hexOf;

TEST(DebugValue, VariableRecordsByValueType)
{
    struct Case {
        const char* name;
        DebugValue value;
        uint32_t flags;
        const char* bytes;
    };
    const char* head = "01 00 00 00 00 00 00 00 76 00";
    DebugValue unresolved = DebugValue::ofClip(0, 2, "MovieClip");
    const Case cases[] = {
        { "number", DebugValue::ofNumber(1.5, "1.5"), 0, "00 00 00 00 00 00 31 2E 35 00" },
        { "boolean", DebugValue::ofBoolean(true), 0, "01 00 00 00 00 00 01" },
        { "string", DebugValue::ofString("hi"), 0, "02 00 00 00 00 00 68 69 00" },
        { "function object", DebugValue::ofObject(0x10, 1, true, "f"), 0,
            "03 00 00 00 00 00 10 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 66 00" },
        { "clip", DebugValue::ofClip(0x20, 2, "MovieClip"), 0,
            "04 00 00 00 00 00 20 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 4D 6F 76 69 65 43 6C 69 70 00" },
        { "clip without a display object", unresolved, 0, "04 00 00 00 00 00 FF FF FF FF" },
        { "null", DebugValue::null(), 0, "05 00 00 00 00 00" },
        { "undefined with a getter flag", DebugValue::undefined(), variableflag::ShowsGetter, "06 00 00 00 08 00" },
    };
    for (const Case& c : cases) {
        DataRecorder out;
        appendVariableRecord(out, 1, "v", c.value, c.flags);
        std::string bytes = hexOf(out);
        EXPECT_EQ(bytes.substr(0, std::string(head).size()), head) << c.name;
        EXPECT_EQ(bytes.substr(std::string(head).size() + 1), c.bytes) << c.name;
    }
}

TEST(DebugValue, ParsesTheDebuggersTypedTexts)
{
    struct Case {
        const char* text;
        const char* type;
        ValueTypeCode code;
        const char* shown;
    };
    const Case cases[] = {
        { "1e3", "number", ValueTypeCode::Number, "1000" },
        { "abc", "Number", ValueTypeCode::Number, "NaN" },
        { "", "number", ValueTypeCode::Number, "NaN" },
        { "0x10", "number", ValueTypeCode::Number, "NaN" },
        { "Infinity", "number", ValueTypeCode::Number, "Infinity" },
        { "-Infinity", "number", ValueTypeCode::Number, "-Infinity" },
        { "-2.5", "NUMBER", ValueTypeCode::Number, "-2.5" },
        { "TRUE", "Boolean", ValueTypeCode::Boolean, "true" },
        { "yes", "boolean", ValueTypeCode::Boolean, "false" },
        { "12", "String", ValueTypeCode::String, "12" },
        { "x", "null", ValueTypeCode::Null, "null" },
        { "2020", "Date", ValueTypeCode::Undefined, "undefined" },
    };
    for (const Case& c : cases) {
        DebugValue value = parseValue(c.text, c.type);
        EXPECT_EQ(value.type, c.code) << c.text << " as " << c.type;
        EXPECT_EQ(value.valueText().value_or("?"), c.shown) << c.text << " as " << c.type;
    }
}

TEST(DebugValue, TrueWords)
{
    for (const char* word : { "on", "ON", "1", "true", "True" })
        EXPECT_TRUE(isTrueWord(word)) << word;
    for (const char* word : { "yes", "0", "", "off", "truee", " on" })
        EXPECT_FALSE(isTrueWord(word)) << word;
}

} // namespace
} // namespace debugger
