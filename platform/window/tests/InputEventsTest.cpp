/*
 * These tests drive the window's input queue from both ends: raw SDL events pushed in must come
 * out of a pump's poll as input events, and input events posted through the pump must survive the
 * trip through SDL and back. SDL's queue is shared by the whole process, so a test that fills it
 * polls once beforehand to drop leftovers. After that the counts and indexes of the polled events
 * can be compared exactly. Two helpers beside the pump, the pixel clamp and the lock key query,
 * are called directly.
 */
#include "platform/window/InputEvents.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using platform::window::InputEvent;
using platform::window::InputPump;

TEST(InputPump, SyntheticSDLEventsBecomeInputEvents)
{
    // The size given here is the scale for touches: SDL reports a finger as a fraction of the
    // window, and the pump multiplies it by this width and height.
    InputPump pump(400, 300);
    ASSERT_TRUE(pump.isAvailable());
    pump.poll(); // whatever was waiting

    SDL_Event e {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 20;
    e.button.clicks = 2;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so it is cleared before each reuse; otherwise the mouse fields of the
    // previous event would be read as fields of the next one.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN; // a touch's mouse copy: left out
    e.button.which = SDL_TOUCH_MOUSEID;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 5;
    // Half of 400 and a quarter of 300 give the 200 and 75 expected below.
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_a;
    e.key.keysym.mod = KMOD_LSHIFT;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_TEXTINPUT;
    // The two bytes are one character in UTF-8; the text has to arrive byte for byte.
    std::strcpy(e.text.text, "\xc3\xa9");
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);

    std::vector<InputEvent> events = pump.poll();
    // Six events were pushed and five come out, since the mouse copy of the touch is dropped. The
    // finger therefore sits at index 1, straight after the click.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::PointerDown);
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[0].clicks, 2);
    EXPECT_EQ(events[1].kind, InputEvent::Kind::TouchDown);
    EXPECT_EQ(events[1].finger, 5);
    EXPECT_EQ(events[1].x, 200);
    EXPECT_EQ(events[1].y, 75);
    EXPECT_EQ(events[2].kind, InputEvent::Kind::KeyDown);
    EXPECT_EQ(events[2].keyCode, 'a');
    EXPECT_TRUE(events[2].shift);
    EXPECT_EQ(events[3].text, "\xc3\xa9");
    EXPECT_EQ(events[4].kind, InputEvent::Kind::Quit);
    // A poll takes out what it returns, so a second one right after finds nothing.
    EXPECT_TRUE(pump.poll().empty());
}

