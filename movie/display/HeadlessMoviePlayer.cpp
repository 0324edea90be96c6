/*
 * Loads a movie from memory or a file and plays it frame by frame into an offscreen canvas. Both
 * ways of loading end in loadBytes, which feeds all the data to the movie at once and attaches the
 * canvas only if nothing failed. After that, advance moves the timeline and render draws the
 * result. The movie, the display player and the optional legacy engine refer to one another, so
 * the order in which they are created and destroyed matters.
 */
#include "movie/display/HeadlessMoviePlayer.h"

#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"

#include "platform/RegularFile.h"

#include <filesystem>

namespace movie {

HeadlessMoviePlayer::HeadlessMoviePlayer(const Options& options)
{
    // The display player gets the address of m_context before it is filled, because the context in
    // turn needs the display player's pointer.
    m_display = std::make_unique<DisplayPlayer>(static_cast<DisplayHost*>(this), &m_context);
    m_context = { static_cast<PlayerServices*>(this), m_display.get(), nullptr, m_display.get(), nullptr, nullptr, nullptr, nullptr, nullptr };
    m_canvas = std::make_unique<DisplayCanvasRenderer>(*m_display, options);
}

HeadlessMoviePlayer::~HeadlessMoviePlayer()
{
    // What depends on the movie goes first: the legacy engine, then the canvas. The display player
    // must forget the timeline while the movie still exists.
    m_legacyEngine.reset();
    m_canvas.reset();
    if (m_movie)
        m_display->forgetTimeline(*m_movie);
    m_movie.reset();
}

bool HeadlessMoviePlayer::loadFile(const std::string& path, std::string* error)
{
    std::error_code ignored;
    // The error code form does not throw; a path that cannot be examined falls through to the
    // read, which reports the reason.
    if (std::filesystem::is_directory(path, ignored)) {
        if (error)
            *error = "a folder, not a movie file";
        return false;
    }
    // Only a regular file is read: a FIFO or a device would be waited on or read without end.
    std::vector<uint8_t> bytes;
    std::string readError;
    if (!platform::readRegularFile(path, bytes, readError)) {
        if (error)
            *error = "cannot open the file (" + readError + ")";
        return false;
    }
    return loadBytes(std::move(bytes), true, error);
}

bool HeadlessMoviePlayer::load(std::vector<uint8_t> bytes, std::string* error)
{
    return loadBytes(std::move(bytes), false, error);
}

bool HeadlessMoviePlayer::loadBytes(std::vector<uint8_t> bytes, bool wholeFile, std::string* error)
{
    // A player takes one movie in its life, and the size must fit the 32-bit length that
    // dataArrived receives.
    if (m_movie || bytes.empty() || bytes.size() > size_t(INT32_MAX)) {
        if (error)
            *error = m_movie ? "a movie is already loaded" : bytes.empty() ? "the file is empty" : "the file is too large";
        return false;
    }
    // Held in a member declared before the movie, so the bytes outlive it.
    m_bytes = std::move(bytes);
    m_movie = std::make_unique<ScriptPlayer>(&m_context);
    m_display->registerThread(m_movie.get());
    m_movie->setRoot(true);
    m_movie->dataArrived(m_bytes.data(), static_cast<int32_t>(m_bytes.size()), true);
    m_movie->dataEnded();
    m_movie->streamComplete(true);
    std::string failure = describeLoadFailure(*m_movie);
    // A stream that stopped early plays what arrived; only a file must be whole.
    if (!wholeFile && failure == describeCutShort(*m_movie))
        failure.clear();
    // Asked only when no more exact message was found.
    if (failure.empty() && DisplayHost::isTerminating())
        failure = "the player stopped at a tag it cannot read";
    if (!failure.empty()) {
        if (error)
            *error = failure;
        return false;
    }
    m_canvas->attach(m_movie->frameRect(), m_movie->calcVersion());
    return true;
}

int32_t HeadlessMoviePlayer::frameCount() const
{
    // A negative count is reported as no frames.
    return m_movie ? std::max(m_movie->frameCount(), 0) : 0;
}

void HeadlessMoviePlayer::advance()
{
    if (!m_movie || DisplayHost::isTerminating())
        return;
    // The legacy engine's frame encloses both the timeline step and the pending unloads; nodes are
    // collected after it has ended.
    if (m_legacyEngine)
        m_legacyEngine->beginFrame();
    // Loading shows the first frame; the first call draws it as it stands.
    if (m_started || m_movie->currentFrame() < 0)
        m_display->doFrame();
    // If loading showed no frame, currentFrame is negative and even the first call runs doFrame.
    m_started = true;
    m_display->processPendingUnloads();
    if (m_legacyEngine)
        m_legacyEngine->endFrame();
    m_display->collectNodes();
}

LegacyMoviePlayer* HeadlessMoviePlayer::startLegacyEngine()
{
    if (m_legacyEngine)
        return m_legacyEngine.get();
    SObject* root = m_movie ? asSObject(m_movie->rootObject()) : nullptr;
    // The engine is bound to the root's display node, so without a root it cannot start.
    if (!root || m_movie->isScriptVM())
        return nullptr;
    m_legacyEngine = std::make_unique<LegacyMoviePlayer>(*m_display, *root);
    return m_legacyEngine.get();
}

void HeadlessMoviePlayer::render() { m_canvas->render(); }

} // namespace movie
