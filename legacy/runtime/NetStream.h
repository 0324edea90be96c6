#pragma once

// The legacy NetStream (class 2101 in natives/NetStreamNatives.cpp): a stream of a legacy
// NetConnection. On a server's connection it asks the server for a stream id ("createStream")
// and sends its commands (play, pause, seek, receiveAudio ...) and data on that id, held until
// the id is known; it publishes under a name what the player's camera and microphone capture
// (attachVideo, attachAudio) and the data it sends; the server's statuses go to the object's "onStatus" (an error nobody heard to
// System.onStatus), its script data to the handler each names ("onMetaData" ...), and its media
// to what plays it. Media is played by the player (`NetStreamMediaHost`, over its stream engine);
// without one the stream still counts what arrives and keeps the time of the newest media. On a
// null connection the stream plays local files through that host alone. On a peer-to-peer
// connection a stream plays a peer's direct stream (by its peer ID), publishes a name to the peers
// that play it (made for "directConnections"), serves one such peer (made by the connection for
// each peer that opens a stream towards this end), or publishes and plays a name over a group it
// joins by the group's specifier: NetStreamPeers.cpp.

#include "legacy/core/ScriptAtom.h"
#include "media/sound/SoundXform.h"
#include "net/peer/adapter/DirectPublishing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netconn {
class MediaTag;
class PublishQueueHost;
}

namespace peer {
class StreamPublishing;
struct AdapterStream;
class NetGroupHandle;
class RtmfpConnectionAdapter;
}

namespace legacy {

class CameraDevice;
class CorePlayer;
class MicrophoneDevice;
class NetConnection;
class ScriptObject;
class ScriptObjectHandle;
class VideoSource;

// What a stream's media player tells the stream: statuses of its own (buffer full and empty,
// a file not found ...) and script data whose time has come.
class NetStreamMediaEvents {
public:
    virtual void mediaStatus(const char* code, const char* level, const std::string& description) = 0;
    virtual void mediaData(const uint8_t* payload, uint32_t length) = 0;
    // Where published media goes: the connection's transport, or over "rtmfp:" the flows of the
    // server's stream (null once it is gone), and the stream's id while it publishes on a stream
    // the server named (0 otherwise: nothing goes).
    virtual netconn::PublishQueueHost* transport() = 0;
    virtual uint32_t publishingStreamId() = 0;
    // A stream that publishes to peers takes its coded media itself, stamped on the publish clock,
    // and hands it to each peer that wants it; its media goes to no transport.
    virtual bool publishesToPeers() = 0;
    virtual void sendToPeers(uint8_t type, const std::vector<uint8_t>& bytes, uint32_t publishTimeMs) = 0;

protected:
    ~NetStreamMediaEvents() = default;
};

// The figures of a stream's info object (bytes and bytes per second; buffer lengths in seconds).
struct StreamStatistics {
    double currentBytesPerSecond { 0 };
    double byteCount { 0 };
    double maxBytesPerSecond { 0 };
    double audioBytesPerSecond { 0 };
    double audioByteCount { 0 };
    double videoBytesPerSecond { 0 };
    double videoByteCount { 0 };
    double dataBytesPerSecond { 0 };
    double dataByteCount { 0 };
    double playbackBytesPerSecond { 0 };
    double droppedFrames { 0 };
    double audioBufferByteLength { 0 };
    double videoBufferByteLength { 0 };
    double dataBufferByteLength { 0 };
    double audioBufferLength { 0 };
    double videoBufferLength { 0 };
    double dataBufferLength { 0 };
    // A stream over TCP measures no round trip and loses nothing.
    double SRTT { 0 };
    double audioLossRate { 0 };
    double videoLossRate { 0 };
};

// The player's playing of one stream's media.
class NetStreamMedia {
public:
    virtual ~NetStreamMedia() = default;
    // A server's stream starts at startMs (its messages follow through receiveMessage).
    virtual void playFromServer(uint32_t startMs, const std::string& name) = 0;
    // A local file of a null connection's stream; false when it may not be read.
    virtual bool playFile(const std::string& url) = 0;
    virtual void receiveMessage(std::unique_ptr<netconn::MediaTag> message) = 0;
    virtual void restartAt(uint32_t ms) = 0;
    virtual void endOfServerData() = 0;
    virtual void pause(bool pause) = 0;
    // A seek of a local file (a server's stream is moved by the server).
    virtual void seek(int32_t ms) = 0;
    virtual void setBufferTime(double seconds) = 0;
    virtual void close() = 0;
    virtual double time() = 0;
    virtual uint32_t bufferLengthMs() = 0;
    virtual double currentFps() = 0;
    virtual double bytesLoaded() = 0;
    virtual double bytesTotal() = 0;
    // The stream's decoded pictures for Video nodes; null when this player decodes none.
    virtual std::shared_ptr<VideoSource> videoSource() { return nullptr; }
    // The buffer's settings beyond its time, in milliseconds (a time set in seconds: negative or
    // NaN is 0), and what the stream decoded and holds; a media player without a buffer of
    // played media or decoders keeps none of them.
    enum class BufferSetting { MaxPauseBufferTime, BackBufferTime, BufferTimeMax };
    virtual uint32_t bufferSettingMs(BufferSetting) { return 0; }
    virtual void setBufferSetting(BufferSetting, double /*seconds*/) { }
    virtual bool inBufferSeek() { return false; }
    virtual void setInBufferSeek(bool) { }
    // The span of media decoded ahead or waiting to be heard.
    virtual uint32_t liveDelayMs() { return 0; }
    // Played media kept for seeking back.
    virtual uint32_t backBufferLengthMs() { return 0; }
    virtual uint32_t decodedFrames() { return 0; }
    // The video codec of the stream's pictures, and the sound format of its audio (0: none yet).
    virtual uint32_t videoCodec() { return 0; }
    virtual uint32_t audioCodec() { return 0; }
    // A step of frames inside what the buffer holds: the time stepped to in milliseconds, or -1
    // when the buffer cannot serve it (a media player without a buffer of played media never can).
    virtual int64_t stepInBuffer(int32_t /*frames*/) { return -1; }
    // What the stream's info object reads: bytes received by kind with their rates, the rates of
    // all and of what was played, the pictures dropped and what the buffer holds by kind. False
    // from a media player that does not measure them.
    virtual bool statistics(StreamStatistics&) { return false; }
    // Once per network step.
    virtual void step() = 0;
    // The volume and pan the stream's sound plays with (the sound transform of the clip that plays
    // it, identity while none does).
    virtual void setSoundTransform(const glimt::sound::SoundXform&) { }

