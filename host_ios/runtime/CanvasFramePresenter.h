#pragma once

#include "host_ios/runtime/MoviePlayback.h"
#include "movie/display/DisplayCanvasRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player {
class SoftwareDisplayList;
}

namespace runtime {

// A software presenter: every frame the runtime presents is drawn from the display list by
// the software renderer into a canvas in memory, handed as straight RGBA to a frame sink (a
// window) when one is set, and written as a PNG file when a folder is given (frame-00001.png
// onwards, one per presented frame). It keeps the time its drawing and its conversions took.
class CanvasFramePresenter final : public FramePresenter {
public:
    struct Options {
        // Written frames go here; empty draws without writing.
        std::string folder;
        // The canvas: its size (the movie's own when 0), antialiasing and band workers.
        movie::DisplayCanvasRenderer::Options canvas;
    };

    explicit CanvasFramePresenter(Options options);
    // Detaches the renderer from the display list: destroy it before the runtime.
    ~CanvasFramePresenter() override;

    void firstFrame(const PresentedFrame& frame) override;
    void presentFrame(const PresentedFrame& frame) override;

    // Told of every drawn frame (straight RGBA, rows top to bottom), for a window to show it.
    using FrameSink = std::function<void(const uint8_t* rgba, int width, int height)>;
    void setFrameSink(FrameSink sink) { m_frameSink = std::move(sink); }
    // The display list of the view that shows the stage, asked each frame (null while there is
    // none). When its view's display presents through GL, the stage is drawn with alpha and
    // composited there (with the Stage3D beneath it) before it is handed on or written.
    using StageListSource = std::function<player::SoftwareDisplayList*()>;
    void setStageListSource(StageListSource source) { m_stageList = std::move(source); }

    int framesPresented() const { return m_presented; }
    // The first failure to write a frame, or empty.
    const std::string& error() const { return m_error; }
    // The canvas, once the first frame attached it (null before).
    movie::DisplayCanvasRenderer* canvas() const { return m_canvas.get(); }

    // Nanoseconds spent drawing frames, and turning them into the frame sink's pixels.
    uint64_t renderNanoseconds() const { return m_renderNanoseconds; }
    uint64_t presentNanoseconds() const { return m_presentNanoseconds; }

private:
    void attach(const PresentedFrame& frame);

    Options m_options;
    std::unique_ptr<movie::DisplayCanvasRenderer> m_canvas;
    // Draws the frame into m_rgba through the stage view's GL display; false without one.
    bool presentThroughGL();
    // Brings m_rgba up to the canvas: the parts painted since the last frame, or the whole.
    void updateRgba();

    FrameSink m_frameSink;
    StageListSource m_stageList;
    // The frame sink's pixels, reused from frame to frame.
    std::vector<uint8_t> m_rgba;
    // m_rgba is the canvas as the last frame left it (not a GL frame's picture).
    bool m_rgbaHoldsCanvas { false };
    int m_presented { 0 };
    std::string m_error;
    uint64_t m_renderNanoseconds { 0 };
    uint64_t m_presentNanoseconds { 0 };
};

} // namespace runtime
