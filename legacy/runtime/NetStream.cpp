#include "legacy/runtime/NetStream.h"

#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/Amf0Writer.h"
#include "legacy/runtime/CaptureDevices.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/PeerLink.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/NetConnectionIO.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace legacy {

namespace {

// User control events of a stream: all of it was sent, or nothing more comes for now.
constexpr uint16_t kStreamEndEvent = 1;
constexpr uint16_t kStreamDryEvent = 2;

// Milliseconds of a time in seconds, for the server: what is no time is 0.
uint32_t streamMilliseconds(double seconds)
{
    double ms = seconds * 1000;
    if (std::isnan(ms) || ms < 0)
        return 0;
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
}

ScriptAtom streamNumber(CorePlayer& player, double value)
{
    ScriptAtom atom;
    atom.initNumber(&player, value);
    return atom;
}

bool isNamed(const std::string& name, const char* expected) { return strcasecmp(name.c_str(), expected) == 0; }

} // namespace

NetStream::NetStream(CorePlayer& player, NetConnection& connection, ScriptObject& object)
    : m_player(player)
    , m_connection(&connection)
    , m_handle(object.getHandle())
{
}

std::string NetStream::peerText(int32_t which) const
{
    PeerLink* link = m_connection->peerLink();
    if (!link || m_closed || which < 0 || which > 2)
        return std::string();
    return link->streamText(m_peerStream, peer::AdapterLink::StreamText(which));
}

void NetStream::playFromPeer(const ScriptAtom* args, int32_t count)
{
    if (m_media)
        m_media->playFromServer(0, count > 0 ? textOfValue(&m_player, args[0]) : std::string());
    m_paused = false;
    sendCommand(commandBytes("play", args, count < 4 ? count : 4));
}

void NetStream::setMedia(std::unique_ptr<NetStreamMedia> media)
{
    m_media = std::move(media);
    if (m_media)
        m_media->setBufferTime(m_bufferTime);
}

NetStream::~NetStream()
{
    if (m_media)
        m_media->close();
}

ScriptObject* NetStream::object() const
{
    return m_handle ? m_handle->resolve(ScriptObjectHandle::Check::Skip) : nullptr;
}

void NetStream::streamCreated(uint32_t id)
{
    m_creating = false;
    if (m_closed)
        return;
    if (!id) {
        m_heldCommands.clear();
        dispatchStatus("NetStream.Play.Failed", "error");
        return;
    }
    bool announced = m_streamId == id;
    m_streamId = id;
    if (!announced)
        m_connection->setStreamBufferLength(id, streamMilliseconds(m_bufferTime));
    std::vector<std::vector<uint8_t>> held;
    held.swap(m_heldCommands);
    for (const std::vector<uint8_t>& command : held)
        m_connection->sendStreamMessage(id, uint8_t(netconn::MessageType::Amf0Command), command);
}

std::vector<uint8_t> NetStream::commandBytes(const std::string& name, const ScriptAtom* args, int32_t count)
{
    Amf0Writer writer(&m_player, false);
    ScriptAtom nameAtom;
    nameAtom.initString(&m_player, name.c_str(), m_player.calcContentVersion());
    writer.writeAtom(nameAtom, false);
    writer.writeAtom(streamNumber(m_player, 0), false);
    ScriptAtom null;
    null.setNull();
    writer.writeAtom(null, false);
    for (int32_t i = 0; i < count; ++i)
        writer.writeAtom(args[i], false);
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position());
}

std::vector<uint8_t> NetStream::valueBytes(const ScriptAtom* args, int32_t count)
{
    Amf0Writer writer(&m_player, false);
    for (int32_t i = 0; i < count; ++i)
        writer.writeAtom(args[i], false);
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position());
}

void NetStream::sendCommand(const std::vector<uint8_t>& bytes)
{
    if (m_peerRole != PeerRole::None) {
        m_connection->sendPeerMessage(*this, uint8_t(netconn::MessageType::Amf0Command), bytes, 0);
        return;
    }
    if (m_streamId) {
        m_connection->sendStreamMessage(m_streamId, uint8_t(netconn::MessageType::Amf0Command), bytes);
        return;
    }
    // Held until the server names the stream; a script that sends without end before that
    // loses the oldest.
    if (m_heldCommands.size() >= kMaxHeldCommands)
        m_heldCommands.erase(m_heldCommands.begin());
    m_heldCommands.push_back(bytes);
    if (!m_creating) {
        m_creating = true;
        m_connection->createStream(*this);
    }
}

