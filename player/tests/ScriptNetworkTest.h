#pragma once

// A root movie with the player's test scripts loaded, for the tests of the network classes:
// script entries that report their error number, and a pump of the player's network
// operations and messages that runs until a condition holds.

#include "foundation/net/SocketConnection.h"
#include "movie/ScriptPlayer.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestScripts.h"
#include "vm/core/String.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace player::testing {

class ScriptNetworkTest : public ScriptPlayerTest {
protected:
    explicit ScriptNetworkTest(const char* movieUrl)
        : m_movieUrl(movieUrl)
    {
    }
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        beforeMovie();
        context.player = player;
        context.bytecode = core;
        movie = std::make_unique<movie::ScriptPlayer>(&context);
        movie->setRoot(true);
        movie->setRequestUrl(m_movieUrl);
        player->addTimeline(movie.get());
        scripts.load(core);
    }
    // Runs before the movie is made: a fixture puts its own security in place here.
    virtual void beforeMovie() { }
    void TearDown() override
    {
        player->removeTimeline(movie.get());
        ScriptPlayerTest::TearDown();
        movie.reset();
    }
    // The error number a script entry ended with, 0 when it completed.
    int32_t errorOf(const std::function<void()>& work)
    {
        pondrak::embed::Report report = core->runNative(work);
        lastMessage = report.message;
        return report.completed() ? 0 : (report.errorNumber ? report.errorNumber : -1);
    }
    bool traced(const std::string& text) const
    {
        for (const std::string& line : platform.traceLines) {
            if (line == text)
                return true;
        }
        return false;
    }
    // Runs the player's network pump until the condition holds, or a minute passes: a bound
    // in time, not in rounds, since on a loaded machine a large message takes many rounds.
    bool pumpUntil(const std::function<bool()>& done)
    {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            if (done())
                return true;
            core->runNative([&] { foundation::serviceNetworkOperations(player->asyncHandle()); });
            player->processASyncMessages(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Until a trace line with the text came.
    bool pumpUntil(const std::string& text)
    {
        return pumpUntil([&] { return traced(text); });
    }
    pondrak::String* text(const char* value) { return core->internStringLatin1(value); }

    movie::PlayerContext context {};
    std::unique_ptr<movie::ScriptPlayer> movie;
    PlayerTestScripts scripts;
    std::string lastMessage;

private:
    const char* m_movieUrl;
};

} // namespace player::testing
