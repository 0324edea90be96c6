/*
 * Plays one video URL at a time through a controller and turns the player's frames into texture
 * images, each under a new name. playURL builds the controller, updateFrame drives its display
 * link and copies the frame out, and stopURL tears it down. These three and bindTexture take
 * m_frameLock, which is not recursive, and stream reports raised inside them are sent with it
 * held, so a stream must not call back into them from a report.
 */
#include "host_ios/video/CTVideoTexture.h"

#include "platform/video/MovieLocation.h"

#include <algorithm>
#include <atomic>

namespace hostios {

namespace {

// Texture names are the process's, as a GL context's would be; 0 is none.
std::atomic<uint32_t> s_nextTextureName { 1 };

} // namespace

CTVideoTexture::CTVideoTexture(ApplicationFiles files, CTVideoTextureController::Clock clock, VideoStreamReports* stream)
    : m_files(std::move(files))
    , m_clock(std::move(clock))
    , m_stream(stream)
{
}

CTVideoTexture::~CTVideoTexture()
{
    stopURL();
}

void CTVideoTexture::playURL(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    m_systemPath = true;
    // Assigning the new controller destroys any earlier one, whose destructor detaches the stream
    // first, so the replaced movie sends no stop report.
    m_controller = std::make_unique<CTVideoTextureController>(m_clock);
    m_controller->setVideoTexture(m_stream);
    std::optional<std::string> location = platform::video::movieLocationOf(url, m_files);
    if (!location) {
        m_controller->urlError();
        return;
    }
    m_controller->initAndPlayMovie(*location);
    m_playing = true;
}

void CTVideoTexture::stopURL()
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    if (!m_systemPath)
        return;
    if (m_playing) {
        m_playing = false;
        m_controller->setStartInitialization(false);
        m_controller->stop();
        // The stop call above has already set the state to Stopped, so this one only sends the
        // report.
        m_controller->playComplete();
    }
    deleteTexture();
    m_controller.reset();
    m_systemPath = false;
}

void CTVideoTexture::deleteTexture()
{
    m_textureName = 0;
    m_image.clear();
}

bool CTVideoTexture::updateFrame(bool& newFrame)
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    newFrame = false;
    if (!m_systemPath || !m_controller)
        return false;
    // Delivering a frame pauses the link, so it has to be resumed before the tick; in the other
    // order, the tick after a delivered frame would do nothing.
    m_controller->resumeDisplayLink();
    m_controller->displayLinkTick();
    const platform::video::VideoFrame* pixels = m_controller->getPixelBufferRef();
    if (!pixels)
        return false;
    if (pixels->width != m_frameWidth || pixels->height != m_frameHeight) {
        deleteTexture();
        m_frameWidth = pixels->width;
        m_frameHeight = pixels->height;
    }
    // Each frame becomes a texture of its own, as the system's texture cache makes them.
    m_image = pixels->bgra;
    m_textureName = s_nextTextureName++;
    newFrame = true;
    return true;
}

CTVideoTexture::Binding CTVideoTexture::bindTexture()
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    return { kTexture2D, m_systemPath ? m_textureName : 0 };
}

bool CTVideoTexture::isReady()
{
    return m_systemPath;
}

bool CTVideoTexture::hasFrame()
{
    return m_systemPath;
}

void CTVideoTexture::seek(double milliseconds)
{
    // The controller counts in seconds: 1500 becomes 1.5.
    if (m_controller)
        m_controller->seek(milliseconds / 1000);
}

double CTVideoTexture::duration()
{
    return m_controller ? m_controller->getVideoDuration() : 0;
}

double CTVideoTexture::width()
{
    return m_controller ? m_controller->getWidth() : 0;
}

double CTVideoTexture::height()
{
    return m_controller ? m_controller->getHeight() : 0;
}

void CTVideoTexture::pause(bool paused)
{
    if (m_controller)
        m_controller->pause(paused);
}

double CTVideoTexture::time()
{
    return m_controller ? m_controller->getTime() : 0;
}

int64_t CTVideoTexture::bytesTotal()
{
    return m_controller ? m_controller->getBytesTotal() : 0;
}

} // namespace hostios