void NetStream::call(const std::string& name, const ScriptAtom* args, int32_t count)
{
    if (m_closed)
        return;
    if (m_connection->isNullConnection()) {
        callLocally(name, args, count);
        return;
    }
    if (isNamed(name, "play") && m_peerRole == PeerRole::Player) {
        playFromPeer(args, count);
        return;
    }
    if (isNamed(name, "play") && m_peerRole == PeerRole::Group) {
        playFromGroup(args, count);
        return;
    }
    if (isNamed(name, "play")) {
        // play(name, start = -2, length = -1, reset): the server plays a live stream (start -1),
        // a recorded one (0 and more) or either (-2); times go in milliseconds.
        double start = count > 1 ? m_player.toNumber(args[1]) : -2;
        if (m_media)
            m_media->playFromServer(start > 0 ? streamMilliseconds(start) : 0, count > 0 ? textOfValue(&m_player, args[0]) : std::string());
        m_paused = false;
        std::vector<ScriptAtom> command;
        command.push_back(count > 0 ? args[0] : ScriptAtom());
        command.push_back(streamNumber(m_player, std::isnan(start) ? -2000 : start * 1000));
        command.push_back(streamNumber(m_player, count > 2 ? m_player.toNumber(args[2]) * 1000 : -1000));
        if (count > 3)
            command.push_back(args[3]);
        sendCommand(commandBytes("play", command.data(), int32_t(command.size())));
        return;
    }
    if (isNamed(name, "seek")) {
        double offset = count > 0 ? m_player.toNumber(args[0]) : 0;
        m_seekMs = streamMilliseconds(offset);
        m_seekServedInBuffer = false;
        ScriptAtom target = streamNumber(m_player, double(m_seekMs));
        sendCommand(commandBytes("seek", &target, 1));
        return;
    }
    if (isNamed(name, "publish")) {
        publish(args, count);
        return;
    }
    if (isNamed(name, "pause")) {
        // pause(flag): true pauses, false resumes; the time paused at goes with it.
        bool pausing = count > 0 && args[0].getType() != kTypeUndefined ? m_player.toBoolean(args[0]) : true;
        if (m_media)
            m_media->pause(pausing);
        m_paused = pausing;
        ScriptAtom command[2];
        command[0].initBoolean(pausing);
        command[1] = streamNumber(m_player, std::floor(time() * 1000));
        sendCommand(commandBytes("pause", command, 2));
        return;
    }
    sendCommand(commandBytes(name, args, count));
}

void NetStream::callLocally(const std::string& name, const ScriptAtom* args, int32_t count)
{
    if (!m_media) {
        m_player.raiseNotImplemented("NetStream (local files)");
        return;
    }
    if (isNamed(name, "play")) {
        if (count < 1 || args[0].isUndefinedOrNull())
            return;
        std::string url = textOfValue(&m_player, args[0]);
        // A function call written as a URL plays nothing.
        if (url.find_first_not_of(" \t\r\n") != std::string::npos
            && strncasecmp(url.c_str() + url.find_first_not_of(" \t\r\n"), "asfunction:", 11) == 0) {
            return;
        }
        // Files the media player cannot read where they are (downloads) are not played yet.
        if (!m_media->playFile(url))
            m_player.raiseNotImplemented("NetStream.play (downloads)");
        return;
    }
    if (isNamed(name, "pause")) {
        m_media->pause(count > 0 && args[0].getType() != kTypeUndefined ? m_player.toBoolean(args[0]) : true);
        return;
    }
    if (isNamed(name, "seek")) {
        double seconds = count > 0 ? m_player.toNumber(args[0]) : 0;
        m_media->seek(std::isnan(seconds) ? 0 : int32_t(std::clamp(seconds * 1000, -2147483648.0, 2147483647.0)));
        return;
    }
    // Publishing, receiveAudio and the rest need a server.
}