// Events posted through the pump come back from the next poll as they went in: pointer, touch
// (window points through the device's 0..1), keys with their modifiers (control included) and
// their names, text, a resize, the window's focus, minimising and hiding, and the quit; a kind
// the queue does not take is refused.
TEST(InputPump, PostedEventsComeBackFromThePoll)
{
    InputPump pump(400, 300);
    ASSERT_TRUE(pump.isAvailable());
    pump.poll();
    using Kind = InputEvent::Kind;
    using platform::window::NamedKey;
    // The first seven carry data and are checked field by field; the loop below appends six that
    // have only a kind, which makes thirteen.
    std::vector<InputEvent> posted(7);
    posted[0].kind = Kind::PointerUp;
    posted[0].button = 1;
    posted[0].clicks = 2;
    posted[0].x = 30;
    posted[0].y = 40;
    posted[1].kind = Kind::TouchMove;
    posted[1].finger = 9;
    posted[1].x = 100;
    posted[1].y = 150;
    posted[2].kind = Kind::KeyDown;
    posted[2].keyCode = 'q';
    posted[2].control = true;
    posted[2].alt = true;
    posted[3].kind = Kind::KeyUp;
    // Only the name is set, with no key code, so posting has to find the SDL key from the name
    // alone.
    posted[3].namedKey = NamedKey::F5;
    posted[4].kind = Kind::Text;
    posted[4].text = "d\xc3\xa9";
    posted[5].kind = Kind::Resized;
    posted[5].x = 200;
    posted[5].y = 600;
    posted[6].kind = Kind::Quit;
    for (Kind state : { Kind::FocusLost, Kind::FocusGained, Kind::Minimized, Kind::Restored, Kind::Hidden, Kind::Shown }) {
        posted.emplace_back();
        posted.back().kind = state;
    }
    for (const InputEvent& event : posted)
        ASSERT_TRUE(pump.post(event));
    // A refused post must also leave nothing behind: the size comparison after the poll would fail
    // if either of the two refused events had reached the queue.
    InputEvent controller;
    controller.kind = Kind::ControllerAdded;
    EXPECT_FALSE(pump.post(controller));
    InputEvent longText;
    longText.kind = Kind::Text;
    // SDL's text event holds 32 bytes with the terminator, so 40 do not fit. The text is refused
    // as a whole and not cut short.
    longText.text = std::string(40, 'x');
    EXPECT_FALSE(pump.post(longText));

    std::vector<InputEvent> events = pump.poll();
    ASSERT_EQ(events.size(), posted.size());
    EXPECT_EQ(events[0].kind, Kind::PointerUp);
    EXPECT_EQ(events[0].clicks, 2);
    EXPECT_EQ(events[0].x, 30);
    EXPECT_EQ(events[1].finger, 9);
    // A touch travels as a float fraction, here 100/400 = 0.25 and 150/300 = 0.5, and is scaled up
    // again by the poll, so the comparison allows for rounding.
    EXPECT_NEAR(events[1].x, 100, 0.01);
    EXPECT_NEAR(events[1].y, 150, 0.01);
    EXPECT_EQ(events[2].keyCode, 'q');
    EXPECT_TRUE(events[2].control);
    EXPECT_TRUE(events[2].alt);
    EXPECT_FALSE(events[2].shift);
    EXPECT_EQ(events[2].namedKey, NamedKey::None);
    EXPECT_EQ(events[3].kind, Kind::KeyUp);
    EXPECT_EQ(events[3].namedKey, NamedKey::F5);
    EXPECT_EQ(events[4].text, "d\xc3\xa9");
    EXPECT_EQ(events[5].kind, Kind::Resized);
    EXPECT_EQ(events[5].y, 600);
    EXPECT_EQ(events[6].kind, Kind::Quit);
    for (size_t i = 7; i < posted.size(); ++i)
        EXPECT_EQ(events[i].kind, posted[i].kind) << i;
}

// A virtual game controller of SDL's: connection, a button, a stick and the removal arrive as
// controller events.
TEST(InputPump, GameControllersThroughAVirtualJoystick)
{
    // The pump is created and emptied before the device is attached, so the next poll holds the
    // connection alone.
    InputPump pump(100, 100);
    pump.poll();
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
        SDL_CONTROLLER_BUTTON_MAX, 0);
    // SDL can be built without virtual joysticks; the test is then skipped and does not fail.
    if (index < 0)
        GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    std::vector<InputEvent> events = pump.poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::ControllerAdded);
    EXPECT_TRUE(events[0].extended);
    EXPECT_FALSE(events[0].text.empty());
    // The later events are matched by this id, while opening and detaching the device go by SDL's
    // device index.
    int64_t controller = events[0].controller;

    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);
    // Values set on a virtual joystick take effect only when SDL next updates its joysticks, which
    // happens during the poll, so all three changes arrive together.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    // SDL's axis range is lopsided, -32768 to 32767, yet both ends must come out as exactly -1 and
    // 1.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    events = pump.poll();
    std::vector<std::string> seen;
    for (const InputEvent& event : events) {
        EXPECT_EQ(event.controller, controller);
        if (event.kind == InputEvent::Kind::ControllerButton)
            seen.push_back("button " + std::to_string(event.element) + " " + std::to_string(int(event.value)));
        else if (event.kind == InputEvent::Kind::ControllerAxis)
            seen.push_back("axis " + std::to_string(event.element) + " " + std::to_string(event.value));
    }
    // Sorting makes the check independent of the order in which SDL reports axes and buttons
    // within one update.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string> { "axis 1 -1.000000", "axis 5 1.000000",
                        "button " + std::to_string(int(platform::window::ControllerButton::A)) + " 1" }));

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    events = pump.poll();
    // Other events may come before the removal, so only the last one is looked at.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, InputEvent::Kind::ControllerRemoved);
    EXPECT_EQ(events.back().controller, controller);
}

