#pragma once

#include <cstdint>
#include <string>

namespace player {

// What the host reports of the device a player runs on: the screen's density and size in pixels
// and what kind of touch input it has. The defaults are those of a host without a display.
enum class TouchscreenKind : int32_t {
    None = 0,
    Finger = 1,
    Stylus = 2,
};

// A rectangle of the screen, top-down, in pixels.
struct DeviceScreenFrame {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
};

struct DeviceFacts {
    double screenDPI { 72 };
    uint32_t screenResolutionX { 0 };
    uint32_t screenResolutionY { 0 };
    TouchscreenKind touchscreen { TouchscreenKind::None };
    bool supportsTouchEvents { false };
    bool supportsGestureEvents { false };
    int32_t maxTouchPoints { 0 };
    // The physical keyboards: a bit set of kAlphanumericKeyboard and kKeypad (none without a display).
    uint32_t physicalKeyboards { 0 };
    // Whether the system offers a keyboard on the screen.
    bool hasVirtualKeyboard { false };
    // The main screen and the part of it applications may use (without panels and docks);
    // an empty screen when the host has no display, which then stands for the window.
    DeviceScreenFrame screen;
    DeviceScreenFrame usableScreen;
};

inline constexpr uint32_t kAlphanumericKeyboard = 1;
inline constexpr uint32_t kKeypad = 2;

// The platform's capabilities for content of the version, as the server string carries them
// after the player's own ("&M=...&R=...&OS=...&LS=..."): the device's screen, the system and
// the user's preferred languages.
std::string describePlatformCapabilities(const DeviceFacts& facts, int32_t contentVersion);

// "finger", "stylus" or "none".
const char* touchscreenTypeName(TouchscreenKind);

// The gesture names a device with gesture events supports, in the order scripts see them.
inline constexpr const char* kSupportedGestureNames[] = { "gestureZoom", "gesturePan", "gestureRotate",
    "gestureTwoFingerTap", "gestureSwipe" };

} // namespace player
