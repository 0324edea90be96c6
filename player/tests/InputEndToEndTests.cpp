#include "movie/ScriptPlayer.h"
#include "player/CorePlayerServices.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerInput.h"
#include "player/View.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

using input::GlimtKey;

// A client whose display covers 200 by 100 pixels, with orientations to forward.
class InputClient : public ViewClient {
public:
    foundation::SRECT displayRect() override { return rect; }
    foundation::SRECT rect { 0, 200, 0, 100 };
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

namespace player::testing {
namespace {

// Script-drawn sprites on the stage, reached through the view's pointer entries: "box" a
// filled square at (10, 10) of 50 pixels holding "inner" at (20, 20) of 10 pixels, and "line"
// only a 6-pixel stroke from (100, 50) to (180, 50).
class ScriptSpriteInput : public PlayerInputEndToEnd {
protected:
    void SetUp() override
    {
        PlayerInputEndToEnd::SetUp();
        if (HasFatalFailure())
            return;
        client->rect = { 0, 200 * 20, 0, 100 * 20 };
        box = makeSprite("box", 10, 10, 50, 0, core->stage());
        inner = makeSprite("inner", 20, 20, 10, 0, box);
        line = makeSprite("line", 100, 50, 80, 6, core->stage());
        ASSERT_TRUE(box && inner && line);
    }

    pondrak::ScriptObject* makeSprite(const char* name, double x, double y, double size, double thickness,
        pondrak::ScriptObject* parent)
    {
        pondrak::ScriptObject* made = nullptr;
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            pondrak::Atom global = core->blockGlobal(0)->toAtom();
            pondrak::Atom argv[] = { global, core->newStringLatin1(name)->toAtom(), core->doubleToAtom(x),
                core->doubleToAtom(y), core->doubleToAtom(size), core->doubleToAtom(thickness) };
            pondrak::Atom sprite = toplevel->callFunction(
                toplevel->getPublicProperty(global, core->internStringLatin1("makeSprite")), 5, argv);
            pondrak::Atom addArgv[] = { parent->toAtom(), sprite };
            toplevel->callFunction(
                toplevel->getPublicProperty(parent->toAtom(), core->internStringLatin1("addChild")), 1, addArgv);
            made = pondrak::atomToScriptObject(sprite);
        });
        EXPECT_TRUE(report.completed()) << report.message;
        return made;
    }
    void set(pondrak::ScriptObject* object, const char* property, bool value)
    {
        pondrak::embed::Report report = core->runNative([&] {
            core->toplevel()->setPublicProperty(object->toAtom(), core->internStringLatin1(property),
                value ? pondrak::trueAtom : pondrak::falseAtom);
        });
        ASSERT_TRUE(report.completed()) << report.message;
    }
    bool get(pondrak::ScriptObject* object, const char* property)
    {
        pondrak::Atom value = pondrak::undefinedAtom;
        pondrak::embed::Report report = core->runNative([&] {
            value = core->toplevel()->getPublicProperty(object->toAtom(), core->internStringLatin1(property));
        });
        EXPECT_TRUE(report.completed()) << report.message;
        return value == pondrak::trueAtom;
    }
    // The sprites' traces of one press and release at a stage pixel (the stage's own are
    // dropped). The display list takes points in device units, twips of a view showing the
    // stage at its size.
    std::vector<std::string> press(int32_t x, int32_t y, int32_t clickCount = 1)
    {
        view->mouseDown(x * 20, y * 20, clickCount);
        view->mouseUp(x * 20, y * 20, clickCount);
        std::vector<std::string> lines;
        for (std::string& line : takeTrace()) {
            if (line.find(" box") != std::string::npos || line.find(" inner") != std::string::npos
                || line.find(" line") != std::string::npos)
                lines.push_back(std::move(line));
        }
        return lines;
    }

