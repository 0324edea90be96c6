#pragma once

#include "gc/GC.h"
#include "net/peer/adapter/DirectPublishing.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/security/SecurityForward.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Array/ArrayNatives.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondrak {
class String;
}

namespace netconn {
class MediaTag;
}

namespace peer {
class NetGroupHandle;
class RtmfpConnectionAdapter;
struct AdapterStream;
}

namespace neturl {
struct URLPermissionRequest;
}

namespace player {

class CameraObject;
class CommandBytes;
class NetConnectionObject;
class MicrophoneObject;
class PublishedCamera;
class PublishedMediaOutput;
class PublishedSound;
class NetStreamObject;
class PlayerAvmCore;
class NetStreamPlayback;

class NetStreamClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    // The streams that play, each stepped once per player tick (the player's idle step). A
    // listed stream keeps itself alive through its playback until it closes.
    void serviceStreams();
    PlayerAvmCore& playerCore() const;
    void startServing(NetStreamObject* stream);
    void stopServing(NetStreamObject* stream);
    bool isServing(NetStreamObject* stream);
    // Closes every stream that plays: the player ends.
    void stopAll();

private:
    // Holding the streams keeps them alive while they play.
    grumel::GCMember<pondrak::ArrayObject> m_serving;
};

// The native half of NetStream on a connection without a server: a `media::NetStreamEngine`
// behind a `NetStreamPlayback`, which plays a local file by URL, or the bytes the script
// appends after play(null), and reports to the script: "netStatus" events, and the script data
// of the media as calls on the client. The media's pictures are decoded for a Video the stream
// is attached to, its sound goes to the process mixer.
class NetStreamObject : public pondrak::PlainObject {
public:
    NetStreamObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~NetStreamObject() override;

