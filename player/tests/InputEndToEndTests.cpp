#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayNodes.h"
#include "api/display/EventSystem.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/EditTextField.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/URLRequestQueue.h"
#include "player/library/app/NativeWindowHost.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerInputTest.h"
#include "player/tests/RecordingPlayerTelemetry.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"
#include "text/fields/RichEditHost.h"
#include "text/fields/TextDevice.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <sstream>

namespace player::testing {
namespace {

using input::GlimtKey;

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

// The profiler times each input entry: the pointer's, the keys' with their key id, a touch's
// with its phase, a gesture's with its type and the stage's full-screen event; within them the
// listeners' calls with the event's type; what the listeners traced reaches it as ".trace". A
// frame rate the stage is given reaches it too.
TEST_F(PlayerInputEndToEnd, InputEntriesAreTimedForTheProfiler)
{
    RecordingPlayerTelemetry telemetry;
    player->setTelemetry(&telemetry);
    view->mouseMove(40, 20, true);
    view->mouseDown(40, 20, 1);
    view->mouseUp(40, 20, 1);
    view->keyDown(characterKey('a'), nullptr);
    view->keyPress(characterKey('a'), true);
    view->keyUp(characterKey('a'));
    input::TouchEventData touch;
    touch.touchPointID = 3;
    touch.isPrimaryTouchPoint = true;
    touch.phase = 1;
    touch.x = 30;
    touch.y = 30;
    view->touch(touch);
    input::GestureEventData gesture;
    gesture.type = "gestureTwoFingerTap";
    view->gesture(gesture);
    view->onFullScreen(true, true);
    pondrak::embed::Report rate = core->runNative([&] {
        core->toplevel()->setPublicProperty(core->stage()->toAtom(), core->internStringLatin1("frameRate"), core->doubleToAtom(12));
    });
    EXPECT_TRUE(rate.completed()) << rate.message;
    player->setTelemetry(nullptr);
    takeTrace();

    // Span lines without their lengths, and the trace lines.
    std::vector<std::string> seen;
    for (const std::string& line : telemetry.lines) {
        if (line.rfind("span .", 0) != 0) {
            if (line.rfind("text .trace ", 0) == 0 || line.rfind("metric ", 0) == 0)
                seen.push_back(line);
            continue;
        }
        size_t length = line.find(' ', 5);
        size_t value = line.find(" = ");
        seen.push_back(line.substr(0, length) + (value == std::string::npos ? "" : line.substr(value)));
    }
    EXPECT_EQ(seen,
        (std::vector<std::string> { "span .player.mouse.move", "text .trace mouseDown 40 20 true true",
            "span .as.event = mouseDown", "span .player.mouse.down", "text .trace mouseUp 40 20 false true",
            "span .as.event = mouseUp", "text .trace click 40 20 false true", "span .as.event = click",
            "span .player.mouse.up", "text .trace keyDown 65 97", "span .as.event = keyDown", "span .player.key.down = 97",
            "span .player.key.press = 97", "text .trace keyUp 65 97", "span .as.event = keyUp", "span .player.key.up = 97",
            "span .player.touch = 1", "span .player.gesture = gestureTwoFingerTap", "text .trace fullScreen true true",
            "span .as.event = fullScreen", "span .player.fullscreen", "metric .as.framerate 12" }));
    EXPECT_EQ(telemetry.openSpans, 0);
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

// Stage.displayState through the view to its client: a user's release may enter full screen (the
// stage hears "fullScreen" before the listener reads the state back); outside a user event, with
// the player's permission gone, or for an unknown state the request is refused and nothing
// changes; Escape leaves full screen.
TEST_F(PlayerInputEndToEnd, DisplayStateGoesThroughTheViewToItsClient)
{
    auto setDisplayState = [&](const char* state) {
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Atom value = state ? core->internStringLatin1(state)->toAtom() : pondrak::nullStringAtom;
            core->toplevel()->setPublicProperty(core->stage()->toAtom(), core->internStringLatin1("displayState"), value);
        });
        return report.completed() ? 0 : report.errorNumber;
    };
    auto stageString = [&](const char* name) {
        std::string text;
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Atom value = core->toplevel()->getPublicProperty(core->stage()->toAtom(), core->internStringLatin1(name));
            pondrak::StackUTF8String utf8(core->atomToString(value));
            text = utf8.c_str();
        });
        EXPECT_TRUE(report.completed()) << report.message;
        return text;
    };
    EXPECT_EQ(stageString("displayState"), "normal");
    EXPECT_EQ(stageString("allowsFullScreen"), "true");
    EXPECT_EQ(stageString("fullScreenWidth"), "1024");
    EXPECT_EQ(stageString("fullScreenHeight"), "768");

    struct Refusal {
        const char* state;
        int32_t error;
    };
    const Refusal outsideUserEvents[] = {
        { "fullScreen", 2152 },
        { "fullScreenInteractive", 2152 },
        { "FULLSCREEN", 2008 },
        { nullptr, 2007 },
        { "normal", 0 }, // already normal: nothing to refuse
    };
    for (const Refusal& r : outsideUserEvents)
        EXPECT_EQ(setDisplayState(r.state), r.error) << (r.state ? r.state : "null");
    EXPECT_TRUE(client->requests.empty());
    takeTrace(); // the refusals, as the script entry reports them

    callWithStage("enterFullScreenOnRelease");
    EXPECT_TRUE(view->mouseDown(40, 20, 1));
    EXPECT_TRUE(view->mouseUp(40, 20, 1));
    EXPECT_EQ(client->requests, (std::vector<bool> { true }));
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { "mouseDown 40 20 true true", "mouseUp 40 20 false true", "fullScreen true false",
            "displayState fullScreen", "click 40 20 false true" }));
    EXPECT_EQ(stageString("displayState"), "fullScreen");

    // Escape leaves full screen: its key down is heard, its press goes no further.
    GlimtKey escape(19, true, false, false, false, false, false, 0);
    view->keyDown(escape);
    EXPECT_TRUE(view->keyPress(escape, true));
    EXPECT_EQ(client->requests, (std::vector<bool> { true, false }));
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "keyDown 27 27", "fullScreen false false" }));
    EXPECT_EQ(stageString("displayState"), "normal");

    // A player that allows neither mode refuses even a user's request.
    CorePlayerServices services(*player);
    player->setServices(&services);
    services.setFullScreenFlags(false, false);
    EXPECT_EQ(stageString("allowsFullScreen"), "false");
    EXPECT_TRUE(view->mouseDown(40, 20, 1));
    EXPECT_TRUE(view->mouseUp(40, 20, 1));
    EXPECT_EQ(client->requests.size(), 2u);
    std::vector<std::string> trace = takeTrace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "displayState fullScreen"), 0);
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
        [](const std::string& line) { return line.find("Error #2152") != std::string::npos; }));
    player->setServices(nullptr);
}

// Mouse.hide, Mouse.cursor and registered cursors reach the view's client as the cursor it shows;
// a registered cursor carries its first bitmap's straight pixels and its hot spot.
TEST_F(PlayerInputEndToEnd, MouseChoicesReachTheClientAsItsCursor)
{
    using platform::window::CursorKind;
    pondrak::ClassClosure* mouse = core->events().apiClass(api::display::ApiClass::Mouse);
    auto run = [&](const std::function<void(pondrak::Toplevel*)>& work) {
        pondrak::embed::Report report = core->runNative([&] { work(core->toplevel()); });
        EXPECT_TRUE(report.completed()) << report.message;
    };
    auto callMouse = [&](const char* name, std::vector<pondrak::Atom> arguments) {
        run([&](pondrak::Toplevel* toplevel) {
            arguments.insert(arguments.begin(), mouse->toAtom());
            toplevel->callFunction(toplevel->getPublicProperty(mouse->toAtom(), core->internStringLatin1(name)),
                int32_t(arguments.size() - 1), arguments.data());
        });
    };
    auto setCursor = [&](const char* name) {
        run([&](pondrak::Toplevel* toplevel) {
            toplevel->setPublicProperty(
                mouse->toAtom(), core->internStringLatin1("cursor"), core->internStringLatin1(name)->toAtom());
        });
    };
    callMouse("hide", {});
    callMouse("show", {});
    setCursor("ibeam");
    setCursor("button");
    EXPECT_FALSE(view->mouseMove(50, 30));
    setCursor("auto");
    EXPECT_EQ(client->cursors,
        (std::vector<CursorKind> { CursorKind::None, CursorKind::Arrow, CursorKind::IBeam, CursorKind::Button,
            CursorKind::Arrow }));

    // A 2 x 1 bitmap, half transparent red and opaque blue, in a Vector, hot spot (1, 0).
    run([&](pondrak::Toplevel* toplevel) {
        auto* bitmapClass = core->events().apiClass(api::display::ApiClass::BitmapData);
        pondrak::Atom bitmapArguments[] = { bitmapClass->toAtom(), core->intToAtom(2), core->intToAtom(1),
            pondrak::trueAtom, core->uintToAtom(0x80FF0000) };
        pondrak::Atom bitmap = bitmapClass->construct(4, bitmapArguments);
        auto* bitmapObject = static_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(bitmap));
        bitmapObject->setPixel32(1, 0, 0xFF0000FF);
        auto* vectors = static_cast<pondrak::VectorClass*>(toplevel->builtinClass(pondrak::BuiltinClassId::Vector));
        pondrak::ClassClosure* bitmaps = vectors->typedClass(bitmapClass);
        pondrak::Atom vectorArguments[] = { bitmaps->toAtom() };
        pondrak::ScriptObject* frames = api::display::objectOfAtom(bitmaps->construct(0, vectorArguments));
        frames->setUintProperty(0, bitmap);
        auto* dataClass = core->events().apiClass(api::display::ApiClass::MouseCursorData);
        pondrak::Atom none[] = { dataClass->toAtom() };
        pondrak::Atom data = dataClass->construct(0, none);
        auto* pointClass = core->events().apiClass(api::display::ApiClass::Point);
        pondrak::Atom pointArguments[] = { pointClass->toAtom(), core->intToAtom(1), core->intToAtom(0) };
        toplevel->setPublicProperty(data, core->internStringLatin1("data"), frames->toAtom());
        toplevel->setPublicProperty(data, core->internStringLatin1("hotSpot"), pointClass->construct(2, pointArguments));
        pondrak::Atom registerArguments[] = { mouse->toAtom(), core->internStringLatin1("pen")->toAtom(), data };
        toplevel->callFunction(toplevel->getPublicProperty(mouse->toAtom(), core->internStringLatin1("registerCursor")),
            2, registerArguments);
    });
    setCursor("pen");
    ASSERT_EQ(client->cursors.back(), CursorKind::Image);
    EXPECT_EQ(client->cursorImage.width, 2);
    EXPECT_EQ(client->cursorImage.height, 1);
    EXPECT_EQ(client->cursorImage.hotX, 1);
    EXPECT_EQ(client->cursorImage.pixels, (std::vector<uint32_t> { 0x80FF0000, 0xFF0000FF }));
    callMouse("unregisterCursor", { core->internStringLatin1("pen")->toAtom() });
    EXPECT_EQ(client->cursors.back(), CursorKind::Arrow);

    // Three frames at four a second, in a Vector with a non-bitmap entry passed over: each frame
    // shows for 250 ms of the player's clock from the moment the cursor is chosen, then the
    // first again; the view's idle turn moves it on.
    const uint32_t colours[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF };
    run([&](pondrak::Toplevel* toplevel) {
        auto* bitmapClass = core->events().apiClass(api::display::ApiClass::BitmapData);
        auto* vectors = static_cast<pondrak::VectorClass*>(toplevel->builtinClass(pondrak::BuiltinClassId::Vector));
        pondrak::ClassClosure* objects = vectors->typedClass(nullptr);
        pondrak::Atom vectorArguments[] = { objects->toAtom() };
        pondrak::ScriptObject* frames = api::display::objectOfAtom(objects->construct(0, vectorArguments));
        uint32_t at = 0;
        for (uint32_t colour : colours) {
            pondrak::Atom bitmapArguments[] = { bitmapClass->toAtom(), core->intToAtom(1), core->intToAtom(1), pondrak::trueAtom,
                core->uintToAtom(colour) };
            frames->setUintProperty(at++, bitmapClass->construct(4, bitmapArguments));
            if (at == 1)
                frames->setUintProperty(at++, core->internStringLatin1("not a frame")->toAtom());
        }
        auto* dataClass = core->events().apiClass(api::display::ApiClass::MouseCursorData);
        pondrak::Atom none[] = { dataClass->toAtom() };
        pondrak::Atom data = dataClass->construct(0, none);
        toplevel->setPublicProperty(data, core->internStringLatin1("data"), frames->toAtom());
        toplevel->setPublicProperty(data, core->internStringLatin1("frameRate"), core->doubleToAtom(4));
        pondrak::Atom registerArguments[] = { mouse->toAtom(), core->internStringLatin1("spin")->toAtom(), data };
        toplevel->callFunction(toplevel->getPublicProperty(mouse->toAtom(), core->internStringLatin1("registerCursor")),
            2, registerArguments);
    });
    platform.setTime(1000);
    setCursor("spin");
    const struct {
        int32_t time;
        uint32_t pixel;
    } times[] = { { 1000, colours[0] }, { 1249, colours[0] }, { 1250, colours[1] }, { 1600, colours[2] },
        { 1750, colours[0] }, { 1000 + 250 * 3001, colours[1] } };
    for (const auto& t : times) {
        platform.setTime(t.time);
        view->idle();
        ASSERT_EQ(client->cursors.back(), CursorKind::Image) << t.time;
        EXPECT_EQ(client->cursorImage.pixels, (std::vector<uint32_t> { t.pixel })) << t.time;
    }
    // Chosen again later, the cursor starts again from its first frame.
    setCursor("auto");
    platform.setTime(5125);
    setCursor("spin");
    EXPECT_EQ(client->cursorImage.pixels, (std::vector<uint32_t> { colours[0] }));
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

