#include "host_ios/runtime/CanvasFramePresenter.h"

#include "movie/ScriptPlayer.h"
#include "player/view/GLDisplayContext.h"
#include "player/view/SoftwareDisplayList.h"

#include <chrono>
#include <filesystem>

namespace runtime {

namespace {

using Clock = std::chrono::steady_clock;

uint64_t nanosecondsSince(Clock::time_point start)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

} // namespace

CanvasFramePresenter::CanvasFramePresenter(Options options)
    : m_options(std::move(options))
{
    if (!m_options.folder.empty()) {
        std::error_code made;
        std::filesystem::create_directories(m_options.folder, made);
    }
}

CanvasFramePresenter::~CanvasFramePresenter() = default;

void CanvasFramePresenter::attach(const PresentedFrame& frame)
{
    if (m_canvas || !frame.display)
        return;
    m_canvas = std::make_unique<movie::DisplayCanvasRenderer>(*frame.display, m_options.canvas);
    m_canvas->attach(frame.rootMovie.frameRect(), frame.rootMovie.calcVersion());
}

void CanvasFramePresenter::firstFrame(const PresentedFrame& frame) { attach(frame); }

void CanvasFramePresenter::presentFrame(const PresentedFrame& frame)
{
    attach(frame);
    if (!m_canvas)
        return;
    Clock::time_point start = Clock::now();
    bool throughGL = presentThroughGL();
    if (!throughGL) {
        m_canvas->renderer().setRasterPainter(nullptr);
        m_canvas->setTransparentStage(false);
        m_canvas->render();
    }
    m_renderNanoseconds += nanosecondsSince(start);
    ++m_presented;
    if (m_frameSink) {
        start = Clock::now();
        if (!throughGL)
            updateRgba();
        m_frameSink(m_rgba.data(), m_canvas->width(), m_canvas->height());
        m_presentNanoseconds += nanosecondsSince(start);
    }
    // A GL frame's pixels are not the canvas's: the next software frame converts it whole.
    m_rgbaHoldsCanvas = !throughGL && m_frameSink;
    if (m_options.folder.empty() || !m_error.empty())
        return;
    std::string error;
    bool written = throughGL || m_rgbaHoldsCanvas
        ? glimt::render::writeRgbaPng(glimt::render::framePngPath(m_options.folder, m_presented), m_rgba.data(),
              m_canvas->width(), m_canvas->height(), &error)
        : !m_canvas->display().writeFramePng(m_options.folder, m_presented, &error).empty();
    if (!written)
        m_error = error.empty() ? "cannot write frame " + std::to_string(m_presented) + " into " + m_options.folder : error;
}

void CanvasFramePresenter::updateRgba()
{
    // Only what the renders since the last frame painted changed on the canvas: the rest of
    // the copy stands.
    foundation::SRECT region[4];
    int count = m_canvas->renderer().takePresentRegion(region);
    glimt::render::HeadlessDisplay& display = m_canvas->display();
    if (!m_rgbaHoldsCanvas) {
        display.rgbaInto(m_rgba);
        return;
    }
    for (int i = 0; i < count; ++i)
        display.rgbaAreaInto(m_rgba, region[i]);
}

bool CanvasFramePresenter::presentThroughGL()
{
    player::SoftwareDisplayList* list = m_stageList ? m_stageList() : nullptr;
    // The Stage3D is placed in the canvas's pixels: a display of another size shows the
    // software frame.
    player::GLDisplayContext* display = list && list->composesInGL() ? list->glDisplay() : nullptr;
    if (!display)
        return false;
    m_canvas->setTransparentStage(true);
    // The display list is drawn in GL where it can be; passes it cannot draw are painted by the
    // software renderer and uploaded into the same picture.
    glimt::render::GPUDrawingContext* painter = display->displayListPainter(m_canvas->width(), m_canvas->height());
    m_canvas->renderer().setRasterPainter(painter);
    m_canvas->render();
    if (painter)
        painter->endFrame();
    return list->presentThroughGL(*m_canvas->display().canvas(), m_canvas->backgroundColor(), m_rgba, painter != nullptr);
}

} // namespace runtime
