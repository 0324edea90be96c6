#pragma once

// A display for the views of tests: a fixed size, no drawing, and as many hardware video planes
// as asked for, each refusing the StageVideo entries (which are then drawn in software).

#include "player/view/View.h"

#include <cstddef>
#include <cstdint>

namespace player::testing {

class PlainDisplay : public DisplayContext {
public:
    PlainDisplay(int32_t width, int32_t height, size_t planes = 0)
        : m_width(width)
        , m_height(height)
        , m_planes(planes)
    {
    }
    bool isTargetValid() const override { return true; }
    bool vsyncEnabled() const override { return true; }
    bool setVsyncEnabled(bool) override { return true; }
    bool needsResize(int32_t, int32_t, int32_t, int32_t) const override { return false; }
    bool resize(int32_t, int32_t, int32_t, int32_t) override { return true; }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    void paint(int32_t, int32_t, int32_t, int32_t) override { }
    void presentFrame() override { }
    size_t videoPlaneCount() const override { return m_planes; }

private:
    int32_t m_width;
    int32_t m_height;
    size_t m_planes;
};

// A client whose views show through a `PlainDisplay` over their whole display rectangle.
class PlainDisplayClient : public ViewClient {
public:
    PlainDisplayClient(int32_t width, int32_t height, size_t planes = 0)
        : m_width(width)
        , m_height(height)
        , m_planes(planes)
    {
    }
    foundation::SRECT displayRect() override { return { 0, m_width, 0, m_height }; }
    DisplayContext* createDisplayContext(bool, uint32_t, int32_t, int32_t, int32_t, int32_t) override
    {
        return new PlainDisplay(m_width, m_height, m_planes);
    }

private:
    int32_t m_width;
    int32_t m_height;
    size_t m_planes;
};

} // namespace player::testing