// The same program over a page that loops between two frames: its first frame places a button
// clip with a text field "label" and a clip "knob" inside it, its second takes the button away.
class RebuiltPageInput : public PlayerInputEndToEnd {
protected:
    const char* movieFile() const override { return "player_rebuilt_input.zkt"; }
    bool placesTimeline() const override { return true; }
    movie::SObject* page()
    {
        movie::SObject* main = display.mainDisplayList().root()->firstChild();
        return main ? main->firstChild() : nullptr;
    }
    // Ticks until the page has come back to its first frame (at most one loop).
    void tickToFirstFrame()
    {
        for (int tick = 0; tick < 2; ++tick) {
            platform.setTime(platform.time() + 42);
            player->doPlay(true);
            if (page() && page()->thread() && page()->thread()->currentFrame() == 0)
                return;
        }
        FAIL() << "the page did not come back to its first frame";
    }
    // The button's child of the name given, with whether it has its script object.
    bool childHasObject(const char* name)
    {
        movie::SObject* button = page() ? page()->firstChild() : nullptr;
        for (movie::SObject* child = button ? button->firstChild() : nullptr; child; child = child->nextSibling()) {
            if (child->name() == name)
                return api::display::DisplayNodes::objectOf(child) != nullptr;
        }
        return false;
    }
};

// Each return of the looping page to its first frame makes the button again, and the text field and the
// clip inside it with their script objects: presses through the view reach the new ones as they
// reached the first ones (the stage, their listener, is named "instance1").
TEST_F(RebuiltPageInput, PressesReachTheClipsALoopMakesAgain)
{
    struct Case {
        int32_t x, y;
        const char* target;
    };
    const Case cases[] = { { 25, 25, "label" }, { 50, 50, "knob" }, { 50, 25, "button" } };
    callWithStage("listenForTargets");
    const char* const moments[] = { "the first return", "the second return", "the third return" };
    for (const char* moment : moments) {
        tickToFirstFrame();
        EXPECT_TRUE(childHasObject("label")) << moment;
        EXPECT_TRUE(childHasObject("knob")) << moment;
        takeTrace();
        for (const Case& c : cases) {
            view->mouseDown(c.x, c.y, 1);
            view->mouseUp(c.x, c.y, 1);
            // The text field taking the focus is not what is asked here.
            std::vector<std::string> heard;
            for (const std::string& line : takeTrace()) {
                if (line.rfind("focus", 0) != 0)
                    heard.push_back(line);
            }
            std::string x = std::to_string(c.x), y = std::to_string(c.y), target = c.target;
            EXPECT_EQ(heard,
                (std::vector<std::string> { "mouseDown " + x + " " + y + " true false", "mouseDown " + target + " instance1",
                    "mouseUp " + x + " " + y + " false false", "click " + x + " " + y + " false false",
                    "click " + target + " instance1" }))
                << c.target << ", " << moment;
        }
    }
}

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
    // The sprites' traces of one press and release at a view pixel (the stage's own are
    // dropped). The view shows the stage at its size unless a test scales it.
    std::vector<std::string> press(int32_t x, int32_t y, int32_t clickCount = 1)
    {
        view->mouseDown(x, y, clickCount);
        view->mouseUp(x, y, clickCount);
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

    double number(pondrak::ScriptObject* object, const char* property)
    {
        double value = 0;
        pondrak::embed::Report report = core->runNative([&] {
            value = core->atomToNumber(
                core->toplevel()->getPublicProperty(object->toAtom(), core->internStringLatin1(property)));
        });
        EXPECT_TRUE(report.completed()) << report.message;
        return value;
    }
    void setNumber(pondrak::ScriptObject* object, const char* property, double value)
    {
        pondrak::embed::Report report = core->runNative([&] {
            core->toplevel()->setPublicProperty(
                object->toAtom(), core->internStringLatin1(property), core->doubleToAtom(value));
        });
        ASSERT_TRUE(report.completed()) << report.message;
    }
    // Sets a property to a value the program builds (a number, or the word's meaning:
    // "true", "null", "undefined", or a string); answers the error number or 0.
    int32_t setValue(pondrak::ScriptObject* object, const char* property, const char* value)
    {
        pondrak::embed::Report report = core->runNative([&] {
            std::string word(value);
            pondrak::Atom atom = word == "true" ? pondrak::trueAtom
                : word == "null"               ? pondrak::nullObjectAtom
                : word == "undefined"          ? pondrak::undefinedAtom
                : (word[0] == '-' || isdigit(static_cast<unsigned char>(word[0])))
                ? core->doubleToAtom(std::stod(word))
                : core->newStringLatin1(value)->toAtom();
            core->toplevel()->setPublicProperty(object->toAtom(), core->internStringLatin1(property), atom);
        });
        return report.completed() ? 0 : report.errorNumber;
    }
    // A property's value as text ("null" for null).
    std::string text(pondrak::ScriptObject* object, const char* property)
    {
        std::string answer;
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Atom value
                = core->toplevel()->getPublicProperty(object->toAtom(), core->internStringLatin1(property));
            pondrak::StackUTF8String utf8(core->atomToString(value));
            answer.assign(utf8.c_str(), size_t(utf8.length()));
        });
        EXPECT_TRUE(report.completed()) << report.message;
        return answer;
    }
    pondrak::ScriptObject* object(pondrak::ScriptObject* owner, const char* property)
    {
        pondrak::ScriptObject* found = nullptr;
        pondrak::embed::Report report = core->runNative([&] {
            found = pondrak::atomToScriptObject(
                core->toplevel()->getPublicProperty(owner->toAtom(), core->internStringLatin1(property)));
        });
        EXPECT_TRUE(report.completed()) << report.message;
        return found;
    }
    // Calls a method of the object without arguments; answers the error number or 0.
    int32_t call(pondrak::ScriptObject* object, const char* name)
    {
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Atom argv[] = { object->toAtom() };
            core->toplevel()->callFunction(
                core->toplevel()->getPublicProperty(object->toAtom(), core->internStringLatin1(name)), 0, argv);
        });
        return report.completed() ? 0 : report.errorNumber;
    }
    // A program function that takes the target and, when given, a string.
    void callProgram(const char* name, pondrak::ScriptObject* target, const char* word = nullptr)
    {
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            pondrak::Atom global = core->blockGlobal(0)->toAtom();
            pondrak::Atom argv[] = { global, target->toAtom(),
                word ? core->internStringLatin1(word)->toAtom() : pondrak::undefinedAtom };
            toplevel->callFunction(
                toplevel->getPublicProperty(global, core->internStringLatin1(name)), word ? 2 : 1, argv);
        });
        ASSERT_TRUE(report.completed()) << report.message;
    }
    // startDrag with the lock and, when given, a bounds Rectangle made in the same script entry
    // (nothing the collector could take lives between entries); answers the error number or 0.
    int32_t startDrag(pondrak::ScriptObject* object, bool lockCenter, const std::vector<double>& bounds = {})
    {
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            pondrak::Atom argv[3] = { object->toAtom(), lockCenter ? pondrak::trueAtom : pondrak::falseAtom,
                pondrak::nullObjectAtom };
            if (bounds.size() == 4) {
                pondrak::ClassClosure* rectangles = core->events().apiClass(api::display::ApiClass::Rectangle);
                pondrak::Atom rectArgv[] = { rectangles->toAtom(), core->doubleToAtom(bounds[0]),
                    core->doubleToAtom(bounds[1]), core->doubleToAtom(bounds[2]), core->doubleToAtom(bounds[3]) };
                argv[2] = rectangles->construct(4, rectArgv);
            }
            toplevel->callFunction(
                toplevel->getPublicProperty(object->toAtom(), core->internStringLatin1("startDrag")), 2, argv);
        });
        return report.completed() ? 0 : report.errorNumber;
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
    // A mouse pointer a pixel outside the stroke misses it: only touches take what lies near.
    EXPECT_EQ(press(140, 54), Lines {});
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


