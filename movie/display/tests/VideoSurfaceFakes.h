/*
 * Both createTextureSink and createSurfaceSink go through make, which logs the request and hands
 * ownership of a new Sink to the caller. Each Sink writes its deliveries and its own destruction
 * into the log of the Display that made it, so one list holds the order of events across sinks.
 * The Display must therefore outlive its sinks.
 */
#pragma once

// A display of the tests that offers a frame source GPU sinks and records, line by line, the
// sinks asked for, the pictures delivered and the sinks let go.

#include "movie/display/VideoSurfaces.h"

#include "codecs/video/VideoCodecHandle.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace movie::testing {

struct Sink final : GpuFrameSink {
    Sink(std::vector<std::string>& log, std::string name, int32_t width, int32_t height, bool alpha)
        : log(log)
        , name(std::move(name))
        , w(width)
        , h(height)
        , alpha(alpha)
    {
    }
    ~Sink() override { log.push_back("release " + name); }
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    bool takesAlpha() const override { return alpha; }
    bool staysForReuse() const override { return stays; }
    // Logs the picture's width after the sink's name, as in "deliver surface 32x16 32", and leaves
    // the bitmap untouched.
    bool deliver(const glimt::video::VideoCodecHandle& picture, glimt::bitmap::SBitmapCore&) override
    {
        log.push_back("deliver " + name + " " + std::to_string(picture.width));
        return true;
    }
    std::vector<std::string>& log;
    std::string name;
    int32_t w, h;
    bool alpha;
    bool stays { true };
};

struct Display final : movie::VideoSurfaceDisplay {
    bool gpuMode() const override { return gpu; }
    std::unique_ptr<GpuFrameSink> createTextureSink(int32_t width, int32_t height, uint32_t flags) override
    {
        return make("texture", makesTextures, width, height, flags);
    }
    std::unique_ptr<GpuFrameSink> createSurfaceSink(int32_t width, int32_t height, uint32_t flags) override
    {
        return make("surface", makesSurfaces, width, height, flags);
    }
    // The request is logged before the refusal, so a sink that is refused still leaves its "ask"
    // line, with the flags in decimal.
    std::unique_ptr<Sink> make(const char* kind, bool makes, int32_t width, int32_t height, uint32_t flags)
    {
        std::string name = std::string(kind) + " " + std::to_string(width) + "x" + std::to_string(height);
        log.push_back("ask " + name + " " + std::to_string(flags));
        if (!makes)
            return nullptr;
        auto sink = std::make_unique<Sink>(log, name, width, height, sinksTakeAlpha);
        last = sink.get();
        return sink;
    }
    // Empties the log in place, so the references held by living sinks stay valid.
    std::vector<std::string> take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
    bool gpu { true };
    bool makesTextures { true };
    bool makesSurfaces { true };
    bool sinksTakeAlpha { false };
    // Not owned: usable only while the caller keeps the sink, and unchanged by a refused request.
    Sink* last { nullptr };
};

} // namespace movie::testing
