#pragma once

// The player of a fuzz target that runs script: one player and script core made at the first
// input and kept for the whole run, in a sandbox folder removed at exit. A target whose calls
// need a sandbox of their own (network classes) asks for a root movie at the URL it names.

#include "movie/ScriptPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace player::fuzzing {

struct FuzzPlayerHost {
    testing::Sandbox sandbox;
    testing::GlobalsOwner owner;
    testing::TestPlatform platform;
    CorePlayer* player { nullptr };
    PlayerAvmCore* core { nullptr };
    movie::PlayerContext context {};
    std::unique_ptr<movie::ScriptPlayer> movie;

    explicit FuzzPlayerHost(const char* rootMovieURL)
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        pondrak::embed::Report failure;
        if (player)
            core = PlayerAvmCore::create(*player, true, failure);
        if (!core || !rootMovieURL)
            return;
        context.player = player;
        context.bytecode = core;
        movie = std::make_unique<movie::ScriptPlayer>(&context);
        movie->setRoot(true);
        movie->setRequestUrl(rootMovieURL);
        player->addTimeline(movie.get());
    }
};

// The run's host, made at the first call; the root movie's URL counts only then (null for none).
inline FuzzPlayerHost* fuzzPlayerHost(const char* rootMovieURL = nullptr)
{
    static FuzzPlayerHost* made = [rootMovieURL] {
        auto* host = new FuzzPlayerHost(rootMovieURL);
        // The player lives until the process ends; only its sandbox folder is removed.
        static std::string root = host->sandbox.root();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        return host;
    }();
    return made;
}

} // namespace player::fuzzing

// The player made once keeps its memory in the collector's own pages, which the leak checker
// does not scan: it would report the whole player as lost at exit.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