// A view twice the stage's size shows it scaled: view pixels reach hit tests, event
// coordinates and mouseX on the stage's scale. A singular matrix on the way leaves the stage
// point as it is, in mouseX as in globalToLocal.
TEST_F(ScriptSpriteInput, AScaledStageTakesViewPixels)
{
    client->rect = { 0, 400, 0, 200 };
    view->updateStageTransform();
    EXPECT_EQ(press(30, 30), (Lines { "mouseDown box box", "click box box" }));
    EXPECT_EQ(press(130, 30), Lines {}); // stage pixel (65, 15): beside the box
    view->mouseDown(50, 50, 1);
    view->mouseUp(50, 50, 1);
    std::vector<std::string> stageLines;
    for (const std::string& line : takeTrace()) {
        if (line.rfind("mouseDown ", 0) == 0 && line.find(" box") == std::string::npos
            && line.find(" inner") == std::string::npos)
            stageLines.push_back(line);
    }
    EXPECT_EQ(stageLines, (Lines { "mouseDown 25 25 true false" }));

    setNumber(box, "x", 30);
    view->mouseMove(100, 60);
    struct Case {
        pondrak::ScriptObject* object;
        double mouseX, mouseY;
    };
    const Case cases[] = {
        { core->stage(), 50, 30 },
        { box, 20, 30 },
        { inner, 20, 30 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(number(c.object, "mouseX"), c.mouseX) << text(c.object, "name");
        EXPECT_EQ(number(c.object, "mouseY"), c.mouseY) << text(c.object, "name");
    }
    setNumber(inner, "scaleX", 0);
    EXPECT_EQ(number(inner, "mouseX"), 50);
    EXPECT_EQ(number(inner, "mouseY"), 30);
    EXPECT_EQ(ask(inner, "globalToLocal", 1, 50, 30, true), "50 30");
    // Back at its size, and aligned to the view's top left in a wider view.
    client->rect = { 0, 300, 0, 100 };
    ASSERT_EQ(setValue(core->stage(), "align", "TL"), 0);
    view->mouseMove(50, 30);
    EXPECT_EQ(number(core->stage(), "mouseX"), 50);
    ASSERT_EQ(setValue(core->stage(), "align", ""), 0);
    EXPECT_EQ(number(core->stage(), "mouseX"), 0); // centred: the stage starts 50 pixels in
}

// A drag with bounds: whole pixels by truncation after adding the size, the sprite kept inside
// them, the pointer's anchor pulled back with a clamped sprite; stopDrag leaves it where it is.
TEST_F(ScriptSpriteInput, DragsFollowThePointerInsideTheirBounds)
{
    view->mouseMove(20, 20);
    ASSERT_EQ(startDrag(box, false, { 0.9, 0.9, 10.5, 10.5 }), 0);
    struct Step {
        int32_t x, y;
        double boxX, boxY;
    };
    const Step steps[] = {
        { 25, 23, 5, 3 },
        { 60, 23, 11, 3 }, // clamped at 11: trunc(0.9 + 10.5)
        { 30, 23, 10, 3 }, // one pixel back from the pulled-back anchor
        { 30, 0, 10, 0 },
        { 30, 25, 10, 5 },
    };
    for (const Step& step : steps) {
        view->mouseMove(step.x, step.y);
        EXPECT_EQ(number(box, "x"), step.boxX) << step.x << "," << step.y;
        EXPECT_EQ(number(box, "y"), step.boxY) << step.x << "," << step.y;
    }
    ASSERT_EQ(call(box, "stopDrag"), 0);
    view->mouseMove(100, 50);
    EXPECT_EQ(number(box, "x"), 10);
    EXPECT_EQ(number(box, "y"), 5);
    setNumber(box, "x", 0);
    setNumber(box, "y", 0);

    // Without bounds the child follows freely; dropped over its parent, the parent is the drop
    // target. A centre-locked drag puts the sprite's origin on the pointer at once.
    view->mouseMove(25, 25);
    ASSERT_EQ(startDrag(inner, false), 0);
    view->mouseMove(45, 45);
    EXPECT_EQ(number(inner, "x"), 20);
    EXPECT_EQ(number(inner, "y"), 20);
    ASSERT_EQ(call(inner, "stopDrag"), 0);
    EXPECT_EQ(object(inner, "dropTarget"), box);
    EXPECT_EQ(object(box, "dropTarget"), nullptr);
    view->mouseMove(70, 80);
    ASSERT_EQ(startDrag(line, true), 0);
    EXPECT_EQ(number(line, "x"), 70);
    EXPECT_EQ(number(line, "y"), 80);
    ASSERT_EQ(call(line, "stopDrag"), 0);
}

// Tab and focus settings of interactive objects: their defaults, what they store, their change
// events; the stage's focus.
TEST_F(ScriptSpriteInput, TabAndFocusSettingsRoundTrip)
{
    callProgram("listenPlain", box, "tabIndexChange");
    callProgram("listenPlain", box, "tabEnabledChange");
    takeTrace();
    struct Case {
        const char* property;
        const char* value;
        int32_t error;
        const char* readBack;
        Lines events;
    };
    const Case cases[] = {
        { "tabIndex", "-1", 0, "-1", {} }, // unchanged
        { "tabIndex", "-2", 2027, "-1", { "RangeError: Error #2027: Parameter tabIndex must be a non-negative number; got -2." } },
        { "tabIndex", "3", 0, "3", { "tabIndexChange" } },
        { "tabIndex", "3", 0, "3", {} },
        { "tabEnabled", "true", 0, "true", { "tabEnabledChange" } },
        { "tabEnabled", "true", 0, "true", {} },
        { "focusRect", "true", 0, "true", {} },
        { "focusRect", "yes", 0, "false", {} },
        { "focusRect", "undefined", 0, "null", {} },
        { "useHandCursor", "0", 0, "false", {} },
    };
    EXPECT_EQ(text(box, "focusRect"), "null");
    EXPECT_EQ(text(box, "useHandCursor"), "true");
    for (const Case& c : cases) {
        EXPECT_EQ(setValue(box, c.property, c.value), c.error) << c.property << " " << c.value;
        EXPECT_EQ(text(box, c.property), c.readBack) << c.property << " " << c.value;
        EXPECT_EQ(takeTrace(), c.events) << c.property << " " << c.value;
    }
    // A sprite in button mode is a tab stop until a script says otherwise.
    EXPECT_FALSE(get(inner, "tabEnabled"));
    set(inner, "buttonMode", true);
    EXPECT_TRUE(get(inner, "tabEnabled"));

    EXPECT_EQ(object(core->stage(), "focus"), nullptr);
    pondrak::embed::Report report = core->runNative([&] {
        core->toplevel()->setPublicProperty(core->stage()->toAtom(), core->internStringLatin1("focus"), box->toAtom());
    });
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(object(core->stage(), "focus"), box);
    ASSERT_EQ(setValue(core->stage(), "focus", "null"), 0);
    EXPECT_EQ(object(core->stage(), "focus"), nullptr);
}

// A listener's updateAfterEvent draws the view once, right after the event.
TEST_F(ScriptSpriteInput, UpdateAfterEventDrawsTheViewAtOnce)
{
    callProgram("listenForUpdates", box);
    uint32_t renders = view->renderCount();
    press(80, 80);
    EXPECT_EQ(view->renderCount(), renders);
    press(15, 15);
    EXPECT_EQ(view->renderCount(), renders + 1);
    EXPECT_FALSE(player->updateAfterEventRequested());
}

// A hit area stands for a sprite that keeps the pointer from its children: the sprite is hit
// where the hit area's shape lies, not where its own does.
// Over a sprite in button mode (or anything inside one) the pointer shows the button cursor,
// the arrow once its useHandCursor is false, and the arrow again off it.
TEST_F(ScriptSpriteInput, ASpriteInButtonModeShowsTheButtonCursor)
{
    using platform::window::CursorKind;
    EXPECT_EQ(setValue(box, "buttonMode", "true"), 0);
    view->mouseMove(35, 35); // inside "inner", in "box"
    view->mouseMove(15, 15);
    setNumber(box, "useHandCursor", 0);
    view->mouseMove(16, 16);
    EXPECT_EQ(setValue(box, "useHandCursor", "true"), 0);
    view->mouseMove(17, 17);
    view->mouseMove(190, 90);
    EXPECT_EQ(client->cursors,
        (std::vector<CursorKind> { CursorKind::Button, CursorKind::Arrow, CursorKind::Button, CursorKind::Arrow }));
}

TEST_F(ScriptSpriteInput, AHitAreaStandsForItsSprite)
{
    set(line, "mouseChildren", false);
    pondrak::embed::Report report = core->runNative([&] {
        core->toplevel()->setPublicProperty(line->toAtom(), core->internStringLatin1("hitArea"), inner->toAtom());
    });
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(object(line, "hitArea"), inner);
    EXPECT_EQ(press(140, 50), Lines {});
    EXPECT_EQ(press(25, 25), (Lines { "mouseDown line line", "click line line" }));
    ASSERT_EQ(setValue(line, "hitArea", "null"), 0);
    EXPECT_EQ(press(140, 50), (Lines { "mouseDown line line", "click line line" }));
}


// Each gesture record reaches scripts in its own class: a transform step as a
// TransformGestureEvent, a press and tap as a PressAndTapGestureEvent, the others as
// GestureEvents, one event per phase bit.
TEST_F(ScriptSpriteInput, GesturesArriveInTheirClasses)
{
    for (const char* type : { "gestureZoom", "gesturePressAndTap", "gestureTwoFingerTap" })
        callProgram("listenForGestures", box, type);
    struct Case {
        const char* type;
        uint8_t phase;
        bool transform;
        Lines expected;
    };
    const Case cases[] = {
        { "gestureZoom", 0x02, true, { "gestureZoom begin true false" } },
        { "gesturePressAndTap", 0x08, false, { "gesturePressAndTap all false true" } },
        { "gestureTwoFingerTap", 0, false, { "gestureTwoFingerTap null false false" } },
    };
    for (const Case& c : cases) {
        input::GestureEventData data;
        data.type = c.type;
        data.phase = c.phase;
        data.position = { 20, 20 };
        data.isTransform = c.transform;
        data.scaleX = 2;
        view->gesture(data);
        EXPECT_EQ(takeTrace(), c.expected) << c.type;
    }
}

// The same program over a timeline with an input text field, which it gives the focus.
class TextFieldEndToEnd : public PlayerInputEndToEnd {
protected:
    const char* movieFile() const override { return "player_text_input.zkt"; }
    bool placesTimeline() const override { return true; }
    void SetUp() override
    {
        PlayerInputEndToEnd::SetUp();
        if (HasFatalFailure())
            return;
        platform.setTime(platform.time() + 42);
        player->doPlay(true);
        // The timeline's field: the one node with a text field engine.
        std::vector<movie::SObject*> pending { display.mainDisplayList().root() };
        movie::SObject* field = nullptr;
        while (!pending.empty() && !field) {
            movie::SObject* node = pending.back();
            pending.pop_back();
            if (node->editText())
                field = node;
            for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling())
                pending.push_back(child);
        }
        ASSERT_TRUE(field);
        fieldNode = field;
        // The platform's text input is there before the script gives the field the focus.
        view->setTextInput(&textInput);
        pondrak::ScriptObject* object = api::display::DisplayNodes::objectOf(field);
        ASSERT_TRUE(object);
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            pondrak::Atom global = core->blockGlobal(0)->toAtom();
            pondrak::Atom argv[] = { global, core->stage()->toAtom(), object->toAtom() };
            toplevel->callFunction(toplevel->getPublicProperty(global, core->internStringLatin1("listenOnField")), 2, argv);
        });
        ASSERT_TRUE(report.completed()) << report.message;
        takeTrace();
    }
    bool type(const std::u16string& text)
    {
        bool handled = false;
        for (char16_t unit : text)
            handled |= view->keyPress(characterKey(unit), true);
        return handled;
    }
    bool press(int32_t specialKey, bool shift = false)
    {
        return view->keyPress(GlimtKey(specialKey, true, shift, false, false, false, false, 0), true);
    }
    bool click(int32_t x, int32_t y)
    {
        bool handled = view->mouseDown(x, y, 1);
        view->mouseUp(x, y, 1);
        return handled;
    }
    // The text input's calls since the last look, each candidate rectangle as "candidates".
    std::vector<std::string> takeTextInputCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& call : textInput.calls)
            calls.push_back(call.rfind("candidates", 0) == 0 ? "candidates" : call);
        textInput.calls.clear();
        return calls;
    }
    // A tick of the player's clock at the given time; the view takes its idle turn.
    void tickAt(int32_t time)
    {
        platform.setTime(time);
        player->doPlay(true);
    }
    textfields::RichEdit& field() { return fieldNode->editText()->field(); }

    movie::SObject* fieldNode { nullptr };
    platform::window::RecordingTextInput textInput;
};

// The view takes its idle turn in the player's ticks while the test holds it.
struct TickedView {
    CorePlayer& player;
    View& view;
    TickedView(CorePlayer& p, View& v)
        : player(p)
        , view(v)
    {
        player.addView(&view);
    }
    ~TickedView() { player.removeView(&view); }
};

// The platform's text input is on while the editable field has the text focus and off when it
// loses it; the input method's candidates stand at the caret in window pixels, sent again
// whenever the caret moves (by keys, the pointer, a composition or a script) and not otherwise.
TEST_F(TextFieldEndToEnd, TextInputFollowsTheFocusedFieldAndItsCaret)
{
    TickedView ticked(*player, *view);
    // The script gave the field the focus: its empty text puts the caret at the text's left
    // edge, two pixels inside the field at (10, 10).
    EXPECT_EQ(takeTextInputCalls(), (std::vector<std::string> { "start", "candidates" }));
    EXPECT_EQ(textInput.candidates.x, 12);
    EXPECT_EQ(textInput.candidates.y, 12);
    EXPECT_EQ(textInput.candidates.width, 1);
    int32_t lineHeight = textInput.candidates.height;
    EXPECT_GT(lineHeight, 4);
    EXPECT_TRUE(textInput.active);

    struct Step {
        const char* name;
        std::function<void()> input;
        std::vector<std::string> calls;
        int32_t candidateX; // -1: any place right of the text's edge
        int32_t candidateY;
    };
    const Step steps[] = {
        { "typing moves the caret", [&] { type(u"ab"); }, { "candidates", "candidates" }, -1, 12 },
        { "a key that leaves the caret", [&] { press(input::kKeyRight); }, {}, -1, 12 },
        { "a tick without a move", [&] { tickAt(platform.time() + 10); }, {}, -1, 12 },
        { "home", [&] { press(textfields::kEditKeyHome); }, { "candidates" }, 12, 12 },
        { "a new line", [&] { press(textfields::kEditKeyEnd); press(input::kKeyEnter); }, { "candidates", "candidates" }, 12, 12 + lineHeight },
        { "a composition", [&] { view->composition(u"にほ", 2, 2); }, { "candidates" }, -1, 12 + lineHeight },
        { "its commit leaves the caret where the composition ended", [&] { view->commitComposition(u"にほ"); }, {}, -1, 12 + lineHeight },
        { "a script's selection, seen at the next tick", [&] {
              field().setSelection(0, 0);
              tickAt(platform.time() + 10);
          }, { "candidates" }, 12, 12 },
        { "the script takes the focus away", [&] { core->runNative([&] { input->assignFocus(nullptr); }); }, { "stop" }, 12, 12 },
        { "a press in the field starts it again", [&] { click(12, 20); }, { "start", "candidates" }, 12, 12 },
        { "and again", [&] { core->runNative([&] { input->assignFocus(nullptr); }); }, { "stop" }, 12, 12 },
    };
    for (const Step& step : steps) {
        step.input();
        EXPECT_EQ(takeTextInputCalls(), step.calls) << step.name;
        if (step.candidateX >= 0)
            EXPECT_EQ(textInput.candidates.x, step.candidateX) << step.name;
        else
            EXPECT_GT(textInput.candidates.x, 12) << step.name;
        EXPECT_EQ(textInput.candidates.y, step.candidateY) << step.name;
        takeTrace();
    }
    EXPECT_FALSE(textInput.active);
}

