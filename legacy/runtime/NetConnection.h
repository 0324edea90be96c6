#pragma once

// The legacy NetConnection (class 2100 in natives/NetConnectionNatives.cpp): connections of
// legacy objects to a media server over the RTMP transport of net/connections, or to nothing
// (the null connection of local playback). Connect completes the URL against the movie's, asks
// the player's security layer, writes the connect command in AMF0 and starts the transport; the
// player's network step (pumpNetConnections) reports the transport's statuses, answers the
// connect, hands results and errors to the responders of calls, status messages to "onStatus"
// and calls from the server to the object's own methods, which it answers; the messages of a
// server's stream go to the NetStream of that id (runtime/NetStream.h), which the connection
// keeps. A URL of no media-server scheme is an HTTP gateway's: calls go as remoting batches
// (runtime/RemotingBatch.h). "rtmfp:" alone connects to peers without a server through the
// peer-to-peer adapter (runtime/PeerLink.h): its success comes from the connection's thread,
// its NetStreams play peers' direct streams by their peer IDs and publish to peers directly, and
// each peer that opens a stream towards this end gets a NetStream of its own to be served on.

#include "legacy/core/ScriptAtom.h"
#include "net/connections/rtmp/NetConnectionIO.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace peer {
struct AdapterEventRecord;
struct AdapterStream;
}

namespace legacy {

class CorePlayer;
class NetStream;
class PeerLink;
class RemotingBatch;
class ScriptObject;
class ScriptObjectHandle;

// A status info object {code, level} of a connection or stream.
ScriptObject* newStatusInfo(CorePlayer& player, const char* code, const char* level);
// Calls the target's method with the arguments (the first ends on top of the stack); whether it
// ran, and its result.
bool callLegacyMethod(CorePlayer& player, ScriptObject& target, const char* name, const ScriptAtom* args, int32_t count,
    ScriptAtom* result);
// The AMF0 values of a message, at most limit of them; false for bytes that are no values.
bool readMessageValues(CorePlayer& player, const uint8_t* payload, uint32_t length, size_t limit, std::vector<ScriptAtom>& values);
// The target's "onStatus" hears the info; an error it does not hear goes to System.onStatus.
void dispatchStatusTo(CorePlayer& player, ScriptObject& target, const ScriptAtom& info);
// _global.System, which hears the errors nobody else did (the global object when it is missing).
ScriptObject* systemObject(CorePlayer& player);

// What a connection asks of the player: the URL of the movie its code came from (connect URLs
// are completed against it), the security layer's word on a server URL, and how transports open
// (the system's sockets unless the player gives another).
class NetConnectionHost {
public:
    virtual ~NetConnectionHost() = default;
    virtual std::string movieURL() const = 0;
    virtual bool mayConnect(const std::string& url) = 0;
    virtual netconn::TransportOpener transportOpener() { return {}; }
    // Where proxy discovery requests go: empty for the local link (tests answer on loopback).
    virtual std::vector<foundation::SocketAddress> proxyDiscoveryTargets() { return {}; }
    // The relay server of peer-to-peer connections (the "RTMFPTURNProxy" setting), empty for
    // none.
    virtual std::string peerRelayHost() { return std::string(); }
};

// Completes a connect URL against the movie's (base): "rtmp:/app" takes the movie's host
// ("localhost" for a movie from a file), "rtmp::1936/app" its host and the port given; a URL of
// no known scheme is an HTTP gateway's. False for a URL that names no server ("rtmp:app").
bool resolveConnectURL(const std::string& url, const std::string& base, std::string* completed);

// One connection of a NetConnection object: its transport, the pending calls' responders and
// the transaction ids.
class NetConnection {
public:
    NetConnection(CorePlayer& player, ScriptObject& object, bool nullConnection);
    ~NetConnection();
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    bool isNullConnection() const { return m_nullConnection; }
    bool isDispatching() const { return m_dispatching; }
    bool isConnected() const { return m_connected; }
    // The URL given to connect.
    const std::string& uri() const { return m_uri; }
    // The object, or null once it died.
    ScriptObject* object() const;
    netconn::NetConnectionIO* io() const { return m_io.get(); }

