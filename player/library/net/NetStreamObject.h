#pragma once

#include "gc/GC.h"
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

namespace player {

class CameraObject;
class CommandBytes;
class NetConnectionObject;
class PublishedCamera;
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
    void close();
    void dispose();
    void pause();
    void resume();
    void togglePause();
    void seek(double offset);
    double get_time();
    double get_bufferTime();
    void set_bufferTime(double bufferTime);
    double get_bufferLength();
    uint32_t get_bytesLoaded();
    uint32_t get_bytesTotal();
    pondrak::Atom get_client();
    void set_client(pondrak::Atom object);
    uint32_t get_objectEncoding();
    void appendBytes(pondrak::Atom bytes);
    void appendBytesAction(pondrak::String* action);
    // Publishing to the server of the stream's connection (NetStreamPublish.cpp): the name
    // ("live", "record" or "append" as the type; no name unpublishes), the camera whose
    // pictures go out encoded as Spark video, data messages for the stream's players.
    void publish(pondrak::String* name, pondrak::String* type);
    void attachCamera(pondrak::Atom camera, int32_t snapshotMilliseconds);
    void attachAudio(pondrak::Atom microphone);
    void send(pondrak::String* handlerName, pondrak::Atom* args, uint32_t count);
    // A picture of the attached camera, as it arrives on the main thread.
    void publishPicture(const uint8_t* pixels, int32_t width, int32_t height);
    bool isPublishing() const { return m_publishing; }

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
    void serverStreamCreated(uint32_t id);
    void receiveServerMessage(std::unique_ptr<netconn::MediaTag> message);
    void receiveServerControl(uint16_t event);

private:
    // Error 2154 once disposed.
    NetStreamPlayback& checkedPlayback();
    NetStreamClass* streamClass();
    void startServing();
    void stopServing();
    // The server's counterparts of play, pause, seek, bufferTime and close.
    void playOnServer(pondrak::Atom* args, uint32_t count);
    void pauseOnServer(bool pause);
    void seekOnServer(double offset);
    void closeOnServer();
    // Sends the command (no transaction, null, then the arguments) on the stream's id, or keeps
    // it until the id is known.
    void sendServerCommand(const char* name, pondrak::Atom* args, uint32_t count);
    // Handles a command or data message from the server; runs inside a script entry.
    void handleServerCall(const uint8_t* payload, uint32_t length);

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
    // The seek asked of the server, applied when it reports the seek.
    uint32_t m_serverSeekMs { 0 };
    // Commands written before the server's id for the stream was known.
    std::vector<std::unique_ptr<CommandBytes>> m_heldCommands;
    // Publishing: since when (the player's clock, in ms), and the camera whose pictures go out
    // with what encodes them.
    bool m_publishing { false };
    int32_t m_publishStart { 0 };
    grumel::GCMember<CameraObject> m_camera;
    std::shared_ptr<PublishedCamera> m_publishedCamera;
    void stopPublishing();
    void detachCamera();
    // The publish clock: milliseconds since publishing began.
    uint32_t publishTime();
};

} // namespace player
