#include "net/url/URLVariablesText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace neturl {
namespace {

struct DecodeCase {
    const char* text;
    std::vector<URLVariable> pairs;
};

// Node's querystring (make_urlvariables_table.js) decodes each text to the same pairs.
const DecodeCase kDecodes[] = {
#include "URLVariablesTable.inc"
};

TEST(URLVariablesText, DecodesAsNodesQuerystring)
{
    for (const DecodeCase& entry : kDecodes) {
        std::vector<URLVariable> pairs;
        EXPECT_TRUE(decodeURLVariables(entry.text, pairs)) << entry.text;
        ASSERT_EQ(pairs.size(), entry.pairs.size()) << entry.text;
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i].name, entry.pairs[i].name) << entry.text;
            EXPECT_EQ(pairs[i].value, entry.pairs[i].value) << entry.text;
        }
    }
}

// A piece without "=" ends the decoding; the pairs before it stay.
TEST(URLVariablesText, APieceWithoutEqualsIsRefused)
{
    const struct {
        const char* text;
        size_t kept;
    } cases[] = { { "", 0 }, { "a=1&", 1 }, { "a=1&b", 1 }, { "b&a=1", 0 }, { "&", 0 } };
    for (const auto& entry : cases) {
        std::vector<URLVariable> pairs;
        EXPECT_FALSE(decodeURLVariables(entry.text, pairs)) << entry.text;
        EXPECT_EQ(pairs.size(), entry.kept) << entry.text;
    }
}

struct EscapeCase {
    const char* text;
    const char* escaped;
};

const EscapeCase kEscapes[] = {
#include "URLVariablesEscapes.inc"
};

// Every byte but letters and digits is escaped, and the escape reads back to the text.
TEST(URLVariablesText, EscapesEveryByteButLettersAndDigits)
{
    for (const EscapeCase& entry : kEscapes) {
        EXPECT_EQ(escapeURLVariable(entry.text), entry.escaped);
        EXPECT_EQ(unescapeURLVariable(entry.escaped), entry.text);
    }
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes += char(byte);
    EXPECT_EQ(unescapeURLVariable(escapeURLVariable(bytes)), bytes);
}

} // namespace
} // namespace neturl