    // Publishing. While the stream publishes, the camera's pictures go out as coded video (every
    // picture for a negative snapshot time, a single one for 0, else one each time that many
    // milliseconds passed) and the microphone's packets as audio, stamped on the publish clock.
    // Null detaches. False when this player cannot publish the device.
    virtual bool attachCamera(CameraDevice*, int32_t /*snapshotMilliseconds*/) { return false; }
    virtual bool attachMicrophone(MicrophoneDevice*) { return false; }
    // A publish began (its clock starts, its first picture is a key frame, playing stops) or
    // ended.
    virtual void setPublishing(bool) { }
    // The next picture published is a key frame (a peer started to watch).
    virtual void restartPublishedPictures() { }
    // Milliseconds on the publish clock.
    virtual uint32_t publishTime() { return 0; }
};

class NetStreamMediaHost {
public:
    virtual ~NetStreamMediaHost() = default;
    virtual std::unique_ptr<NetStreamMedia> createMedia(NetStreamMediaEvents& events) = 0;
};

// Milliseconds of the steady clock, which messages to peers are stamped against.
uint64_t steadyNowMs();

class NetStream final : public NetStreamMediaEvents {
public:
    NetStream(CorePlayer& player, NetConnection& connection, ScriptObject& object);
    ~NetStream();
    NetStream(const NetStream&) = delete;
    NetStream& operator=(const NetStream&) = delete;