// publish(name, type): the stream publishes what it sends under the name; publish(false) stops.
// The server hears the call as given (the type, "live", "record" or "append", is its to read) and
// answers with the stream's statuses ("NetStream.Publish.Start", "NetStream.Publish.BadName",
// "NetStream.Unpublish.Success").
void NetStream::publish(const ScriptAtom* args, int32_t count)
{
    if (m_peerRole != PeerRole::None) {
        publishToPeers(args, count);
        return;
    }
    bool stopping = count > 0 && args[0].getType() == kTypeBoolean && !m_player.toBoolean(args[0]);
    m_publishing = !stopping;
    if (m_media)
        m_media->setPublishing(m_publishing);
    sendCommand(commandBytes("publish", args, count));
}

void NetStream::send(const ScriptAtom* args, int32_t count)
{
    // Data goes on a stream that publishes, once the server named it, stamped on the publish
    // clock; a null connection has no one to send to. A publisher to peers sends to each peer
    // it serves that is not paused.
    if (m_closed || count < 1 || !m_publishing)
        return;
    std::vector<uint8_t> payload = valueBytes(args, count);
    if (publishesToPeers()) {
        sendToSubscribers(uint8_t(netconn::MessageType::Amf0Data), payload, steadyNowMs());
        return;
    }
    if (!m_streamId)
        return;
    m_connection->sendStreamMessage(m_streamId, uint8_t(netconn::MessageType::Amf0Data), payload, m_media ? m_media->publishTime() : 0);
}

bool NetStream::attachMicrophone(const ScriptAtom* value)
{
    if (!value || value->getType() != kTypeObject || m_connection->isNullConnection()) {
        if (m_microphone) {
            m_microphone = nullptr;
            if (m_media)
                m_media->attachMicrophone(nullptr);
            sendSoundBreak();
        }
        return true;
    }
    MicrophoneDevice* microphone = m_player.captureObjects().microphoneOf(value->getObject());
    if (!microphone || microphone == m_microphone)
        return true;
    if (!m_media || !m_media->attachMicrophone(microphone))
        return false;
    bool replaced = m_microphone != nullptr;
    m_microphone = microphone;
    if (replaced)
        sendSoundBreak();
    return true;
}

bool NetStream::attachCamera(const ScriptAtom* value, const ScriptAtom* snapshotMilliseconds)
{
    if (!value || value->getType() != kTypeObject || m_connection->isNullConnection()) {
        if (m_camera) {
            m_camera = nullptr;
            if (m_media)
                m_media->attachCamera(nullptr, -1);
        }
        return true;
    }
    CameraDevice* camera = m_player.captureObjects().cameraOf(value->getObject());
    if (!camera || camera == m_camera)
        return true;
    int32_t snapshot = -1;
    if (snapshotMilliseconds) {
        double ms = m_player.toNumber(*snapshotMilliseconds);
        snapshot = std::isnan(ms) ? 0 : int32_t(std::clamp(std::trunc(ms), -1.0, 2147483647.0));
    }
    if (!m_media || !m_media->attachCamera(camera, snapshot))
        return false;
    m_camera = camera;
    return true;
}

void NetStream::sendSoundBreak()
{
    // Peers without a server wait for no end of the sound.
    if (!m_closed && m_streamId && m_peerRole == PeerRole::None)
        m_connection->sendStreamMessage(m_streamId, uint8_t(netconn::MessageType::Audio), {}, m_media ? m_media->publishTime() : 0);
}

netconn::PublishQueueHost* NetStream::transport()
{
    if (netconn::NetConnectionIO* io = m_connection->io())
        return io;
    PeerLink* link = m_connection->peerLink();
    if (m_peerRole != PeerRole::None || !m_peerStream || !link || !m_connection->isPeerServerConnection())
        return nullptr;
    // Asked at every publishing step: the stream's flows are named once for each server stream.
    if (!m_serverFlows || m_serverFlows->stream() != m_peerStream)
        m_serverFlows = std::make_unique<peer::StreamPublishing>(*link, m_peerStream);
    return m_serverFlows.get();
}

