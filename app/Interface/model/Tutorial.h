#pragma once

// The welcome tutorial's timeline: the frames it waits on and what moves it on from each.

#include <array>

namespace lab::tutorial {

// The frame the first tap leaves, the frame that starts the controller, and the last frame,
// where the clip takes itself off the display.
inline constexpr int kFirstFrame = 1;
inline constexpr int kStartFrame = 42;
inline constexpr int kLastFrame = 546;

// A frame the clip stops on, and the action that plays it on. Each action moves the clip on
// only while it stands on that action's frame.
struct Step {
    int frame;
    const char* action;
};

inline constexpr std::array<Step, 12> kSteps { {
    { 42, "a tap anywhere, once the controller has started" },
    { 100, "iPan.add_Device" },
    { 159, "iPan.cCreateBeaker1" },
    { 176, "iPan.closeCreate" },
    { 213, "iPan.add_Sub" },
    { 257, "a liquid bottle taken off the shelf" },
    { 322, "iPan.rank2" },
    { 363, "a solid bottle taken off the shelf" },
    { 427, "iPan.d_labelmu" },
    { 436, "iPan.d_quit" },
    { 454, "iPan.d_reset" },
    { 463, "iPan.d_ac" },
} };

} // namespace lab::tutorial
