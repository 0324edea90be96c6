#include "player/script/LegacyNetStreamMedia.h"

#include "legacy/runtime/VideoSources.h"
#include "media/streams/DecodedFrameConsumers.h"
#include "media/streams/FrameRateMeter.h"
#include "media/streams/NetStreamEngine.h"
#include "media/streams/NetStreamSound.h"
#include "media/streams/StreamVideoOutput.h"
#include "net/connections/rtmp/MediaTag.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSound.h"
#include "player/core/PlayerStreamMemory.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/net/StreamPublishing.h"
#include "player/library/net/StreamStatistics.h"
#include "player/script/LegacyCaptureHost.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"

#include <functional>
#include <string>

namespace player {

namespace {

constexpr uint8_t kLegacyAudioMessage = 8;
constexpr uint8_t kLegacyVideoMessage = 9;

// The pictures of one stream for the legacy Video nodes that show it: the stream's video output
// presents each picture due to this one consumer, which hands it to every node. The engine's
// display follows the nodes: attached while any shows the stream.
class StreamPictures final : public legacy::VideoSource, public media::DecodedFrameConsumer {
public:
    explicit StreamPictures(media::NetStreamEngine& engine)
        : m_engine(&engine)
    {
    }
    // The stream goes; a node may still hold its pictures.
    void forgetEngine() { m_engine = nullptr; }
    void addViewer(const std::shared_ptr<legacy::VideoViewer>& viewer) override
    {
        m_viewers.add(viewer);
        if (m_engine)
            m_engine->setDisplay(true, 0);
    }
    void removeViewer(const legacy::VideoViewer* viewer) override
    {
        m_viewers.remove(viewer);
        if (m_engine)
            m_engine->setDisplay(!m_viewers.empty(), 0);
    }
    void pictureShown(const glimt::video::VideoCodecHandle& picture) override
    {
        for (const std::shared_ptr<legacy::VideoViewer>& viewer : m_viewers.alive())
            viewer->showPicture(picture);
    }

private:
    media::NetStreamEngine* m_engine;
    legacy::VideoViewerList m_viewers;
};

// The viewer a publishing stream adds to its camera: each frame the camera shows goes to the
// stream to be coded and sent.
class PublishingViewer final : public legacy::VideoViewer {
public:
    explicit PublishingViewer(std::function<void(const uint8_t*, int32_t, int32_t)> picture)
        : m_picture(std::move(picture))
    {
    }
    void showPixels(const uint8_t* pixels, int32_t width, int32_t height) override { m_picture(pixels, width, height); }
    void showPicture(const glimt::video::VideoCodecHandle&) override { }

private:
    std::function<void(const uint8_t*, int32_t, int32_t)> m_picture;
};

} // namespace

class LegacyNetStreamMedia::Stream final : public legacy::NetStreamMedia, private media::NetStreamHost {
public:
    Stream(PlayerAvmCore& core, SecurityContext& movie, legacy::NetStreamMediaEvents& events)
        : m_core(core)
        , m_movie(movie)
        , m_events(events)
        , m_memory(core.corePlayer().streamMemory())
        , m_engine(std::make_unique<media::NetStreamEngine>(static_cast<media::NetStreamHost&>(*this)))
        , m_walked(*m_engine, nullptr)
        , m_pictures(std::make_shared<StreamPictures>(*m_engine))
    {
        m_consumers.add(m_pictures);
        // The player's walks reach the engine: a new render mode or display, the background.
        m_memory.setStream(&m_walked);
    }
    ~Stream() override
    {
        m_memory.setStream(nullptr);
        m_pictures->forgetEngine();
        // The stream closed its media first, which took the publish queue off the connection.
        attachCamera(nullptr, -1);
        m_engine.reset();
    }