uint32_t NetStream::publishingStreamId()
{
    return m_publishing && !m_closed ? m_streamId : 0;
}

void NetStream::setBufferTime(double seconds)
{
    uint32_t before = streamMilliseconds(m_bufferTime);
    m_bufferTime = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
    if (m_media)
        m_media->setBufferTime(m_bufferTime);
    // The server already holds the length it was last told.
    if (m_streamId && streamMilliseconds(m_bufferTime) != before)
        m_connection->setStreamBufferLength(m_streamId, streamMilliseconds(m_bufferTime));
}

void NetStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_peerRole != PeerRole::None) {
        // The peer's publisher lets the stream go (there is no server to delete it); a publisher
        // lets its subscribers go, a subscriber its publisher.
        if (m_peerRole == PeerRole::Player)
            m_connection->sendPeerMessage(*this, uint8_t(netconn::MessageType::Amf0Command), commandBytes("closeStream", nullptr, 0), 0);
        unpublish();
        leavePublisher();
        m_connection->closePeerStream(*this);
        // A stream that plays a peer hears its stop.
        if (m_peerRole == PeerRole::Player)
            dispatchStatus("NetStream.Play.Stop", "status");
    } else if (m_streamId) {
        m_connection->sendStreamMessage(m_streamId, uint8_t(netconn::MessageType::Amf0Command), commandBytes("closeStream", nullptr, 0));
        ScriptAtom id = streamNumber(m_player, double(m_streamId));
        std::vector<uint8_t> command = commandBytes("deleteStream", &id, 1);
        m_connection->sendStreamMessage(0, uint8_t(netconn::MessageType::Amf0Command), command);
    }
    // The media stop before the flows of a server's stream of an "rtmfp:" connection go: what
    // waits in the publish queue goes no further. The flows go once the last commands went.
    if (m_media)
        m_media->close();
    if (m_peerRole == PeerRole::None && m_peerStream)
        m_connection->closePeerStream(*this);
    m_heldCommands.clear();
}

void NetStream::receive(std::unique_ptr<netconn::MediaTag> message)
{
    if (m_closed)
        return;
    uint8_t type = message->type();
    if (type == uint8_t(netconn::MessageType::Amf0Command)) {
        handleServerCommand(message->data(), message->dataSize());
        return;
    }
    bool media = type == uint8_t(netconn::MessageType::Audio) || type == uint8_t(netconn::MessageType::Video);
    if (!media && type != uint8_t(netconn::MessageType::Amf0Data))
        return;
    if (media) {
        m_mediaBytes += message->dataSize();
        ++m_mediaMessages;
        m_newestMediaMs = std::max(m_newestMediaMs, message->timestamp());
    }
    if (m_media) {
        m_media->receiveMessage(std::move(message));
        return;
    }
    // Without a media player script data is due as it comes.
    if (!media)
        callDataHandler(message->data(), message->dataSize());
}

void NetStream::receiveControl(const netconn::MediaTag& message)
{
    uint16_t event = uint16_t(message.payloadU8(0) << 8 | message.payloadU8(1));
    if ((event == kStreamEndEvent || event == kStreamDryEvent) && m_media)
        m_media->endOfServerData();
}

void NetStream::handleServerCommand(const uint8_t* payload, uint32_t length)
{
    std::vector<ScriptAtom> values;
    if (!readMessageValues(m_player, payload, length, size_t(kMaxMessageValues), values) || values.size() < 3 || values[0].getType() != kTypeString)
        return;
    std::string name = textOfValue(&m_player, values[0]);
    ScriptObject* self = object();
    if (!self)
        return;
    if (m_peerRole == PeerRole::Subscriber && handleSubscriberCommand(values))
        return;
    if (!isNamed(name, "onStatus")) {
        // A server calls the stream object's own handlers by plain names.
        if (name.find('/') == std::string::npos)
            callLegacyMethod(m_player, *self, name.c_str(), values.data() + 3, int32_t(values.size()) - 3, nullptr);
        return;
    }
    if (values.size() < 4 || values[3].getType() != kTypeObject)
        return;
    ScriptAtom code;
    if (m_media && m_player.getMemberByName(values[3].getObject(), "code", &code)) {
        std::string text = textOfValue(&m_player, code);
        // A step served in the buffer keeps what the buffer holds.
        if (text == "NetStream.Seek.Notify" && !m_seekServedInBuffer)
            m_media->restartAt(m_seekMs);
        else if (text == "NetStream.Play.Stop")
            m_media->endOfServerData();
    }
    dispatchStatusTo(m_player, *self, values[3]);
}

