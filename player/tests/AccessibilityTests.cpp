// Accessibility, CustomActions and XMLUI: no assistive technology and no authoring tool here, so
// the first answers inactive and refuses what it would send, CustomActions checks its arguments
// for null and then refuses, and XMLUI refuses.

#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCallTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace player::testing {
namespace {

using pondrak::Atom;

class Authoring : public ScriptCallTest {
protected:
    Atom definition(const char* name)
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1009);
    }
};

// Null arguments are named (2007) before the missing feature is (2013); getters and calls that
// would reach assistive technology refuse with 2014.
TEST_F(Authoring, AccessibilityIsInactiveAndCustomActionsRefuse)
{
    struct Case {
        const char* cls;
        const char* member;
        int32_t count; // -1: a getter
        const char* arguments[3]; // null for null, "@sprite" for a new Sprite, "@n" for the number n
        int32_t error;
        const char* named;
    };
    const char* accessibility = "glimt.accessibility.Accessibility";
    const char* actions = "korva.utils.CustomActions";
    const Case cases[] = {
        { accessibility, "updateProperties", 0, {}, 2014, nullptr },
        { accessibility, "sendEvent", 3, { "@sprite", "@0", "@1" }, 2014, nullptr },
        { actions, "installActions", 2, { nullptr, "x" }, 2007, "name" },
        { actions, "installActions", 2, { "a", nullptr }, 2007, "data" },
        { actions, "installActions", 2, { "a", "x" }, 2013, nullptr },
        { actions, "uninstallActions", 1, { nullptr }, 2007, "name" },
        { actions, "uninstallActions", 1, { "a" }, 2013, nullptr },
        { actions, "getActions", 1, { nullptr }, 2007, "name" },
        { actions, "getActions", 1, { "a" }, 2013, nullptr },
        { actions, "actionsList", -1, {}, 2013, nullptr },
        // The dialog bridge refuses even null arguments.
        { "korva.utils.XMLUI", "getProperty", 1, { nullptr }, 2013, nullptr },
        { "korva.utils.XMLUI", "setProperty", 2, { "a", "b" }, 2013, nullptr },
        { "korva.utils.XMLUI", "accept", 0, {}, 2013, nullptr },
        { "korva.utils.XMLUI", "cancel", 0, {}, 2013, nullptr },
    };
    for (const Case& c : cases) {
        int32_t error = errorOf([&] {
            Atom cls = definition(c.cls);
            if (c.count < 0) {
                get(cls, c.member);
                return;
            }
            Atom argv[4] = { cls };
            for (int32_t i = 0; i < c.count; ++i) {
                const char* argument = c.arguments[i];
                if (argument && argument[0] == '@')
                    argv[i + 1] = std::strcmp(argument, "@sprite") == 0 ? make(api::display::ApiClass::Sprite, {})
                                                                       : core->intToAtom(std::atoi(argument + 1));
                else
                    argv[i + 1] = text(argument);
            }
            core->toplevel()->callFunction(get(cls, c.member), c.count, argv);
        });
        EXPECT_EQ(error, c.error) << c.member << ": " << lastMessage;
        if (c.named)
            EXPECT_NE(lastMessage.find(std::string("Parameter ") + c.named + " "), std::string::npos)
                << c.member << ": " << lastMessage;
    }
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(boolean(get(definition(accessibility), "active"))); }), 0) << lastMessage;
}

} // namespace
} // namespace player::testing