    // Starts the transport with the connect command (the values after the URL given to connect
    // are its further arguments). False when the transport could not start.
    // With a discovery zone other than -1 a proxy on the local network is looked for first; the
    // connect command then says whether it carried the connection ("gpad").
    bool start(const std::string& url, const std::string& completed, const std::string& movieURL, const ScriptAtom* extra,
        int32_t extraCount, netconn::ProxyKind proxy, netconn::TransportOpener opener,
        const netconn::ProxyDiscoverySettings& discovery = {});
    // Starts a connection to peers without a server ("rtmfp:") on its own thread; its
    // "NetConnection.Connect.Success" or "NetConnection.Connect.Failed" comes with a later step.
    void startPeerToPeer(const std::string& uri, const std::string& relayHost);
    // An "rtmfp://host[:port]/app" connection: the connect command goes through the server
    // flow, and the server's answer decides the connection as an RTMP server's does. False for
    // a URL that names no server.
    bool startPeerToServer(const std::string& url, const std::string& completed, const std::string& movieURL,
        const ScriptAtom* extra, int32_t extraCount, const std::string& relayHost);
    // The peer-to-peer link, null for every other connection.
    PeerLink* peerLink() const { return m_peer.get(); }
    // Whether the "rtmfp:" connection goes through a server.
    bool isPeerServerConnection() const { return m_peer && m_peerServer; }
    // call(command, responder, ...args): queued behind the connect's answer, or, to an HTTP
    // gateway, in the current remoting batch.
    void call(const ScriptAtom* args, int32_t argc);
    // A connection to an HTTP gateway (runtime/RemotingBatch.h): connected state is not used; its
    // calls and headers go out once a step, in one request each time.
    void startRemoting(const std::string& completed);
    bool isRemoting() const { return !m_batches.empty(); }
    // addHeader(name, mustUnderstand, value) of a gateway's connection; an undefined value
    // removes the header.
    void addHeader(const ScriptAtom* args, int32_t argc);
    // The responder object of a call (null when there is none), and letting it go.
    ScriptObject* responderObject(uint32_t id) const;
    void forgetResponder(uint32_t id);
    // Queues a message of the type (a shared object's) on stream 0, behind the connect's answer.
    void sendMessage(uint8_t type, const std::vector<uint8_t>& payload);
    // Ends the transport; the object hears "NetConnection.Connect.Closed" when it was connected
    // or connecting.
    void close();
    // The network step of this connection: false once it has ended and may be deleted.
    bool pump();

    // The streams of the connection: made for a NetStream object, found by it, let go of (deleted
    // at the next step, never inside their own calls).
    NetStream* addStream(ScriptObject& object);
    // A stream of the server of an "rtmfp:" connection: a server's stream with an adapter
    // record, whose flows carry its commands and media once the server named its id.
    NetStream* addServerStreamOverPeer(ScriptObject& object);
    // A stream of a peer-to-peer connection that plays the direct stream of the peer with the ID
    // (64 hexadecimal digits); null without the link.
    NetStream* addPeerStream(ScriptObject& object, const std::string& peerId);
    // A stream of a peer-to-peer connection that publishes to peers directly; null without the
    // link.
    NetStream* addPublisherStream(ScriptObject& object);
    // A stream of a peer-to-peer connection over the group of the specifier ("G:..."), which it
    // joins at once; null without the link. The group's records for the stream (its join's
    // status) have no legacy object to go to.
    NetStream* addGroupStream(ScriptObject& object, const std::string& specifier);
    // The streams of the peer-to-peer link that are still the connection's, oldest first.
    std::vector<NetStream*> peerStreams() const;
    // A message on the flows of the stream's peer.
    void sendPeerMessage(NetStream& stream, uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp);
    // The stream's flows close and nothing more of its peer reaches it.
    void closePeerStream(NetStream& stream);
    NetStream* findStream(const ScriptObject& object) const;
    void releaseStream(NetStream* stream);
    // A stream moves to another connection (attach): it leaves this one's list (its slot is let go
    // of at the next step, as a released stream's) and joins the other's; a createStream sent
    // for it here is forgotten.
    void handOverStream(NetStream* stream, NetConnection& to);
    // Asks the server for a stream id ("createStream"); the answer reaches the stream.
    void createStream(NetStream& stream);
    // A message of a server's stream, and the buffer length the server is told of for it.
    void sendStreamMessage(uint32_t streamId, uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp = 0);
    void setStreamBufferLength(uint32_t streamId, uint32_t milliseconds);

    // Dispatches a status on the object: {code, level}; an error nobody heard goes to
    // System.onStatus. A dispatch while another runs is dropped.
    void dispatchStatus(const char* code, const char* level);
    void dispatchStatusObject(const ScriptAtom& info);
    void setConnected(bool connected);

