#pragma once

#include "host_ios/runtime/PlayerURLStreams.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/ScriptLoaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A load's trace with each run of "progress <loaded> <total>" lines folded into one "progress"
// line; the loaded counts must not go down, and the counts of the last line go to last.
inline std::vector<std::string> foldedProgressTrace(
    const std::vector<std::string>& lines, std::pair<double, double>& last)
{
    std::vector<std::string> folded;
    double previous = 0;
    for (const std::string& line : lines) {
        if (line.rfind("progress ", 0) != 0) {
            folded.push_back(line);
            continue;
        }
        double loaded = 0;
        double total = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "progress %lf %lf", &loaded, &total), 2) << line;
        EXPECT_GE(loaded, previous) << line;
        previous = loaded;
        last = { loaded, total };
        if (folded.empty() || folded.back() != "progress")
            folded.push_back("progress");
    }
    return folded;
}

} // namespace player::testing
