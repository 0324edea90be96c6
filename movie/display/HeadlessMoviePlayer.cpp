#include "movie/display/HeadlessMoviePlayer.h"

#include <fstream>
#include <iterator>

namespace movie {

HeadlessMoviePlayer::HeadlessMoviePlayer(const Options& options)
{
    m_display = std::make_unique<DisplayPlayer>(static_cast<DisplayHost*>(this), &m_context);
    m_context = { static_cast<PlayerServices*>(this), m_display.get(), nullptr, m_display.get(), nullptr, nullptr, nullptr, nullptr, nullptr };
    m_canvas = std::make_unique<DisplayCanvasRenderer>(*m_display, options);
}

HeadlessMoviePlayer::~HeadlessMoviePlayer()
{
    m_canvas.reset();
    if (m_movie)
        m_display->forgetTimeline(*m_movie);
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
    m_canvas->attach(m_movie->frameRect(), m_movie->calcVersion());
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

void HeadlessMoviePlayer::render() { m_canvas->render(); }

} // namespace movie
