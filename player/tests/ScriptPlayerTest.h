#pragma once

#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {

// A movie written by the movie writer at build time.
inline std::vector<uint8_t> readMovie(const char* name)
{
    return readFile(std::string(GLIMT_MOVIE_DIR) + "/" + name + ".zkt");
}

// Tells the core of a program compiled for the tests, found by the stub its movies carry.
inline void registerBlock(PlayerAvmCore* core, const std::string& block)
{
    std::vector<uint8_t> bytes = readFile(block);
    std::vector<uint8_t> stub = readFile(block.substr(0, block.size() - 4) + ".stub");
    ASSERT_EQ(stub.size(), 24u);
    // The core points into the bytes until it ends.
    static std::vector<std::vector<uint8_t>> kept;
    kept.push_back(std::move(bytes));
    core->registerCompiledBlock(stub.data(), stub.size(), kept.back().data(), kept.back().size());
}

// The whole movie arrives at once.
inline void loadMovie(movie::ScriptPlayer& movie, const std::vector<uint8_t>& bytes)
{
    movie.dataArrived(bytes.data(), int32_t(bytes.size()), true);
    movie.dataEnded();
    movie.streamComplete(true);
}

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

// A script movie shown in a display player of its own, over the block of its program, whose
// functions run one at a time; each run returns the lines it traced.
class MovieProgramTest : public ::testing::Test {
protected:
    void loadProgram(const std::string& block, const char* movieName)
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        context.player = player;
        context.displayList = &display;
        context.actions = &display;
        movie.setRoot(true);
        player->addTimeline(&movie);
        pondrak::embed::Report failure;
        core = PlayerAvmCore::create(*player, true, failure);
        ASSERT_NE(core, nullptr) << failure.message;
        context.bytecode = core;
        registerBlock(core, block);
        loadMovie(movie, readMovie(movieName));
        EXPECT_EQ(platform.traceLines, std::vector<std::string> {});
    }
    void TearDown() override
    {
        if (!player)
            return;
        player->removeTimeline(&movie);
        destroyCTPlayer(player);
    }
    std::vector<std::string> runIn(const char* package, const char* function)
    {
        platform.traceLines.clear();
        pondrak::embed::Report report = core->callFunction(0, package, function);
        EXPECT_TRUE(report.completed()) << function << ": " << report.message;
        return platform.traceLines;
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    PlayerAvmCore* core { nullptr };
    movie::PlayerContext context {};
    movie::DisplayPlayer display { nullptr, &context };
    movie::ScriptPlayer movie { &context };
};

} // namespace player::testing