    // The object, or null once it died.
    ScriptObject* object() const;
    NetConnection& connection() const { return *m_connection; }
    NetStreamMedia* media() const { return m_media.get(); }
    // What plays the stream's media (null: nothing does).
    void setMedia(std::unique_ptr<NetStreamMedia> media);
    // The server's id of the stream; 0 while it is not known.
    uint32_t streamId() const { return m_streamId; }
    bool isClosed() const { return m_closed; }
    // What the stream is on a peer-to-peer connection: it plays a peer's direct stream, publishes
    // to the peers that play it, serves one such peer (a subscriber), or publishes and plays over
    // a group.
    enum class PeerRole { None, Player, DirectPublisher, Subscriber, Group };
    PeerRole peerRole() const { return m_peerRole; }
    // The adapter record of a stream on a peer-to-peer connection (null for others, and once the
    // stream or its peer ended); its id is the stream's.
    peer::AdapterStream* peerStream() const { return m_peerStream; }
    void setPeerStream(peer::AdapterStream* record, uint32_t id, PeerRole role);
    // A subscriber made by the connection holds its object: nobody else does until the publisher's
    // onPeerConnect or the connection's status hands it to the script.
    void holdObject(ScriptObject& object);
    // The publisher that serves this subscriber (null: none yet); the published name.
    NetStream* publisher() const { return m_publisher; }
    const std::string& publishedName() const { return m_publishedName; }
    // The stream goes: subscribers it served wait for another publisher.
    void forgetPublisher(const NetStream& gone);
    // A subscriber leaves the publisher that serves it.
    void leavePublisher();
    // The handle of the group a stream over a group joined (null: the join failed).
    void setGroupHandle(peer::NetGroupHandle* handle) { m_groupHandle = handle; }
    // The peer went, or the connection ended: the stream hears no more of it.
    void peerGone()
    {
        m_peerStream = nullptr;
        m_groupHandle = nullptr;
    }
    // The peer's ID, and the nonces of the session with it, as hexadecimal texts (empty
    // without a peer).
    std::string peerText(int32_t which) const;

    // The server's answer to createStream (201): the id, or 0 for a refusal, which ends the
    // commands held with "NetStream.Play.Failed".
    void streamCreated(uint32_t id);
    // call(name, ...args) of the stream (202): a command of the server's stream, or on a null
    // connection what the media player does of it (play, pause, seek).
    void call(const std::string& name, const ScriptAtom* args, int32_t count);
    // send(handler, ...args): a data message of the published stream.
    void send(const ScriptAtom* args, int32_t count);
    // attachAudio(microphone) and attachVideo(camera, snapshotMilliseconds): the device's capture
    // is published; null (or no value) detaches, an object of another kind changes nothing.
    // False when the player cannot publish the device.
    bool attachMicrophone(const ScriptAtom* value);
    bool attachCamera(const ScriptAtom* value, const ScriptAtom* snapshotMilliseconds);
    bool isPublishing() const { return m_publishing; }
    // step(frames) (453): a step inside what the buffer holds.
    void stepFrames(int32_t frames);
    // attach(connection) (345): the stream moves to another connection.
    void moveTo(NetConnection& connection);
    void setBufferTime(double seconds);
    double bufferTime() const { return m_bufferTime; }
    // Whether a progressive play asks for the policy file of the media's server.
    bool checkPolicyFile() const { return m_checkPolicyFile; }
    void setCheckPolicyFile(bool check) { m_checkPolicyFile = check; }
    // close(): the server's stream goes ("closeStream"), the media stops.
    void close();

    // What the connection routes to the stream: its commands, data and media, and the user
    // control events that name it.
    void receive(std::unique_ptr<netconn::MediaTag> message);
    void receiveControl(const netconn::MediaTag& message);
    // Once per network step.
    void step();

    double time() const;
    double bufferLength() const;
    double currentFps() const;
    double bytesLoaded() const;
    double bytesTotal() const;
    // The media bytes and messages that arrived from the server.
    uint64_t mediaBytesReceived() const { return m_mediaBytes; }
    uint32_t mediaMessagesReceived() const { return m_mediaMessages; }

    // Dispatches a status on the object.
    void dispatchStatus(const char* code, const char* level, const std::string& description = std::string());

    // NetStreamMediaEvents
    void mediaStatus(const char* code, const char* level, const std::string& description) override;
    void mediaData(const uint8_t* payload, uint32_t length) override;
    netconn::PublishQueueHost* transport() override;
    uint32_t publishingStreamId() override;
    bool publishesToPeers() override;
    void sendToPeers(uint8_t type, const std::vector<uint8_t>& bytes, uint32_t publishTimeMs) override;

    // Values read from one command or data message at most.
    static constexpr int kMaxMessageValues = 64;
    // Commands held while the server's id is not known.
    static constexpr size_t kMaxHeldCommands = 64;

private:
    void sendCommand(const std::vector<uint8_t>& bytes);
    // A command's AMF0 bytes: the name, transaction 0, null, then the values.
    std::vector<uint8_t> commandBytes(const std::string& name, const ScriptAtom* args, int32_t count);
    void handleServerCommand(const uint8_t* payload, uint32_t length);
    // Calls the object's handler named by a data message's first value with the others.
    void callDataHandler(const uint8_t* payload, uint32_t length);
    void callLocally(const std::string& name, const ScriptAtom* args, int32_t count);
    // publish(name, type), or publish(false) to stop.
    void publish(const ScriptAtom* args, int32_t count);
    // The empty audio message that tells the server's players the sound stopped or changed.
    void sendSoundBreak();
    // A status info object {code, level, description (when there is one)}.
    ScriptAtom statusInfo(const char* code, const char* level, const std::string& description);
    // The AMF0 bytes of values.
    std::vector<uint8_t> valueBytes(const ScriptAtom* args, int32_t count);

