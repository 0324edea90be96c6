/*
 * Joins a renderer, a headless display and an empty root node, so that a test only has to add
 * nodes, call render() and read the frame. The renderer draws the tree under root into the
 * display's canvas, and the pixel readers lock that canvas, copy from it and unlock it. They show
 * what the last render() left, so a changed node needs another one first.
 */
#pragma once

#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/RenderNode.h"
#include "render/software/ShapeNode.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace glimt::render::testing {

// The opaque colours the test scenes are drawn in, as 0xAARRGGBB.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

using TestNode = ShapeNode;

// A renderer over a headless display of the given size, at factor 4 by default.
struct RenderFixture {
    RenderFixture(int32_t width, int32_t height, int32_t factor = 4, uint32_t format = 1)
        : display(width, height, format)
        , renderer(factor)
    {
        renderer.setTargetWindow(&display);
        renderer.setStageScale(1.0, 0, 0);
        renderer.setRoot(&root);
    }

    // No bounds check: x and y must lie within the display, whose pixels are read as 32-bit
    // values.
    uint32_t pixel(int32_t x, int32_t y)
    {
        bitmap::Canvas& canvas = *display.canvas();
        canvas.lock(nullptr);
        uint32_t value
            = reinterpret_cast<const uint32_t*>(canvas.getBits() + static_cast<ptrdiff_t>(canvas.getRowBytes()) * y)[x];
        canvas.unlock(0);
        return value;
    }
    std::vector<uint32_t> pixels()
    {
        std::vector<uint32_t> out;
        bitmap::Canvas& canvas = *display.canvas();
        canvas.lock(nullptr);
        for (int32_t y = 0; y < canvas.height(); ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(
                canvas.getBits() + static_cast<ptrdiff_t>(canvas.getRowBytes()) * y);
            // Copying row by row leaves out any padding, so pixel (x, y) is at index y * width +
            // x.
            out.insert(out.end(), row, row + canvas.width());
        }
        canvas.unlock(0);
        return out;
    }

    size_t paintedRectsCount() const { return renderer.paintedRects().size(); }

    // The renderer is given the addresses of display and root, so a fixture has to stay where it
    // was built.
    HeadlessDisplay display;
    DisplayRenderer renderer;
    TestNode root;
};

} // namespace glimt::render::testing
