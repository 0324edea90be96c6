/*
 * Feeds controller events and direct calls into the game input and checks what its listener hears
 * and what its sample cache holds. Events only change state; process, run once a frame, announces
 * devices, reports changed values and takes a sample where caching is on. The tests therefore look
 * at the state before and after process to pin down which step does what.
 */
#include "platform/gamepad/CTGameInput.h"
#include "host_ios/app/WindowHost.h"
#include "host_ios/app/tests/ControllerEvents.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace hostios;
using platform::window::InputEvent;

namespace {

struct RecordingListener : GameInputListener {
    std::vector<std::string> events;
    void deviceAdded(CTGameInputDevice& d) override { events.push_back("added " + d.id()); }
    void deviceRemoved(CTGameInputDevice& d) override { events.push_back("removed " + d.id()); }
    void controlChanged(CTGameInputControl& c) override
    {
        // The value is written with six decimals, so 1 becomes "1.000000" in the expected lists.
        events.push_back(c.id() + " " + std::to_string(c.value()));
    }
};

} // namespace

// Names are cleaned character by character: a slash becomes a hyphen, a tab a space, and 0x7F and
// 0xE9 become question marks. Without a name the fixed default is used.
TEST(CTGameInput, DeviceNames)
{
    struct Case {
        std::u16string vendor;
        bool hasName;
        const char* name;
    };
    const Case cases[] = {
        { u"", false, "MFi Device" },
        { u"Pad/Pro", true, "Pad-Pro" },
        { u"a\tb\u007Fc\u00E9", true, "a b?c?" },
        { u"\u0141", true, "A" }, // judged by the low byte only: 0x41
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTGameInput::deviceName(c.vendor, c.hasName), c.name);
}

TEST(CTGameInput, ConnectionValuesAndRemovalThroughTheFrame)
{
    CTGameInput input;
    RecordingListener listener;
    input.setListener(&listener);
    routeControllerEvent(input, [] {
        InputEvent added = controllerEvent(InputEvent::Kind::ControllerAdded, 9);
        added.text = "Stick/Pad";
        added.extended = true;
        return added;
    }());
    EXPECT_EQ(input.numDevices(), 0u); // announced with the next frame
    input.process();
    ASSERT_EQ(input.numDevices(), 1u);
    CTGameInputDevice& device = *input.getDeviceAt(0);
    EXPECT_EQ(input.getDeviceAt(-1), nullptr);
    EXPECT_EQ(input.getDeviceAt(1), nullptr);
    EXPECT_EQ(device.name(), "Stick-Pad");
    // Only the start of the id is checked here; later expectations ask the device for the whole of
    // it.
    EXPECT_EQ(device.id().rfind("Stick-Pad_", 0), 0u);
    EXPECT_EQ(device.numControls(), 17u);
    EXPECT_EQ(device.getControlAt(17), nullptr);
    EXPECT_EQ(device.getControlAt(12)->id(), "Left Thumbstick Y Axis");
    EXPECT_EQ(listener.events, std::vector<std::string> { "added " + device.id() });

    using platform::window::ControllerAxis;
    using platform::window::ControllerButton;
    // Disabled: values are kept but not reported.
    routeControllerEvent(input, controllerEvent(InputEvent::Kind::ControllerButton, 9, int(ControllerButton::A), 1));
    input.process();
    EXPECT_EQ(listener.events.size(), 1u);
    // Enabling does not drop what was kept: the A press from the frame before is reported with the
    // next one.
    device.setEnabled(true);
    routeControllerEvent(input, controllerEvent(InputEvent::Kind::ControllerButton, 9, int(ControllerButton::DpadUp), 1));
    routeControllerEvent(input, controllerEvent(InputEvent::Kind::ControllerAxis, 9, int(ControllerAxis::LeftY), -0.5));
    routeControllerEvent(input, controllerEvent(InputEvent::Kind::ControllerButton, 9, int(ControllerButton::Start), 1));
    routeControllerEvent(input, controllerEvent(InputEvent::Kind::ControllerButton, 9, int(ControllerButton::Start), 0));
    // No device 44 is connected, so this event has to vanish without a trace.
    routeControllerEvent(input, controllerEvent(InputEvent::Kind::ControllerButton, 44, int(ControllerButton::B), 1));
    // Reports follow the order of the controls, not of arrival: the pause button at 0 comes first
    // although it was pressed last, and the stick's Y axis at 12 comes last.
    input.process();
    // The stick pushed up reads negative, the d-pad up -1, the pause button 1 for good.
    EXPECT_EQ(listener.events, (std::vector<std::string> { "added " + device.id(), "Pause Button 1.000000",
                                   "DirectionPad Up -1.000000", "Button A 1.000000", "Left Thumbstick Y Axis -0.500000" }));
    EXPECT_EQ(device.getControlAt(0)->value(), 1.0);

    routeControllerEvent(input, controllerEvent(InputEvent::Kind::ControllerRemoved, 9));
    // Removal disconnects and disables the device at once, but the listener hears of it and the
    // list shrinks only in the next frame.
    EXPECT_FALSE(device.isConnected());
    EXPECT_FALSE(device.isEnabled());
    // Copied now, because the next frame takes the device out of the list and the reference must
    // not be used after that.
    std::string id = device.id();
    input.process();
    EXPECT_EQ(listener.events.back(), "removed " + id);
    EXPECT_EQ(input.numDevices(), 0u);

    // Connected and gone within one frame: never announced.
    input.connect(5, u"Brief", true, 1);
    input.disconnect(5);
    input.process();
    EXPECT_EQ(listener.events.back(), "removed " + id);
    // The last argument decides the set of controls: 0 gives 7 and 1 gives 11.
    EXPECT_EQ(input.connect(6, u"", true, 0).numControls(), 7u);
    EXPECT_EQ(input.connect(7, u"", true, 1).numControls(), 11u);
}

