#include "platform/window/InputEvents.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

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
