#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>

namespace glimt::render {

class RenderNode;

// Where the renderer and the bitmap operations report the screen regions they redrew, for a
// profiler that shows what was drawn where and whether it had changed. The player implements
// it over its telemetry session; without one nothing is reported. The reports of a span are
// made only when recordsRegions answered true as it started.
class RenderTelemetry {
public:
    virtual ~RenderTelemetry() = default;

    // Whether regions are wanted now: a session records and the profiler asked for them.
    virtual bool recordsRegions() const = 0;
    // The start of a span a region is written with later.
    virtual uint64_t regionSpanStart() = 0;

    // The renderer enters and leaves a nested surface whose top-left corner lies at (x, y)
    // sub-pixels of the surface it is drawn into: regions drawn inside are shifted by the sum
    // of the corners of every surface entered.
    virtual void pushSurfaceOffset(int32_t x, int32_t y) = 0;
    virtual void popSurfaceOffset() = 0;
    // A display node's region, its bounds in sub-pixels of the surface it draws into (factor
    // sub-pixels a pixel), written with the span that started at start. An empty rectangle
    // stands for an update that drew nothing.
    virtual void writeNodeRegion(const char* spanName, uint64_t start, RenderNode& node, const foundation::SRECT& bounds,
        int32_t factor)
        = 0;
    // The device pixels one paint of the stage covered (".rend.update").
    virtual void writeUpdateRegion(uint64_t start, const foundation::SRECT& pixels) = 0;

    // A new bitmap of the size: its id, reported with it (".player.bitmapdata").
    virtual int32_t bitmapCreated(int32_t width, int32_t height) = 0;
    // The pixels of the bitmap with the id an operation changed, written with the span.
    virtual void writeBitmapRegion(const char* spanName, uint64_t start, const foundation::SRECT& pixels, int32_t id) = 0;

    // A render pass or a bitmap drawing ended: the offsets go, and the nodes reported as
    // changed are changed no longer.
    virtual void endRegionReport() = 0;

    // A piece of the renderer's work timed for the profiler (".rend.calc", ".rend.paintbits",
    // ...), whether or not regions are wanted: true, with the span's start, while a session
    // records; and the span's end.
    virtual bool openRenderSpan(uint64_t& start)
    {
        (void)start;
        return false;
    }
    virtual void closeRenderSpan(const char* name, uint64_t start)
    {
        (void)name;
        (void)start;
    }
};

// A span of the renderer's work for a scope, recorded when the session recorded as it opened.
class RenderSpan {
public:
    RenderSpan(RenderTelemetry* telemetry, const char* name)
        : m_telemetry(telemetry)
        , m_name(name)
        , m_recording(telemetry && telemetry->openRenderSpan(m_start))
    {
    }
    ~RenderSpan()
    {
        if (m_recording)
            m_telemetry->closeRenderSpan(m_name, m_start);
    }
    RenderSpan(const RenderSpan&) = delete;
    RenderSpan& operator=(const RenderSpan&) = delete;

private:
    RenderTelemetry* m_telemetry;
    const char* m_name;
    uint64_t m_start { 0 };
    bool m_recording;
};

// Region span names.
inline constexpr const char* kSurfaceRegionSpan = ".rend.update.surface";
inline constexpr const char* kTextRegionSpan = ".rend.update.object.text";
inline constexpr const char* kClipRegionSpan = ".rend.update.object.clipbracket";
inline constexpr const char* kBitmapDrawRegionSpan = ".rend.bitmapdata.draw";
inline constexpr const char* kBitmapCopyRegionSpan = ".rend.bitmapdata.copypixels";

} // namespace glimt::render
