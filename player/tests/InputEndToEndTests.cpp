#include "movie/ScriptPlayer.h"
#include "player/CorePlayerServices.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerInput.h"
#include "player/View.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

using input::GlimtKey;

// A client whose display covers 200 by 100 pixels, with orientations to forward.
class InputClient : public ViewClient {
public:
    foundation::SRECT displayRect() override { return { 0, 200, 0, 100 }; }
    bool isFullScreen() override { return fullScreen; }
    bool fullScreen { false };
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
class PlayerInputEndToEnd : public ScriptPlayerTest {
protected:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string block = GLIMT_PLAYER_INPUT_BLOCK;
        bytes = readFile(block);
        std::vector<uint8_t> stub = readFile(block.substr(0, block.size() - 4) + ".stub");
        ASSERT_EQ(stub.size(), 24u);
        core->registerCompiledBlock(stub.data(), stub.size(), bytes.data(), bytes.size());

        movieBytes = readFile(std::string(GLIMT_MOVIE_DIR) + "/player_input.zkt");
        ASSERT_FALSE(movieBytes.empty());
        context.player = player;
        context.bytecode = core;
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
        movie.reset();
        ScriptPlayerTest::TearDown();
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

    std::vector<uint8_t> bytes;
    std::vector<uint8_t> movieBytes;
    movie::PlayerContext context {};
    std::unique_ptr<movie::ScriptPlayer> movie;
    std::unique_ptr<View> view;
    InputClient* client { nullptr };
    std::unique_ptr<PlayerInput> input;
};

GlimtKey characterKey(int32_t character)
{
    return GlimtKey(character, false, false, false, false, false, false, 0);
}

// A press and a release over the stage reach the stage's listeners as mouseDown, mouseUp and
// click, the stage as their target, with the point and the button state of each.
TEST_F(PlayerInputEndToEnd, APressAndReleaseReachTheStageListeners)
{
    EXPECT_FALSE(view->mouseMove(40, 20, true));
    EXPECT_TRUE(view->mouseDown(40, 20, 1));
    EXPECT_TRUE(view->mouseUp(40, 20, 1));
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> {
            "mouseDown 40 20 true true", "mouseUp 40 20 false true", "click 40 20 false true" }));

    // Moves reach scripts only once someone listens for them; a repeated position is dropped.
    callWithStage("listenForMoves");
    EXPECT_TRUE(view->mouseMove(50, 30));
    EXPECT_FALSE(view->mouseMove(50, 30));
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "mouseMove 50 30 false true" }));
}

// A paused player and a player whose movie is not ready take no pointer input; a release
// without its press is dropped.
TEST_F(PlayerInputEndToEnd, PausedOrUnreadyPlayersTakeNoPointerInput)
{
    player->setPaused(true);
    EXPECT_FALSE(view->mouseDown(10, 10, 1));
    EXPECT_FALSE(view->mouseUp(10, 10, 1));
    player->setPaused(false);
    EXPECT_FALSE(view->mouseUp(10, 10, 1));
    player->setMovieReady(false);
    EXPECT_FALSE(view->mouseDown(10, 10, 1));
    EXPECT_TRUE(takeTrace().empty());
    // A view without an input side does nothing.
    player->setMovieReady(true);
    view->setInput(nullptr);
    EXPECT_FALSE(view->mouseDown(10, 10, 1));
    EXPECT_TRUE(takeTrace().empty());
}

// Key downs and ups reach the stage with their key and character codes; a key down whose
// default a listener prevents drops the key press that follows it.
TEST_F(PlayerInputEndToEnd, KeysReachTheStageAndACancelledKeyDownDropsItsPress)
{
    bool prevented = true;
    EXPECT_TRUE(view->keyDown(characterKey('a'), &prevented));
    EXPECT_FALSE(prevented);
    EXPECT_TRUE(view->keyUp(characterKey('a')));
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "keyDown 65 97", "keyUp 65 97" }));

    EXPECT_TRUE(view->keyDown(characterKey('x'), &prevented));
    EXPECT_TRUE(prevented);
    EXPECT_FALSE(view->keyPress(characterKey('x'), true));
    EXPECT_TRUE(view->keyUp(characterKey('x')));
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "keyDown 88 120", "keyUp 88 120" }));
}

// Focus changes tell the node that loses focus and then the one that takes it, each naming the
// other as the related object.
TEST_F(PlayerInputEndToEnd, FocusChangesReachBothNodes)
{
    input::InputNodePtr stage = input->inputNodeOf(core->stage());
    ASSERT_TRUE(stage);
    input->focusChanged(nullptr, stage, input::kFocusKeyboard);
    input->focusChanged(stage, stage, input::kFocusKeyboard);
    input->focusChanged(stage, nullptr, input::kFocusPointer);
    EXPECT_EQ(
        takeTrace(), (std::vector<std::string> { "focusIn false", "focusOut true", "focusIn true", "focusOut false" }));
}