// The IME class over the view's text input: whether an input method is there, text input on and
// off, a composition abandoned (the field drops its text); System.ime is one object, which
// hears "imeComposition" with each committed text. What the input method alone knows stays
// unknown: no conversion mode.
TEST_F(TextFieldEndToEnd, TheIMEClassDrivesTheTextInput)
{
    TickedView ticked(*player, *view);
    takeTextInputCalls();
    pondrak::Toplevel* toplevel = core->toplevel();
    pondrak::Atom imeClass = core->events().apiClass(api::display::ApiClass::IME)->toAtom();
    auto name = [&](const char* text) { return core->internStringLatin1(text); };
    auto get = [&](pondrak::Atom object, const char* property) {
        pondrak::Atom value = pondrak::undefinedAtom;
        EXPECT_TRUE(core->runNative([&] { value = toplevel->getPublicProperty(object, name(property)); }).completed()) << property;
        return value;
    };
    auto set = [&](const char* property, pondrak::Atom value) {
        EXPECT_TRUE(core->runNative([&] { toplevel->setPublicProperty(imeClass, name(property), value); }).completed()) << property;
    };
    auto call = [&](pondrak::Atom object, const char* method, std::vector<pondrak::Atom> arguments) {
        arguments.insert(arguments.begin(), object);
        EXPECT_TRUE(core->runNative([&] {
            pondrak::Atom function = toplevel->getPublicProperty(object, name(method));
            toplevel->callFunction(function, int32_t(arguments.size()) - 1, arguments.data());
        }).completed()) << method;
    };

    pondrak::Atom system = core->events().apiClass(api::display::ApiClass::System)->toAtom();
    pondrak::Atom ime = get(system, "ime");
    ASSERT_TRUE(pondrak::isObjectAtom(ime));
    EXPECT_EQ(get(system, "ime"), ime);
    pondrak::Atom global = core->blockGlobal(0)->toAtom();
    call(ime, "addEventListener", { name("imeComposition")->toAtom(), get(global, "onTextEvent") });

    EXPECT_EQ(get(imeClass, "isSupported"), pondrak::trueAtom);
    textInput.inputMethod = false;
    EXPECT_EQ(get(imeClass, "isSupported"), pondrak::falseAtom);
    EXPECT_EQ(get(imeClass, "conversionMode"), pondrak::nullStringAtom);
    set("conversionMode", name("JAPANESE_HIRAGANA")->toAtom());
    EXPECT_EQ(get(imeClass, "conversionMode"), pondrak::nullStringAtom);

    EXPECT_EQ(get(imeClass, "enabled"), pondrak::trueAtom);
    set("enabled", pondrak::falseAtom);
    EXPECT_EQ(get(imeClass, "enabled"), pondrak::falseAtom);
    set("enabled", pondrak::trueAtom);
    EXPECT_EQ(get(imeClass, "enabled"), pondrak::trueAtom);
    EXPECT_EQ(takeTextInputCalls(), (std::vector<std::string> { "stop", "start" }));

    type(u"ab");
    view->composition(u"にほ", 2, 2);
    call(imeClass, "compositionAbandoned", {});
    EXPECT_FALSE(field().hasComposition());
    call(imeClass, "setCompositionString", { name("x")->toAtom() });
    call(imeClass, "compositionSelectionChanged", { pondrak::AvmCore::intToAtom(0), pondrak::AvmCore::intToAtom(1) });
    call(imeClass, "doConversion", {});
    type(u"c");
    view->composition(u"にほ", 2, 2);
    view->commitComposition(u"日本");
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { "textInput a", "change a", "textInput b", "change ab", "textInput c", "change abc",
            "textInput 日本", "change abc日本", "imeComposition 日本" }));
    std::vector<std::string> calls = takeTextInputCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "clear"), calls.end());
}

// TextField's restrict, replaceSelectedText and alwaysShowSelection from a script: a restriction
// filters typing and lifts with null; the selection's text is replaced, null refused.
TEST_F(TextFieldEndToEnd, RestrictReplaceSelectedTextAndAlwaysShowSelection)
{
    pondrak::Toplevel* toplevel = core->toplevel();
    pondrak::Atom object = api::display::DisplayNodes::objectOf(fieldNode)->toAtom();
    auto name = [&](const char* text) { return core->internStringLatin1(text); };
    auto get = [&](const char* property) {
        std::string value;
        EXPECT_TRUE(core->runNative([&] {
            pondrak::Atom atom = toplevel->getPublicProperty(object, name(property));
            pondrak::StackUTF8String utf8(core->atomToString(atom));
            value.assign(utf8.c_str(), size_t(utf8.length()));
        }).completed()) << property;
        return value;
    };
    auto set = [&](const char* property, pondrak::Atom value) {
        EXPECT_TRUE(core->runNative([&] { toplevel->setPublicProperty(object, name(property), value); }).completed()) << property;
    };
    auto replaceSelected = [&](pondrak::Atom value) {
        return core->runNative([&] {
            pondrak::Atom argv[] = { object, value };
            toplevel->callFunction(toplevel->getPublicProperty(object, name("replaceSelectedText")), 1, argv);
        });
    };

    EXPECT_EQ(get("restrict"), "null");
    set("restrict", name("a-c")->toAtom());
    EXPECT_EQ(get("restrict"), "a-c");
    type(u"axbyc");
    EXPECT_EQ(get("text"), "abc");
    set("restrict", pondrak::nullStringAtom);
    EXPECT_EQ(get("restrict"), "null");
    type(u"x");
    EXPECT_EQ(get("text"), "abcx");

    field().setSelection(1, 3);
    EXPECT_TRUE(replaceSelected(name("EY")->toAtom()).completed());
    EXPECT_EQ(get("text"), "aEYx");
    EXPECT_EQ(replaceSelected(pondrak::nullStringAtom).errorNumber, 2007);
    EXPECT_EQ(get("text"), "aEYx");

    EXPECT_EQ(get("alwaysShowSelection"), "false");
    set("alwaysShowSelection", pondrak::trueAtom);
    EXPECT_EQ(get("alwaysShowSelection"), "true");
    EXPECT_TRUE(field().alwaysShowSelection());

    // replaceText changes its range and leaves the selection where it was; a range backwards
    // or below 0 changes nothing.
    auto replaceText = [&](int begin, int end, const char* text) {
        return core->runNative([&] {
            pondrak::Atom argv[] = { object, core->intToAtom(begin), core->intToAtom(end), name(text)->toAtom() };
            toplevel->callFunction(toplevel->getPublicProperty(object, name("replaceText")), 3, argv);
        });
    };
    field().setSelection(0, 1);
    EXPECT_TRUE(replaceText(1, 3, "b").completed());
    EXPECT_EQ(get("text"), "abx");
    EXPECT_EQ(get("selectionBeginIndex"), "0");
    EXPECT_EQ(get("selectionEndIndex"), "1");
    EXPECT_TRUE(replaceText(2, 1, "z").completed());
    EXPECT_TRUE(replaceText(-1, 2, "z").completed());
    EXPECT_EQ(get("text"), "abx");

    // A field whose text a style sheet formats refuses both replacements (2009), even for a
    // range that would change nothing.
    struct NoStyles final : textfields::StyleSheetStyles {
        int applyStyle(const std::string&, textfields::ECharFormat&, textfields::EParaFormat&, int) override { return -1; }
    } styles;
    field().setStyleSheet(&styles);
    std::string styled = get("text");
    EXPECT_EQ(replaceText(0, 1, "q").errorNumber, 2009);
    EXPECT_EQ(replaceText(2, 1, "q").errorNumber, 2009);
    EXPECT_EQ(replaceSelected(name("q")->toAtom()).errorNumber, 2009);
    EXPECT_EQ(get("text"), styled);
    field().setStyleSheet(nullptr);
}

// A window the window system reports open and active, for NativeApplication's edit commands.
class ActiveEditWindow final : public app::PlatformNativeWindow {
public:
    explicit ActiveEditWindow(const app::WindowOptions& options)
        : PlatformNativeWindow(options)
    {
    }
    app::WindowBounds getBounds() const override { return { 0, 100, 0, 100 }; }
    void setBounds(const app::WindowBounds&) override { }
    std::string title() const override { return {}; }
    void setTitle(const std::string&) override { }
    bool isVisible() const override { return true; }
    void setVisible(bool) override { }
    app::WindowDisplayState displayState() const override { return app::WindowDisplayState::Normal; }
    void minimize() override { }
    void maximize() override { }
    void restore() override { }
    void activate() override { }
    bool isActive() const override { return true; }
    void close() override { }
    bool isClosed() const override { return false; }
    bool setIcon(const std::vector<app::IconPicture>&) override { return false; }
    void iconSize(int32_t& width, int32_t& height) const override { width = height = 0; }
};

class ActiveEditWindowHost final : public app::NativeWindowHost {
public:
    std::unique_ptr<app::PlatformNativeWindow> createPlatformWindow(const app::WindowOptions& options) override
    {
        return std::make_unique<ActiveEditWindow>(options);
    }
};

// NativeApplication's selectAll and clear act on the focused field as its keys do, through the
// active window's stage.
TEST_F(TextFieldEndToEnd, TheApplicationsEditCommandsReachTheFocusedField)
{
    pondrak::Toplevel* toplevel = core->toplevel();
    auto command = [&](const char* name) {
        bool done = false;
        pondrak::embed::Report report = core->runNative([&] {
            // The movie is no application content: the test takes the object the core holds.
            pondrak::Atom application = core->nativeApplication()->toAtom();
            pondrak::Atom argv[] = { application };
            done = core->atomToBoolean(
                toplevel->callFunction(toplevel->getPublicProperty(application, core->internStringLatin1(name)), 0, argv));
        });
        EXPECT_TRUE(report.completed()) << name << ": " << report.message;
        return done;
    };
    auto text = [&] {
        std::string value;
        core->runNative([&] {
            pondrak::Atom object = api::display::DisplayNodes::objectOf(fieldNode)->toAtom();
            pondrak::StackUTF8String utf8(core->atomToString(toplevel->getPublicProperty(object, core->internStringLatin1("text"))));
            value.assign(utf8.c_str(), size_t(utf8.length()));
        });
        return value;
    };
    TickedView ticked(*player, *view);
    ActiveEditWindowHost host;
    app::setNativeWindowHost(&host);
    type(u"words");
    EXPECT_TRUE(command("selectAll"));
    type(u"x");
    EXPECT_EQ(text(), "x");
    type(u"yz");
    EXPECT_TRUE(command("selectAll"));
    command("clear");
    EXPECT_EQ(text(), "");
    app::setNativeWindowHost(nullptr);
}

// A context menu asks about the text field under the pointer: which clipboard commands apply,
// the link at the event's stage point, whether an object edits text; its commands go to the
// application as the edit menu's do.
TEST_F(TextFieldEndToEnd, TheContextMenuAsksAboutTheFieldUnderThePointer)
{
    pondrak::Toplevel* toplevel = core->toplevel();
    pondrak::Atom global = core->blockGlobal(0)->toAtom();
    pondrak::Atom stage = core->stage()->toAtom();
    pondrak::Atom fieldObject = api::display::DisplayNodes::objectOf(fieldNode)->toAtom();
    auto name = [&](const char* text) { return core->internStringLatin1(text); };
    // The member called with a string, or with the stage position (x, y), or with nothing.
    auto ask = [&](pondrak::Atom object, const char* member, const char* word = nullptr, int x = -1, int y = -1) {
        std::string answer;
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Atom argument = pondrak::undefinedAtom;
            if (word)
                argument = name(word)->toAtom();
            if (x >= 0) {
                pondrak::Atom position[] = { global, core->intToAtom(x), core->intToAtom(y) };
                argument = toplevel->callFunction(toplevel->getPublicProperty(global, name("makeStagePosition")), 2, position);
            }
            pondrak::Atom argv[] = { object, argument };
            pondrak::Atom result = toplevel->callFunction(
                toplevel->getPublicProperty(object, name(member)), argument == pondrak::undefinedAtom ? 0 : 1, argv);
            pondrak::StackUTF8String utf8(core->atomToString(result));
            answer.assign(utf8.c_str(), size_t(utf8.length()));
        });
        EXPECT_TRUE(report.completed()) << member << ": " << report.message;
        return answer;
    };
    auto clipboardCommands = [&] {
        std::string out;
        for (const char* member : { "_textCanCut", "_textCanCopy", "_textCanPaste", "_textCanClear" })
            out += ask(stage, member) == "true" ? member + 8 : "-";
        return out;
    };
    TickedView ticked(*player, *view);
    ActiveEditWindowHost host;
    app::setNativeWindowHost(&host);
    type(u"words");
    press(input::kKeySelectAll);
    // The pointer off the field: no field, nothing applies.
    view->mouseMove(180, 90);
    EXPECT_EQ(clipboardCommands(), "----");
    EXPECT_EQ(ask(stage, "_getTextLinkAtMouse", nullptr, 15, 20), "null");
    // Over the field with its text selected.
    view->mouseMove(13, 20);
    std::string commands = clipboardCommands();
    EXPECT_EQ(commands.substr(0, 6), "CutCop") << commands;
    EXPECT_EQ(commands.substr(commands.size() - 5), "Clear") << commands;
    EXPECT_EQ(ask(fieldObject, "_isRichTextEditor"), "true");
    EXPECT_EQ(ask(stage, "_isRichTextEditor"), "false");
    // The commands: "clear" empties the selection; an unknown word does nothing.
    auto text = [&] { return field().getTextRange(0, field().textLength(), '\r'); };
    ask(stage, "_doCommand", "bogus");
    EXPECT_EQ(text(), u"words");
    ask(stage, "_doCommand", "clear");
    EXPECT_EQ(text(), u"");
    EXPECT_EQ(clipboardCommands().substr(0, 2), "--");
    // A link under the pointer's stage point, none beside it.
    pondrak::embed::Report report = core->runNative(
        [&] { toplevel->setPublicProperty(fieldObject, name("htmlText"), name("<a href=\"http://link.test/\">linked words</a>")->toAtom()); });
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(ask(stage, "_getTextLinkAtMouse", nullptr, 15, 20), "http://link.test/");
    EXPECT_EQ(ask(stage, "_getTextLinkAtMouse", nullptr, 150, 50), "null");
    // The owner of the menu is the object that says so.
    ask(fieldObject, "_setContextMenuOwner");
    EXPECT_EQ(core->contextMenuOwner(), pondrak::atomToScriptObject(fieldObject));
    // The menu's captions: empty without a string file, else its text of the id.
    EXPECT_EQ(ask(stage, "_getEditString", "Cut"), "");
    struct GermanCaptions final : textfields::EditMenuStrings {
        std::string caption(const std::string& id) override { return id == "Cut" ? "Ausschneiden" : ""; }
    } captions;
    textfields::editingGlobals().menuStrings = &captions;
    EXPECT_EQ(ask(stage, "_getEditString", "Cut"), "Ausschneiden");
    EXPECT_EQ(ask(fieldObject, "_getEditString", "Unknown"), "");
    textfields::editingGlobals().menuStrings = nullptr;
    app::setNativeWindowHost(nullptr);
}

