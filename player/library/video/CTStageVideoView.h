#pragma once

#include "gc/GCRootedMember.h"
#include "platform/video/VideoViewController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace grumel {
class GCWeakRef;
}
namespace pondrak {
class ScriptObject;
}

namespace player {

class NetStreamPlayback;
class PlayerAvmCore;
class StageVideoContent;
struct StageVideoEntry;

// The StageVideo's plane while the stream attached to it plays a movie through the system
// player: the player's frames go into the StageVideo's plane, and its reports become the
// stream's statuses and the StageVideo's render state. The StageVideo is held weakly: once it is
// collected the plane reports nothing. Main thread only; every report runs inside the player.
class CTStageVideoView final : public platform::video::VideoViewPlane {
public:
    CTStageVideoView(PlayerAvmCore& core, NetStreamPlayback& stream, pondrak::ScriptObject* stageVideo,
        std::shared_ptr<StageVideoContent> content);
    ~CTStageVideoView() override;
    CTStageVideoView(const CTStageVideoView&) = delete;
    CTStageVideoView& operator=(const CTStageVideoView&) = delete;

    // Maps the URL (an application URL to its existing file; a file path, "file:", "http:" or
    // "https:" URL as it is) and starts the player; a URL that maps to no movie reports
    // "NetStream.Play.StreamNotFound" and starts nothing.
    void play(const std::string& url);
    // Stops a plane that plays and reports the stop; one that does not play sends nothing.
    void stop();
    void pause(bool paused);
    // "NetStream.Seek.Notify" and true for a time before the movie's end; otherwise
    // "NetStream.Seek.InvalidTime" and false.
    bool seek(int64_t milliseconds);
    double getTime() const { return m_controller.getTime(); }
    int64_t getBytesTotal() const { return m_controller.getBytesTotal(); }
    double getDuration() const { return m_controller.duration(); }
    bool isPlaying() const { return m_playing; }
    int32_t videoWidth() const { return m_videoWidth; }
    int32_t videoHeight() const { return m_videoHeight; }
    // A turn of the player's main loop: the player's changes and frames, then the metadata
    // the player found, once.
    void runLoopTurn();
    platform::video::CTVideoViewController& controller() { return m_controller; }

    // platform::video::VideoViewPlane
    void sendStatus(const char* code, const char* level) override;
    void onPlayStarted() override;
    void reportAvailability(bool available) override;
    void setVideoSize(int width, int height) override;
    void reportVideoSize() override;
    void reportStopped() override;
    void showFrame(const platform::video::VideoFrame& frame) override;
    bool reportsBufferFullOnKeepUp() override;

private:
    // The StageVideo, while it lives.
    pondrak::ScriptObject* stageVideo() const;
    StageVideoEntry* entry() const;
    void setVisible(bool visible);
    // StageVideoEvent "renderState": 2 "accelerated", otherwise "unavailable"; colour space 5.
    void sendRenderState(int status, const char* codecInfo);
    void deliverMetaData();

    PlayerAvmCore& m_core;
    NetStreamPlayback& m_stream;
    grumel::GCRootedMember<grumel::GCWeakRef> m_stageVideo;
    std::shared_ptr<StageVideoContent> m_content;
    platform::video::CTVideoViewController m_controller;
    bool m_playing { false };
    bool m_metaDataPending { false };
    int32_t m_videoWidth { 0 };
    int32_t m_videoHeight { 0 };
};

// Whether the stream plays the URL through the system player when it is shown on a StageVideo:
// an HLS playlist or a file of the MP4 family, by the ending of its name (without the query,
// in any case).
bool isNativeMovieURL(const std::string& url);

} // namespace player