    // legacy::NetStreamMedia
    void playFromServer(uint32_t startMs, const std::string& name) override
    {
        resetOutputs();
        m_engine->playFromServer(startMs, name);
    }
    bool playFile(const std::string& url) override
    {
        std::string path;
        if (!localMediaPath(m_core, url, path))
            return false;
        resetOutputs();
        m_engine->play(url);
        return true;
    }
    void receiveMessage(std::unique_ptr<netconn::MediaTag> message) override { m_engine->receiveMessage(std::move(message)); }
    void restartAt(uint32_t ms) override { m_engine->restartAt(ms); }
    void endOfServerData() override { m_engine->endOfServerData(); }
    void pause(bool pause) override { m_engine->pause(pause); }
    void seek(int32_t ms) override { m_engine->seek(ms); }
    void setBufferTime(double seconds) override { m_engine->setBufferTime(seconds); }
    void close() override
    {
        setPublishing(false);
        m_engine->close();
        m_frameRate.reset();
    }
    double time() override { return m_engine->time(); }
    uint32_t bufferLengthMs() override { return m_engine->bufferLength(); }
    // The rate the pictures are shown at, over the last sixteen.
    double currentFps() override { return m_frameRate.rate(); }
    double bytesLoaded() override { return double(m_engine->bytesLoaded()); }
    double bytesTotal() override { return double(std::max<int64_t>(m_engine->bytesTotal(), 0)); }
    void step() override
    {
        m_engine->frameStep();
        m_engine->presentPicture(m_consumers);
        uint32_t shown = video().picturesShown();
        m_frameRate.sample(shown != m_picturesCounted, now());
        m_picturesCounted = shown;
        servicePublishing();
    }
    std::shared_ptr<legacy::VideoSource> videoSource() override { return m_pictures; }
    uint32_t bufferSettingMs(BufferSetting setting) override
    {
        switch (setting) {
        case BufferSetting::MaxPauseBufferTime:
            return m_engine->maxPauseBufferTimeMs();
        case BufferSetting::BackBufferTime:
            return m_engine->backBufferTimeMs();
        case BufferSetting::BufferTimeMax:
            return m_engine->bufferTimeMaxMs();
        }
        return 0;
    }
    void setBufferSetting(BufferSetting setting, double seconds) override
    {
        switch (setting) {
        case BufferSetting::MaxPauseBufferTime:
            m_engine->setMaxPauseBufferTime(seconds);
            return;
        case BufferSetting::BackBufferTime:
            m_engine->setBackBufferTime(seconds);
            return;
        case BufferSetting::BufferTimeMax:
            m_engine->setBufferTimeMax(seconds);
            return;
        }
    }
    bool inBufferSeek() override { return m_engine->inBufferSeekActive(); }
    void setInBufferSeek(bool on) override { m_engine->setInBufferSeek(on); }
    uint32_t liveDelayMs() override { return m_engine->queuedSpanMs(); }
    uint32_t backBufferLengthMs() override { return m_engine->backBufferLength(); }
    uint32_t decodedFrames() override { return video().picturesDecoded(); }
    uint32_t videoCodec() override { return m_engine->videoCodec(); }
    uint32_t audioCodec() override { return m_engine->audioCodec(); }
    int64_t stepInBuffer(int32_t frames) override { return m_engine->stepInBuffer(frames); }
    bool statistics(legacy::StreamStatistics& figures) override
    {
        figures = streamStatistics(*m_engine, video().droppedPictures());
        return true;
    }
    void setSoundTransform(const glimt::sound::SoundXform& transform) override
    {
        if (transform == m_soundTransform)
            return;
        m_soundTransform = transform;
        if (media::NetStreamSound* sound = m_engine->soundOutput())
            sound->setTransform(transform);
    }

    bool attachCamera(legacy::CameraDevice* camera, int32_t snapshotMilliseconds) override
    {
        if (m_cameraSource && m_cameraViewer)
            m_cameraSource->removeViewer(m_cameraViewer.get());
        m_cameraSource.reset();
        m_cameraViewer.reset();
        m_cameraCore = nullptr;
        if (!camera)
            return true;
        const media::CoreCamera* core = LegacyCaptureHost::coreOf(*camera);
        std::shared_ptr<legacy::VideoSource> source = camera->videoSource();
        if (!core || !source)
            return false;
        m_cameraCore = core;
        m_cameraSource = std::move(source);
        m_publishedPictures.setSnapshotMilliseconds(snapshotMilliseconds);
        m_publishedPictures.restart();
        m_cameraViewer = std::make_shared<PublishingViewer>([this](const uint8_t* pixels, int32_t width, int32_t height) {
            publishPicture(pixels, width, height);
        });
        m_cameraSource->addViewer(m_cameraViewer);
        return true;
    }
    bool attachMicrophone(legacy::MicrophoneDevice* microphone) override
    {
        m_publishedSound.reset();
        if (!microphone)
            return true;
        std::shared_ptr<media::MicrophoneInstance> capture = LegacyCaptureHost::captureOf(*microphone);
        if (!capture)
            return false;
        m_publishedSound = std::make_unique<PublishedSound>(std::move(capture));
        return true;
    }
    void setPublishing(bool publishing) override
    {
        if (!publishing) {
            m_publishing = false;
            m_output.release(m_events.transport());
            return;
        }
        // A stream that played stops; the publish clock starts again.
        m_engine->close();
        resetOutputs();
        m_publishing = true;
        m_publishStart = m_core.corePlayer().getTimer();
        m_publishedPictures.restart();
        if (m_publishedSound) {
            m_publishedSound->discard();
            m_publishedSound->restart();
        }
    }
    void restartPublishedPictures() override { m_publishedPictures.restart(); }
    uint32_t publishTime() override
    {
        int32_t elapsed = m_core.corePlayer().getTimer() - m_publishStart;
        return m_publishing && elapsed > 0 ? uint32_t(elapsed) : 0;
    }

private:
    // media::NetStreamHost
    uint32_t now() override { return uint32_t(m_core.corePlayer().getTimer()); }
    int32_t contentVersion() override { return m_core.corePlayer().contentVersion(); }
    bool hasScriptObject() override { return false; }
    void deliverStatus(const char* code, const char* level, const std::string& description, const std::string&) override
    {
        m_events.mediaStatus(code, level, description);
    }
    void deliverData(const uint8_t* payload, uint32_t length, uint32_t) override { m_events.mediaData(payload, length); }
    void dropMetaData() override { }
    media::ReaderSource resolveSource(const std::string& url) override
    {
        media::ReaderSource source;
        source.url = url;
        // Only local files are read: a URL that names none is not found.
        source.kind = localMediaPath(m_core, url, source.path) ? media::ReaderSource::Kind::LocalFile : media::ReaderSource::Kind::Other;
        return source;
    }
    bool loadAllowed(const std::string& url) override
    {
        return m_core.security().checkLoadURL(m_movie, url, neturl::AccessKind::Data) == kAccessAllowed;
    }
    std::unique_ptr<media::NetStreamSound> makeSound() override
    {
        std::unique_ptr<media::NetStreamSound> sound = makeStreamSound(m_core, m_engine->aacPrimingMicroseconds());
        if (sound)
            sound->setTransform(m_soundTransform);
        return sound;
    }
    void seekPoint(double, double) override { }
    int64_t shownPictureMs() override { return video().shownPicture() ? video().shownTimeMs() : -1; }
    // The engine's display is the legacy Video nodes that show the stream.
    bool showsOnVideo() override { return true; }
    // The stream's pictures: its pipeline's video output.
    media::StreamVideoOutput& video() { return m_engine->pipeline()->video(); }

