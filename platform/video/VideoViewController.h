#pragma once

#include "platform/video/MoviePacing.h"
#include "platform/video/VideoFileDecoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The system player behind a stage video plane: a movie opened as an asset, its item observed
// (status, buffer states, the end), a video layer that shows the frame due at the player's time,
// and the stream's status codes reported through the plane the player draws into.
//
// Everything runs on the main thread. The asset's loading completes, and the item's changes are
// observed, at the next turn of the main loop (`runLoopTurn`), so a play returns before any of
// its reports.
namespace platform::video {

// The plane a video view's controller reports to and draws into.
class VideoViewPlane {
public:
    virtual ~VideoViewPlane() = default;
    virtual void sendStatus(const char* code, const char* level) = 0;
    // Playback started: the plane shows the video and reports the start.
    virtual void onPlayStarted() = 0;
    // The platform cannot play the item (false).
    virtual void reportAvailability(bool available) = 0;
    virtual void setVideoSize(int width, int height) = 0;
    // The size given by setVideoSize goes to the stream.
    virtual void reportVideoSize() = 0;
    // The item played to its end, or playback stopped.
    virtual void reportStopped() = 0;
    // The video layer shows this frame.
    virtual void showFrame(const VideoFrame& frame) = 0;
    // The running content's choice of when "NetStream.Buffer.Full" is reported: true when the
    // item is likely to keep up, false when its buffer is full.
    virtual bool reportsBufferFullOnKeepUp() = 0;
};

class CTVideoViewController {
public:
    enum PlayState { Stopped = 0, Playing = 1, Paused = 2 };
    // The host's time in seconds.
    using Clock = std::function<double()>;

    explicit CTVideoViewController(Clock clock);
    ~CTVideoViewController();
    CTVideoViewController(const CTVideoViewController&) = delete;
    CTVideoViewController& operator=(const CTVideoViewController&) = delete;

    // The plane reported to, not owned; none silences the reports.
    void setStageView(VideoViewPlane* plane) { m_stageView = plane; }
    // Stops what plays and loads the movie (a file path, a "file:" URL or an HTTP or HTTPS
    // URL); its item is installed at the next turn of the main loop.
    void initAndPlayMovie(const std::string& location);
    void pause(bool paused);
    // Moves to the time when it lies before the item's end (and there is a player): true.
    bool seek(double seconds);
    // Seconds of the player's time; 0 without a player.
    double getTime() const;
    int64_t getBytesTotal() const;
    double duration() const { return m_duration; }
    void stop();
    // One turn of the main loop: the asset's completion, the item's status and buffer changes,
    // the layer's readiness, the frame due at the player's time and the end of the item.
    void runLoopTurn();

    int playState() const { return m_playState; }
    bool isPlayerRunning() const { return m_playHead.isRunning(); }
    bool hasPlayer() const { return m_player != nullptr; }

private:
    enum class ItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
    // What the asset loading handed to the main loop: the item's movie, or none when its
    // tracks could not be loaded (the item then fails).
    struct LoadedAsset {
        std::unique_ptr<VideoFileDecoder> movie;
    };

    void initializePlayer(std::unique_ptr<VideoFileDecoder> item);
    void playerStatusChange();
    void startPlaying();
    void playerItemDidReachEnd();
    void observeBufferFull();
    void observeBufferEmpty();
    void observeLikelyToKeepUp();
    void resumeIfStalled();
    void report(const char* code, const char* level);
    void sendMetaData();
    // The player's rate: 1 plays, 0 holds.
    void setRate(double rate);
    // The layer shows the frame due now, if a new one is.
    void showFrameDue();

    Clock m_clock;
    VideoViewPlane* m_stageView { nullptr };
    std::optional<LoadedAsset> m_loadedAsset;
    // The player's item: its movie, and what the main loop has still to observe of it.
    std::unique_ptr<VideoFileDecoder> m_player;
    ItemStatus m_itemStatus { ItemStatus::Unknown };
    bool m_statusChangePending { false };
    bool m_bufferFillPending { false };
    bool m_bufferFull { false };
    bool m_likelyToKeepUp { false };
    double m_duration { 0 };
    int m_playState { Stopped };
    bool m_haveItem { false };
    bool m_bSentMetaData { false };
    bool m_playbackObserver { false };
    bool m_bVideoTrack { false };
    // The layer has a frame to show; playback waits for it when the item has video.
    bool m_readyForDisplay { false };
    bool m_awaitingDisplay { false };
    PlayHead m_playHead;
    DueFrames m_frames;
    bool m_endNotified { false };
};

} // namespace platform::video
