#include "host_ios/app/WindowHost.h"
#include "host_ios/app/tests/ControllerEvents.h"
#include "host_ios/extensions/script_tests/ScriptBlock.h"
#include "platform/gamepad/CTGameInput.h"
#include "player/library/gameinput/GameInputHost.h"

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

} // namespace
} // namespace player::testing