    // Publishing: the media goes out once the server named the publishing stream, or while the
    // stream publishes a name to peers (which take it from the stream); before that pictures and
    // sound are dropped, and the first picture sent is a key frame.
    void publishPicture(const uint8_t* pixels, int32_t width, int32_t height)
    {
        uint32_t streamId = m_publishing ? m_events.publishingStreamId() : 0;
        netconn::PublishQueueHost* io = m_events.transport();
        bool toPeers = m_publishing && m_events.publishesToPeers();
        if (!toPeers && (!streamId || !io))
            return;
        uint32_t time = publishTime();
        if (!m_publishedPictures.encode(pixels, width, height, m_cameraCore, time, m_pictureMessage))
            return;
        if (toPeers)
            m_events.sendToPeers(kLegacyVideoMessage, m_pictureMessage, time);
        else
            m_output.send(*io, streamId, kLegacyVideoMessage, m_pictureMessage, time, m_engine->bufferTimeMs());
    }
    void servicePublishing()
    {
        uint32_t streamId = m_publishing ? m_events.publishingStreamId() : 0;
        netconn::PublishQueueHost* io = m_events.transport();
        bool toPeers = m_publishing && m_events.publishesToPeers();
        if (m_publishedSound) {
            m_publishedSound->send(toPeers || (streamId && io), publishTime(), [&](const std::vector<uint8_t>& payload, uint64_t time) {
                if (toPeers)
                    m_events.sendToPeers(kLegacyAudioMessage, payload, uint32_t(time));
                else
                    m_output.send(*io, streamId, kLegacyAudioMessage, payload, uint32_t(time), m_engine->bufferTimeMs());
            });
        }
        for (const char* code : m_output.notifyStep())
            m_events.mediaStatus(code, "status", std::string());
    }

    // A new play: the shown-picture rate starts again (the engine's play resets its decoders).
    void resetOutputs()
    {
        m_frameRate.reset();
        m_picturesCounted = video().picturesShown();
    }

    PlayerAvmCore& m_core;
    SecurityContext& m_movie;
    legacy::NetStreamMediaEvents& m_events;
    glimt::sound::SoundXform m_soundTransform;
    media::DecodedFrameConsumers m_consumers;
    media::FrameRateMeter m_frameRate;
    uint32_t m_picturesCounted { 0 };
    // Publishing: the camera's frames (through a viewer of its pictures), the microphone's
    // packets, and where they go.
    bool m_publishing { false };
    int32_t m_publishStart { 0 };
    const media::CoreCamera* m_cameraCore { nullptr };
    std::shared_ptr<legacy::VideoSource> m_cameraSource;
    std::shared_ptr<PublishingViewer> m_cameraViewer;
    PublishedPictures m_publishedPictures;
    std::vector<uint8_t> m_pictureMessage;
    std::unique_ptr<PublishedSound> m_publishedSound;
    PublishedMediaOutput m_output;
    // The stream's entry in the player's stream table.
    StreamMemoryShare m_memory;
    // Its reader may still report while it is released.
    std::unique_ptr<media::NetStreamEngine> m_engine;
    // The engine as the player's walks reach it.
    EngineNetStream m_walked;
    // Tells the engine of the nodes that show the stream. A node may keep it after the stream
    // went: the destructor lets go of the engine first.
    std::shared_ptr<StreamPictures> m_pictures;
};

LegacyNetStreamMedia::LegacyNetStreamMedia(PlayerAvmCore& core, SecurityContext& movie)
    : m_core(core)
    , m_movie(movie)
{
}

std::unique_ptr<legacy::NetStreamMedia> LegacyNetStreamMedia::createMedia(legacy::NetStreamMediaEvents& events)
{
    return std::make_unique<Stream>(m_core, m_movie, events);
}

} // namespace player
