#include "host_ios/app/WindowHost.h"
#include "host_ios/app/tests/ControllerEvents.h"
#include "player/extensions/script_tests/ScriptBlock.h"
#include "platform/gamepad/CTGameInput.h"
#include "player/library/gameinput/GameInputHost.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace player::testing {
namespace {

using platform::window::InputEvent;

// The game input programs in a player's script core, whose devices are fed by the window's
// controller events as the application host routes them.
class GameInputScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scripts.ready());
        player::gameinput::setGameInput(&devices, scripts.core);
    }
    void TearDown() override { player::gameinput::setGameInput(nullptr, nullptr); }

    std::vector<std::string> traced(const char* name) { return scripts.traced(name); }
    void expectError(const char* name, int32_t error, const char* errorClass)
    {
        scripts.expectError(name, error, errorClass);
    }
    // The events one frame of the devices gives scripts.
    std::vector<std::string> frame(std::initializer_list<InputEvent> events)
    {
        scripts.platform.traceLines.clear();
        for (const InputEvent& event : events)
            hostios::routeControllerEvent(devices, event);
        devices.process();
        return scripts.platform.traceLines;
    }
    // One frame of what SDL reported meanwhile.
    std::vector<std::string> frame(platform::window::InputPump& pump)
    {
        scripts.platform.traceLines.clear();
        for (const InputEvent& event : pump.poll())
            hostios::routeControllerEvent(devices, event);
        devices.process();
        return scripts.platform.traceLines;
    }

    ScriptBlock scripts { GLIMT_GAMEINPUT_BLOCK, "glimt.gameinputtests" };
    hostios::CTGameInput devices;
};

TEST_F(GameInputScripts, DevicesControlsAndTheirEvents)
{
    InputEvent added = controllerEvent(InputEvent::Kind::ControllerAdded, 7);
    added.text = "Pad/Pro";
    added.extended = true;
    // No GameInput object yet: no devices to see, and none announced.
    EXPECT_EQ(frame({ added }), std::vector<std::string> {});
    EXPECT_EQ(traced("listen"), (std::vector<std::string> { "true 0" }));
    devices.disconnect(7);
    devices.process();
    EXPECT_EQ(frame({ added }), (std::vector<std::string> { "deviceAdded Pad-Pro 17 1" }));
    EXPECT_EQ(traced("watch"), (std::vector<std::string> { "Button A 0 1 true true true" }));

    using platform::window::ControllerButton;
    EXPECT_EQ(frame({ controllerEvent(InputEvent::Kind::ControllerButton, 7, int(ControllerButton::A), 1) }),
        (std::vector<std::string> { "change 1" }));
    // A frame without changes tells nothing.
    EXPECT_EQ(frame({}), std::vector<std::string> {});

    // One sample a frame; a read gives the last three, then nothing until new data.
    EXPECT_TRUE(traced("cacheSamples").empty());
    for (double value : { 0.0, 1.0, 0.0, 1.0 })
        frame({ controllerEvent(InputEvent::Kind::ControllerButton, 7, int(ControllerButton::A), value) });
    EXPECT_EQ(traced("readSamples"), (std::vector<std::string> { "3 24 0", "1", "0", "1" }));
    EXPECT_EQ(traced("readSamples"), (std::vector<std::string> { "0 0 0" }));
    scripts.platform.traceLines.clear();
    expectError("samplesLimit", 2006, "MemoryError");
    ASSERT_FALSE(scripts.platform.traceLines.empty());
    EXPECT_EQ(scripts.platform.traceLines[0], "accepted");

    expectError("deviceAtMinusOne", 1506, "RangeError");
    expectError("controlBeyondTheLast", 1506, "RangeError");
    expectError("noSamples", 1508, "ArgumentError");
    expectError("noData", 1508, "ArgumentError");
    expectError("disabledValue", 2037, "IOError");

    EXPECT_EQ(frame({ controllerEvent(InputEvent::Kind::ControllerRemoved, 7) }),
        (std::vector<std::string> { "deviceRemoved Pad-Pro 17 0" }));
    // The wrappers outlive their device and answer defaults.
    EXPECT_EQ(traced("afterRemoval"), (std::vector<std::string> { "0 null 0" }));
}

// A virtual game controller of SDL's through the window's events to the script classes.
TEST_F(GameInputScripts, AVirtualJoystickReachesScripts)
{
    platform::window::InputPump pump(100, 100);
    pump.poll();
    EXPECT_EQ(traced("listen"), (std::vector<std::string> { "true 0" }));
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
        SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0)
        GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    std::vector<std::string> added = frame(pump);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].rfind("deviceAdded ", 0), 0u) << added[0];
    EXPECT_EQ(added[0].substr(added[0].size() - 5), " 17 1") << added[0];
    EXPECT_EQ(traced("watch"), (std::vector<std::string> { "Button A 0 1 true true true" }));

    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_EQ(frame(pump), (std::vector<std::string> { "change 1" }));
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    std::vector<std::string> removed = frame(pump);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].rfind("deviceRemoved ", 0), 0u) << removed[0];
    EXPECT_EQ(traced("afterRemoval"), (std::vector<std::string> { "0 null 0" }));
}

} // namespace
} // namespace player::testing
