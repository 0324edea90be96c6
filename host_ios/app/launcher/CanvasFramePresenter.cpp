/*
 * Draws each presented frame into a canvas in memory, then hands the pixels to the sink if one is
 * set and writes a PNG if a folder was given. Both frame callbacks go through attach, so the
 * canvas is made by whichever first brings a display.
 */
#include "host_ios/app/launcher/CanvasFramePresenter.h"

#include "movie/ScriptPlayer.h"

#include <filesystem>

namespace hostios {

CanvasFramePresenter::CanvasFramePresenter(std::string folder)
    : m_folder(std::move(folder))
{
    // A folder that cannot be made is not reported here; it shows when the first write into it
    // fails.
    if (!m_folder.empty()) {
        std::error_code made;
        std::filesystem::create_directories(m_folder, made);
    }
}

CanvasFramePresenter::~CanvasFramePresenter() = default;

void CanvasFramePresenter::attach(const runtime::PresentedFrame& frame)
{
    if (m_canvas || !frame.display)
        return;
    m_canvas = std::make_unique<movie::DisplayCanvasRenderer>(*frame.display, movie::DisplayCanvasRenderer::Options {});
    m_canvas->attach(frame.rootMovie.frameRect(), frame.rootMovie.calcVersion());
}

void CanvasFramePresenter::firstFrame(const runtime::PresentedFrame& frame) { attach(frame); }

void CanvasFramePresenter::presentFrame(const runtime::PresentedFrame& frame)
{
    attach(frame);
    if (!m_canvas)
        return;
    m_canvas->render();
    ++m_presented;
    if (m_frameSink) {
        std::vector<uint8_t> rgba = m_canvas->display().rgba();
        m_frameSink(rgba.data(), m_canvas->width(), m_canvas->height());
    }
    // The first failed write stops further writing, while drawing, counting and the sink go on.
    if (m_folder.empty() || !m_error.empty())
        return;
    std::string error;
    if (m_canvas->display().writeFramePng(m_folder, m_presented, &error).empty())
        m_error = error.empty() ? "cannot write frame " + std::to_string(m_presented) + " into " + m_folder : error;
}

} // namespace hostios
