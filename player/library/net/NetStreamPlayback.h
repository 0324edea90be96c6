#pragma once

#include "gc/GCRootedMember.h"
#include "player/core/PlayerStreamMemory.h"
#include "player/security/SecurityForward.h"
#include "media/streams/DecodedFrameConsumers.h"
#include "media/streams/FrameRateMeter.h"
#include "media/streams/NetStreamEngine.h"
#include "media/streams/NetStreamSound.h"
#include "media/streams/StreamVideoOutput.h"
#include "media/streams/StreamVideoDecoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondrak {
class ScriptObject;
}

namespace player {

class CTStageVideoView;
class NetStreamDownload;
class NetStreamObject;
class PlayerAvmCore;
class StageVideoContent;
class VideoContent;
class ViewHardwareSurfaces;

// The file a media URL names when it is local: a "file:" URL's path, or an application URL's
// file as the player's checker resolves it. False for any other URL.
bool localMediaPath(PlayerAvmCore& core, const std::string& url, std::string& path);

// The sound output of a stream on the player's mixer (through the voice output when the
// enhanced microphone is in use), with the AAC priming of the file played; null without a mixer.
std::unique_ptr<media::NetStreamSound> makeStreamSound(PlayerAvmCore& core, int64_t aacPrimingMicroseconds);

// What a script NetStream plays with: the stream engine, which decodes through its data feeder
// and software pipeline, and what the engine reaches of the player through
// `media::NetStreamHost` (the player's clock and content version, the script's statuses and data
// calls, the sound output on the mixer). Main thread only.
class NetStreamPlayback final : public media::NetStreamHost {
public:
    NetStreamPlayback(PlayerAvmCore& core, NetStreamObject& owner);
    ~NetStreamPlayback();
    NetStreamPlayback(const NetStreamPlayback&) = delete;
    NetStreamPlayback& operator=(const NetStreamPlayback&) = delete;

    media::NetStreamEngine& engine() { return *m_engine; }

    // The URL just played is read over the network: its download feeds the engine's reader.
    // False when the host opens no stream (the reader then reports the stream not found).
    bool startDownload(SecurityContext& caller, const std::string& url);
    // Stops the download of the URL played, if any: on close and before every play.
    void stopDownload();

    // The volume and pan of the stream's sound, kept for every sound the stream plays.
    const glimt::sound::SoundXform& soundTransform() const { return m_soundTransform; }
    void setSoundTransform(const glimt::sound::SoundXform& transform);

    // While playing, the playback keeps its script object alive: a stream that plays is heard
    // to its end even when no script holds it.
    void keepOwnerAlive(bool keep);
    // Once per player tick: the engine steps, and the picture due at the stream's time is shown.
    void frameStep();
    // Publishes what the stream's buffers hold to the player's memory figures: after every
    // step and every change the script makes to them. Messages handed on and still waiting for
    // their decoders (in the pipeline) count too.
    void updateHeldBytes();
    // A new play or a close: the shown-picture rate starts again (the engine's play and close
    // reset its decoders).
    void resetOutputs();