    // Natives.
    void ctor(NetConnectionObject* connection, pondrak::String* peerID);
    // play(...args): the name (a URL, or null for appended bytes) and its checks.
    void play(pondrak::Atom* args, uint32_t count);
    void play2(pondrak::Atom param);
    // The script data at the head of the file the options name, without its media; then
    // onPlayStatus with NetStream.Play.Complete. Error 2037 on a connection with a server.
    void preloadEmbeddedData(pondrak::Atom param);
    // The stream moves to another connection of a server: both must be connected, else nothing
    // changes. The new connection gives the stream a new id; commands wait for it.
    void attach(NetConnectionObject* connection);
    void close();
    void dispose();
    void pause();
    void resume();
    void togglePause();
    void seek(double offset);
    double get_time();
    double get_bufferTime();
    void set_bufferTime(double bufferTime);
    // The volume and pan of the stream's sound: a new SoundTransform; setting one applies it to
    // the sound playing and to every sound the stream plays later (null does nothing).
    pondrak::Atom get_soundTransform();
    void set_soundTransform(pondrak::Atom transform);
    double get_bufferLength();
    double get_maxPauseBufferTime();
    void set_maxPauseBufferTime(double seconds);
    double get_bufferTimeMax();
    void set_bufferTimeMax(double seconds);
    double get_backBufferTime();
    void set_backBufferTime(double seconds);
    // Played media kept for seeks inside the buffer, in seconds: none while that is not active.
    double get_backBufferLength();
    bool get_inBufferSeek();
    void set_inBufferSeek(bool on);
    uint32_t get_videoCodec();
    uint32_t get_audioCodec();
    // The stream's settings kept for what reads them; each needs a stream not disposed (2154).
    bool get_checkPolicyFile();
    void set_checkPolicyFile(bool state);
    bool get_audioReliable();
    void set_audioReliable(bool reliable);
    bool get_videoReliable();
    void set_videoReliable(bool reliable);
    bool get_dataReliable();
    void set_dataReliable(bool reliable);
    bool get_useHardwareDecoder();
    // Error 2037 once a video message has reached the stream's decoder.
    void set_useHardwareDecoder(bool value);
    bool get_useJitterBuffer();
    void set_useJitterBuffer(bool value);
    pondrak::Atom get_videoStreamSettings();
    void set_videoStreamSettings(pondrak::Atom settings);
    // The media waiting to be played, in seconds: the span of the play buffer's pictures and
    // sounds.
    double get_liveDelay();
    // Whether the stream wants its sound (receiveAudio) or pictures (receiveVideo): told to the
    // server or peer that sends them; a stream without one plays what its file holds.
    void receiveMedia(const char* command, bool flag);
    // Pictures at this rate from the server or the publishing peer ("receiveVideo" with the
    // rate).
    void receiveVideoFPS(double rate);
    // What a publishing stream of an RTMFP connection grants the peer that plays it
    // ("|RtmpSampleAccess" at the start of the stream); ArgumentError 2154 on any other stream.
    bool get_audioSampleAccess();
    void set_audioSampleAccess(bool value);
    bool get_videoSampleAccess();
    void set_videoSampleAccess(bool value);
    // What the server or the publishing peer granted the scripts of this player: reading the
    // stream's sound and drawing its pictures. A stream without either plays local media, whose
    // origin decides.
    bool audioAccessGranted() const { return m_audioAccessGranted; }
    bool videoAccessGranted() const { return m_videoAccessGranted; }
    // The buffer length the peer playing this stream asked for (its Set Buffer Length), in
    // ms; -1 before any.
    int64_t peerBufferLengthMs() const { return m_peerBufferLengthMs; }
    bool hasRemoteSource() const { return onServer() || m_peerRole == PeerRole::Player || m_peerRole == PeerRole::Group; }
    // A script draws the pictures of a Video showing the stream (operation names the call):
    // SecurityError 2123 when they come from a server or peer that did not grant it, or from a
    // URL of another domain whose policy file did not; 2122 when such a URL was played without
    // checkPolicyFile set.
    void checkVideoSampleAccess(const char* operation);
    // The stream's "|RtmpSampleAccess" data message: the second value grants the sound, the
    // third the pictures (each only when it is true).
    void grantSampleAccess(const pondrak::Atom* values, int32_t count);
    // Streams over peer groups are not built: each raises 1001.
    double get_multicastPushNeighborLimit();
    void set_multicastPushNeighborLimit(double value);
    double get_multicastWindowDuration();
    void set_multicastWindowDuration(double value);
    double get_multicastRelayMarginDuration();
    void set_multicastRelayMarginDuration(double value);
    double get_multicastAvailabilityUpdatePeriod();
    void set_multicastAvailabilityUpdatePeriod(double value);
    double get_multicastFetchPeriod();
    void set_multicastFetchPeriod(double value);
    bool get_multicastAvailabilitySendToAll();
    void set_multicastAvailabilitySendToAll(bool value);
    // Steps a server's paused stream by frames; a stream without a server has none to ask.
    void step(int32_t frames);
    uint32_t get_bytesLoaded();
    uint32_t get_bytesTotal();
    pondrak::Atom get_client();
    void set_client(pondrak::Atom object);
    uint32_t get_objectEncoding();
    void appendBytes(pondrak::Atom bytes);
    void appendBytesAction(pondrak::String* action);
    // Statistics (NetStreamStatistics.cpp).
    pondrak::Atom get_info();
    pondrak::Atom get_multicastInfo();
    // Publishing (NetStreamPublish.cpp). A stream of an RTMP connection publishes to its server:
    // the name ("live", "record" or "append" as the type; no name unpublishes), the camera
    // whose pictures go out encoded as Spark video, data messages for the stream's players. A
    // stream made for direct connections publishes the name to the peers that play it, and
    // sends to them (NetStreamPeers.cpp); other streams of a peer-to-peer connection report
    // failure, except a server's stream of an "rtmfp:" connection through a server, which
    // publishes to that server as a stream of an RTMP connection does; a stream without a server
    // does nothing.
    void publish(pondrak::String* name, pondrak::String* type = nullptr);
    void attachCamera(pondrak::Atom camera, int32_t snapshotMilliseconds);
    void attachAudio(pondrak::Atom microphone);
    // The next picture published is a key frame: a new player starts from it.
    void restartPictures();
    void send(pondrak::String* handlerName, pondrak::Atom* args, uint32_t count);
    // A picture of the attached camera, as it arrives on the main thread.
    void publishPicture(const uint8_t* pixels, int32_t width, int32_t height);
    // One tick of a publishing stream: the attached microphone's packets captured since the
    // last tick go out while it publishes to a server or to peers, and the publish queue of a
    // server's stream reports its buffer statuses.
    void servicePublishing();
    bool isPublishing() const { return m_publishing; }
    pondrak::ArrayObject* get_peerStreams();
    pondrak::String* get_farID();
    pondrak::String* get_nearNonce();
    pondrak::String* get_farNonce();