// A focused field's caret shows for half a second and hides for the next, by the player's
// clock from the caret's last move; a move shows it at once.
TEST_F(TextFieldEndToEnd, TheCaretBlinksByThePlayersClock)
{
    TickedView ticked(*player, *view);
    type(u"a");
    int32_t moved = platform.time();
    struct Tick {
        int32_t after;
        bool shown;
    };
    const Tick ticks[] = { { 0, true }, { 499, true }, { 500, false }, { 999, false }, { 1000, true }, { 1600, false } };
    for (const Tick& tick : ticks) {
        tickAt(moved + tick.after);
        EXPECT_EQ(field().isCaretShown(), tick.shown) << tick.after;
    }
    // Hidden now: typing shows it at once and starts the blink again.
    type(u"b");
    EXPECT_TRUE(field().isCaretShown());
    moved = platform.time();
    tickAt(moved + 499);
    EXPECT_TRUE(field().isCaretShown());
    tickAt(moved + 500);
    EXPECT_FALSE(field().isCaretShown());
}

// Typed text reaches the focused field through "textInput", which a listener may cancel; each
// change of the text is a "change" with the field's text. Editing keys run their commands.
TEST_F(TextFieldEndToEnd, TypedTextAndEditingKeysReachTheFocusedField)
{
    struct Step {
        const char* name;
        std::function<void()> input;
        std::vector<std::string> trace;
    };
    const Step steps[] = {
        { "typing", [&] { type(u"Hi"); }, { "textInput H", "change H", "textInput i", "change Hi" } },
        { "a cancelled textInput", [&] { type(u"#"); }, { "textInput #" } },
        { "a move changes nothing", [&] { press(input::kKeyLeft); }, {} },
        { "forward delete", [&] { press(input::kKeyDelete); }, { "change H" } },
        { "select all, then type over it", [&] { press(input::kKeySelectAll); type(u"w"); }, { "textInput w", "change w" } },
        // The trace ends its line at the line feed.
        { "enter in a multiline field", [&] { press(input::kKeyEnter); }, { "textInput ", "", "change w\r" } },
    };
    for (const Step& step : steps) {
        step.input();
        EXPECT_EQ(takeTrace(), step.trace) << step.name;
    }
}

// The two halves of a pair arrive as two presses and go in as one character, with one
// "textInput" and one "change"; backspace takes both.
TEST_F(TextFieldEndToEnd, APairTypedInTwoPressesIsOneCharacter)
{
    type(u"a\U0001F600");
    std::vector<std::string> trace = takeTrace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[2].rfind("textInput ", 0), 0u);
    EXPECT_EQ(trace[3].rfind("change a", 0), 0u);
    press(input::kKeyBackspace);
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "change a" }));
}

// An input method's composition stands in the field without events; its commit replaces it
// through "textInput" and "change"; a cancelled commit takes the composition away; an empty
// composition ends one and touches nothing where none is open.
TEST_F(TextFieldEndToEnd, CompositionsStandInTheFieldUntilCommitted)
{
    struct Step {
        const char* name;
        std::function<bool()> input;
        bool handled;
        std::vector<std::string> trace;
    };
    const Step steps[] = {
        { "typing", [&] { return type(u"ab"); }, true, { "textInput a", "change a", "textInput b", "change ab" } },
        { "a commit without a composition is typed instead", [&] { return view->commitComposition(u"x"); }, false, {} },
        { "an empty composition where none is open", [&] { return view->composition(u"", 0, 0); }, false, {} },
        { "preedit", [&] { return view->composition(u"にほ", 2, 2); }, true, {} },
        { "preedit converted, its selection out of range", [&] { return view->composition(u"日本", 0, 99); }, true, {} },
        { "the commit", [&] { return view->commitComposition(u"日本"); }, true, { "textInput 日本", "change ab日本" } },
        { "a new composition", [&] { return view->composition(u"x", 1, 1); }, true, {} },
        { "a cancelled commit", [&] { return view->commitComposition(u"#"); }, true, { "textInput #" } },
        { "then typing", [&] { return type(u"c"); }, true, { "textInput c", "change ab日本c" } },
        { "a composition ended empty", [&] { return view->composition(u"z", 1, 1) && view->composition(u"", 0, 0); }, true, {} },
        { "leaves the text", [&] { return type(u"d"); }, true, { "textInput d", "change ab日本cd" } },
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.input(), step.handled) << step.name;
        EXPECT_EQ(takeTrace(), step.trace) << step.name;
    }
}

// A press on the field places the caret where it falls; a drag selects and typing replaces the
// selection.
TEST_F(TextFieldEndToEnd, ThePointerPlacesTheCaretAndSelects)
{
    type(u"abcdef");
    takeTrace();
    // The field's text starts two pixels in from its left edge at 10.
    EXPECT_TRUE(view->mouseDown(12, 20, 1));
    view->mouseUp(12, 20, 1);
    type(u"x");
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { "mouseDown 12 20 true false", "mouseUp 12 20 false false", "click 12 20 false false",
            "textInput x", "change xabcdef" }));
    view->mouseDown(12, 20, 1);
    view->mouseMove(159, 20);
    view->mouseUp(159, 20, 1);
    type(u"y");
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { "mouseDown 12 20 true false", "mouseUp 159 20 false false",
            "click 159 20 false false", "textInput y", "change y" }));
}

// A field with a style sheet styles the link under the pointer as the sheet's hover style, its
// active style while the button is down, and gives it back as it was when the pointer leaves.
TEST_F(TextFieldEndToEnd, TheLinkUnderThePointerTakesTheSheetsHoverStyle)
{
    struct HoverSheet : textfields::StyleSheetStyles {
        int applyStyle(const std::string& key, textfields::ECharFormat& character, textfields::EParaFormat&, int) override
        {
            if (key != "a:hover" && key != "a:active")
                return -1;
            character.color = key == "a:hover" ? 0xFFFF0000 : 0xFF00FF00;
            return 1;
        }
    } sheet;
    field().setFlags(field().flags() | textfields::kHtml);
    field().setStyleSheet(&sheet);
    ASSERT_TRUE(field().setText("<a href=\"event:x\">abc</a>def", true));
    auto colourOf = [&](int64_t index) {
        uint32_t colour = 0;
        field().forEachChar(index, index + 1,
            [&](int64_t, const textfields::EChar& c) { colour = field().getCharFormatAt(c.charFormat)->color; });
        return colour;
    };
    uint32_t plain = colourOf(0);
    // The field's text starts two pixels in from its left edge at 10.
    view->mouseMove(13, 20);
    EXPECT_EQ(field().linkState(), textfields::RichEdit::LinkState::Hover);
    EXPECT_EQ(colourOf(0), 0xFFFF0000u);
    EXPECT_EQ(colourOf(2), 0xFFFF0000u);
    EXPECT_EQ(colourOf(3), plain);
    view->mouseDown(13, 20, 1);
    EXPECT_EQ(colourOf(1), 0xFF00FF00u);
    view->mouseUp(13, 20, 1);
    EXPECT_EQ(colourOf(1), 0xFFFF0000u);
    // Off the field altogether: the link is as it was.
    view->mouseMove(5, 300);
    EXPECT_EQ(field().linkState(), textfields::RichEdit::LinkState::None);
    EXPECT_EQ(colourOf(0), plain);
    field().setStyleSheet(nullptr);
}

// A link the user opens in a field is the player's request for the link's window ("_self" when
// it names none), done at the next URL step as the user's doing; an "event:" link stays the
// field's "link" event, and an "asfunction:" link of a script's field names no timeline to call.
TEST_F(TextFieldEndToEnd, AnOpenedLinkIsTheUsersRequestForItsWindow)
{
    struct LinkHost : URLRequestHost {
        bool callLegacyMethod(uintptr_t caller, const std::string& method, const std::string* argument, bool) override
        {
            heard.push_back("call " + std::to_string(caller) + " " + method + " " + (argument ? *argument : "none"));
            return false;
        }
        int32_t targetContext(const URLRequest&) override { return 0; }
        int checkLoadURL(const std::string&, int32_t, int kind) override { return kind == 5 ? 1 : 2; }
        bool checkMultipartBody(const std::string&, const std::string&) override { return true; }
        void reportSecurityViolation(const std::string&, const std::string&) override { }
        void requestURLPermission(std::unique_ptr<URLRequest>, const std::string&, int32_t) override { }
        void performURLRequest(const URLRequest& request, const std::string& url, bool, int32_t) override
        {
            heard.push_back("open " + url + " in " + request.target + (request.userAction ? " by the user" : ""));
        }
        bool isDataObject(uintptr_t) const override { return false; }
        void sendUndefinedData(uintptr_t) override { }
        void broadcastLoadError(uintptr_t, const std::string&) override { }
        std::vector<std::string> heard;
    } host;
    CorePlayerServices services(*player);
    player->setServices(&services);
    services.setURLRequestHost(&host);
    field().setFlags(field().flags() | textfields::kHtml);
    struct Case {
        const char* html;
        std::vector<std::string> heard;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        { "<a href=\"http://example.com/page\" target=\"_blank\">abc</a>",
            { "open http://example.com/page in _blank by the user" }, {} },
        { "<a href=\"https://example.com/b\">abc</a>", { "open https://example.com/b in _self by the user" }, {} },
        { "<a href=\"event:word\">abc</a>", {}, { "link word" } },
        { "<a href=\"asfunction:go,x\">abc</a>", { "call 0 go x" }, {} },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(field().setText(c.html, true)) << c.html;
        takeTrace();
        // The field's text starts two pixels in from its left edge at 10; nothing is asked for
        // before the URL step.
        click(13, 20);
        EXPECT_TRUE(host.heard.empty()) << c.html;
        services.processURLQueues(false);
        EXPECT_EQ(host.heard, c.heard) << c.html;
        std::vector<std::string> trace = takeTrace();
        std::erase_if(trace, [](const std::string& line) { return line.rfind("link", 0) != 0; });
        EXPECT_EQ(trace, c.trace) << c.html;
        host.heard.clear();
    }
    player->setServices(nullptr);
}

// With a keyboard height set (a touch screen), a release on the editable field that has the
// focus raises the on-screen keyboard over the bottom of the view and moves the stage up so
// that the field shows above it; a release elsewhere lowers it and puts the stage back. A
// desktop has no keyboard: nothing comes up and scripts' requests are refused.
TEST_F(TextFieldEndToEnd, TheOnScreenKeyboardComesUpForTheEditedFieldAndTheStageMovesAboveIt)
{
    pondrak::Toplevel* toplevel = core->toplevel();
    pondrak::Atom field = api::display::DisplayNodes::objectOf(fieldNode)->toAtom();
    pondrak::Atom stage = core->stage()->toAtom();
    auto name = [&](const char* text) { return core->internStringLatin1(text); };
    auto get = [&](pondrak::Atom object, const char* property) {
        std::string value;
        EXPECT_TRUE(core->runNative([&] {
            pondrak::StackUTF8String utf8(core->atomToString(toplevel->getPublicProperty(object, name(property))));
            value.assign(utf8.c_str(), size_t(utf8.length()));
        }).completed()) << property;
        return value;
    };
    auto set = [&](pondrak::Atom object, const char* property, pondrak::Atom value) {
        pondrak::embed::Report report
            = core->runNative([&] { toplevel->setPublicProperty(object, name(property), value); });
        return report.completed() ? 0 : report.errorNumber;
    };
    auto rectangle = [&](pondrak::Atom object, const char* property) {
        std::string out;
        EXPECT_TRUE(core->runNative([&] {
            pondrak::Atom rect = toplevel->getPublicProperty(object, name(property));
            for (const char* edge : { "x", "y", "width", "height" })
                out += (out.empty() ? "" : " ") + std::to_string(int(core->atomToNumber(toplevel->getPublicProperty(rect, name(edge)))));
        }).completed());
        return out;
    };
    auto request = [&](pondrak::Atom object) {
        std::string answer;
        EXPECT_TRUE(core->runNative([&] {
            pondrak::Atom argv[] = { object };
            pondrak::Atom result
                = toplevel->callFunction(toplevel->getPublicProperty(object, name("requestSoftKeyboard")), 0, argv);
            answer = result == pondrak::trueAtom ? "true" : "false";
        }).completed());
        return answer;
    };

    click(13, 20);
    EXPECT_FALSE(input->softKeyboardShown());
    EXPECT_EQ(set(stage, "needsSoftKeyboard", pondrak::trueAtom), 0);
    EXPECT_EQ(get(stage, "needsSoftKeyboard"), "true");
    EXPECT_EQ(request(stage), "false");
    EXPECT_EQ(get(field, "softKeyboard"), "default");
    EXPECT_EQ(set(field, "softKeyboard", name("bogus")->toAtom()), 0);

    // A keyboard 60 pixels high over a view of 200 by 100: the field (y 10 to 60) is taller than
    // the 40 pixels left above it, so its top 40 pixels are centred there: the stage slides 10
    // pixels up over a quarter second of the player's clock.
    TickedView ticked(*player, *view);
    input->setSoftKeyboardHeight(60);
    click(13, 20);
    EXPECT_TRUE(input->softKeyboardShown());
    EXPECT_EQ(input->keyboardPan(), 0);
    EXPECT_EQ(input->keyboardPanTarget(), 10);
    tickAt(platform.time() + PlayerInput::kKeyboardSlideMilliseconds);
    EXPECT_EQ(input->keyboardPan(), 10);
    EXPECT_FALSE(input->isKeyboardSliding());
    EXPECT_EQ(rectangle(stage, "softKeyboardRect"), "0 40 200 60");
    // The stage shows moved: the field's text, 20 pixels down the stage, is 10 pixels down the view.
    foundation::SPOINT onField { 13 * 20, 20 * 20 };
    EXPECT_EQ(input->deviceMatrix().transformPoint(onField).y, 10);
    // A field keeps its own wish for a keyboard; its kind is one of the eight.
    EXPECT_EQ(set(field, "needsSoftKeyboard", pondrak::trueAtom), 0);
    EXPECT_EQ(get(field, "needsSoftKeyboard"), "false");
    EXPECT_EQ(set(field, "softKeyboard", name("bogus")->toAtom()), 2008);
    EXPECT_EQ(set(field, "softKeyboard", name("url")->toAtom()), 0);
    EXPECT_EQ(get(field, "softKeyboard"), "url");

    // A release below the stage lowers it, and the stage slides back.
    click(150, 95);
    EXPECT_FALSE(input->softKeyboardShown());
    tickAt(platform.time() + PlayerInput::kKeyboardSlideMilliseconds);
    EXPECT_EQ(input->keyboardPan(), 0);
    EXPECT_EQ(rectangle(stage, "softKeyboardRect"), "0 0 0 0");
    EXPECT_EQ(input->deviceMatrix().transformPoint(onField).y, 20);

    // The stage's listener cancels "softKeyboardActivating": its request raises nothing.
    EXPECT_EQ(request(stage), "false");
    EXPECT_FALSE(input->softKeyboardShown());
    // The timeline wants a keyboard: a script's request gives it the focus and raises one for
    // its bounds (the field's).
    pondrak::Atom root = api::display::DisplayNodes::objectOf(fieldNode->parent())->toAtom();
    EXPECT_EQ(request(root), "false");
    EXPECT_EQ(set(root, "needsSoftKeyboard", pondrak::trueAtom), 0);
    EXPECT_EQ(request(root), "true");
    EXPECT_TRUE(input->softKeyboardShown());
    EXPECT_EQ(input->keyboardPanTarget(), 10);
}