    // The pictures decoded so far, and the size of the last.
    uint32_t picturesDecoded() const { return video().picturesDecoded(); }
    int32_t videoWidth() const { return video().width(); }
    int32_t videoHeight() const { return video().height(); }
    // The picture on show (null before the first), its place in presentation order, and the
    // pictures shown so far.
    const glimt::video::VideoCodecHandle* shownPicture() const { return video().shownPicture(); }
    uint32_t shownPictureNumber() const { return video().shownNumber(); }
    uint32_t picturesShown() const { return video().picturesShown(); }
    // The rate the pictures are shown at, measured over the last sixteen (currentFPS).
    double shownPictureRate() const { return m_frameRate.rate(); }
    // Pictures passed over because a later one was due: decoded, or (when decoding fell behind
    // the play head) not.
    uint32_t picturesDropped() { return video().droppedPictures(); }
    // The feeder has handed on the pictures due soon and the video thread has nothing it could
    // decode now: every message the pipeline took is decoded, or the pictures decoded ahead fill
    // its frame list until one is due. Decoding keeps up.
    bool videoDecodedAll() { return m_engine->videoHandedOn() && video().waitUntilDecoded(0); }
    // What shows the pictures: each consumer hears of every picture shown from now on.
    media::DecodedFrameConsumers& frameConsumers() { return m_frameConsumers; }
    // A Video shows the stream (it hears every picture shown from now on), or no longer does:
    // the engine's display follows the Videos and the StageVideo the stream is on, and the
    // frame sink's capability object the view of the first Video's display list (the player's
    // main view when no view draws it, and for a StageVideo or a texture).
    // The Video attached last takes the stream from the Video attached before, whatever the
    // content version: that one forgets it (`showsOnVideo` is false for it), hears no more
    // pictures and has its picture cleared. The StageVideo and the 3D video texture that
    // showed the stream let it go too, as when displaced by each other (`showOnStageVideo`).
    // A Video that leaves the stream has its picture cleared; when it was the first, the
    // engine hears that its display left (`NetStreamEngine::displayDetached`).
    void showOnVideo(const std::shared_ptr<VideoContent>& video);
    void leaveVideo(VideoContent* video);
    bool showsOnVideo(const VideoContent* video) const;
    // A Video the stream was attached to hears how its pictures are rendered (VideoEvent
    // "renderState": "accelerated" for pictures of the hardware decoder slot, "software" for the
    // others) once a picture shows, at the step it shows or at once when one already does. A
    // StageVideo hears StageVideoEvent "renderState" with "software" (its plane is drawn by the
    // view in software) and the picture's colour space. A display that lets the stream go
    // before (detached, or displaced by another) hears none.
    enum class RenderStateTarget { Video, StageVideo, VideoTexture };
    void requestRenderState(pondrak::ScriptObject* target, RenderStateTarget kind = RenderStateTarget::Video);
    // Dispatches "renderState" (VideoEvent, StageVideoEvent or VideoTextureEvent) on the
    // target, with the colour space (but for a Video) and the codec
    // description when one is given and the content is newer than version 12. Inside the
    // player.
    static void dispatchRenderState(PlayerAvmCore& core, pondrak::ScriptObject* target, RenderStateTarget kind,
        const char* status, const char* colorSpace, const char* codecInfo = nullptr);

    // The StageVideo the stream is attached to, and what feeds its plane; none detaches.
    // While attached, a movie the system plays itself (isNativeMovieURL) plays through the
    // system player on that plane.
    // Of the StageVideos and a 3D video texture, the one attached last shows the stream: the
    // one before is displaced. It forgets the stream, hears nothing more of it (no picture, no render
    // state) and shows no picture of it (a StageVideo's plane goes; a texture lets the stream
    // go as attaching null does); the source a StageVideo's script attached stays recorded,
    // and attaching the stream to it again takes the stream back.
    void showOnStageVideo(pondrak::ScriptObject* stageVideo, std::shared_ptr<StageVideoContent> content);
    // A 3D video texture shows the stream: it hears every picture shown from now on (`pictures`)
    // and what the engine tells a texture (`texture`, the frame sink's texture mode). Both are
    // held weakly: a texture that goes away leaves the stream's display at the next step.
    // Attached last, the texture is the stream's one display, as a Video is: the Video that
    // showed the stream forgets it and has its picture cleared, and the StageVideo and the
    // texture before are displaced.
    void showOnVideoTexture(const std::shared_ptr<media::DecodedFrameConsumer>& pictures,
        const std::shared_ptr<media::VideoTextureSink>& texture);
    void leaveStageVideo(pondrak::ScriptObject* stageVideo);
    // Plays the URL through the system player of the StageVideo: false (nothing started) when
    // the stream is on no StageVideo or the URL is no movie the system plays.
    bool startNativePlayback(const std::string& url);
    bool showsOnStageVideo() const { return m_stageVideo != nullptr; }
    // Stops what the system player plays (reporting the stop) and lets it go.
    void stopNativePlayback();
    // The script's pause and seek of what the system player plays: "NetStream.Pause.Notify"
    // or "NetStream.Unpause.Notify" with the player's pause; a seek to a time before the end
    // ("NetStream.Seek.Notify", then "NetStream.SeekStart.Notify" for newer contents) or a
    // refused one ("NetStream.Seek.InvalidTime"). A negative time does nothing.
    void pauseNatively(bool paused);
    void seekNatively(int32_t targetMs);
    // The system player's plane while the stream plays through it; null otherwise.
    CTStageVideoView* nativePlayer() const { return m_nativePlayer.get(); }
    // The client hears onMetaData with the duration and size the system player found.
    void deliverMetaData(double duration, int32_t width, int32_t height);

