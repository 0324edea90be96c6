#pragma once

#include <cstdint>
#include <vector>

// What the pointer looks like over a window: hidden, one of the system's cursors, or an image.
namespace platform::window {

// The kinds in the order scripts number them: none (hidden), the arrow, a button's pointing
// hand, the open hand of a stage that pans, the text beam; Image shows a cursor image.
enum class CursorKind : int32_t {
    None = 0,
    Arrow = 1,
    Button = 2,
    Hand = 3,
    IBeam = 4,
    Image = 5,
};

// A cursor drawn from pixels: straight 0xAARRGGBB, rows top to bottom, with the point of the
// image that marks the pointer.
struct CursorImage {
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t hotX { 0 };
    int32_t hotY { 0 };
    std::vector<uint32_t> pixels;
};

} // namespace platform::window