// The stage slides for the keyboard over a quarter second, easing in and out; targets given
// while it slides wait for the slide to end, and only the last of them is slid to.
TEST_F(TextFieldEndToEnd, TheStageSlidesToTheKeyboardsPanAndKeepsTheLastTargetForLater)
{
    TickedView ticked(*player, *view);
    input->setSoftKeyboardHeight(60);
    click(13, 20);
    int32_t started = platform.time();
    struct Step {
        int32_t after;
        int32_t pan;
    };
    // Half the time is half the way on a symmetric curve; the start and the end go slowly.
    const Step steps[] = { { 0, 0 }, { 25, 0 }, { 125, 5 }, { 225, 10 }, { 250, 10 } };
    int32_t last = 0;
    for (const Step& step : steps) {
        tickAt(started + step.after);
        EXPECT_EQ(input->keyboardPan(), step.pan) << step.after;
        EXPECT_GE(input->keyboardPan(), last) << step.after;
        last = input->keyboardPan();
    }
    EXPECT_FALSE(input->isKeyboardSliding());

    // Two targets while the slide back to 0 runs (the keyboard lowered): the slide ends where it
    // was going, then goes on to the later target only.
    click(150, 95);
    EXPECT_FALSE(input->softKeyboardShown());
    started = platform.time();
    tickAt(started + 100);
    input->slideStageTo(40);
    input->slideStageTo(30);
    EXPECT_EQ(input->keyboardPanTarget(), 30);
    tickAt(started + 250);
    EXPECT_EQ(input->keyboardPan(), 0);
    EXPECT_TRUE(input->isKeyboardSliding());
    tickAt(started + 500);
    EXPECT_EQ(input->keyboardPan(), 30);
    EXPECT_FALSE(input->isKeyboardSliding());
    // A target equal to where the stage is starts no slide.
    input->slideStageTo(30);
    EXPECT_FALSE(input->isKeyboardSliding());
}

// While the keyboard is up, a caret that goes below what it leaves visible (new lines typed at
// the end of the field) brings the stage along; one that stays visible moves nothing.
TEST_F(TextFieldEndToEnd, TheStageFollowsTheCaretOutOfTheVisiblePart)
{
    TickedView ticked(*player, *view);
    input->setSoftKeyboardHeight(60);
    click(13, 20);
    tickAt(platform.time() + PlayerInput::kKeyboardSlideMilliseconds);
    ASSERT_EQ(input->keyboardPan(), 10);
    auto caretOnView = [&] {
        foundation::SRECT caret;
        field().updateDeviceMatrix();
        EXPECT_TRUE(field().caretRect(caret));
        return caret;
    };
    // Typing on the first line keeps the stage where it is.
    type(u"ab");
    tickAt(platform.time() + 20);
    EXPECT_EQ(input->keyboardPanTarget(), 10);
    // New lines take the caret down the field until it leaves the 40 visible pixels.
    for (int line = 0; line < 6 && input->keyboardPanTarget() == 10; ++line) {
        press(input::kKeyEnter);
        tickAt(platform.time() + 20);
    }
    EXPECT_GT(input->keyboardPanTarget(), 10);
    tickAt(platform.time() + 2 * PlayerInput::kKeyboardSlideMilliseconds);
    EXPECT_FALSE(input->isKeyboardSliding());
    foundation::SRECT caret = caretOnView();
    EXPECT_GE(caret.ymin, 0);
    EXPECT_LE(caret.ymax, 40);
    // Lowered, the keyboard takes the stage back; the caret is no longer followed.
    click(150, 95);
    press(input::kKeyEnter);
    tickAt(platform.time() + 20);
    EXPECT_EQ(input->keyboardPanTarget(), 0);
}

// A sprite that edits text of its own takes the input method's composition through the client
// its "imeStartComposition" listener hands over: updateComposition while composing, the
// candidates at the client's text bounds, then confirmComposition and "textInput" on the sprite.
// Without a client the composition is dropped; a client that throws breaks nothing.
TEST_F(TextFieldEndToEnd, AnObjectWithoutAFieldComposesThroughItsInputMethodClient)
{
    pondrak::Toplevel* toplevel = core->toplevel();
    pondrak::Atom global = core->blockGlobal(0)->toAtom();
    auto member = [&](const char* name) { return toplevel->getPublicProperty(global, core->internStringLatin1(name)); };
    // Calls the program's function with the stage or with another of its functions.
    auto call = [&](const char* function, const char* argument) {
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Atom argv[] = { global, argument ? member(argument) : core->stage()->toAtom() };
            toplevel->callFunction(member(function), 1, argv);
        });
        EXPECT_TRUE(report.completed()) << function << ": " << report.message;
    };
    call("makeImeSprite", nullptr);
    takeTrace();
    takeTextInputCalls();

    // No client: the input method is told to drop its composition.
    EXPECT_FALSE(view->composition(u"\u306b", 1, 1));
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "imeStartComposition" }));
    EXPECT_EQ(takeTextInputCalls(), (std::vector<std::string> { "clear" }));
    // Text typed without a composition goes on as keys.
    EXPECT_FALSE(view->commitComposition(u"a"));

    call("makeImeClient", "imeUpdate");
    EXPECT_TRUE(view->composition(u"\u306b\u307b", 1, 2));
    EXPECT_TRUE(view->composition(u"\u65e5\u672c", 2, 2));
    EXPECT_EQ(takeTrace(),
        (std::vector<std::string> { "imeStartComposition", "updateComposition \u306b\u307b null 1 2",
            "updateComposition \u65e5\u672c null 2 2" }));
    EXPECT_EQ(textInput.candidates.x, 30);
    EXPECT_EQ(textInput.candidates.y, 40);
    EXPECT_EQ(textInput.candidates.width, 12);
    EXPECT_EQ(textInput.candidates.height, 16);
    EXPECT_TRUE(view->commitComposition(u"\u65e5\u672c"));
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "confirmComposition \u65e5\u672c false", "textInput \u65e5\u672c" }));
    // The commit ended the composition: the next one asks again.
    EXPECT_EQ(input->imeClient(), nullptr);
    EXPECT_FALSE(view->commitComposition(u"b"));

    // A client whose updateComposition throws: the error stays in the call, the commit still ends
    // the composition.
    call("makeImeClient", "imeThrow");
    EXPECT_TRUE(view->composition(u"x", 1, 1));
    EXPECT_TRUE(view->commitComposition(u"x"));
    std::vector<std::string> trace = takeTrace();
    EXPECT_EQ(trace.front(), "imeStartComposition");
    EXPECT_EQ(trace.back(), "textInput x");
    // The focus back on the field: compositions go to it again, not to the client.
    call("makeImeClient", "imeUpdate");
    EXPECT_TRUE(view->composition(u"y", 1, 1));
    EXPECT_NE(input->imeClient(), nullptr);
    click(13, 20);
    EXPECT_EQ(input->imeClient(), nullptr);
    takeTrace();
    EXPECT_TRUE(view->composition(u"z", 1, 1));
    EXPECT_TRUE(takeTrace().empty());
    EXPECT_TRUE(field().hasComposition());
}

// The input method reads the focused field's text (paragraph breaks as line feeds, indices the
// field's), its selection and composition, the rectangles of ranges in window pixels, and sets
// the selection; a password field gives no text.
TEST_F(TextFieldEndToEnd, TheInputMethodReadsTheFieldsTextSelectionAndBounds)
{
    type(u"ab");
    press(input::kKeyEnter);
    type(u"cd");
    std::u16string text;
    EXPECT_TRUE(view->imeTextInRange(0, -1, text));
    EXPECT_EQ(text, u"ab\ncd");
    EXPECT_TRUE(view->imeTextInRange(1, 4, text));
    EXPECT_EQ(text, u"b\nc");
    EXPECT_FALSE(view->imeTextInRange(3, 3, text));
    int32_t start = 0;
    int32_t end = 0;
    EXPECT_TRUE(view->imeSelectionRange(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(5, 5));
    EXPECT_FALSE(view->imeCompositionRange(start, end));
    EXPECT_FALSE(view->imeVerticalTextLayout());

    // A range selected by the input method is the field's selection; the caret stands at its
    // active end.
    EXPECT_TRUE(view->imeSelectRange(4, 1));
    EXPECT_EQ(field().selectionAnchor(), 4);
    EXPECT_EQ(field().caret(), 1);
    EXPECT_TRUE(view->imeSelectionRange(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 4));

    // The caret's rectangle for an empty range, the text's for a range on the line of its start.
    platform::window::TextInputRect caret;
    EXPECT_TRUE(view->imeTextBounds(0, 0, caret));
    EXPECT_EQ(std::make_pair(caret.x, caret.y), std::make_pair(12, 12));
    platform::window::TextInputRect word;
    EXPECT_TRUE(view->imeTextBounds(0, 2, word));
    EXPECT_EQ(std::make_pair(word.x, word.y), std::make_pair(12, 12));
    EXPECT_GT(word.width, 4);
    EXPECT_EQ(word.height, caret.height);
    platform::window::TextInputRect across;
    EXPECT_TRUE(view->imeTextBounds(1, 5, across));
    EXPECT_EQ(across.x + across.width, word.x + word.width);
    platform::window::TextInputRect second;
    EXPECT_TRUE(view->imeTextBounds(3, 5, second));
    EXPECT_EQ(second.x, 12);
    EXPECT_GE(second.y, caret.y + caret.height);
    EXPECT_GT(second.width, 4);

    // A composition at the end: its range, its text among the field's.
    field().setSelection(5, 5);
    EXPECT_TRUE(view->composition(u"\u306b\u307b", 2, 2));
    EXPECT_TRUE(view->imeCompositionRange(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(5, 7));
    EXPECT_TRUE(view->imeTextInRange(start, end, text));
    EXPECT_EQ(text, u"\u306b\u307b");
    EXPECT_TRUE(view->commitComposition(u"\u65e5\u672c"));
    EXPECT_FALSE(view->imeCompositionRange(start, end));

    // A password field keeps its text from the input method.
    field().setFlags(field().flags() | textfields::kPassword);
    EXPECT_FALSE(view->imeTextInRange(0, -1, text));
    EXPECT_TRUE(text.empty());
    takeTrace();
}

// A sprite that edits text of its own answers the input method's reads through its client: the
// selection ordered from its anchor and active indices, its composition range when not empty,
// its text (an empty text forgets the client, as a missing one does), its selectRange and its
// layout's direction. Without a client nothing is read.
TEST_F(TextFieldEndToEnd, TheInputMethodReadsAnObjectsTextThroughItsClient)
{
    pondrak::Toplevel* toplevel = core->toplevel();
    pondrak::Atom global = core->blockGlobal(0)->toAtom();
    auto member = [&](const char* name) { return toplevel->getPublicProperty(global, core->internStringLatin1(name)); };
    auto call = [&](const char* function, const char* argument) {
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Atom argv[] = { global, argument ? member(argument) : core->stage()->toAtom() };
            toplevel->callFunction(member(function), 1, argv);
        });
        EXPECT_TRUE(report.completed()) << function << ": " << report.message;
    };
    auto setOnClient = [&](const char* name, pondrak::Atom value) {
        EXPECT_TRUE(core->runNative([&] {
                            toplevel->setPublicProperty(
                                member("imeClientObject"), core->internStringLatin1(name), value);
                        })
                        .completed())
            << name;
    };
    // A member of the client that is a function of the program.
    auto setFunctionOnClient = [&](const char* name, const char* function) {
        EXPECT_TRUE(core->runNative([&] {
                            toplevel->setPublicProperty(
                                member("imeClientObject"), core->internStringLatin1(name), member(function));
                        })
                        .completed())
            << name;
    };
    call("makeImeSprite", nullptr);
    takeTrace();
    int32_t start = 0;
    int32_t end = 0;
    std::u16string text;
    // No client is handed over: each read asks for one and reads nothing.
    EXPECT_FALSE(view->imeSelectionRange(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(-1, -1));
    EXPECT_FALSE(view->imeTextInRange(0, 2, text));
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "imeStartComposition", "imeStartComposition" }));

    call("makeImeClient", "imeUpdate");
    setOnClient("selectionAnchorIndex", core->intToAtom(5));
    setOnClient("selectionActiveIndex", core->intToAtom(2));
    setFunctionOnClient("getTextInRange", "imeTextInRange");
    setFunctionOnClient("selectRange", "imeSelectRange");
    EXPECT_TRUE(view->imeSelectionRange(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(2, 5));
    // No composition indices: none is read.
    EXPECT_FALSE(view->imeCompositionRange(start, end));
    setOnClient("compositionStartIndex", core->intToAtom(1));
    setOnClient("compositionEndIndex", core->intToAtom(3));
    EXPECT_TRUE(view->imeCompositionRange(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 3));
    setOnClient("verticalTextLayout", pondrak::falseAtom);
    EXPECT_FALSE(view->imeVerticalTextLayout());
    setOnClient("verticalTextLayout", pondrak::trueAtom);
    EXPECT_TRUE(view->imeVerticalTextLayout());
    EXPECT_TRUE(view->imeTextInRange(1, 4, text));
    EXPECT_EQ(text, u"bcd");
    EXPECT_TRUE(view->imeSelectRange(4, 0));
    platform::window::TextInputRect bounds;
    EXPECT_TRUE(view->imeTextBounds(0, 1, bounds));
    EXPECT_EQ(std::make_pair(bounds.x, bounds.y), std::make_pair(30, 40));
    EXPECT_EQ(
        takeTrace(), (std::vector<std::string> { "imeStartComposition", "getTextInRange 1 4", "selectRange 4 0" }));
    // An empty text: the client is let go, and the next read asks for one again.
    EXPECT_FALSE(view->imeTextInRange(2, 2, text));
    EXPECT_EQ(input->imeClient(), nullptr);
    EXPECT_TRUE(view->imeSelectionRange(start, end));
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "getTextInRange 2 2", "imeStartComposition" }));

    // Indices that throw read as nothing.
    EXPECT_TRUE(core->runNative([&] {
                        pondrak::Atom argv[] = { global };
                        pondrak::Atom throwing = toplevel->callFunction(member("throwingNumber"), 0, argv);
                        toplevel->setPublicProperty(
                            member("imeClientObject"), core->internStringLatin1("selectionAnchorIndex"), throwing);
                    })
                    .completed());
    EXPECT_FALSE(view->imeSelectionRange(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(-1, -1));
}