    // A query method's answer, read inside its script entry: a Rectangle's four numbers, a
    // Point's two, a Boolean's word, or the error number. Arguments: numbers, or a Point made
    // by the program from the first two when point is set, or the object (null for none).
    std::string ask(pondrak::ScriptObject* target, const char* name, int argc, double x = 0, double y = 0,
        bool point = false, pondrak::ScriptObject* argument = nullptr, int flag = -1)
    {
        std::string answer;
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            pondrak::Atom argv[4] = { target->toAtom(), core->doubleToAtom(x), core->doubleToAtom(y),
                flag == 1 ? pondrak::trueAtom : pondrak::falseAtom };
            if (point) {
                pondrak::Atom global = core->blockGlobal(0)->toAtom();
                pondrak::Atom pointArgv[] = { global, argv[1], argv[2] };
                argv[1] = toplevel->callFunction(
                    toplevel->getPublicProperty(global, core->internStringLatin1("makePoint")), 2, pointArgv);
            } else if (argc == 1) {
                argv[1] = argument ? argument->toAtom() : pondrak::nullObjectAtom;
            }
            pondrak::Atom result = toplevel->callFunction(
                toplevel->getPublicProperty(argv[0], core->internStringLatin1(name)), argc, argv);
            if (result == pondrak::trueAtom || result == pondrak::falseAtom) {
                answer = result == pondrak::trueAtom ? "true" : "false";
                return;
            }
            bool rectangle = std::string(name) == "getBounds" || std::string(name) == "getRect";
            for (const char* field : { "x", "y", "width", "height" }) {
                if (!rectangle && field[1])
                    break;
                double n = core->atomToNumber(toplevel->getPublicProperty(result, core->internStringLatin1(field)));
                char buffer[32];
                snprintf(buffer, sizeof buffer, "%s%g", answer.empty() ? "" : " ", n);
                answer += buffer;
            }
        });
        return report.completed() ? answer : "error " + std::to_string(report.errorNumber);
    }

    pondrak::ScriptObject* box { nullptr };
    pondrak::ScriptObject* inner { nullptr };
    pondrak::ScriptObject* line { nullptr };
};

using Lines = std::vector<std::string>;

// What scripts draw is hit: a fill, a child's fill above it, a stroke within half its width;
// empty stage and the stroke's outside reach no sprite.
TEST_F(ScriptSpriteInput, DrawnFillsAndStrokesTakeThePointer)
{
    EXPECT_EQ(press(15, 15), (Lines { "mouseDown box box", "click box box" }));
    EXPECT_EQ(press(25, 25), (Lines { "mouseDown inner inner", "mouseDown inner box", "click inner inner", "click inner box" }));
    EXPECT_EQ(press(140, 51), (Lines { "mouseDown line line", "click line line" }));
    EXPECT_EQ(press(140, 56), Lines {});
    EXPECT_EQ(press(80, 80), Lines {});
    EXPECT_EQ(press(65, 15), Lines {});
}

// mouseEnabled, mouseChildren and doubleClickEnabled read back what was set (from their
// defaults) and decide the pointer's target.
TEST_F(ScriptSpriteInput, MouseFlagsChooseTheTarget)
{
    EXPECT_TRUE(get(box, "mouseEnabled"));
    EXPECT_TRUE(get(box, "mouseChildren"));
    EXPECT_FALSE(get(box, "doubleClickEnabled"));
    EXPECT_FALSE(get(box, "buttonMode"));
    set(box, "buttonMode", true);
    EXPECT_TRUE(get(box, "buttonMode"));

    // The same point before and after a change: the list forgets the target it found.
    EXPECT_EQ(press(25, 25), (Lines { "mouseDown inner inner", "mouseDown inner box", "click inner inner", "click inner box" }));
    set(inner, "mouseEnabled", false);
    EXPECT_FALSE(get(inner, "mouseEnabled"));
    EXPECT_EQ(press(25, 25), (Lines { "mouseDown box box", "click box box" }));
    set(inner, "mouseEnabled", true);
    set(box, "mouseChildren", false);
    EXPECT_FALSE(get(box, "mouseChildren"));
    EXPECT_EQ(press(25, 25), (Lines { "mouseDown box box", "click box box" }));
    // A sprite that takes no pointer itself still lets its children take it.
    set(box, "mouseChildren", true);
    set(box, "mouseEnabled", false);
    EXPECT_EQ(press(15, 15), Lines {});
    EXPECT_EQ(press(25, 25), (Lines { "mouseDown inner inner", "mouseDown inner box", "click inner inner", "click inner box" }));
    set(box, "mouseEnabled", true);

    // The platform's second click is a double click only on an object that asks for them.
    EXPECT_EQ(press(15, 15), (Lines { "mouseDown box box", "click box box" }));
    EXPECT_EQ(press(15, 15, 2), (Lines { "mouseDown box box", "click box box" }));
    set(box, "doubleClickEnabled", true);
    EXPECT_TRUE(get(box, "doubleClickEnabled"));
    EXPECT_EQ(press(15, 15), (Lines { "mouseDown box box", "click box box" }));
    EXPECT_EQ(press(15, 15, 2), (Lines { "mouseDown box box", "doubleClick box box" }));
}