    // Commands handled in one network step at most.
    static constexpr int kCommandsPerStep = 16;
    // Values read from one command message at most.
    static constexpr int kMaxCommandValues = 64;

private:
    struct Responder {
        uint32_t id;
        // Counted: a responder object that only the call holds lives until the answer.
        HeldScriptAtom object;
        // The stream a createStream of the connection's own was sent for.
        NetStream* stream { nullptr };
    };
    // Keeps the responder of a call under a new transaction id, which it answers.
    uint32_t addResponder(ScriptObject* responder);
    // The connected state and the object's "isConnected".
    void storeConnected(bool connected);
    bool handleCommand(const uint8_t* payload, uint32_t length);
    netconn::MediaTag* connectCommand(const std::string& url, const std::string& app, const std::string& movieURL,
        const ScriptAtom* extra, int32_t extraCount, uint32_t transaction, bool throughProxy);
    // One message of the server: shared object messages to their objects, commands (counted) to
    // the connection, the rest to streams. False for a malformed command.
    bool receiveServerMessage(std::unique_ptr<netconn::MediaTag> message, int* commands);
    // The server's end: "Closed" once it answered the connect, else "Failed".
    void serverEnded();
    // The peer-to-peer connection ends with its streams.
    void endPeer();
    void answerConnect(bool accepted, const ScriptAtom& info);
    void storeDiscoveredProxy();
    void answerCall(bool isResult, uint32_t id, const ScriptAtom& value);
    void runServerCall(const std::string& name, uint32_t id, ScriptAtom* args, int32_t count);
    void sendCommand(const std::vector<uint8_t>& bytes);
    // A message with another stream's id: to that stream, else dropped.
    void routeToStream(std::unique_ptr<netconn::MediaTag> message);
    void deleteReleasedStreams();
    // The stream of a peer-to-peer adapter record by the record's serial, while the record is
    // open and the stream was not let go of.
    NetStream* streamOfPeerRecord(uint64_t streamSerial) const;
    // What the peer-to-peer link reported since the last step; false once the connection ended.
    bool pumpPeer();
    void peerRecord(const peer::AdapterEventRecord& record);
    // Peers that opened a stream towards this end: each gets a NetStream object of its own (of
    // _global.NetStream), which the connection's status "NetStream.Connect.Success" names and
    // which a publisher serves once the peer plays its name; those beyond "maxPeerConnections" (8
    // unless the object says otherwise), and those gone before their turn, are turned away.
    void admitPeers();
    NetStream* addSubscriberStream();
    // The connection's status about one of its streams: {code, level "status", stream}.
    void dispatchStreamStatus(const char* code, NetStream& stream);
    void peerGone(uint64_t streamSerial);
    // The current batch goes out; the next calls go to a new one with the same headers. Batches
    // whose answers came are let go of.
    void sendRemoting();
    // Sent batches whose answers came are let go of.
    void pruneAnsweredBatches();

    CorePlayer& m_player;
    ScriptObjectHandle* m_handle { nullptr };
    bool m_nullConnection;
    std::unique_ptr<netconn::NetConnectionIO> m_io;
    std::list<Responder> m_responders;
    std::unique_ptr<PeerLink> m_peer;
    // The peer-to-peer connection goes through a server.
    bool m_peerServer { false };
    // Numbers of the streams that play peers, from 2 on.
    uint32_t m_peerStreamNumber { 1 };
    std::vector<std::unique_ptr<NetStream>> m_streams;
    std::vector<NetStream*> m_releasedStreams;
    // Remoting batches of a gateway's connection, the current one first.
    std::vector<std::shared_ptr<RemotingBatch>> m_batches;
    uint32_t m_nextTransactionId { 1 };
    bool m_answered { false };
    bool m_connected { false };
    bool m_dispatching { false };
    bool m_ended { false };
    std::string m_uri;
};

// The connections of a player's legacy objects, which its network step pumps.
class NetConnectionList {
public:
    NetConnection* add(std::unique_ptr<NetConnection> connection);
    // The connection of an object (the newest), or null.
    NetConnection* find(const ScriptObject& object) const;
    // The stream of a NetStream object on any connection, or null.
    NetStream* findStream(const ScriptObject& object) const;
    // Lets a connection go: it is deleted at the next step, never inside its own calls.
    void release(NetConnection* connection);
    void pumpAll();
    size_t size() const { return m_connections.size(); }

private:
    std::vector<std::unique_ptr<NetConnection>> m_connections;
    std::vector<NetConnection*> m_released;
};

} // namespace legacy