// The slide's curve: from 0 to 1, rising, symmetric about its middle, slow at both ends.
TEST(PlayerSoftKeyboard, TheSlideEasesInAndOut)
{
    EXPECT_EQ(PlayerInput::keyboardSlideProgress(-1), 0);
    EXPECT_EQ(PlayerInput::keyboardSlideProgress(0), 0);
    EXPECT_EQ(PlayerInput::keyboardSlideProgress(1), 1);
    EXPECT_EQ(PlayerInput::keyboardSlideProgress(2), 1);
    EXPECT_NEAR(PlayerInput::keyboardSlideProgress(0.5), 0.5, 1e-9);
    double previous = 0;
    for (int step = 1; step < 100; ++step) {
        double t = step / 100.0;
        double progress = PlayerInput::keyboardSlideProgress(t);
        EXPECT_GT(progress, previous) << t;
        EXPECT_NEAR(progress + PlayerInput::keyboardSlideProgress(1 - t), 1, 1e-9) << t;
        previous = progress;
    }
    EXPECT_LT(PlayerInput::keyboardSlideProgress(0.1), 0.1);
    EXPECT_GT(PlayerInput::keyboardSlideProgress(0.9), 0.9);
}

// Where the stage moves for the keyboard: nothing while the area shows, else the area centred
// in the visible band, at most as far as the view's bottom allows.
TEST(PlayerSoftKeyboard, TheStageMovesJustEnoughToShowTheArea)
{
    struct Case {
        int32_t areaTop, areaHeight, visibleTop, visibleHeight, viewHeight, pan;
    };
    const Case cases[] = {
        { 10, 20, 0, 200, 480, 0 }, // already inside
        { 0, 200, 0, 200, 480, 0 }, // exactly the band
        { 300, 40, 0, 200, 480, 220 }, // centred: 300 - (200 - 40) / 2
        { 460, 20, 0, 200, 480, 280 }, // near the bottom: at most 480 - 200
        { 150, 100, 0, 200, 480, 100 }, // reaching below the band
        { -50, 20, 0, 200, 480, 0 }, // above the band: never moved down
        { 10, 300, 0, 200, 480, 60 }, // taller than the band: centred on it
        { 10, 50, 0, 40, 100, 15 },
        { 0, 0, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerInput::keyboardPanOffset(c.areaTop, c.areaHeight, c.visibleTop, c.visibleHeight, c.viewHeight),
            c.pan)
            << c.areaTop << " " << c.areaHeight;
    }
}

// The input program with stage texts that C++ drives as a script would: properties, methods and
// the errors they throw, each call a script entry of its own.
class StageTextEndToEnd : public PlayerInputEndToEnd {
protected:
    using Atom = pondrak::Atom;
    using ValueMaker = std::function<Atom()>;

    void SetUp() override
    {
        PlayerInputEndToEnd::SetUp();
        if (HasFatalFailure())
            return;
        // A playing player takes keys.
        player->doPlay(true);
        takeTrace();
    }

    pondrak::ScriptObject* makeStageText(bool multiline)
    {
        pondrak::ScriptObject* made = nullptr;
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            Atom global = core->blockGlobal(0)->toAtom();
            Atom argv[] = { global, multiline ? pondrak::trueAtom : pondrak::falseAtom };
            made = api::display::objectOfAtom(toplevel->callFunction(
                toplevel->getPublicProperty(global, core->internStringLatin1("newStageText")), 1, argv));
        });
        EXPECT_TRUE(report.completed()) << report.message;
        return made;
    }
    // Sets a property; answers the number of the error it threw (0 for none).
    int32_t set(pondrak::ScriptObject* object, const char* name, const ValueMaker& value)
    {
        pondrak::embed::Report report = core->runNative(
            [&] { core->toplevel()->setPublicProperty(object->toAtom(), core->internStringLatin1(name), value()); });
        return report.errorNumber;
    }
    // A property's value as a string, or "error N".
    std::string get(pondrak::ScriptObject* object, const char* name)
    {
        std::string text;
        pondrak::embed::Report report = core->runNative([&] {
            Atom value = core->toplevel()->getPublicProperty(object->toAtom(), core->internStringLatin1(name));
            pondrak::StackUTF8String utf8(core->atomToString(value));
            text.assign(utf8.c_str(), size_t(utf8.length()));
        });
        return report.completed() ? text : "error " + std::to_string(report.errorNumber);
    }
    // The view port as "x y width height", or "error N".
    std::string viewPortOf(pondrak::ScriptObject* object)
    {
        std::string text;
        pondrak::embed::Report report = core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            Atom port = toplevel->getPublicProperty(object->toAtom(), core->internStringLatin1("viewPort"));
            for (const char* name : { "x", "y", "width", "height" }) {
                double value = core->atomToNumber(toplevel->getPublicProperty(port, core->internStringLatin1(name)));
                std::ostringstream out;
                out << value;
                text += (text.empty() ? "" : " ") + out.str();
            }
        });
        return report.completed() ? text : "error " + std::to_string(report.errorNumber);
    }
    // Calls a method; answers the number of the error it threw (0 for none).
    int32_t call(pondrak::ScriptObject* object, const char* name, std::vector<ValueMaker> arguments = {})
    {
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[4] = { object->toAtom() };
            for (size_t i = 0; i < arguments.size() && i < 3; ++i)
                argv[i + 1] = arguments[i]();
            pondrak::Toplevel* toplevel = core->toplevel();
            toplevel->callFunction(toplevel->getPublicProperty(object->toAtom(), core->internStringLatin1(name)),
                int32_t(arguments.size()), argv);
        });
        return report.errorNumber;
    }
    void listen(pondrak::ScriptObject* object, const char* type, const char* function)
    {
        pondrak::embed::Report report = core->runNative([&] {
            Atom global = core->blockGlobal(0)->toAtom();
            pondrak::ScriptObject* listener = api::display::objectOfAtom(
                core->toplevel()->getPublicProperty(global, core->internStringLatin1(function)));
            core->events().addListener(object, core->internStringLatin1(type), listener, false, 0, false);
        });
        ASSERT_TRUE(report.completed()) << report.message;
    }
    ValueMaker text(const char* value)
    {
        return [this, value] { return core->internStringLatin1(value)->toAtom(); };
    }
    ValueMaker number(double value)
    {
        return [this, value] { return core->doubleToAtom(value); };
    }
    ValueMaker rect(double x, double y, double width, double height)
    {
        return [=, this] {
            Atom argv[] = { pondrak::nullObjectAtom, core->doubleToAtom(x), core->doubleToAtom(y),
                core->doubleToAtom(width), core->doubleToAtom(height) };
            return core->events().apiClass(api::display::ApiClass::Rectangle)->construct(4, argv);
        };
    }
    ValueMaker stageValue()
    {
        return [this] { return core->stage()->toAtom(); };
    }
    static ValueMaker null()
    {
        return [] { return pondrak::nullObjectAtom; };
    }
    // A new transparent bitmap, kept in bitmap for the test to read.
    ValueMaker newBitmap(int32_t width, int32_t height)
    {
        return [=, this] {
            Atom argv[] = { pondrak::nullObjectAtom, pondrak::AvmCore::intToAtom(width),
                pondrak::AvmCore::intToAtom(height), pondrak::trueAtom, pondrak::AvmCore::intToAtom(0) };
            Atom made = core->events().apiClass(api::display::ApiClass::BitmapData)->construct(4, argv);
            // Kept alive for the test to read after the call.
            if (bitmap)
                bitmap->decrementRef();
            bitmap = static_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(made));
            bitmap->incrementRef();
            return made;
        };
    }
    void TearDown() override
    {
        if (bitmap)
            bitmap->decrementRef();
        PlayerInputEndToEnd::TearDown();
    }
    bool type(const std::u16string& units)
    {
        bool handled = false;
        for (char16_t unit : units)
            handled |= view->keyPress(characterKey(unit), true);
        return handled;
    }
    bool press(int32_t specialKey)
    {
        return view->keyPress(GlimtKey(specialKey, true, false, false, false, false, false, 0), true);
    }

    api::display::BitmapDataObject* bitmap { nullptr };
};

