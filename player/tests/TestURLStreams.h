#pragma once

#include "host_ios/net/tests/PeerProcess.h"
#include "host_ios/runtime/PlayerURLStreams.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/ScriptLoaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The loopback HTTP server of the URL tests (tests/loader_http_server.py, one per suite),
// serving a new folder made from the mkdtemp pattern; null (the folder kept, to be removed by
// stopTestHTTPServer) when python3 or its Pillow is missing.
inline PeerProcess* startTestHTTPServer(const char* folderPattern, std::string*& folder)
{
    std::string pattern = folderPattern;
    folder = new std::string(mkdtemp(pattern.data()) ? pattern : std::string());
    if (folder->empty())
        return nullptr;
    auto* server = new PeerProcess(
        { GLIMT_TEST_PYTHON, std::string(GLIMT_PLAYER_TEST_DIR) + "/loader_http_server.py", *folder }, "PORT ");
    if (server->port() > 0)
        return server;
    delete server;
    return nullptr;
}

inline void stopTestHTTPServer(PeerProcess*& server, std::string*& folder)
{
    delete server;
    server = nullptr;
    if (folder && !folder->empty())
        std::filesystem::remove_all(*folder);
    delete folder;
    folder = nullptr;
}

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