// Mouse lock holds only in full screen, with the player's permission and outside modal
// operations; a refused request is dropped.
TEST_F(PlayerInputEndToEnd, MouseLockNeedsFullScreenPermissionAndNoModalOperation)
{
    EXPECT_FALSE(view->setMouseLock(true));
    client->fullScreen = true;
    EXPECT_FALSE(view->setMouseLock(true));
    input->setMouseLockAllowed(true);
    EXPECT_TRUE(view->setMouseLock(true));
    player->enterModal();
    EXPECT_FALSE(input->pointer().isMouseLocked());
    player->leaveModal();
    EXPECT_FALSE(input->pointer().isMouseLocked());
    EXPECT_TRUE(view->setMouseLock(true));
    EXPECT_FALSE(view->setMouseLock(false));
}

// Soft keyboard notices go to the focused display object (none: nothing), the deactivation to the
// object that asked for the keyboard; "softKeyboardActivating" can be cancelled. Full-screen
// changes reach the stage.
TEST_F(PlayerInputEndToEnd, SoftKeyboardAndFullScreenEventsReachScripts)
{
    EXPECT_FALSE(view->softKeyboardEventAt(1, 0, 60, 200, 40, true));
    EXPECT_TRUE(takeTrace().empty());
    input->focus().setScriptFocus(input->inputNodeOf(core->stage()));
    EXPECT_TRUE(view->softKeyboardEventAt(1, 0, 60, 200, 40, true));
    EXPECT_EQ(input->softKeyboardRect().ymax, 100);
    EXPECT_FALSE(view->softKeyboardEvent(2, false));
    EXPECT_FALSE(view->softKeyboardEvent(0, false));
    input->setSoftKeyboardRequester(core->stage());
    EXPECT_TRUE(view->softKeyboardEvent(0, false));
    EXPECT_TRUE(view->keyboardDidHide());
    view->onFullScreen(true, false);
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { "softKeyboardActivate userTriggered", "softKeyboardActivating contentTriggered",
            "softKeyboardDeactivate contentTriggered", "softKeyboardDeactivate userTriggered",
            "fullScreen true false" }));
}

// "orientationChanging" is cancelable and tells the host whether to refuse the rotation;
// "orientationChange" follows a rotation that happened. The client is asked for its
// supported orientations once.
TEST_F(PlayerInputEndToEnd, OrientationEntriesDispatchToTheStage)
{
    EXPECT_FALSE(view->orientationChanging("default", "rotatedLeft"));
    EXPECT_TRUE(view->orientationChanging("default", "upsideDown"));
    view->orientationChanged("default", "rotatedLeft");
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { "orientationChanging default rotatedLeft", "orientationChanging default upsideDown",
            "orientationChange default rotatedLeft" }));
    EXPECT_EQ(view->getOrientation(), "rotatedLeft");
    EXPECT_EQ(view->getSupportedOrientations().size(), 2u);
    EXPECT_EQ(view->getSupportedOrientations().size(), 2u);
    EXPECT_EQ(client->supportedAsked, 1);
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// Pausing for the background stops the frame timer, tells scripts and refuses input until the
// player resumes; a second pause is not counted. The off-screen throttle runs the timer at
// 250 ms and gives the period back when it ends.
TEST_F(PlayerInputEndToEnd, PauseThrottleAndResumeReachScriptsAndInput)
{
    CorePlayerServices services(*player);
    player->setServices(&services);
    player->resetFrameClock();
    int stopsBefore = platform.timerStops;

    services.pauseForBackground();
    services.pauseForBackground();
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(platform.timerStops, stopsBefore + 1);
    EXPECT_FALSE(view->mouseDown(10, 10, 1));
    services.resumeFromBackground();
    EXPECT_FALSE(player->isPaused());
    EXPECT_TRUE(view->mouseDown(10, 10, 1));
    // Each is a ThrottleEvent with its state and the frame rate the player now aims at.
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { "throttle pause 0 true", "throttle pause 0 true", "throttle resume 30 true",
            "mouseDown 10 10 true true" }));
    EXPECT_EQ(services.logLines(),
        (std::vector<std::string> {
            "Player paused [Unknown]\r\n", "Player paused [Unknown]\r\n", "Player resumed [Unknown]\r\n" }));

    int32_t period = player->timerPeriod();
    services.enterThrottle();
    services.enterThrottle();
    EXPECT_EQ(platform.lastPeriod, 250);
    services.leaveThrottle();
    EXPECT_EQ(platform.lastPeriod, period);
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "throttle throttle 4 true", "throttle resume 30 true" }));
}

} // namespace
} // namespace player::testing
