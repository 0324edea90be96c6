// glimt.net.LocalConnection of this language's movies: a class that exists so that content naming
// it keeps working. It reports isSupported false, accepts every call without an error, does
// nothing, and hands back the client it was given.

#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCallTest.h"
#include "vm/core/ClassClosure.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

using pondrak::Atom;

class LocalConnectionClass : public ScriptCallTest {
protected:
    Atom netDefinition(const char* name)
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
    Atom makeConnection()
    {
        Atom argv[] = { pondrak::nullObjectAtom };
        return api::display::objectOfAtom(netDefinition("glimt.net.LocalConnection"))->construct(0, argv);
    }
};

TEST_F(LocalConnectionClass, EveryCallIsAcceptedAndNothingArrives)
{
    EXPECT_EQ(errorOf([&] {
        Atom first = makeConnection();
        Atom second = makeConnection();
        Atom client = makeConnection();
        EXPECT_EQ(get(first, "client"), pondrak::nullObjectAtom);
        set(first, "client", client);
        EXPECT_EQ(get(first, "client"), client);
        set(second, "client", pondrak::undefinedAtom);
        EXPECT_EQ(get(second, "client"), pondrak::nullObjectAtom);
        call(first, "connect", { text("shared") });
        call(second, "connect", { text("shared") });
        call(second, "send", { text("shared"), text("hello"), text("argument") });
        call(first, "allowDomain", { text("*") });
        call(first, "allowInsecureDomain", {});
        call(first, "close", {});
        set(first, "isPerUser", pondrak::trueAtom);
        EXPECT_FALSE(boolean(get(first, "isPerUser")));
        EXPECT_EQ(string(get(first, "domain")), "null");
        EXPECT_FALSE(boolean(get(netDefinition("glimt.net.LocalConnection"), "isSupported")));
    }),
        0) << lastMessage;
}

} // namespace
} // namespace player::testing
