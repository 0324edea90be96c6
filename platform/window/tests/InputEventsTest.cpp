#include "platform/window/InputEvents.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using platform::window::InputEvent;
using platform::window::InputPump;

TEST(InputPump, SyntheticSDLEventsBecomeInputEvents)
{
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
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN; // a touch's mouse copy: left out
    e.button.which = SDL_TOUCH_MOUSEID;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 5;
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
    std::strcpy(e.text.text, "\xc3\xa9");
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);

    std::vector<InputEvent> events = pump.poll();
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
    EXPECT_TRUE(pump.poll().empty());
}

// A virtual game controller of SDL's: connection, a button, a stick and the removal arrive as
// controller events.
TEST(InputPump, GameControllersThroughAVirtualJoystick)
{
    InputPump pump(100, 100);
    pump.poll();
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
        SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0)
        GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    std::vector<InputEvent> events = pump.poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::ControllerAdded);
    EXPECT_TRUE(events[0].extended);
    EXPECT_FALSE(events[0].text.empty());
    int64_t controller = events[0].controller;

    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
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
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string> { "axis 1 -1.000000", "axis 5 1.000000",
                        "button " + std::to_string(int(platform::window::ControllerButton::A)) + " 1" }));

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    events = pump.poll();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, InputEvent::Kind::ControllerRemoved);
    EXPECT_EQ(events.back().controller, controller);
}
