#pragma once

#include "host_ios/runtime/PlayerURLStreams.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/ScriptLoaders.h"

#include <memory>

namespace player::testing {

// The host's URL streams in a test player: Loader loads read through them, started at the
// player's URL step, as in the application.
struct TestURLStreams {
    void install(CorePlayer& player)
    {
        services = std::make_unique<CorePlayerServices>(player);
        player.setServices(services.get());
        services->setURLStreamOpener(&streams);
    }
    // The streams go before the host that runs them.
    void remove(PlayerAvmCore& core)
    {
        core.loaders().closeStreams();
        services.reset();
    }
    // One URL step inside the player, as a frame runs it, then what the streams sent.
    void step(CorePlayer& player)
    {
        player.enter([&] { services->processURLQueues(false); });
        player.processASyncMessages(1000);
    }

    runtime::PlayerURLStreams streams;
    std::unique_ptr<CorePlayerServices> services;
};

} // namespace player::testing