    // Streams of a peer-to-peer connection: a publisher for direct connections, a stream that
    // plays a peer's publisher, a subscriber, the stream the connection makes for each peer
    // that connects, which the publisher of the name it plays serves, and a stream over a group,
    // which publishes or plays a multicast stream of a name.
    enum class PeerRole : uint8_t { None, DirectPublisher, Player, Subscriber, Group };
    PeerRole peerRole() const { return m_peerRole; }
    peer::AdapterStream* peerStream() const { return m_peerStream; }
    // A message from the peer (main thread).
    void receivePeerMessage(std::unique_ptr<netconn::MediaTag> message);
    // The peer closed the stream: it leaves its publisher, and its flows are gone.
    void peerGone();
    // A stream over a group was attached to a multicast stream of its name: it reports
    // "NetStream.MulticastStream.Reset" and its reception starts anew.
    void multicastReset();
    // Whether the subscriber is served by this publisher, and takes it out.
    bool dropSubscriber(NetStreamObject* subscriber);

    // Stops playing and lets go of the sound and the pictures; the stream leaves the service.
    void stopPlayback();

    // The receiver of the stream's callbacks: the client, else the stream itself.
    pondrak::ScriptObject* callbackTarget() { return m_client ? m_client.get() : this; }
    // The playback, null once disposed.
    NetStreamPlayback* playback() const { return m_playback.get(); }
    PlayerAvmCore& playerCore() const;
    // A number of its own per stream, 1, 2, 3 ... in the order of construction.
    uint64_t serialNumber() const { return m_serialNumber; }

