#pragma once

// The player that player-level benchmarks run: its own globals, an empty sandbox folder of its own
// (removed at the end) and, when asked, its script core. SteppingPlatform's clock moves one frame
// time per read, so that every tick plays a frame.

#include "platform/FileSystem.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"
#include "player/core/PlayerPlatform.h"
#include "player/globals/CTGlobals.h"
#include "player/script/PlayerAvmCore.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace benchsupport {

class SteppingPlatform : public player::PlayerPlatform {
public:
    int32_t getTimer() override { return m_now += 17; }

private:
    int32_t m_now { 1000 };
};

class SandboxPlayer {
public:
    enum class ScriptCore { None, Made };

    // The platform must outlive the player.
    SandboxPlayer(const char* name, player::PlayerPlatform& platform, ScriptCore scriptCore = ScriptCore::None)
    {
        std::string pattern = "/tmp/glimt-" + std::string(name) + "-XXXXXX";
        if (const char* made = mkdtemp(pattern.data()))
            root = made;
        PlatformSandbox::setRoot(root);
        globals.setOwnsHeap(true);
        globals.startup();
        player = player::createCTPlayer(globals, nullptr, nullptr, platform);
        if (scriptCore == ScriptCore::Made) {
            pondrak::embed::Report failure;
            core = player::PlayerAvmCore::create(*player, false, failure);
        }
    }
    ~SandboxPlayer()
    {
        player::destroyCTPlayer(player);
        globals.shutdown();
        PlatformSandbox::setRoot("");
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
    SandboxPlayer(const SandboxPlayer&) = delete;
    SandboxPlayer& operator=(const SandboxPlayer&) = delete;

    std::string root;
    player::CTGlobals globals;
    player::CorePlayer* player { nullptr };
    player::PlayerAvmCore* core { nullptr };
};

} // namespace benchsupport
