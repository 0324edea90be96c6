#include "foundation/files/ConfigFile.h"
#include "foundation/tests/FileTestSandbox.h"
#include "gc/SystemAlloc.h"

#include <map>
#include <string>

namespace foundation {

namespace {

// A handler with a few keys of each kind, the longer of two names sharing a prefix first.
class RecordingHandler : public ConfigKeyHandler {
public:
    void handleKeyLine(const char* line) override
    {
        ++lines;
        if (const char* value = configMatchKey(line, "PolicyFileLogAppend"))
            values["append"] = configBoolean(value) ? "true" : "false";
        else if (const char* value = configMatchKey(line, "PolicyFileLog"))
            values["log"] = configBoolean(value) ? "true" : "false";
        else if (const char* value = configMatchKey(line, "MaxWarnings"))
            values["warnings"] = std::to_string(configInteger(value));
        else if (const char* value = configMatchKey(line, "GS3Trace"))
            values["trace"] = std::to_string(configInteger(value));
        else if (const char* value = configMatchKey(line, "FallbackColor"))
            values["color"] = std::to_string(configHexInteger(value));
        else if (const char* value = configMatchKey(line, "Message")) {
            char* text = configText(value);
            values["message"] = text;
            grumel::systemFree(text);
        }
    }

    int lines { 0 };
    std::map<std::string, std::string> values;
};

std::string parsed(const std::string& text, const char* key)
{
    RecordingHandler handler;
    parseConfigText(text.c_str(), handler);
    auto found = handler.values.find(key);
    return found == handler.values.end() ? "<unset>" : found->second;
}

} // namespace

TEST(ConfigFile, LineSyntaxAndValueKinds)
{
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    static const Case cases[] = {
        { "maxwarnings = 5", "warnings", "5" },
        { "MaxWarnings=7", "warnings", "7" },
        { "MaxWarnings 9", "warnings", "9" },
        { "MaxWarnings\t9", "warnings", "0" },
        { "12 MaxWarnings 3", "warnings", "3" },
        { "   # MaxWarnings 3", "warnings", "<unset>" },
        { "#MaxWarnings 3\nMaxWarnings 4", "warnings", "4" },
        { "MaxWarnings 1\r\nMaxWarnings 2\r\n", "warnings", "2" },
        { "MaxWarnings +8", "warnings", "8" },
        { "MaxWarnings -8x", "warnings", "-8" },
        { "MaxWarnings abc", "warnings", "0" },
        { "MaxWarnings", "warnings", "0" },
        { "MaxWarningsLimit 6", "warnings", "0" },
        { "GS3TraceMore 2", "trace", "0" },
        { "GS3Trace 2", "trace", "2" },
        { "PolicyFileLogAppend 1", "append", "true" },
        { "PolicyFileLogAppend 1", "log", "<unset>" },
        { "PolicyFileLog yes", "log", "true" },
        { "PolicyFileLog True", "log", "false" },
        { "PolicyFileLog true", "log", "true" },
        { "PolicyFileLog 10", "log", "true" },
        { "PolicyFileLog 0", "log", "false" },
        { "PolicyFileLog", "log", "false" },
        { "FallbackColor FF0000", "color", "16711680" },
        { "FallbackColor = 1aZ", "color", "26" },
        { "Message  hello world   \nMaxWarnings 1", "message", "hello world" },
        { "Message=", "message", "" },
        { "MaxWarnings 3\0MaxWarnings 4", "warnings", "3" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.text, c.key), c.value) << c.text;
}

using ConfigFileReading = FileTestSandbox;

TEST_F(ConfigFileReading, ByteOrderMarksDecideTheEncoding)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        { "plain.cfg", "Message caf\xC3\xA9\n", "caf\xC3\xA9" },
        { "utf8.cfg", "\xEF\xBB\xBFMessage caf\xC3\xA9\n", "caf\xC3\xA9" },
        { "le.cfg", std::string("\xFF\xFEM\0e\0s\0s\0a\0g\0e\0 \0\xE9\0", 20), "\xC3\xA9" },
        { "be.cfg", std::string("\xFE\xFF\0M\0e\0s\0s\0a\0g\0e\0 \0\xE9", 20), "\xC3\xA9" },
    };
    GlimtFileString directory = path(m_work);
    for (const Case& c : cases) {
        writeText(at(c.name), c.bytes);
        RecordingHandler handler;
        ASSERT_TRUE(readConfigFile(m_manager, directory, c.name, handler)) << c.name;
        std::string message = handler.values["message"];
        // Text without a mark is taken in the system code page, which may be UTF-8 itself.
        if (std::string(c.name) == "plain.cfg") {
            EXPECT_EQ(message.rfind("caf", 0), 0u) << message;
        } else {
            EXPECT_EQ(message, c.message) << c.name;
        }
    }

    RecordingHandler handler;
    EXPECT_FALSE(readConfigFile(m_manager, directory, "missing.cfg", handler));
    EXPECT_FALSE(readConfigFile(m_manager, path(""), "plain.cfg", handler));
    EXPECT_EQ(handler.lines, 0);
}

} // namespace foundation
