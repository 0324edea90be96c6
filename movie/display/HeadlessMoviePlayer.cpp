#include "movie/display/HeadlessMoviePlayer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace movie {

namespace {

int32_t antialiasShift(int32_t factor)
{
    int32_t shift = 0;
    while (shift < 4 && (1 << shift) < factor)
        shift++;
    return shift;
}

} // namespace

HeadlessMoviePlayer::HeadlessMoviePlayer(const Options& options)
    : m_options(options)
    , m_renderer(1 << antialiasShift(options.antialiasFactor))
{
    m_display = std::make_unique<DisplayPlayer>(static_cast<DisplayHost*>(this), &m_context);
    m_context = { static_cast<PlayerServices*>(this), m_display.get(), nullptr, m_display.get(), nullptr, nullptr, nullptr, nullptr, nullptr };
    if (options.bandWorkers > 0) {
        m_workers = std::make_unique<glimt::render::BandWorkerPool>(std::min(options.bandWorkers, 15));
        m_renderer.setBandWorkers(m_workers.get(), options.bandWorkers + 1);
    }
    m_renderer.setBitmapCache(&m_display->bitmaps().cache());
}

HeadlessMoviePlayer::~HeadlessMoviePlayer()
{
    m_display->setRenderer(nullptr);
    m_renderer.setRoot(nullptr);
    if (m_movie)
        m_display->registry().forget(m_movie.get());
    m_movie.reset();
}

bool HeadlessMoviePlayer::loadFile(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    return load(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), error);
}

bool HeadlessMoviePlayer::load(std::vector<uint8_t> bytes, std::string* error)
{
    if (m_movie || bytes.empty() || bytes.size() > size_t(INT32_MAX)) {
        if (error)
            *error = m_movie ? "a movie is already loaded" : "the movie is empty or too large";
        return false;
    }
    m_bytes = std::move(bytes);
    m_movie = std::make_unique<ScriptPlayer>(&m_context);
    m_display->registerThread(m_movie.get());
    m_movie->setRoot(true);
    m_movie->dataArrived(m_bytes.data(), static_cast<int32_t>(m_bytes.size()), true);
    m_movie->dataEnded();
    m_movie->streamComplete(true);
    if (m_movie->loadError() != LoadError::None || DisplayHost::isTerminating()) {
        if (error)
            *error = "the movie was refused (load error " + std::to_string(static_cast<int>(m_movie->loadError())) + ")";
        return false;
    }
    // The stage is the movie's frame, in whole device pixels.
    const foundation::SRECT& frame = m_movie->frameRect();
    double scale = std::clamp(m_options.scale, 0.01, 16.0);
    int32_t maxSide = std::clamp(m_options.maxSide, 1, 8192);
    m_width = static_cast<int32_t>(std::clamp(std::lround((int64_t(frame.xmax) - frame.xmin) * scale / 20), 1L, long(maxSide)));
    m_height = static_cast<int32_t>(std::clamp(std::lround((int64_t(frame.ymax) - frame.ymin) * scale / 20), 1L, long(maxSide)));
    m_canvas = std::make_unique<glimt::render::HeadlessDisplay>(m_width, m_height);
    m_renderer.setTargetWindow(m_canvas.get());
    m_renderer.setStageTransform(frame, { 0, m_width, 0, m_height }, antialiasShift(m_options.antialiasFactor),
        glimt::render::kExactFit, { m_movie->calcVersion() >= 8 });
    m_renderer.setRoot(&m_display->mainDisplayList().root()->renderNode());
    m_display->setRenderer(&m_renderer);
    return true;
}

int32_t HeadlessMoviePlayer::frameCount() const
{
    return m_movie ? std::max(m_movie->frameCount(), 0) : 0;
}

void HeadlessMoviePlayer::advance()
{
    if (!m_movie || DisplayHost::isTerminating())
        return;
    // Loading shows the first frame; the first call draws it as it stands.
    if (m_started || m_movie->currentFrame() < 0)
        m_display->doFrame();
    m_started = true;
    m_display->processPendingUnloads();
    m_display->collectNodes();
}

void HeadlessMoviePlayer::render()
{
    if (!m_canvas)
        return;
    // The movie's background colour; opaque white until it sets one.
    uint32_t background = m_display->backgroundColor();
    if (background != m_background) {
        m_background = background;
        m_renderer.setBackgroundColor(static_cast<int32_t>(background | 0xFF000000), -1);
        m_renderer.invalidateAll();
    }
    m_renderer.render();
    m_renderer.clearPresentRegion();
}

} // namespace movie
