/*
 * A display player's node tree is painted by the software renderer into a canvas in memory. The
 * constructor sets up sub-sampling, band workers and the shared bitmap cache; attach then sizes
 * the canvas and links renderer and player to each other, and render does nothing before that. The
 * destructor undoes both links.
 */
#include "movie/display/DisplayCanvasRenderer.h"

#include <algorithm>
#include <cmath>

namespace movie {

namespace {

// Gives the smallest shift whose power of two reaches the factor, capped at 4: a factor of 4 gives
// 2, 6 gives 3 (8 sub-samples), 100 gives 4, and 1 or less gives 0.
int32_t antialiasShift(int32_t factor)
{
    int32_t shift = 0;
    while (shift < 4 && (1 << shift) < factor)
        shift++;
    return shift;
}

} // namespace

bool parseCanvasSize(const std::string& text, int32_t& width, int32_t& height)
{
    size_t cross = text.find('x');
    if (cross == std::string::npos || cross == 0 || cross + 1 >= text.size())
        return false;
    // Four digits at most keep std::stoi within range, and the digit test refuses signs, spaces
    // and a second 'x', as in "10x20x30". The outputs can be written even when the result is
    // false, so callers must look at the result first.
    auto side = [](const std::string& digits, int32_t& out) {
        if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out = std::stoi(digits);
        return out >= 1 && out <= 8192;
    };
    return side(text.substr(0, cross), width) && side(text.substr(cross + 1), height);
}

DisplayCanvasRenderer::DisplayCanvasRenderer(DisplayPlayer& display, const Options& options)
    : m_display(display)
    , m_options(options)
    , m_renderer(1 << antialiasShift(options.antialiasFactor))
{
    if (options.bandWorkers > 0) {
        m_workers = std::make_unique<glimt::render::BandWorkerPool>(std::min(options.bandWorkers, 15));
        m_renderer.setBandWorkers(m_workers.get(), options.bandWorkers + 1);
    }
    m_renderer.setBitmapCache(&m_display.bitmaps().cache());
}

DisplayCanvasRenderer::~DisplayCanvasRenderer()
{
    m_display.setRenderer(nullptr);
    m_renderer.setRoot(nullptr);
}

void DisplayCanvasRenderer::attach(const foundation::SRECT& frame, int32_t movieVersion)
{
    // The stage is the movie's frame, in whole device pixels, or the size asked for.
    double scale = std::clamp(m_options.scale, 0.01, 16.0);
    int32_t maxSide = std::clamp(m_options.maxSide, 1, largestSide);
    bool sized = m_options.width > 0 && m_options.height > 0;
    // Twenty twips make a pixel: a frame 11000 twips wide at scale 1.5 gives 825. The subtraction
    // is done in 64 bits because the difference of two extreme edges can overflow 32. An empty
    // frame gives 0, which the clamp below raises to 1.
    long width = sized ? m_options.width : std::lround((int64_t(frame.xmax) - frame.xmin) * scale / 20);
    long height = sized ? m_options.height : std::lround((int64_t(frame.ymax) - frame.ymin) * scale / 20);
    m_width = static_cast<int32_t>(std::clamp(width, 1L, long(maxSide)));
    m_height = static_cast<int32_t>(std::clamp(height, 1L, long(maxSide)));
    m_canvas = std::make_unique<glimt::render::HeadlessDisplay>(m_width, m_height, m_transparent ? 2 : 1);
    m_renderer.setTargetWindow(m_canvas.get());
    m_renderer.setStageTransform(frame, { 0, m_width, 0, m_height }, antialiasShift(m_options.antialiasFactor),
        glimt::render::kExactFit, { movieVersion >= 8 });
    m_renderer.setRoot(&m_display.mainDisplayList().root()->renderNode());
    m_display.setRenderer(&m_renderer);
}

void DisplayCanvasRenderer::setTransparentStage(bool transparent)
{
    if (transparent == m_transparent)
        return;
    // Before attach only the flag and the renderer's mode change; attach then picks the canvas
    // format from the flag. Afterwards the canvas has to be replaced, as its format is fixed when
    // it is made.
    m_transparent = transparent;
    m_renderer.setTransparent(transparent);
    if (!m_canvas)
        return;
    m_canvas = std::make_unique<glimt::render::HeadlessDisplay>(m_width, m_height, transparent ? 2 : 1);
    m_renderer.setTargetWindow(m_canvas.get());
    m_renderer.invalidateAll();
}

void DisplayCanvasRenderer::render()
{
    if (!m_canvas)
        return;
    // The movie's background colour; opaque white until it sets one.
    uint32_t background = m_display.backgroundColor();
    if (background != m_background) {
        m_background = background;
        m_renderer.setBackgroundColor(static_cast<int32_t>(background | 0xFF000000), -1);
        m_renderer.invalidateAll();
    }
    // The present region keeps what every render painted until a copy of the canvas takes it
    // (takePresentRegion), renders made outside the frame loop's too.
    m_renderer.render();
}

} // namespace movie