TEST(CTGameInput, CachedSamples)
{
    CTGameInput input;
    input.connect(1, u"Pad", true, 2);
    input.process();
    CTGameInputDevice& device = *input.getDeviceAt(0);
    EXPECT_FALSE(device.startCachingSamples(3, { "Button A" })); // disabled
    device.setEnabled(true);
    // One unknown control refuses the whole request, and the read below confirms that "Button A"
    // was not selected on its own.
    EXPECT_FALSE(device.startCachingSamples(3, { "Button A", "No Such Control" }));
    std::vector<uint8_t> bytes;
    size_t position = 0;
    EXPECT_EQ(device.getCachedSamples(bytes, position, false), 0u); // nothing selected
    ASSERT_TRUE(device.startCachingSamples(3, { "Left Trigger", "Button A" }));
    // Five samples go into a cache of three, so the first two are pushed out and samples 3, 4 and
    // 5 remain.
    for (int sample = 1; sample <= 5; ++sample) {
        device.valueChanged(15, sample / 10.0);
        device.valueChanged(5, sample);
        input.process(); // a sample each frame
    }
    // A byte already present shows that a read with true appends: the position returned is 1,
    // where the new data begins.
    bytes = { 0xAA };
    EXPECT_EQ(device.getCachedSamples(bytes, position, true), 3u);
    EXPECT_EQ(position, 1u);
    // Three samples of two controls make six doubles, which follow the one old byte.
    ASSERT_EQ(bytes.size(), 1 + 6 * sizeof(double));
    double values[6];
    // Copied out because the doubles begin at offset 1, where they are not aligned. Each sample
    // holds its values in the order the controls were asked for, the trigger before the button.
    std::memcpy(values, bytes.data() + 1, sizeof values);
    EXPECT_EQ(std::vector<double>(values, values + 6), (std::vector<double> { 0.3, 3, 0.4, 4, 0.5, 5 }));
    EXPECT_EQ(device.getCachedSamples(bytes, position, false), 0u); // no new data since
    // A read with false empties the buffer even when there is nothing new to put in it.
    EXPECT_TRUE(bytes.empty());

    // A timed interval leaves sampling to the owner's timer.
    device.setSampleInterval(-4);
    // A negative interval is raised to 0, the setting in which each frame takes a sample.
    EXPECT_EQ(device.sampleInterval(), 0u);
    device.setSampleInterval(16);
    device.valueChanged(5, 0);
    input.process();
    EXPECT_EQ(device.samplesTaken(), 0u);
    // With an interval of 16 the frame above took none, so this direct call supplies the single
    // sample read next.
    device.takeSample();
    EXPECT_EQ(device.getCachedSamples(bytes, position, false), 1u);
    device.stopCachingSamples();
    EXPECT_EQ(device.getCachedSamples(bytes, position, false), 0u);
}
