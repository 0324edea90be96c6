#pragma once

#include "platform/video/MoviePacing.h"
#include "platform/video/VideoFileDecoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The system player behind a video texture: a movie decoded by the platform's decoder, its
// frames paced by a display link that delivers one frame and then waits until the texture asks
// for the next, and the stream's status codes reported to the texture's stream.
namespace hostios {

// The stream of the texture: where the controller's reports go.
class VideoStreamReports {
public:
    virtual ~VideoStreamReports() = default;
    virtual void sendStatus(const std::string& code, const std::string& level) = 0;
    virtual void setVideoSize(int width, int height) { }
    virtual void markPlayStarted() { }
    virtual void markFrameDelivered() { }
};

class CTVideoTextureController {
public:
    enum PlayState { Stopped = 0, Playing = 1, Paused = 2 };
    // The host's time in seconds, as the display link reads it.
    using Clock = std::function<double()>;

    explicit CTVideoTextureController(Clock clock);
    ~CTVideoTextureController();
    CTVideoTextureController(const CTVideoTextureController&) = delete;
    CTVideoTextureController& operator=(const CTVideoTextureController&) = delete;

    // Where the reports go; none are sent before it is set.
    void setVideoTexture(VideoStreamReports* texture) { m_texture = texture; }
    // Opens the movie (a file path or an HTTP or HTTPS URL) and starts playing it: the display
    // link starts paused, the size is taken, "NetStream.Play.Start" is reported. A movie that
    // cannot be played reports "NetStream.Play.Failed" and stops. Nothing happens while the
    // start is disabled (setStartInitialization false).
    void initAndPlayMovie(const std::string& location);
    void setStartInitialization(bool start) { m_startInitialization = start; }
    void stop();
    // The movie ended (or the host stopped it): "NetStream.Play.Stop", whatever the state.
    void playComplete();
    // The host could not map the texture's URL to a movie.
    void urlError();
    void pause(bool paused);
    // "NetStream.Seek.Notify" and true when the time lies before the movie's end, else
    // "NetStream.Seek.InvalidTime" and false.
    bool seek(double seconds);

    double getTime() const;
    int64_t getBytesTotal() const;
    double getVideoDuration() const { return m_duration; }
    double getWidth() const { return m_width; }
    double getHeight() const { return m_height; }
    bool isTexValid() const { return m_isTexValid; }
    // The latest frame; none also clears the valid flag.
    const platform::video::VideoFrame* getPixelBufferRef();
    void resumeDisplayLink();
    // A turn of the display link (the host's frame clock): a paused or absent link does
    // nothing; a running one delivers the frame due now, if a new one is, and pauses.
    void displayLinkTick();

    int playState() const { return m_playState; }
    bool hasDisplayLink() const { return m_hasDisplayLink; }
    bool isDisplayLinkPaused() const { return m_linkPaused; }

private:
    void report(const char* code, const char* level);
    void startPlaying();
    void setVideoTrackStatus(bool enabled) { m_videoTrackEnabled = enabled; }
    void playerItemDidReachEnd();

    Clock m_clock;
    VideoStreamReports* m_texture { nullptr };
    std::unique_ptr<platform::video::VideoFileDecoder> m_player;
    platform::video::VideoFrame m_pixels;
    bool m_hasPixels { false };
    platform::video::DueFrames m_frames;
    bool m_endReported { false };
    double m_duration { 0 };
    double m_width { 0 }, m_height { 0 };
    int m_playState { Stopped };
    bool m_haveItem { false };
    bool m_isTexValid { false };
    bool m_hasDisplayLink { false };
    bool m_linkPaused { true };
    bool m_startInitialization { true };
    bool m_videoTrackEnabled { true };
    // The player's rate is 1 while its play head runs, 0 until it plays.
    platform::video::PlayHead m_playHead;
};

} // namespace hostios
