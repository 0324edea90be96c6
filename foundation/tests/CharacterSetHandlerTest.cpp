#include "foundation/text/CharacterSetHandler.h"
#include "foundation/text/TextUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace foundation {

namespace {

struct NameCase {
    const char* name;
    int codePage;
};

#include "CharacterSetTables.inc"

std::string upper(const char* name)
{
    std::string s(name);
    for (char& c : s)
        c = static_cast<char>(asciiToUpper(static_cast<uint8_t>(c)));
    return s;
}

TEST(CharacterSetHandler, EveryListedNameFindsItsCodePageInAnyCase)
{
    std::unique_ptr<CharacterSetHandler> handler(CharacterSetHandler::create());
    for (const NameCase& c : kNameCases) {
        EXPECT_EQ(handler->codePageForName(c.name), c.codePage) << c.name;
        EXPECT_EQ(handler->codePageForName(upper(c.name).c_str()), c.codePage) << c.name;
    }
    EXPECT_EQ(handler->codePageForName("UTF-8"), 65001);
    EXPECT_EQ(handler->codePageForName("Shift_JIS"), 932);
    EXPECT_EQ(handler->codePageForName("latin1"), 28591);
    EXPECT_EQ(handler->codePageForName("utf8"), -1);
    EXPECT_EQ(handler->codePageForName(""), -1);
    EXPECT_EQ(handler->codePageForName(nullptr), -1);
}

TEST(CharacterSetHandler, NameForCodePageFollowsTheTableOrder)
{
    std::unique_ptr<CharacterSetHandler> handler(CharacterSetHandler::create());
    for (const NameCase& c : kFirstNames)
        EXPECT_STREQ(handler->nameForCodePage(c.codePage), c.name) << c.codePage;
    EXPECT_EQ(handler->nameForCodePage(12345), nullptr);
}

} // namespace

} // namespace foundation