// Coordinates a replay file or a script gives may be any double: they reach the window's
// queue clamped to what a window holds, and NaN as 0, never converted out of int's range.
TEST(InputPump, CoordinatesBeyondAnyWindowAreClamped)
{
    struct Case {
        double given;
        int32_t pixel;
    };
    // Fractions are cut towards zero, so -3.5 becomes -3 and not -4. The limit is 2^30 either way:
    // 2147483648, the first value past a 32-bit int, becomes 1073741824, as do 1e308 and infinity.
    const Case cases[] = { { 12.75, 12 }, { -3.5, -3 }, { 1e308, 1 << 30 }, { -1e308, -(1 << 30) },
        { HUGE_VAL, 1 << 30 }, { -HUGE_VAL, -(1 << 30) }, { NAN, 0 }, { 2147483648.0, 1 << 30 } };
    for (const Case& c : cases)
        EXPECT_EQ(platform::window::windowPixel(c.given), c.pixel) << c.given;

    InputPump pump(400, 300);
    ASSERT_TRUE(pump.isAvailable());
    pump.poll();
    using Kind = InputEvent::Kind;
    // The same clamp is checked through the queue, for kinds that carry a position and for one
    // that carries a size.
    for (Kind kind : { Kind::PointerDown, Kind::PointerMove, Kind::Resized }) {
        InputEvent event;
        event.kind = kind;
        event.button = 1;
        event.x = 1e308;
        event.y = -1e308;
        ASSERT_TRUE(pump.post(event));
        std::vector<InputEvent> events = pump.poll();
        ASSERT_EQ(events.size(), 1u);
        if (kind == Kind::Resized) {
            EXPECT_EQ(events[0].x, 1 << 30);
        } else {
            EXPECT_EQ(events[0].x, 1 << 30);
            EXPECT_EQ(events[0].y, -(1 << 30));
        }
    }
}

// The lock keys are read from SDL's keyboard state, which the test sets in place of a keyboard.
TEST(InputPump, LockKeysFollowTheKeyboardState)
{
    InputPump pump(400, 300);
    ASSERT_TRUE(pump.isAvailable());
    // The modifier state belongs to the whole process, so it is put back at the end. The checks in
    // the loop are EXPECTs, which do not leave the test early, so the restore is reached even when
    // one fails.
    SDL_Keymod saved = SDL_GetModState();
    const struct {
        int mods;
        bool caps;
        bool num;
    } cases[] = { { KMOD_NONE, false, false }, { KMOD_CAPS, true, false }, { KMOD_NUM, false, true },
        { KMOD_CAPS | KMOD_NUM | KMOD_LSHIFT, true, true }, { KMOD_LSHIFT, false, false } };
    for (const auto& c : cases) {
        SDL_SetModState(SDL_Keymod(c.mods));
        // Code 20 follows caps lock and 144 follows num lock, each unaffected by the other or by
        // shift. Code 16 answers false throughout, even in the rows where left shift is down,
        // because it is not a lock key.
        EXPECT_EQ(platform::window::isLockKeyOn(20), c.caps) << c.mods;
        EXPECT_EQ(platform::window::isLockKeyOn(144), c.num) << c.mods;
        EXPECT_FALSE(platform::window::isLockKeyOn(16)) << c.mods;
    }
    SDL_SetModState(saved);
}

