#pragma once

// The input movie played by a player with its script core and one view, for the tests that send
// the platform's input through the view's entries.

#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/ScriptCallTest.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {

// A client whose display covers 200 by 100 pixels on a screen of 1024 by 768, with
// orientations to forward; it records the full-screen requests and the cursors it is given.
class InputClient : public ViewClient {
public:
    foundation::SRECT displayRect() override { return rect; }
    foundation::SRECT rect { 0, 200, 0, 100 };
    bool isFullScreen() override { return fullScreen; }
    bool fullScreen { false };
    void setFullScreen(bool on, bool isInteractive) override
    {
        interactive = isInteractive;
        requests.push_back(on);
        if (!refuses)
            fullScreen = on;
    }
    bool isFullScreenInteractive() override { return fullScreen && interactive; }
    foundation::SRECT fullScreenRect() override { return { 0, 1024, 0, 768 }; }
    bool interactive { false };
    bool refuses { false };
    std::vector<bool> requests;
    void setCursor(platform::window::CursorKind kind, const platform::window::CursorImage* image) override
    {
        cursors.push_back(kind);
        cursorImage = image ? *image : platform::window::CursorImage {};
    }
    std::vector<platform::window::CursorKind> cursors;
    platform::window::CursorImage cursorImage;
    std::string getOrientation() override { return "rotatedLeft"; }
    std::vector<std::string> getSupportedOrientations() override
    {
        ++supportedAsked;
        return { "default", "rotatedLeft" };
    }
    int supportedAsked { 0 };
};

// The input movie played by a player with its script core and one view: the movie's program
// listens on the stage, and the platform's input goes in through the view's entries.
class PlayerInputEndToEnd : public ScriptCallTest {
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string block = GLIMT_PLAYER_INPUT_BLOCK;
        bytes = readFile(block);
        std::vector<uint8_t> stub = readFile(block.substr(0, block.size() - 4) + ".stub");
        ASSERT_EQ(stub.size(), 24u);
        core->registerCompiledBlock(stub.data(), stub.size(), bytes.data(), bytes.size());

        movieBytes = readFile(std::string(GLIMT_MOVIE_DIR) + "/" + movieFile());
        ASSERT_FALSE(movieBytes.empty());
        context.player = player;
        context.bytecode = core;
        if (placesTimeline()) {
            // The timeline places what its frame holds into the player's display list.
            context.displayList = &display;
            context.actions = &display;
            core->attachDisplayPlayer(&display);
        }
        movie = std::make_unique<movie::ScriptPlayer>(&context);
        movie->setRoot(true);
        movie->dataArrived(movieBytes.data(), int32_t(movieBytes.size()), true);
        movie->dataEnded();
        movie->streamComplete(true);
        player->addTimeline(movie.get());
        ASSERT_EQ(platform.traceLines, (std::vector<std::string> { "input movie ready" }));
        platform.traceLines.clear();

        view = std::make_unique<View>(*player, nullptr);
        auto client = std::make_unique<InputClient>();
        this->client = client.get();
        view->setViewClient(std::move(client));
        input = std::make_unique<PlayerInput>(*view, *core);
        view->setInput(input.get());
        callWithStage("attach");
    }
    void TearDown() override
    {
        if (view)
            view->setInput(nullptr);
        input.reset();
        view.reset();
        if (player && movie)
            player->removeTimeline(movie.get());
        ScriptCallTest::TearDown();
        if (placesTimeline() && movie)
            display.registry().forget(movie.get());
        movie.reset();
    }

    // Calls a package function of the program with the stage as its argument.
    void callWithStage(const char* name)
    {
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            pondrak::Atom global = core->blockGlobal(0)->toAtom();
            pondrak::Atom argv[] = { global, core->stage()->toAtom() };
            toplevel->callFunction(toplevel->getPublicProperty(global, core->internStringLatin1(name)), 1, argv);
        });
        ASSERT_TRUE(report.completed()) << report.message;
    }
    std::vector<std::string> takeTrace() { return std::exchange(platform.traceLines, {}); }
    virtual const char* movieFile() const { return "player_input.zkt"; }
    virtual bool placesTimeline() const { return false; }

    std::vector<uint8_t> bytes;
    std::vector<uint8_t> movieBytes;
    movie::PlayerContext context {};
    // Before the movie: the movie's root leaves it when the movie goes.
    movie::DisplayPlayer display { nullptr, &context };
    std::unique_ptr<movie::ScriptPlayer> movie;
    std::unique_ptr<View> view;
    InputClient* client { nullptr };
    std::unique_ptr<PlayerInput> input;
};

} // namespace player::testing
