// The publishing half of NetStreamObject: a stream of an RTMP connection publishes under a name;
// the attached camera's pictures go out as Spark video encoded on the main thread as they
// arrive, the attached microphone's packets (encoded on its capture thread) as audio at each
// tick, and send() puts data messages into the stream for its players. With a buffer time the
// audio and video wait in a publish queue that drops what lags too far behind. The server's
// answers ("NetStream.Publish.Start", "NetStream.Publish.BadName") come back as the stream's
// statuses. What the legacy NetStream's publishing shares with it (StreamPublishing.h) comes first.

#include "player/library/net/NetStreamObject.h"

#include "api/display/EventSystem.h"
#include "media/capture/CoreCamera.h"
#include "media/capture/CoreMicrophone.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/NetConnectionIO.h"
#include "net/connections/rtmp/PublishQueue.h"
#include "player/core/CorePlayer.h"
#include "player/library/media/CameraEncoder.h"
#include "player/library/media/CameraObject.h"
#include "player/library/media/MicrophoneObject.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/net/PeerConnection.h"
#include "player/library/net/RtmpConnection.h"
#include "player/library/net/StreamPublishing.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf0Writer.h"

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace player {

PublishedPictures::PublishedPictures() = default;
PublishedPictures::~PublishedPictures() = default;

void PublishedPictures::restart()
{
    m_encoder.reset();
    m_snapshotTaken = false;
}

// Whether the picture arriving at this publish time goes out; a snapshot is coded as a key
// frame.
bool PublishedPictures::takesPictureAt(uint32_t publishTime)
{
    if (m_snapshotMilliseconds < 0)
        return true;
    if (m_snapshotTaken && (m_snapshotMilliseconds == 0 || publishTime - m_lastSnapshot < uint32_t(m_snapshotMilliseconds)))
        return false;
    m_snapshotTaken = true;
    m_lastSnapshot = publishTime;
    m_encoder.reset();
    return true;
}

bool PublishedPictures::encode(const uint8_t* pixels, int32_t width, int32_t height, const media::CoreCamera* camera,
    uint32_t publishTime, std::vector<uint8_t>& message)
{
    return takesPictureAt(publishTime) && m_encoder.encode(camera, pixels, width, height, publishTime, message);
}

PublishedSound::PublishedSound(std::shared_ptr<media::MicrophoneInstance> instance)
    : m_consumer(std::make_unique<media::QueuedMicrophoneConsumer>(std::move(instance), media::MicrophoneConsumer::Stream))
{
}

PublishedSound::~PublishedSound() = default;

void PublishedSound::restart()
{
    m_hasBase = false;
}

void PublishedSound::discard()
{
    m_consumer->take();
}

void PublishedSound::send(bool sending, int64_t now, const std::function<void(const std::vector<uint8_t>&, uint64_t)>& out)
{
    std::deque<media::MicrophonePacket> packets = m_consumer->take();
    for (const media::MicrophonePacket& packet : packets) {
        if (!sending || packet.payload.empty())
            continue;
        if (!m_hasBase) {
            m_base = now - packet.time;
            m_hasBase = true;
        }
        int64_t time = m_base + packet.time;
        out(packet.payload, uint64_t(time > 0 ? time : 0));
    }
}

PublishedMediaOutput::PublishedMediaOutput() = default;

PublishedMediaOutput::~PublishedMediaOutput() = default;

void PublishedMediaOutput::send(netconn::PublishQueueHost& host, uint32_t streamId, uint8_t type, const std::vector<uint8_t>& bytes,
    uint32_t time, uint32_t bufferTimeMs)
{
    auto* message = new netconn::MediaTag(uint32_t(bytes.size()));
    message->append(bytes.data(), uint32_t(bytes.size()));
    message->setType(type);
    message->setTimestamp(time);
    if (bufferTimeMs == 0) {
        release(&host);
        message->setStreamId(streamId);
        host.send(message);
        return;
    }
    if (!m_queue) {
        m_clock = host.clock();
        m_queue = std::make_shared<netconn::PublishQueue>(*m_clock);
        host.addPublishQueue(m_queue);
    }
    m_queue->setBufferTime(bufferTimeMs);
    m_queue->setStreamId(streamId);
    m_queue->queue(message);
}

std::vector<const char*> PublishedMediaOutput::notifyStep()
{
    return m_queue ? m_queue->notifyStep() : std::vector<const char*>();
}

void PublishedMediaOutput::release(netconn::PublishQueueHost* host)
{
    if (!m_queue)
        return;
    if (host)
        host->removePublishQueue(m_queue.get());
    m_queue.reset();
    m_clock.reset();
}


// The camera a publishing stream shows its players: each picture that reaches it is coded and
// sent. The stream owns it; the camera holds it weakly, so it goes with the stream.
class PublishedCamera final : public CameraFrameConsumer {
public:
    explicit PublishedCamera(NetStreamObject& stream)
        : m_stream(stream)
    {
    }
    void cameraFrame(const uint8_t* pixels, int32_t width, int32_t height) override { m_stream.publishPicture(pixels, width, height); }

    PublishedPictures pictures;
    std::vector<uint8_t> message;

private:
    NetStreamObject& m_stream;
};

uint32_t NetStreamObject::publishTime()
{
    int32_t elapsed = playerCore().corePlayer().getTimer() - m_publishStart;
    return elapsed > 0 ? uint32_t(elapsed) : 0;
}

// publish(name, type): what the stream sends is published under the name, "live" unless the
// type says otherwise; a stream that played stops first. Without a name the stream stops
// publishing and the server unpublishes it ("closeStream"), keeping the stream for a later
// publish. Streams of a peer-to-peer connection publish to peers; one without a server
// publishes nowhere.
void NetStreamObject::publish(pondrak::String* name, pondrak::String* type)
{
    PlayerAvmCore& core = playerCore();
    if (m_peerRole != PeerRole::None) {
        publishToPeers(name);
        return;
    }
    NetStreamPlayback& playback = checkedPlayback();
    if (!onServer())
        return;
    // A stream that played on the server gives its id back; publishing asks for a new one.
    if (!m_publishing && m_serverStreamId)
        closeOnServer();
    playback.engine().close();
    playback.resetOutputs();
    if (!name || name->length() == 0) {
        if (m_publishing)
            sendServerCommand("closeStream", nullptr, 0);
        stopPublishing();
        return;
    }
    m_publishing = true;
    m_publishStart = core.corePlayer().getTimer();
    if (m_publishedCamera)
        m_publishedCamera->pictures.restart();
    if (m_publishedMicrophone) {
        m_publishedMicrophone->discard();
        m_publishedMicrophone->restart();
    }
    pondrak::Atom command[2] = { name->toAtom(), (type ? type : core.internStringLatin1("live"))->toAtom() };
    sendServerCommand("publish", command, 2);
}

void NetStreamObject::stopPublishing()
{
    m_publishing = false;
    releasePublishQueue();
}

void NetStreamObject::releasePublishQueue()
{
    if (!m_publishOutput)
        return;
    RtmpConnection* server = m_connection ? m_connection->server() : nullptr;
    if (server) {
        m_publishOutput->release(onServer() ? &server->io() : nullptr);
        return;
    }
    // Over RTMFP the queue leaves the stream's flows while the link lasts, server or not.
    PeerConnectionLink* link = m_connection ? m_connection->peerLink() : nullptr;
    std::optional<peer::StreamPublishing> flows;
    if (link && m_peerStream)
        flows.emplace(*link, m_peerStream);
    m_publishOutput->release(flows ? &*flows : nullptr);
}

// attachCamera(camera, snapshotMilliseconds): the camera's pictures go out while the stream
// publishes: all of them (-1), a single one (0), or one each time the snapshot time passed.
// Null detaches; an object that is no camera, or the camera already attached, changes nothing.
// Capturing for a stream needs the camera's permission, as showing it does.
void NetStreamObject::attachCamera(pondrak::Atom camera, int32_t snapshotMilliseconds)
{
    PlayerAvmCore& core = playerCore();
    checkedPlayback();
    auto* cameraClass = static_cast<CameraClass*>(core.events().apiClass(api::display::ApiClass::Camera));
    if (cameraClass)
        cameraClass->checkPermission();
    if (pondrak::isNullOrUndefined(camera)) {
        detachCamera();
        return;
    }
    auto* attached = dynamic_cast<CameraObject*>(api::display::objectOfAtom(camera));
    if (!attached || attached == m_camera.get())
        return;
    detachCamera();
    m_camera = attached;
    m_publishedCamera = std::make_shared<PublishedCamera>(*this);
    m_publishedCamera->pictures.setSnapshotMilliseconds(snapshotMilliseconds);
    attached->addViewer(m_publishedCamera);
}

void NetStreamObject::detachCamera()
{
    if (m_camera && m_publishedCamera)
        m_camera->removeViewer(m_publishedCamera.get());
    m_camera = nullptr;
    m_publishedCamera.reset();
}

// attachAudio(microphone): the microphone's sound goes out while the stream publishes. Null, or
// an object that is no microphone, detaches; the microphone already attached changes nothing.
// Capturing for a stream needs the microphone's permission, as its settings do.
void NetStreamObject::attachAudio(pondrak::Atom microphone)
{
    PlayerAvmCore& core = playerCore();
    checkedPlayback();
    auto* attached = dynamic_cast<MicrophoneObject*>(api::display::objectOfAtom(microphone));
    if (!attached || !attached->instance()) {
        detachMicrophone();
        return;
    }
    if (attached == m_microphone.get())
        return;
    if (auto* microphones = static_cast<MicrophoneClass*>(core.events().apiClass(api::display::ApiClass::Microphone)))
        microphones->checkPermission();
    detachMicrophone();
    m_microphone = attached;
    m_publishedMicrophone = std::make_shared<PublishedSound>(attached->sharedInstance());
}

void NetStreamObject::detachMicrophone()
{
    m_microphone = nullptr;
    m_publishedMicrophone.reset();
}

// Each packet is one audio message: its first byte is the sound format the microphone encoded
// it in. An empty packet marks a pause in the sound, which sends nothing. A stream of a server
// stamps its sound with the publish clock; one that publishes to peers (directly or over a
// group) with the time it was captured on the clock of its peer messages, so that sound keeps
// its spacing beside the pictures stamped as they are sent.
void NetStreamObject::servicePublishing()
{
    bool toServer = m_publishing && m_serverStreamId && onServer();
    bool toPeers = publishesToPeers();
    if (m_publishedMicrophone) {
        int64_t now = toPeers ? int64_t(peerTimeNow()) : int64_t(publishTime());
        m_publishedMicrophone->send(toServer || toPeers, now, [&](const std::vector<uint8_t>& payload, uint64_t time) {
            if (toPeers)
                sendToPeerAt(uint8_t(netconn::MessageType::Audio), payload, time);
            else
                sendPublishedMedia(uint8_t(netconn::MessageType::Audio), payload, uint32_t(time));
        });
    }
    if (!m_publishOutput)
        return;
    for (const char* code : m_publishOutput->notifyStep())
        dispatchNetStatus(playerCore(), this, { code, "status", std::string(), std::string() });
}

// Over RTMFP the media go on the stream's own flows, which pull the publish queue as an RTMP
// connection's writer does.
void NetStreamObject::sendPublishedMedia(uint8_t type, const std::vector<uint8_t>& bytes, uint32_t time)
{
    RtmpConnection* server = m_connection->server();
    PeerConnectionLink* link = server ? nullptr : m_connection->peerLink();
    if (!server && (!link || !m_peerStream))
        return;
    if (!m_publishOutput)
        m_publishOutput = std::make_shared<PublishedMediaOutput>();
    uint32_t bufferTime = m_playback ? m_playback->engine().bufferTimeMs() : 0;
    if (server) {
        m_publishOutput->send(server->io(), m_serverStreamId, type, bytes, time, bufferTime);
        return;
    }
    peer::StreamPublishing flows(*link, m_peerStream);
    m_publishOutput->send(flows, m_serverStreamId, type, bytes, time, bufferTime);
}

// send(handlerName, ...args): a data message of the handler's name and the arguments, stamped
// with the publish clock, for the players of the published stream; only while publishing.
void NetStreamObject::send(pondrak::String* handlerName, pondrak::Atom* args, uint32_t count)
{
    PlayerAvmCore& core = playerCore();
    if (m_peerRole != PeerRole::None) {
        sendToPeers(handlerName, args, count);
        return;
    }
    checkedPlayback();
    if (!m_publishing || !handlerName || !onServer() || !m_serverStreamId)
        return;
    bool amf3 = m_connection->get_objectEncoding() >= 3;
    CommandBytes bytes;
    // A data message of a connection that encodes AMF 3 starts with a zero byte, then the same
    // AMF0 values.
    if (amf3)
        bytes.bytes.push_back(0);
    pondrak::serialization::Amf0Writer writer(bytes, core.toplevel());
    writer.writeAtom(handlerName->toAtom());
    for (uint32_t i = 0; i < count; ++i)
        writer.writeAtom(args[i]);
    uint8_t type = uint8_t(amf3 ? netconn::MessageType::Amf3Data : netconn::MessageType::Amf0Data);
    m_connection->sendStreamMessage(m_serverStreamId, type, bytes.bytes, publishTime());
}

bool NetStreamObject::publishesToPeers() const
{
    bool publisher = m_peerRole == PeerRole::DirectPublisher || m_peerRole == PeerRole::Group;
    return publisher && !m_publishedName.empty() && !m_peerClosed;
}

// A new publish to peers starts the sound's time base again, as one to a server does.
void NetStreamObject::restartPublishedSound()
{
    if (m_publishedMicrophone)
        m_publishedMicrophone->restart();
}

void NetStreamObject::restartPictures()
{
    if (m_publishedCamera)
        m_publishedCamera->pictures.restart();
}

// Pictures go out only once the server knows the stream, or while a stream for direct
// connections publishes a name; until then they are dropped, and the first one sent is a key
// frame.
void NetStreamObject::publishPicture(const uint8_t* pixels, int32_t width, int32_t height)
{
    bool toPeers = publishesToPeers();
    bool toServer = m_publishing && m_serverStreamId && onServer();
    if ((!toPeers && !toServer) || !m_camera || !m_publishedCamera)
        return;
    PublishedCamera& published = *m_publishedCamera;
    if (!published.pictures.encode(pixels, width, height, m_camera->camera(), toPeers ? peerClock() : publishTime(), published.message))
        return;
    if (toPeers) {
        sendToPeer(uint8_t(netconn::MessageType::Video), published.message);
        return;
    }
    sendPublishedMedia(uint8_t(netconn::MessageType::Video), published.message, publishTime());
}

} // namespace player