// Each key the window reads says where it sits: the two of a pair are the left and the right one,
// the keypad's character keys come as their characters on the keypad (its Enter as the named
// Enter there), and posting an event puts the same key back into the queue.
TEST(InputPump, KeysCarryTheirLocation)
{
    using platform::window::KeyLocation;
    using platform::window::NamedKey;
    InputPump pump(400, 300);
    ASSERT_TRUE(pump.isAvailable());
    pump.poll();
    // Keypad character keys give up their SDL code for the plain character, while named keys keep
    // theirs. Shift, Control and Alt share one name for both sides and differ only in location;
    // the system keys have a name for each side as well.
    const struct {
        SDL_Keycode sym;
        int keyCode;
        NamedKey named;
        KeyLocation location;
    } cases[] = {
        { SDLK_a, 'a', NamedKey::None, KeyLocation::Standard },
        { SDLK_5, '5', NamedKey::None, KeyLocation::Standard },
        { SDLK_KP_5, '5', NamedKey::None, KeyLocation::NumPad },
        { SDLK_KP_0, '0', NamedKey::None, KeyLocation::NumPad },
        { SDLK_KP_MULTIPLY, '*', NamedKey::None, KeyLocation::NumPad },
        { SDLK_KP_PLUS, '+', NamedKey::None, KeyLocation::NumPad },
        { SDLK_KP_MINUS, '-', NamedKey::None, KeyLocation::NumPad },
        { SDLK_KP_PERIOD, '.', NamedKey::None, KeyLocation::NumPad },
        { SDLK_KP_DIVIDE, '/', NamedKey::None, KeyLocation::NumPad },
        { SDLK_RETURN, SDLK_RETURN, NamedKey::Enter, KeyLocation::Standard },
        { SDLK_KP_ENTER, SDLK_KP_ENTER, NamedKey::Enter, KeyLocation::NumPad },
        { SDLK_LSHIFT, SDLK_LSHIFT, NamedKey::Shift, KeyLocation::Left },
        { SDLK_RSHIFT, SDLK_RSHIFT, NamedKey::Shift, KeyLocation::Right },
        { SDLK_LCTRL, SDLK_LCTRL, NamedKey::Control, KeyLocation::Left },
        { SDLK_RCTRL, SDLK_RCTRL, NamedKey::Control, KeyLocation::Right },
        { SDLK_LALT, SDLK_LALT, NamedKey::Alt, KeyLocation::Left },
        { SDLK_RALT, SDLK_RALT, NamedKey::Alt, KeyLocation::Right },
        { SDLK_LGUI, SDLK_LGUI, NamedKey::SystemLeft, KeyLocation::Left },
        { SDLK_RGUI, SDLK_RGUI, NamedKey::SystemRight, KeyLocation::Right },
        { SDLK_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, NamedKey::NumLock, KeyLocation::NumPad },
        { SDLK_PAUSE, SDLK_PAUSE, NamedKey::Pause, KeyLocation::Standard },
        { SDLK_SCROLLLOCK, SDLK_SCROLLLOCK, NamedKey::ScrollLock, KeyLocation::Standard },
        { SDLK_F13, SDLK_F13, NamedKey::F13, KeyLocation::Standard },
        { SDLK_F15, SDLK_F15, NamedKey::F15, KeyLocation::Standard },
        { SDLK_APPLICATION, SDLK_APPLICATION, NamedKey::Application, KeyLocation::Standard },
    };
    for (const auto& c : cases) {
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = c.sym;
        // SDL_PushEvent returns 1 only when the event was queued; 0 means a filter dropped it and
        // a negative value is an error.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        std::vector<InputEvent> events = pump.poll();
        ASSERT_EQ(events.size(), 1u) << c.sym;
        EXPECT_EQ(events[0].keyCode, c.keyCode) << c.sym;
        EXPECT_EQ(events[0].namedKey, c.named) << c.sym;
        EXPECT_EQ(events[0].keyLocation, c.location) << c.sym;

        // Posted back, the event reads as the same key at the same place.
        ASSERT_TRUE(pump.post(events[0])) << c.sym;
        std::vector<InputEvent> again = pump.poll();
        ASSERT_EQ(again.size(), 1u) << c.sym;
        // The key code alone cannot pick the SDL key again: 5 on the main row and 5 on the keypad
        // both read as '5'. Posting has to take the location into account, or the keypad key would
        // come back as Standard.
        EXPECT_EQ(again[0].keyCode, c.keyCode) << c.sym;
        EXPECT_EQ(again[0].namedKey, c.named) << c.sym;
        EXPECT_EQ(again[0].keyLocation, c.location) << c.sym;
    }
}