    // media::NetStreamHost
    uint32_t now() override;
    int32_t contentVersion() override;
    bool hasScriptObject() override { return true; }
    void deliverStatus(const char* code, const char* level, const std::string& description,
        const std::string& details) override;
    void deliverData(const uint8_t* payload, uint32_t length, uint32_t timestamp) override;
    void dropMetaData() override { }
    media::ReaderSource resolveSource(const std::string& url) override;
    bool loadAllowed(const std::string&) override { return true; }
    std::unique_ptr<media::NetStreamSound> makeSound() override;
    void seekPoint(double seconds, double position) override;
    void deliverPlayComplete() override;
    void setTransmit(bool on) override;
    int64_t shownPictureMs() override { return video().shownPicture() ? video().shownTimeMs() : -1; }
    bool showsOnVideo() override { return m_videos.size() > 0; }

private:
    // The stream's pictures: its pipeline's video output.
    media::StreamVideoOutput& video() const { return m_engine->pipeline()->video(); }
    void reportRenderStates();
    void updateDisplay();
    // The StageVideo or the texture showing the stream is displaced by the other
    // (showOnStageVideo): it leaves the consumers. The texture is answered, to be told once the
    // engine's display changed.
    void displaceStageVideo();
    // The Video that shows the stream forgets it (`showsOnVideo` is false for it), hears no
    // more pictures nor the render state it waited for, and has its picture cleared.
    void displaceVideos();
    void forgetVideo(VideoContent& video);
    // The display hears no render state it waited for.
    void dropRenderStateDue(const pondrak::ScriptObject* target);
    std::shared_ptr<media::VideoTextureSink> displaceVideoTexture();
    // What the view that shows the stream's display offers its frame sink.
    std::shared_ptr<ViewHardwareSurfaces> capabilityObject();

    PlayerAvmCore& m_core;
    NetStreamObject& m_owner;
    media::DecodedFrameConsumers m_frameConsumers;
    // The Videos among the consumers.
    media::DecodedFrameConsumers m_videos;
    // The 3D video texture that shows the stream, while the engine's display is that texture,
    // and the consumer through which it takes the pictures.
    std::weak_ptr<media::VideoTextureSink> m_videoTexture;
    std::weak_ptr<media::DecodedFrameConsumer> m_texturePictures;
    bool m_showsOnTexture { false };
    glimt::sound::SoundXform m_soundTransform;
    media::FrameRateMeter m_frameRate;
    uint32_t m_picturesCounted { 0 };
    std::unique_ptr<grumel::GCRootedMember<NetStreamObject>> m_keepAlive;
    // The Videos and StageVideos waiting for their render state, kept alive until they hear it.
    struct RenderStateDue {
        std::unique_ptr<grumel::GCRootedMember<pondrak::ScriptObject>> target;
        RenderStateTarget kind;
    };
    std::vector<RenderStateDue> m_renderStateDue;
    StreamMemoryShare m_memory;
    std::shared_ptr<NetStreamDownload> m_download;
    std::unique_ptr<grumel::GCRootedMember<grumel::GCWeakRef>> m_stageVideo;
    std::weak_ptr<StageVideoContent> m_stageContent;
    // What the views offer the engine's frame sink: the player's main view, and the other
    // views a Video of the stream was shown on.
    std::shared_ptr<ViewHardwareSurfaces> m_surfaces;
    std::vector<std::shared_ptr<ViewHardwareSurfaces>> m_viewSurfaces;
    // Its reader may still report while it is released.
    std::unique_ptr<media::NetStreamEngine> m_engine;
    // The engine as the player's walks reach it.
    EngineNetStream m_walked;
    // Last, so that it goes first: it reports to the engine.
    std::unique_ptr<CTStageVideoView> m_nativePlayer;
};

} // namespace player