    // A stream of a server connection. The server's id for it comes with the answer to the
    // stream's creation; a play waits for it. What the server sends for the id is routed here:
    // statuses and calls to the script, media and script data to the engine; the stream's
    // control events (begin, end) likewise.
    bool onServer() const;
    uint32_t serverStreamId() const { return m_serverStreamId; }
    // A stream of the server of an "rtmfp:" connection: its commands and media travel on flows
    // of its own (its adapter record carries the server's id for it), its server's messages
    // come back on the flows the server opens in return.
    bool isServerStreamOverPeer() const { return m_serverOverPeer; }
    void setServerPeerStream(peer::AdapterStream* record) { m_peerStream = record; }
    // The player suspended the stream in the background, or resumed it: a server's stream asks
    // its server to stop sending ("stopTransmit"), then to send again ("startTransmit").
    void transmitInBackground(bool on);
    void serverStreamCreated(uint32_t id);
    void receiveServerMessage(std::unique_ptr<netconn::MediaTag> message);
    // Once per tick of a stream that plays: a recorded stream of a server, paused while the
    // server goes on sending, asks it to hold once its buffer reaches the pause limit.
    void stepServerControl();
    // A user control event for the stream from its server or its peer: its 16-bit type, the
    // stream id (a ping: its time), then its data; one shorter than that is dropped.
    void receiveControlEvent(const netconn::MediaTag& message);
    // A stream of a peer's publisher is active while it plays it: its flow open, the
    // publisher having begun the stream for it (its Stream Begin), the play not closed. A play
    // the publisher refused, or one that failed or was closed, is not.
    bool peerPlayActive();
    // A new buffer time of an active peer stream: its buffer starts again from what arrives
    // next, and the sample access granted with the stream's start is withdrawn.
    void restartPeerBuffer();
    // The answer to a ping request: the event 7 and the request's four bytes of time.
    static std::vector<uint8_t> pingAnswer(const netconn::MediaTag& message);

private:
    // Error 2154 once disposed.
    NetStreamPlayback& checkedPlayback();
    enum class PlayKind { Media, ScriptDataOnly };
    void playURL(SecurityContext& caller, pondrak::String* name, bool checked, PlayKind kind);
    NetStreamClass* streamClass();
    void startServing();
    void stopServing();
    // The server's counterparts of play, pause, seek, bufferTime and close.
    void playOnServer(pondrak::Atom* args, uint32_t count);
    void play2ByTransition(pondrak::Atom options);
    void play2WithoutServer(pondrak::Atom options);
    // Where play2 sends the options and its plays: the server, or the peer played.
    void sendPlay2(pondrak::Atom options);
    void playOnConnection(pondrak::Atom* args, uint32_t count);
    void pauseOnServer(bool pause);
    // A recorded stream pauses or resumes here and tells the server what to do meanwhile.
    void pauseRecorded(bool pause, bool wasPaused);
    void resumeRecorded(bool wasPaused);
    // Sends "pause" in its hold form (true and the stream time): the server stops sending, and
    // its "NetStream.Pause.Notify" answer is not the script's (it heard the pause already).
    // Unless forced, only a recorded stream paused here with the server still sending asks;
    // either way the stream is no longer paused that way.
    void holdServer(bool force);
    // Sends a pause command of a recorded stream (the flag and the stream time). Each form of
    // "pause" moves the server's stream: what arrives until it begins again is dropped
    // (`sendPending`). answerSwallowed: the script does not hear the server's
    // "NetStream.Pause.Notify" answer (it heard the pause from the stream already).
    enum class PauseAnswer { Heard, Swallowed };
    void sendRecordedPause(const char* name, bool pause, PauseAnswer answer);
    // The server sends ("startTransmit") or stops sending ("stopTransmit") the stream's media;
    // a request the server already follows sends nothing.
    void setTransmit(bool on);
    void seekOnServer(double offset);
    // A seek (or step) served from the buffer: the server hears where the stream went on
    // ("seekRaw" and the target in ms) and is regulated.
    void tellServerOfSeekInBuffer(uint32_t targetMs, bool backwards);
    // After a seek served from the buffer: the server stops sending while the buffer holds far
    // more than it needs, and sends again when a recorded stream moved forward short of its
    // buffer time.
    void regulateServerAfterSeek(bool backwards);
    // play2 "switch" of a server's stream: false when the offset is not after the stream's time
    // (the script hears "NetStream.Play.Failed"); a negative offset becomes the end of what is
    // buffered (at most 3 s ahead).
    bool prepareSwitch(pondrak::Atom options);
    void closeOnServer();
    // Sends the command (no transaction, null, then the arguments) on the stream's id, or keeps
    // it until the id is known.
    void sendServerCommand(const char* name, pondrak::Atom* args, uint32_t count);
    // A command message (AMF0, or AMF3 on a connection that encodes in AMF3) from the server or
    // the peer of the stream; it makes its own script entry. Malformed messages are dropped.
    void dispatchCommand(const netconn::MediaTag& message);
    void dispatchCommandValues(pondrak::Atom* values, int32_t count);
    void receiveStatusCommand(pondrak::Atom info);

