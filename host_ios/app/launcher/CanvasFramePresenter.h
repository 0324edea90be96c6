#pragma once

#include "host_ios/runtime/MoviePlayback.h"
#include "movie/display/DisplayCanvasRenderer.h"

#include <functional>
#include <memory>
#include <string>

// The launcher's renderer: every frame the runtime presents is drawn from the display list by
// the software renderer into a canvas in memory, and written as a PNG file when a folder is
// given (frame-00001.png onwards, one per presented frame).
namespace hostios {

class CanvasFramePresenter final : public runtime::FramePresenter {
public:
    // An empty folder draws without writing.
    explicit CanvasFramePresenter(std::string folder);
    // Detaches the renderer from the display list: destroy it before the runtime.
    ~CanvasFramePresenter() override;

    void firstFrame(const runtime::PresentedFrame& frame) override;
    void presentFrame(const runtime::PresentedFrame& frame) override;

    // Told of every drawn frame (straight RGBA, rows top to bottom), for a window to show it.
    using FrameSink = std::function<void(const uint8_t* rgba, int width, int height)>;
    void setFrameSink(FrameSink sink) { m_frameSink = std::move(sink); }

    int framesPresented() const { return m_presented; }
    // The first failure to write a frame, or empty.
    const std::string& error() const { return m_error; }
    // The canvas, once the first frame attached it (null before).
    movie::DisplayCanvasRenderer* canvas() const { return m_canvas.get(); }

private:
    void attach(const runtime::PresentedFrame& frame);

    std::string m_folder;
    std::unique_ptr<movie::DisplayCanvasRenderer> m_canvas;
    FrameSink m_frameSink;
    int m_presented { 0 };
    std::string m_error;
};

} // namespace hostios