// A new stage text's values, then each setter's accepted and refused values (a refused value
// leaves the one before).
TEST_F(StageTextEndToEnd, PropertiesTheirDefaultsAndTheirErrors)
{
    pondrak::ScriptObject* stageText = makeStageText(false);
    ASSERT_TRUE(stageText);
    const std::pair<const char*, const char*> defaults[] = {
        { "editable", "true" },
        { "text", "" },
        { "fontSize", "12" },
        { "color", "0" },
        { "fontWeight", "normal" },
        { "fontPosture", "normal" },
        { "textAlign", "start" },
        { "returnKeyLabel", "default" },
        { "softKeyboardType", "default" },
        { "autoCapitalize", "none" },
        { "autoCorrect", "false" },
        { "locale", "en" },
        { "maxChars", "0" },
        { "restrict", "null" },
        { "fontFamily", "null" },
        { "stage", "null" },
                { "multiline", "false" },
        { "displayAsPassword", "false" },
        { "visible", "true" },
        { "selectionAnchorIndex", "-1" },
        { "selectionActiveIndex", "-1" },
    };
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(get(stageText, name), value) << name;

    struct Case {
        const char* name;
        ValueMaker value;
        int32_t error;
        const char* readBack;
    };
    const Case cases[] = {
        { "color", number(0x12345678), 0, "3430008" }, // 0x345678: the top byte is dropped
        { "fontWeight", text("bold"), 0, "bold" },
        { "fontWeight", text("BOLD"), 2008, "bold" },
        { "fontPosture", text("italic"), 0, "italic" },
        { "fontPosture", text("oblique"), 2008, "italic" },
        { "textAlign", text("justify"), 0, "justify" },
        { "textAlign", text("middle"), 2008, "justify" },
        { "returnKeyLabel", text("search"), 0, "search" },
        { "returnKeyLabel", null(), 2008, "search" },
        { "softKeyboardType", text("phone"), 0, "phone" },
        { "softKeyboardType", text("decimalpad"), 0, "decimalpad" },
        { "softKeyboardType", text("qwerty"), 2008, "decimalpad" },
        { "autoCapitalize", text("sentence"), 0, "sentence" },
        { "autoCapitalize", text("words"), 2008, "sentence" },
        { "restrict", text("a-z"), 0, "a-z" },
        { "restrict", null(), 0, "null" },
        { "text", text("a\tb"), 0, "a b" },
        { "text", null(), 0, "" },
        { "fontFamily", text("_serif"), 0, "_serif" },
        { "fontSize", number(30), 0, "30" },
        { "maxChars", number(4), 0, "4" },
        { "locale", text("fr"), 0, "fr" },
        { "editable", null(), 0, "false" },
        { "displayAsPassword", number(1), 0, "true" },
        { "autoCorrect", number(1), 0, "true" },
        { "visible", null(), 0, "false" },
        { "viewPort", rect(-8192, 0, 100, 100), 0, "-8192 0 100 100" },
        { "viewPort", rect(-8193, 0, 100, 100), 2006, "-8192 0 100 100" },
        { "viewPort", rect(8100, 0, 100, 10), 2006, "-8192 0 100 100" },
        { "viewPort", rect(0, 0, -1, 10), 2004, "-8192 0 100 100" },
        { "viewPort", rect(0, 0, 10, std::numeric_limits<double>::quiet_NaN()), 2004, "-8192 0 100 100" },
        { "viewPort", null(), 2007, "-8192 0 100 100" },
        { "viewPort", rect(-0.5, 1.5, 11.4, 10), 0, "-0.5 1.5 11.4 10" },
        { "clearButtonMode", text("always"), 0, "error 1077" }, // set only
    };
    EXPECT_EQ(viewPortOf(stageText), "0 0 0 0");
    for (const Case& c : cases) {
        EXPECT_EQ(set(stageText, c.name, c.value), c.error) << c.name << " " << c.readBack;
        bool port = std::string(c.name) == "viewPort";
        EXPECT_EQ(port ? viewPortOf(stageText) : get(stageText, c.name), c.readBack) << c.name;
    }

    // An older content API level: no phone keyboard, no clear button choice (not even a check).
    player->lowerApiLevel(55);
    EXPECT_EQ(set(stageText, "softKeyboardType", text("phone")), 2008);
    EXPECT_EQ(set(stageText, "clearButtonMode", text("never")), 0);
    EXPECT_EQ(get(makeStageText(true), "multiline"), "true");

    // Disposed: every member but multiline, viewPort and stage throws 3694.
    EXPECT_EQ(call(stageText, "dispose"), 0);
    EXPECT_EQ(call(stageText, "dispose"), 3694);
    EXPECT_EQ(set(stageText, "clearButtonMode", text("never")), 0); // below its level nothing is checked
    for (const char* name : { "text", "fontSize", "editable", "selectionAnchorIndex" })
        EXPECT_EQ(get(stageText, name), "error 3694") << name;
    EXPECT_EQ(set(stageText, "text", text("x")), 3694);
    EXPECT_EQ(set(stageText, "stage", stageValue()), 3694);
    EXPECT_EQ(call(stageText, "assignFocus"), 3694);
    EXPECT_EQ(call(stageText, "selectRange", { number(0), number(1) }), 3694);
    EXPECT_EQ(call(stageText, "drawViewPortToBitmapData", { newBitmap(11, 10) }), 3694);
    EXPECT_EQ(get(stageText, "multiline"), "false");
    EXPECT_EQ(viewPortOf(stageText), "-0.5 1.5 11.4 10");
    EXPECT_EQ(get(stageText, "stage"), "null");
}

// On the stage, a stage text with focus takes the typed keys: "change" after each change of
// its text, restrict and maxChars holding; Return is a key for the script and ends editing.
TEST_F(StageTextEndToEnd, FocusedStageTextTakesTheKeys)
{
    pondrak::ScriptObject* stageText = makeStageText(false);
    ASSERT_TRUE(stageText);
    listen(stageText, "change", "onTextChange");
    listen(stageText, "complete", "onPlain");
    listen(stageText, "focusIn", "onFocus");
    listen(stageText, "focusOut", "onFocus");
    listen(stageText, "keyDown", "onKey");
    listen(stageText, "keyUp", "onKey");
    ASSERT_EQ(set(stageText, "restrict", text("a-z")), 0);
    ASSERT_EQ(set(stageText, "maxChars", number(5)), 0);
    takeTrace();

    struct Step {
        const char* name;
        std::function<void()> input;
        std::vector<std::string> trace;
    };
    const Step steps[] = {
        { "focus off stage does nothing", [&] { EXPECT_EQ(call(stageText, "assignFocus"), 0); }, {} },
        { "keys without focus go nowhere", [&] { type(u"q"); }, {} },
        { "a view port off stage is only stored", [&] { set(stageText, "viewPort", rect(10, 10, 100, 20)); }, {} },
        { "on the stage it is applied", [&] { set(stageText, "stage", stageValue()); }, { "complete" } },
        { "the same view port again", [&] { set(stageText, "viewPort", rect(10, 10, 100, 20)); }, {} },
        { "the same stage again", [&] { set(stageText, "stage", stageValue()); }, {} },
        { "focus", [&] { EXPECT_EQ(call(stageText, "assignFocus"), 0); }, { "focusIn false", "focusIn false" } },
        { "typing through restrict", [&] { type(u"ab1c"); }, { "change a", "change ab", "change abc" } },
        { "up to maxChars", [&] { type(u"def"); }, { "change abcd", "change abcde" } },
        { "backspace", [&] { press(input::kKeyBackspace); }, { "change abcd" } },
        { "select all, then type over it", [&] { press(input::kKeySelectAll); type(u"z"); }, { "change z" } },
        { "return", [&] { press(input::kKeyEnter); }, { "keyDown 13 13", "keyUp 13 13" } },
        { "editing ended", [&] { type(u"y"); }, {} },
    };
    for (const Step& step : steps) {
        step.input();
        EXPECT_EQ(takeTrace(), step.trace) << step.name;
    }
    EXPECT_EQ(get(stageText, "text"), "z");
    EXPECT_EQ(get(stageText, "stage"), get(core->stage(), "stage"));

    // A full screen without keyboard input refuses editing; an interactive one allows it.
    const struct {
        bool fullScreen, interactive;
        const char* editable;
    } states[] = { { true, false, "false" }, { true, true, "true" }, { false, false, "true" } };
    for (const auto& state : states) {
        view->onFullScreen(state.fullScreen, state.interactive);
        EXPECT_EQ(get(stageText, "editable"), state.editable) << state.fullScreen << state.interactive;
        EXPECT_EQ(call(stageText, "assignFocus"), 0);
        type(u"w");
        EXPECT_EQ(get(stageText, "text"), state.editable == std::string("true") ? "zw" : "z");
        press(input::kKeyBackspace);
    }
}

// A press on a stage text's view begins editing there, as a tap on a native view does, and the
// stage below hears nothing of it; typing then goes to the text. A press beside the view goes to
// the stage. A view that does not edit still keeps its presses from the stage.
TEST_F(StageTextEndToEnd, APressOnTheViewBeginsEditing)
{
    pondrak::ScriptObject* stageText = makeStageText(false);
    ASSERT_TRUE(stageText);
    listen(stageText, "change", "onTextChange");
    listen(stageText, "focusIn", "onFocus");
    ASSERT_EQ(set(stageText, "viewPort", rect(10, 10, 100, 20)), 0);
    ASSERT_EQ(set(stageText, "stage", stageValue()), 0);
    takeTrace();
    auto heardAPress = [](const std::vector<std::string>& trace) {
        return std::any_of(trace.begin(), trace.end(), [](const std::string& line) { return line.rfind("mouse", 0) == 0; });
    };

    view->mouseDown(40, 20, 1);
    view->mouseUp(40, 20, 1);
    std::vector<std::string> pressed = takeTrace();
    EXPECT_FALSE(heardAPress(pressed)) << ::testing::PrintToString(pressed);
    EXPECT_NE(std::find(pressed.begin(), pressed.end(), "focusIn false"), pressed.end()) << ::testing::PrintToString(pressed);
    type(u"ab");
    EXPECT_EQ(takeTrace(), (std::vector<std::string> { "change a", "change ab" }));

    view->mouseDown(150, 50, 1);
    view->mouseUp(150, 50, 1);
    EXPECT_TRUE(heardAPress(takeTrace()));

    ASSERT_EQ(set(stageText, "editable", [] { return pondrak::falseAtom; }), 0);
    takeTrace();
    view->mouseDown(40, 20, 1);
    view->mouseUp(40, 20, 1);
    std::vector<std::string> refused = takeTrace();
    EXPECT_FALSE(heardAPress(refused)) << ::testing::PrintToString(refused);
    EXPECT_EQ(std::find(refused.begin(), refused.end(), "focusIn false"), refused.end()) << ::testing::PrintToString(refused);
    EXPECT_EQ(get(stageText, "text"), "ab");
}

// A multi-line stage text takes an input method's composition (no event until the commit) and
// its commit as one change; Enter breaks the line; the selection reads back; the player's focus
// moving elsewhere ends editing with "focusOut".
TEST_F(StageTextEndToEnd, CompositionsLinesAndTheFocusLeaving)
{
    pondrak::ScriptObject* stageText = makeStageText(true);
    ASSERT_TRUE(stageText);
    listen(stageText, "change", "onTextChange");
    listen(stageText, "focusOut", "onFocus");
    listen(stageText, "keyDown", "onKey");
    ASSERT_EQ(set(stageText, "stage", stageValue()), 0);
    ASSERT_EQ(set(stageText, "viewPort", rect(0, 0, 120, 60)), 0);
    ASSERT_EQ(call(stageText, "assignFocus"), 0);
    takeTrace();
    struct Step {
        const char* name;
        std::function<bool()> input;
        bool handled;
        std::vector<std::string> trace;
    };
    const Step steps[] = {
        { "typing", [&] { return type(u"ab"); }, true, { "change a", "change ab" } },
        { "preedit", [&] { return view->composition(u"にほ", 2, 2); }, true, {} },
        { "the commit", [&] { return view->commitComposition(u"日本"); }, true, { "change ab日本" } },
        // The trace ends its line at the line feed.
        { "enter breaks the line", [&] { return press(input::kKeyEnter); }, true, { "change ab日本", "" } },
        { "then typing", [&] { return type(u"c"); }, true, { "change ab日本", "c" } },
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.input(), step.handled) << step.name;
        EXPECT_EQ(takeTrace(), step.trace) << step.name;
    }
    EXPECT_EQ(call(stageText, "selectRange", { number(9), number(2) }), 0);
    EXPECT_EQ(get(stageText, "selectionAnchorIndex"), "2");
    EXPECT_EQ(get(stageText, "selectionActiveIndex"), "6");

    // The stage takes the focus: the stage text stops editing and hears "focusOut"; keys no
    // longer reach it.
    input->assignFocus(core->stage());
    std::vector<std::string> trace = takeTrace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "focusOut false"), trace.end());
    type(u"d");
    EXPECT_EQ(get(stageText, "text"), "ab日本\nc");
    EXPECT_FALSE(view->composition(u"x", 1, 1));
}

// The view port's pixels: the text drawn into a bitmap of the view port's size; another size is
// refused, and so is a null bitmap.
TEST_F(StageTextEndToEnd, DrawViewPortToBitmapData)
{
    pondrak::ScriptObject* stageText = makeStageText(false);
    ASSERT_TRUE(stageText);
    EXPECT_EQ(call(stageText, "drawViewPortToBitmapData", { null() }), 2007);
    EXPECT_EQ(call(stageText, "drawViewPortToBitmapData", { newBitmap(100, 20) }), 2004); // the view port is unset
    ASSERT_EQ(set(stageText, "viewPort", rect(0, 0, 100, 20)), 0);
    ASSERT_EQ(set(stageText, "text", text("Hello")), 0);
    ASSERT_EQ(set(stageText, "fontSize", number(16)), 0);
    ASSERT_EQ(set(stageText, "color", number(0x0000FF)), 0);
    EXPECT_EQ(call(stageText, "drawViewPortToBitmapData", { newBitmap(100, 21) }), 2004);
    if (!textfields::DeviceFonts::instance().systemFont(false, false))
        GTEST_SKIP() << "no fonts on this machine";
    EXPECT_EQ(call(stageText, "drawViewPortToBitmapData", { newBitmap(100, 20) }), 0);
    ASSERT_TRUE(bitmap);
    int32_t inked = 0;
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            uint32_t pixel = bitmap->getPixel32(x, y);
            if ((pixel >> 24) < 128)
                continue;
            ++inked;
            EXPECT_EQ(pixel & 0xFFFF00, 0u) << x << "," << y; // blue
        }
    }
    EXPECT_GT(inked, 30);
}

} // namespace
} // namespace player::testing