    // The peer-to-peer side (NetStreamPeers.cpp).
    void ctorOnPeerConnection(NetConnectionObject* connection, pondrak::String* peerID);
    void playFromPeer(pondrak::Atom* args, uint32_t count);
    // A command (no transaction, null, then the arguments) to the publisher a stream plays;
    // nothing for other streams.
    void sendPeerCommand(const char* name, const pondrak::Atom* args, uint32_t count);
    void closeOnPeer();
    // A stream that plays a peer pauses (or resumes) and tells the publisher to hold (or resume)
    // what it sends, whose statuses it reports; false for other streams.
    bool pauseOnPeer(bool pause);
    // Tells the publishing peer whether this player wants its sound or pictures.
    void receiveMediaOnPeer(const char* command, bool flag);
    // Writes a command (type 20, or 17 under AMF3) or data message (18, or 15) of the values
    // (head, then tail) in the connection's object encoding into m_peerBytes; its type.
    uint8_t writePeerMessage(
        uint8_t amf0Type, const pondrak::Atom* head, uint32_t headCount, const pondrak::Atom* tail, uint32_t tailCount);
    void sendToPeer(uint8_t type, const std::vector<uint8_t>& bytes);
    // The same for a message of the time given on the steady clock (peerTimeNow), stamped on
    // the clock of each stream it goes out on.
    void sendToPeerAt(uint8_t type, const std::vector<uint8_t>& bytes, uint64_t at);
    // Whether the stream publishes a name to peers now (directly or over a group).
    bool publishesToPeers() const;
    // A new publish to peers: the microphone's next packet sets the sound's time base.
    void restartPublishedSound();
    // An "onStatus" command to the peer of the stream.
    void sendPeerStatus(const char* code, const char* level, const std::string& description);
    // The peer asked to play a name (the values of its "play" command).
    void subscriberPlay(pondrak::Atom* values, int32_t count);
    // The commands a peer sends the stream that serves it ("play", "closeStream", "pause",
    // "pauseRaw", "receiveAudio", "receiveVideo"): true when the name is one of them, which is
    // never a call of the client, whatever the stream.
    bool handleSubscriberCommand(pondrak::String* name, pondrak::Atom* values, int32_t count);
    // The subscriber's pause wish (true, false, or undefined to toggle), answered with the
    // statuses of the new state.
    void subscriberPause(pondrak::Atom wish);
    // A peer's call of a handler of the client, answered when it carries a transaction.
    void answerPeerCall(pondrak::String* name, uint32_t transaction, pondrak::Atom* values, int32_t count);
    void handlePeerData(pondrak::Atom* values, int32_t count);
    // Whether the publisher's script takes the subscriber (its onPeerConnect).
    bool askPeerConnect(NetStreamObject* subscriber);
    // The subscriber starts to be served: the stream's start, then its statuses.
    void acceptSubscriber(NetStreamObject* subscriber, const std::string& name);
    void unpublish(const char* statusOwnCode);
    std::vector<NetStreamObject*> subscriberList();
    // The subscriber leaves the publisher that serves it.
    void dropFromPublishers();
    // The stream's flows close and it leaves the connection.
    void endPeerStream();
    void appendSubscriber(NetStreamObject* subscriber);
    // The milliseconds of the stream's clock since it was made, for the timestamps of its
    // messages.
    uint32_t peerClock() const;
    // Milliseconds of the steady clock that the streams' clocks count from.
    static uint64_t peerTimeNow();

