#pragma once

#include "player/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace player::testing {

// A player with its script core (debugger support on, so that error messages carry their
// texts), made for each test and destroyed after it.
class ScriptPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        pondrak::embed::Report failure;
        core = PlayerAvmCore::create(*player, true, failure);
        ASSERT_NE(core, nullptr) << failure.message;
    }
    void TearDown() override
    {
        if (player)
            destroyCTPlayer(player);
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    PlayerAvmCore* core { nullptr };
};

} // namespace player::testing
