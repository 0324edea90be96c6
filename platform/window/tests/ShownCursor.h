#pragma once

#include <cstdint>
#include <vector>

namespace platform::window::testing {

// The cursor the X server of DISPLAY shows where the pointer is, as XFixes reports it: its size,
// hot spot and premultiplied ARGB pixels (all empty when the server answers nothing).
struct ShownCursor {
    int width { 0 }, height { 0 }, hotX { 0 }, hotY { 0 };
    std::vector<uint32_t> pixels;
};

ShownCursor shownCursor();

} // namespace platform::window::testing