    std::unique_ptr<NetStreamPlayback> m_playback;
    grumel::GCMember<NetConnectionObject> m_connection;
    grumel::GCMember<pondrak::ScriptObject> m_client;
    // The URL of the last play, kept here so that no text lives on the frames its checks leave.
    std::string m_requestedURL;
    uint64_t m_serialNumber { 0 };
    bool m_serving { false };
    bool m_disposed { false };
    uint32_t m_serverStreamId { 0 };
    bool m_creatingServerStream { false };
    // The seek asked of the server, applied when it reports the seek; none when the last seek
    // was served from the buffer (the server only hears where to go on sending from).
    uint32_t m_serverSeekMs { 0 };
    bool m_seekServedInBuffer { false };
    // Pausing a recorded stream of a server: paused here with the server still sending
    // ("pauseRaw"); the next resume keeps the buffer (a resume while playing asked for that);
    // a resume was asked of the server, whose Stream Begin then keeps what is buffered; the
    // server's "NetStream.Pause.Notify" answers still to be swallowed.
    bool m_smartPaused { false };
    bool m_resetOnResume { false };
    bool m_resumeSent { false };
    uint32_t m_pauseNotifySkips { 0 };
    // A pause or seek dropped the buffer: the next resume restarts decoding. The last transmit
    // command asked the server to stop sending.
    bool m_bufferFlushed { false };
    bool m_transmitStopped { false };
    // Commands written before the server's id for the stream was known, each in the framing of
    // its connection's encoding.
    struct HeldCommand {
        std::unique_ptr<CommandBytes> bytes;
        NetConnectionObject::CommandFraming framing;
    };
    std::vector<HeldCommand> m_heldCommands;
    // Publishing: since when (the player's clock, in ms), and the camera whose pictures go out
    // with what encodes them.
    bool m_publishing { false };
    bool m_checkPolicyFile { false };
    bool m_audioReliable { true };
    bool m_videoReliable { true };
    bool m_dataReliable { false };
    bool m_useHardwareDecoder { true };
    bool m_useJitterBuffer { false };
    bool m_sendAudioSampleAccess { false };
    bool m_sendVideoSampleAccess { false };
    bool m_audioAccessGranted { false };
    int64_t m_peerBufferLengthMs { -1 };
    bool m_videoAccessGranted { false };
    // The URL named by the last refusal of sample access, kept out of the frames its throw leaves.
    std::string m_refusedURL;
    // Whether the calling code may read the pictures of the URL played last (kAccessAllowed;
    // 0 while its policy file is asked, or without one; a refusing verdict), asked at the play
    // with checkPolicyFile (m_policyChecked) or from the domains alone.
    void decideDataAccess(SecurityContext& caller);
    int32_t m_dataVerdict { 1 };
    bool m_policyChecked { false };
    std::shared_ptr<neturl::URLPermissionRequest> m_dataPolicy;
    // Streams over a group (NetStreamGroups.cpp): the group joined for the stream, its publish
    // and play, and its multicast settings by selector (0 without a group).
    void joinStreamGroup(NetConnectionObject* connection, pondrak::String* specifier);
    peer::RtmfpConnectionAdapter* groupAdapter() const;
    void publishToGroup(pondrak::String* name);
    void playFromGroup(pondrak::Atom* args, uint32_t count);
    double multicastSetting(int32_t selector);
    void setMulticastSetting(int32_t selector, double value);
    // Stream check, then the stream must publish on an RTMFP connection (ArgumentError 2154).
    void checkPublishingToPeers();
    int32_t m_publishStart { 0 };
    grumel::GCMember<CameraObject> m_camera;
    std::shared_ptr<PublishedCamera> m_publishedCamera;
    // The microphone whose sound goes out, and the packets its capture thread hands over.
    grumel::GCMember<MicrophoneObject> m_microphone;
    std::shared_ptr<PublishedSound> m_publishedMicrophone;
    // With a buffer time, audio and video wait in the publish queue, which the connection's
    // writer pulls from.
    std::shared_ptr<PublishedMediaOutput> m_publishOutput;
    void stopPublishing();
    void detachCamera();
    void detachMicrophone();
    // An audio or video message the stream publishes to its server: through the publish queue
    // when the stream has a buffer time, else straight to the connection.
    void sendPublishedMedia(uint8_t type, const std::vector<uint8_t>& bytes, uint32_t time);
    // The publish queue leaves the connection's writer, dropping what waits in it.
    void releasePublishQueue();
    // publish and send of a stream of a peer-to-peer connection (NetStreamPeers.cpp): a publisher
    // for direct connections publishes to the peers that play the name, and sends to them; a
    // stream that plays a peer sends to it.
    void publishToPeers(pondrak::String* name);
    void sendToPeers(pondrak::String* handler, pondrak::Atom* args, uint32_t count);
    // The publish clock: milliseconds since publishing began.
    uint32_t publishTime();

    PeerRole m_peerRole { PeerRole::None };
    // The adapter's record of the stream, owned by the connection's link.
    peer::AdapterStream* m_peerStream { nullptr };
    // The group of a stream over a group, owned by the connection's adapter.
    peer::NetGroupHandle* m_groupHandle { nullptr };
    // The name published, with its leading "/"; the name a subscriber plays.
    std::string m_publishedName;
    std::string m_playedName;
    // A publisher's subscribers.
    grumel::GCMember<pondrak::ArrayObject> m_subscribers;
    peer::SubscriberWishes m_subscriberWishes;
    bool m_peerClosed { false };
    bool m_serverOverPeer { false };
    // The message being written to a peer.
    std::unique_ptr<CommandBytes> m_peerBytes;
    uint64_t m_peerClockStart { 0 };
};

} // namespace player