// Points and bounds between spaces and the two hit tests, with "box" moved 30 pixels right.
TEST_F(ScriptSpriteInput, PointsBoundsAndHitTestsFollowTheTree)
{
    pondrak::embed::Report moved = core->runNative([&] {
        core->toplevel()->setPublicProperty(box->toAtom(), core->internStringLatin1("x"), core->doubleToAtom(30));
    });
    ASSERT_TRUE(moved.completed());
    pondrak::ScriptObject* stage = core->stage();
    EXPECT_EQ(ask(inner, "localToGlobal", 1, 20, 20, true), "50 20");
    EXPECT_EQ(ask(inner, "globalToLocal", 1, 50, 20, true), "20 20");
    EXPECT_EQ(ask(box, "globalToLocal", 1, 0.5, -3, true), "-29.5 -3");
    EXPECT_EQ(ask(inner, "localToGlobal", 1), "error 2007");
    // Own space, the stage's, another object's; strokes (with their round caps) in getBounds only.
    EXPECT_EQ(ask(inner, "getBounds", 1), "20 20 10 10");
    EXPECT_EQ(ask(inner, "getBounds", 1, 0, 0, false, stage), "50 20 10 10");
    EXPECT_EQ(ask(inner, "getBounds", 1, 0, 0, false, line), "50 20 10 10");
    EXPECT_EQ(ask(box, "getBounds", 1, 0, 0, false, box), "10 10 50 50");
    EXPECT_EQ(ask(line, "getBounds", 1, 0, 0, false, line), "97 47 86 6");
    EXPECT_EQ(ask(line, "getRect", 1, 0, 0, false, line), "100 50 80 0");
    // Bounds against drawn shapes: the round cap's outer corner is inside the box only.
    EXPECT_EQ(ask(box, "hitTestPoint", 3, 45, 15, false, nullptr, 1), "true");
    EXPECT_EQ(ask(box, "hitTestPoint", 3, 35, 15, false, nullptr, 0), "false");
    EXPECT_EQ(ask(line, "hitTestPoint", 3, 97.5, 47.5, false, nullptr, 0), "true");
    EXPECT_EQ(ask(line, "hitTestPoint", 3, 97.5, 47.5, false, nullptr, 1), "false");
    EXPECT_EQ(ask(line, "hitTestPoint", 2, 140, 48), "true");
    EXPECT_EQ(ask(box, "hitTestObject", 1, 0, 0, false, inner), "true");
    EXPECT_EQ(ask(box, "hitTestObject", 1, 0, 0, false, line), "false");
    EXPECT_EQ(ask(box, "hitTestObject", 1), "error 2007");
    EXPECT_EQ(ask(stage, "areInaccessibleObjectsUnderPoint", 1, 55, 25, true), "false");
    EXPECT_EQ(ask(stage, "getObjectsUnderPoint", 1), "error 2007");
}

} // namespace
} // namespace player::testing