    // play(name, start, length, reset) on a peer's stream: the arguments go as given (the
    // publisher checks them) and its media come live.
    void playFromPeer(const ScriptAtom* args, int32_t count);

    // Publishing to peers (NetStreamPeers.cpp). publish(name) of a stream made for direct
    // connections, publish(false) to stop.
    void publishToPeers(const ScriptAtom* args, int32_t count);
    // The published name is given up: its subscribers hear so and wait for another publisher, and
    // the stream reports "NetStream.Unpublish.Success" (also as it closes).
    void unpublish();
    std::vector<NetStream*> subscribers() const;
    // The publisher's onPeerConnect decides (only false refuses).
    bool askPeerConnect(NetStream& subscriber);
    void acceptSubscriber(NetStream& subscriber, const std::string& askedName);
    bool dropSubscriber(NetStream& subscriber);
    // A message of the publisher to each subscriber that wants it, on the subscriber's clock, or
    // over the group of a stream over a group.
    void sendToSubscribers(uint8_t type, const std::vector<uint8_t>& bytes, uint64_t sentAtMs);
    // Over a group: publish(name) and publish(false), play(name) and play(a Boolean) to stop. The
    // adapter of the joined group, null once the stream closed or without a group.
    void publishToGroup(const ScriptAtom* args, int32_t count);
    void playFromGroup(const ScriptAtom* args, int32_t count);
    peer::RtmfpConnectionAdapter* groupAdapter() const;
    // A message on the stream's own flows to its peer, stamped on its clock.
    void sendToPeer(uint8_t type, const std::vector<uint8_t>& bytes, uint64_t sentAtMs);
    void sendPeerStatus(const char* code, const char* level, const std::string& description);
    // What the subscriber's peer asks: its play, the media it wants, pause, close; false for a
    // command that is none of them.
    bool handleSubscriberCommand(const std::vector<ScriptAtom>& values);
    void subscriberPlay(const std::vector<ScriptAtom>& values);
    void subscriberPause(const ScriptAtom* wish);

    CorePlayer& m_player;
    NetConnection* m_connection;
    peer::AdapterStream* m_peerStream { nullptr };
    // The flows of a server's stream over "rtmfp:" as the way out of what it publishes.
    std::unique_ptr<peer::StreamPublishing> m_serverFlows;
    PeerRole m_peerRole { PeerRole::None };
    peer::NetGroupHandle* m_groupHandle { nullptr };
    // A subscriber's own object, held while the connection keeps the stream.
    RCScriptAtom m_heldObject;
    // Publishing to peers: the name published ("/name"), and when the publish began (ms of the
    // steady clock, which the stream's messages to peers are stamped against).
    std::string m_publishedName;
    uint64_t m_publishStartMs { 0 };
    // A subscriber: its publisher, the name it plays ("/name") and what it wants.
    NetStream* m_publisher { nullptr };
    std::string m_playedName;
    peer::SubscriberWishes m_wishes;
    // The stream's clock for its messages to its peer starts when the stream was made.
    uint64_t m_peerClockStartMs { 0 };
    ScriptObjectHandle* m_handle { nullptr };
    std::unique_ptr<NetStreamMedia> m_media;
    uint32_t m_streamId { 0 };
    bool m_creating { false };
    bool m_closed { false };
    bool m_publishing { false };
    bool m_checkPolicyFile { false };
    // The devices published (owned by the player's capture host).
    CameraDevice* m_camera { nullptr };
    MicrophoneDevice* m_microphone { nullptr };
    double m_bufferTime { 0.1 };
    std::vector<std::vector<uint8_t>> m_heldCommands;
    // The server's seek asked for, followed when the server reports it (unless the buffer served
    // it: a step).
    uint32_t m_seekMs { 0 };
    bool m_seekServedInBuffer { false };
    // Paused by a pause command (a stream moved to another connection tells its server).
    bool m_paused { false };
    // Without a media player: the newest media time (ms) and what arrived.
    uint32_t m_newestMediaMs { 0 };
    uint64_t m_mediaBytes { 0 };
    uint32_t m_mediaMessages { 0 };
};

} // namespace legacy
