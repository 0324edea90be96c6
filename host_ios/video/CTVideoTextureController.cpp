/*
 * Plays one movie by taking decoded frames as they fall due on a play head that follows the host's
 * clock. initAndPlayMovie opens the decoder and starts the head; a displayLinkTick that finds a
 * due frame stores it in m_pixels and pauses the link until resumeDisplayLink. Play state, play
 * head and link flags are separate fields, so a new transition must update every one it affects.
 */
#include "host_ios/video/CTVideoTextureController.h"

namespace hostios {

using platform::video::VideoFileDecoder;
using platform::video::VideoFrame;

CTVideoTextureController::CTVideoTextureController(Clock clock)
    : m_clock(std::move(clock))
{
}

CTVideoTextureController::~CTVideoTextureController()
{
    // Reports stop with the controller: the texture may be going too.
    m_texture = nullptr;
    stop();
}

void CTVideoTextureController::report(const char* code, const char* level)
{
    if (m_texture)
        m_texture->sendStatus(code, level);
}

void CTVideoTextureController::initAndPlayMovie(const std::string& location)
{
    if (!m_startInitialization)
        return;
    std::string error;
    m_player = VideoFileDecoder::open(location, error);
    if (!m_player) {
        report("NetStream.Play.Failed", "error");
        // With no decoder open, stop skips its item block and just sets the state to Stopped.
        stop();
        return;
    }
    // The display link exists from here until stop, paused until playback starts.
    m_hasDisplayLink = true;
    m_linkPaused = true;
    m_haveItem = true;
    m_endReported = false;
    m_frames.reset();
    m_playState = Playing;
    m_duration = m_player->duration();
    if (m_width == 0 && m_height == 0) {
        m_width = m_player->width();
        m_height = m_player->height();
    }
    if (m_texture)
        m_texture->setVideoSize(static_cast<int>(m_width), static_cast<int>(m_height));
    startPlaying();
}

void CTVideoTextureController::startPlaying()
{
    if (m_playHead.isRunning())
        return;
    m_playHead.run(m_clock());
    m_linkPaused = false;
    if (m_texture) {
        m_texture->markPlayStarted();
        report("NetStream.Play.Start", "status");
    }
    m_isTexValid = true;
}

void CTVideoTextureController::stop()
{
    // The decoder is kept, so the byte total can still be read after a stop. Clearing
    // m_hasDisplayLink keeps pause, seek and resumeDisplayLink from starting the link again.
    if (m_player && m_haveItem) {
        m_haveItem = false;
        m_playHead.hold(m_clock());
        m_linkPaused = true;
        m_hasDisplayLink = false;
    }
    m_playState = Stopped;
}

void CTVideoTextureController::playComplete()
{
    if (m_playState == Playing || m_playState == Paused) {
        setVideoTrackStatus(false);
        m_playState = Stopped;
    }
    report("NetStream.Play.Stop", "status");
}

void CTVideoTextureController::urlError()
{
    report("NetStream.Play.Failed", "error");
    stop();
}

void CTVideoTextureController::pause(bool paused)
{
    if (!m_player)
        return;
    if (paused) {
        m_playState = Paused;
        m_playHead.hold(m_clock());
        m_linkPaused = true;
        return;
    }
    m_playState = Playing;
    m_playHead.run(m_clock());
    m_linkPaused = !m_hasDisplayLink;
}

bool CTVideoTextureController::seek(double seconds)
{
    // The negated comparison also refuses NaN. With a duration of 1.0, a seek to 0.5 passes, while
    // 1.0 and 1.5 are reported as invalid.
    if (!m_player || !(m_duration > seconds) || seconds < 0) {
        report("NetStream.Seek.InvalidTime", "error");
        return false;
    }
    // playComplete switches the track off when the movie runs out, so a seek back into it switches
    // the track on again.
    if (m_playState == Stopped)
        setVideoTrackStatus(true);
    m_player->seek(seconds);
    m_frames.reset();
    // Lets the end be reported once more when the movie runs out after this seek.
    m_endReported = false;
    m_playHead.moveTo(seconds, m_clock());
    if (m_playState != Paused) {
        m_playHead.run(m_clock());
        m_linkPaused = !m_hasDisplayLink;
    }
    report("NetStream.Seek.Notify", "status");
    return true;
}

double CTVideoTextureController::getTime() const
{
    return m_playHead.time(m_clock());
}

int64_t CTVideoTextureController::getBytesTotal() const
{
    return m_player ? m_player->bytesTotal() : 0;
}

// The pointer refers to a member that a later tick overwrites, so callers copy what they need.
// Once a frame has arrived, m_hasPixels stays set, and the latest frame is returned even after a
// tick that found none due.
const VideoFrame* CTVideoTextureController::getPixelBufferRef()
{
    if (!m_hasPixels) {
        m_isTexValid = false;
        return nullptr;
    }
    return &m_pixels;
}

void CTVideoTextureController::resumeDisplayLink()
{
    // A movie that ran out is Stopped but keeps its link, so the link resumes here too;
    // m_endReported prevents a second end report.
    if (m_hasDisplayLink && m_playState != Paused)
        m_linkPaused = false;
}

void CTVideoTextureController::displayLinkTick()
{
    if (!m_hasDisplayLink || m_linkPaused || !m_player)
        return;
    if (!m_frames.take(*m_player, getTime(), m_pixels)) {
        m_isTexValid = false;
        if (m_frames.atEnd() && !m_endReported)
            playerItemDidReachEnd();
        return;
    }
    m_hasPixels = true;
    m_isTexValid = true;
    if (m_texture)
        m_texture->markFrameDelivered();
    m_linkPaused = true;
}

void CTVideoTextureController::playerItemDidReachEnd()
{
    // The item ends once: later turns of the link find no frame and nothing more.
    m_endReported = true;
    m_linkPaused = true;
    playComplete();
}

} // namespace hostios