// step(frames): a step inside what the buffer holds; the server is told where the stream stands
// ("seekRaw", in milliseconds). A step the buffer cannot serve does nothing.
void NetStream::stepFrames(int32_t frames)
{
    if (m_closed || !m_media || m_connection->isNullConnection())
        return;
    int64_t target = m_media->stepInBuffer(frames);
    if (target < 0)
        return;
    m_seekMs = uint32_t(target);
    m_seekServedInBuffer = true;
    ScriptAtom position = streamNumber(m_player, double(target));
    sendCommand(commandBytes("seekRaw", &position, 1));
}

// attach(connection): both connections connected, the stream leaves its connection for the
// other (the old server is not told: that connection is usually gone); the new server names the
// stream anew when the stream next sends, and a paused stream says so first.
void NetStream::moveTo(NetConnection& connection)
{
    // A stream of peers belongs to its connection's peer-to-peer link.
    if (m_closed || !m_connection->isConnected() || !connection.isConnected() || m_peerRole != PeerRole::None || connection.peerLink())
        return;
    m_connection->handOverStream(this, connection);
    m_connection = &connection;
    m_streamId = 0;
    m_creating = false;
    m_heldCommands.clear();
    if (!m_paused || m_connection->isNullConnection())
        return;
    ScriptAtom command[2];
    command[0].initBoolean(true);
    command[1] = streamNumber(m_player, std::floor(time() * 1000));
    sendCommand(commandBytes("pause", command, 2));
}

void NetStream::callDataHandler(const uint8_t* payload, uint32_t length)
{
    std::vector<ScriptAtom> values;
    if (!readMessageValues(m_player, payload, length, size_t(kMaxMessageValues), values) || values.empty() || values[0].getType() != kTypeString)
        return;
    std::string name = textOfValue(&m_player, values[0]);
    ScriptObject* self = object();
    if (!self || name.empty() || name.find('/') != std::string::npos)
        return;
    callLegacyMethod(m_player, *self, name.c_str(), values.data() + 1, int32_t(values.size()) - 1, nullptr);
}

void NetStream::step()
{
    if (m_media && !m_closed)
        m_media->step();
}

double NetStream::time() const
{
    return m_media ? m_media->time() : m_newestMediaMs / 1000.0;
}

double NetStream::bufferLength() const
{
    return m_media ? m_media->bufferLengthMs() / 1000.0 : 0;
}

double NetStream::currentFps() const
{
    return m_media ? m_media->currentFps() : 0;
}

double NetStream::bytesLoaded() const
{
    return m_media ? m_media->bytesLoaded() : double(m_mediaBytes);
}

double NetStream::bytesTotal() const
{
    return m_media ? m_media->bytesTotal() : double(m_mediaBytes);
}

void NetStream::dispatchStatus(const char* code, const char* level, const std::string& description)
{
    if (ScriptObject* self = object())
        dispatchStatusTo(m_player, *self, statusInfo(code, level, description));
}

ScriptAtom NetStream::statusInfo(const char* code, const char* level, const std::string& description)
{
    ScriptObject* info = newStatusInfo(m_player, code, level);
    if (!description.empty()) {
        ScriptAtom text;
        text.initString(&m_player, description.c_str(), m_player.calcContentVersion());
        info->setVariableByName("description", text, 0);
    }
    ScriptAtom infoAtom;
    infoAtom.initObject(info);
    return infoAtom;
}

void NetStream::mediaStatus(const char* code, const char* level, const std::string& description)
{
    dispatchStatus(code, level, description);
}

void NetStream::mediaData(const uint8_t* payload, uint32_t length)
{
    callDataHandler(payload, length);
}

} // namespace legacy
