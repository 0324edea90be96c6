#pragma once

// The headless player with the laboratory's block registered, playing the movie written by
// the movie writer that carries the block's stub and the test program's.

#include "app/CoreScript/LaboratoryBlock.h"
#include "movie/display/DisplayPlayer.h"
#include "platform/Languages.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestURLStreams.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace player::testing {

// A view whose screen is that of a large tablet in landscape.
class ScreenClient : public ViewClient {
public:
    foundation::SRECT displayRect() override { return { 0, 1024, 0, 768 }; }
    foundation::SRECT fullScreenRect() override { return { 0, 2224, 0, 1125 }; }
};

class LabBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        context.player = player;
        context.displayList = &display;
        context.actions = &display;
        movie.setRoot(true);
        // The movie is the application's own ("app:/"): its URL loads read the files of the
        // application folder, the repository's app/ unless a test gives another.
        movie.setRequestUrl("app:/lab.zkt");
        urlStreams.install(*player);
        urlStreams.streams.setLocalPathResolver([this](const std::string& url) -> std::optional<std::string> {
            if (url.rfind("app:/", 0) != 0)
                return std::nullopt;
            return applicationFolder + "/" + url.substr(5);
        });
    }
    void TearDown() override
    {
        if (scriptCore)
            urlStreams.remove(*scriptCore);
        if (view)
            view->setInput(nullptr);
        input.reset();
        view.reset();
        if (player)
            destroyCTPlayer(std::exchange(player, nullptr));
        platformSetPreferredLanguages({});
    }

    // Plays the movie (the test movie unless another is named) with the laboratory
    // registered; the core first sees the display player.
    PlayerAvmCore* play(const char* movieName = "lab_block")
    {
        player->addTimeline(&movie);
        pondrak::embed::Report failure;
        PlayerAvmCore* core = PlayerAvmCore::create(*player, true, failure);
        EXPECT_NE(core, nullptr) << failure.message;
        if (!core)
            return nullptr;
        context.bytecode = core;
        scriptCore = core;
        view = std::make_unique<View>(*player, nullptr);
        view->setViewClient(std::make_unique<ScreenClient>());
        input = std::make_unique<PlayerInput>(*view, *core);
        view->setInput(input.get());
        lab::registerLaboratory(*core);
        registerBlock(core, GLIMT_LAB_PROGRAM_BLOCK);
        registerBlock(core, GLIMT_LAB_SOUND_BLOCK);
        loadMovie(movie, readMovie(movieName));
        return core;
    }

    // Runs the player's URL steps, delivering what the streams read, until the condition holds
    // (or 10 seconds passed); whether it holds.
    template <typename Condition> bool finishLoads(Condition done)
    {
        // A bound for a load that never ends, not a speed goal: under the collector's stress
        // mode on a busy machine the four data files take tens of seconds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            urlStreams.step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool wasTraced(const std::string& line) const
    {
        for (const std::string& each : platform.traceLines) {
            if (each == line)
                return true;
        }
        return false;
    }

    std::string traced(const std::string& prefix) const
    {
        for (const std::string& line : platform.traceLines) {
            if (line.rfind(prefix + " ", 0) == 0)
                return line.substr(prefix.size() + 1);
        }
        return "(no line " + prefix + ")";
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    movie::PlayerContext context {};
    movie::DisplayPlayer display { nullptr, &context };
    movie::ScriptPlayer movie { &context };
    std::unique_ptr<View> view;
    std::unique_ptr<PlayerInput> input;
    TestURLStreams urlStreams;
    PlayerAvmCore* scriptCore { nullptr };
    std::string applicationFolder { GLIMT_LAB_APP_DIR };
};

} // namespace player::testing
