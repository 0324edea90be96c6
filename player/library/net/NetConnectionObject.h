#pragma once

#include "gc/GC.h"
#include "player/security/SecurityForward.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netconn {
class MediaTag;
class RemotingEnvelope;
}

namespace pondrak {
class ArrayObject;
class String;
}

namespace peer {
class RtmfpConnectionAdapter;
struct AdapterEventRecord;
struct AdapterStream;
}

namespace player {

class NetGroupObject;
class PeerConnectionLink;
class PlayerAvmCore;
class RemotingLoad;
class NetConnectionObject;
class NetStreamObject;
class ResponderObject;
class RtmpConnection;
class ServerCommandChannel;
class SharedObjectChannel;
struct ServerAddress;

class NetConnectionClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    // Taken by each new connection; any value is accepted here.
    uint32_t get_defaultObjectEncoding();
    void set_defaultObjectEncoding(uint32_t version);

    // The connections to a server are kept here while their transports live, so that what
    // arrives finds them even when no script holds them; each player tick services them.
    void startServing(NetConnectionObject* connection);
    void stopServing(NetConnectionObject* connection);
    void serviceConnections();
    // Peer-to-peer connections are listed while their links live, for network changes and
    // for the ticks that send their publishing streams' sound.
    void addPeerConnection(NetConnectionObject* connection);
    void removePeerConnection(NetConnectionObject* connection);
    // The system's network changed: each connection to a server or to peers reports
    // "NetConnection.Connect.NetworkChange" and checks its transport.
    void networkChanged();
    // Whether any connection would hear a network change.
    bool hasNetworkConnections() const;

private:
    uint32_t m_defaultObjectEncoding { 3 };
    grumel::GCMember<pondrak::ArrayObject> m_serving;
    grumel::GCMember<pondrak::ArrayObject> m_peerConnections;
};

// The system's network changed: every connection of the player hears it (inside the player's
// entry bracket, as the native application's "networkChange" does).
void notifyNetConnectionsOfNetworkChange(PlayerAvmCore& core);
// Whether the player has connections that watch the network.
bool hasNetworkConnections(PlayerAvmCore& core);

// The native half of NetConnection. A connection made with a null command has no server: it is
// connected at once and serves the local playback of its streams. A connection to an RTMP
// server (rtmp:, and rtmps: over TLS) runs its transport on a thread of its own
// (RtmpConnection); each player tick delivers the statuses, call results and server calls that
// arrived. "rtmfp:" alone makes a peer-to-peer connection without a server
// (`PeerConnectionLink`), connected when its "NetConnection.Connect.Success" arrives; its
// NetStreams reach peers directly (NetConnectionPeers.cpp, NetStreamPeers.cpp). Any other
// URL (http:, https:, or relative) names a remoting gateway: the connection stays unconnected
// and holds no transport; the calls and headers of each frame travel in one envelope posted to
// the gateway at the next tick (NetConnectionRemoting.cpp). "rtmpt:" (and "rtmps:" without the
// proxy type "best") reach the server through an RTMPT tunnel; the proxy types "CONNECT",
// "best" and "CONNECTOnly" also try it through an HTTP CONNECT proxy. "rtmfp://host/app"
// connects through that server: the connection's commands go on the server flow, and its
// server's streams (a NetStream made with "connectToVDR" or nothing) are made with
// "createStream" and carry their commands and media on flows of their own.
class NetConnectionObject : public pondrak::PlainObject {
public:
    NetConnectionObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~NetConnectionObject() override;

    // connect(command, ...rest): the checks of the command, then a connection without a server
    // for null, reported by "NetConnection.Connect.Success" before the call returns; for a
    // server URL the connect command with the arguments goes out and the answer comes as a
    // status in a later tick.
    void connect(pondrak::String* command, pondrak::Atom* args = nullptr, uint32_t argc = 0);
    // call(command, responder, ...rest) on a server connection; nothing on one without a server.
    void call(pondrak::String* command, ResponderObject* responder, pondrak::Atom* args, uint32_t argc);
    // addHeader(name, mustUnderstand, value) on a connection to a remoting gateway: the header
    // goes with every later envelope; an undefined value removes it. Nothing on other kinds.
    void addHeader(pondrak::String* name, bool mustUnderstand, pondrak::Atom value);
    // Reports "NetConnection.Connect.Closed" when connected or calling a gateway; a gateway's
    // queued calls still go, and its closing status (level "status", empty texts) follows.
    void close();
    // Whether the connection calls a remoting gateway over HTTP.
    bool isRemoting() const { return m_remoting != nullptr; }
    // What a gateway request ended with: the response's bytes, or the failure's HTTP status (0
    // for none), or the sandbox's refusal. The load is done with afterwards.
    void remotingAnswered(RemotingLoad& load, const std::vector<uint8_t>& response);
    void remotingFailed(RemotingLoad& load, int httpStatus);
    void remotingProhibited(RemotingLoad& load);
    // An answer that came another way than through a request of this connection (the remoting
    // fuzz target's inputs): it goes where the answer to an envelope sent now would go. Called
    // inside the player's entry bracket, as the URL streams' answers are.
    void readGatewayAnswer(const std::vector<uint8_t>& response);
    // Whether the connection has no server (connected with a null command).
    bool isServerless() const { return m_connected && !m_server && !m_peer; }
    // Whether the connection is a peer-to-peer ("rtmfp:") one.
    bool isPeerToPeer() const { return m_peer; }
    // A status of the peer-to-peer connection, on the main thread.
    void peerStatus(const char* code, const char* level);
    // The peer-to-peer connection went away with its player.
    void forgetPeer(PeerConnectionLink* link);
    // Whether the "rtmfp:" connection goes through a server.
    bool isPeerServerConnection() const { return m_peer && m_peerServer; }
    // What the "rtmfp:" connection's server sent on the connection's own flows, and the end of
    // the server flow (main thread).
    void peerServerMessage(std::unique_ptr<netconn::MediaTag> message);
    void peerServerLost();
    // The peer-to-peer connection, or null.
    PeerConnectionLink* peerLink() const { return m_peer; }
    // Streams of the peer-to-peer connection (main thread). A stream joins the connection's
    // list, which keeps it alive until it closes, and gets its adapter record.
    peer::AdapterStream* addPeerStream(NetStreamObject* stream);
    void removePeerStream(NetStreamObject* stream);
    // The stream joins the list (once) without a record of its own.
    void listPeerStream(NetStreamObject* stream);
    // A server's stream that gave its id back leaves the list, and its record's flows close
    // once what was queued on them went; its next id comes with a new record.
    void releasePeerStream(NetStreamObject* stream, peer::AdapterStream* record);
    std::vector<NetStreamObject*> peerStreamObjects();
    // Numbers of the streams that play peers, from 2 on (1 is a direct publisher's).
    uint32_t nextPeerStreamNumber() { return ++m_peerStreamNumber; }
    // While the connection makes the stream of an incoming peer.
    bool isAdmittingPeer() const { return m_admitting; }
    // The subscribers no publisher serves (unconnectedPeerStreams).
    void addUnconnected(NetStreamObject* stream);
    void removeUnconnected(NetStreamObject* stream);
    // What the link delivers on the main thread: a message of a stream, peers waiting to be
    // admitted, a stream whose peer went.
    void peerMessage(uint64_t streamSerial, std::unique_ptr<netconn::MediaTag> message);
    void admitPeerStreams();
    // One tick of the streams that publish to peers: their microphones' packets go out.
    void servicePeerPublishing();
    void peerStreamGone(uint64_t streamSerial);
    // The groups of the peer-to-peer connection (main thread): listed while joined, which keeps
    // them alive; the link's records for a group reach it only while it is listed.
    void addGroup(NetGroupObject* group);
    void removeGroup(NetGroupObject* group);
    void peerRecord(const peer::AdapterEventRecord& record);
    void streamRecord(const peer::AdapterEventRecord& record);
    // The server connection, or null.
    RtmpConnection* server() const { return m_server.get(); }
    // What remote shared objects send their messages through: the server connection, or the
    // channel a test installed; null without either.
    SharedObjectChannel* sharedObjectChannel() const;
    void setSharedObjectChannel(SharedObjectChannel* channel) { m_sharedObjectChannel = channel; }
    // Asks the server for a stream for the NetStream; its id comes to serverStreamCreated.
    void createServerStream(NetStreamObject* stream);
    // How the commands of the connection's streams are framed: on a connection that encodes in
    // AMF3 (objectEncoding 3) as AMF3 command messages (17), whose bytes are a zero byte and then
    // the AMF0 values; otherwise as AMF0 command messages (20). The connect command itself is
    // always AMF0.
    enum class CommandFraming { Amf0, Amf3 };
    CommandFraming commandFraming() const { return m_objectEncoding >= 3 ? CommandFraming::Amf3 : CommandFraming::Amf0; }
    // Starts the bytes of a command in the framing; the message type of the framing.
    static void beginCommand(std::vector<uint8_t>& bytes, CommandFraming framing);
    static uint8_t commandType(CommandFraming framing);
    // Sends AMF bytes begun in the framing as a command of a stream, and the stream's buffer time.
    void sendStreamCommand(uint32_t streamId, std::vector<uint8_t>& bytes, CommandFraming framing);
    // Sends a message a stream publishes (data, audio, video) with its time on the stream.
    void sendStreamMessage(uint32_t streamId, uint8_t type, const std::vector<uint8_t>& bytes, uint32_t timestamp);
    void setServerBufferLength(uint32_t streamId, uint32_t milliseconds);
    // The server's answer ("_result" or "_error") to the call pending under the transaction, on
    // the connection or on a stream: the call's responder takes the value, and a failure it does
    // not take is reported to statusTarget (the connection, or that stream) when the value is an
    // object. Nothing happens for a transaction that is not pending.
    void answerCall(bool isResult, uint32_t transaction, pondrak::Atom value, pondrak::ScriptObject* statusTarget);
    // The server calls a handler of the client by its name alone (a name that looks like a path
    // reaches nothing); receiver is the object the call came to (the connection or a stream),
    // which reports a handler's error. A call with a transaction is answered on the stream id it
    // came on: "_result" with the handler's value, else "_error" with NetConnection.Call.Failed;
    // as an AMF3 command (17) when asked. args[0] is the slot of the receiver, the arguments
    // follow it.
    void runServerCall(pondrak::ScriptObject* receiver, pondrak::ScriptObject* client, pondrak::String* name,
        uint32_t transaction, pondrak::Atom* args, int32_t argc, uint32_t streamId, CommandFraming framing);
    // The stream closed: the server deletes its id, and nothing more is routed to it.
    void forgetServerStream(NetStreamObject* stream);
    // The stream leaves the connection's list without a word to the server (it moved to another
    // connection, NetStream.attach).
    void dropServerStream(NetStreamObject* stream);
    // One tick of a server connection: status codes of the transport, then what arrived; the
    // end of the transport ends the connection with its status. False once there is no server.
    bool serviceServer();
    // One message that arrived from the server, routed as a tick routes it: shared-object
    // messages to the objects bound to the connection, commands of stream 0 to the connection
    // (inside a script entry), everything else to the stream of its id. True when it was a
    // command of the connection, which a tick counts; one that could not be read ends the
    // tick's commands. Public for the message routing fuzz target, which feeds messages here.
    bool routeServerMessage(std::unique_ptr<netconn::MediaTag> message);
    // The system's network changed: "NetConnection.Connect.NetworkChange", then a server's socket
    // whose address is gone closes (the connection ends as when the server goes), and a
    // peer-to-peer connection tells its peers its new addresses.
    void networkChanged();

    bool get_connected();
    pondrak::String* get_uri();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    pondrak::Atom get_client();
    void set_client(pondrak::Atom object);
    pondrak::String* get_proxyType();
    void set_proxyType(pondrak::String* type);
    pondrak::ArrayObject* get_unconnectedPeerStreams();
    uint32_t get_maxPeerConnections();
    void set_maxPeerConnections(uint32_t count);
    double get_httpIdleTimeout();
    void _SetHTTPIdleTimeout(double timeout);

    // Members of a server session: after the connected check (which raises for a connection
    // that is not connected), what the session's transport says.
    pondrak::String* get_connectedProxyType();
    bool get_usingTLS();
    pondrak::String* get_protocol();
    pondrak::String* get_nearID();
    pondrak::String* get_farID();
    pondrak::String* get_nearNonce();
    pondrak::String* get_farNonce();

    // ArgumentError 2126 unless connected.
    void checkConnected();
    PlayerAvmCore& playerCore() const;

private:
    void reportStatus(const char* code, const char* level = "status", const char* description = "");
    // Ends the current connection of any kind, reporting "NetConnection.Connect.Closed" when it
    // was connected or called a gateway.
    void endConnection();
    void connectToServer(pondrak::String* command, pondrak::Atom* args, uint32_t argc);
    void connectToGateway(pondrak::String* command);
    void callGateway(pondrak::String* command, ResponderObject* responder, pondrak::Atom* args, uint32_t argc);
    // Posts the calls collected since the last tick as one envelope.
    void sendRemotingBatch();
    // The status a gateway's connection ends with: level "status" and empty code, description
    // and details, as a gateway's own status object would carry them.
    void reportGatewayClosed();
    // The gateway's answer, one header or body at a time; false ends the header part.
    bool dispatchGatewayHeader(RemotingLoad& load, pondrak::String* name, pondrak::Atom value, bool mustUnderstand);
    // The number of the responder a body answered, 0 for none.
    uint32_t dispatchGatewayBody(RemotingLoad& load, pondrak::String* target, pondrak::Atom value);
    // Headers the gateway sends to change the connection: its URL and the headers every later
    // request carries (credentials among them). False for other names.
    bool applyGatewayHeader(pondrak::String* name, pondrak::Atom value);
    void forgetRemotingLoad(RemotingLoad& load);
    void connectPeerToPeer(pondrak::String* command);
    void stopPeer();
    // The text of a peer-to-peer connection query, raising 1001 naming the member for others.
    pondrak::String* peerText(const char* member, std::string (peer::RtmfpConnectionAdapter::*query)());
    // Over RTMFP: the connection's thread reaches the server, and the commands go on its flows.
    void connectPeerToServer(pondrak::String* command, const ServerAddress& address, bool refused, pondrak::Atom* args, uint32_t argc);
    // Where commands go: the RTMP server's transport, the RTMFP server flow, or none.
    ServerCommandChannel* commandChannel() const;
    // A connection to a server starts: no answer yet, a new table of calls.
    void beginServerConnection();
    void writeConnectCommand(ServerCommandChannel& channel, const ServerAddress& address, pondrak::Atom* args, uint32_t argc);
    // Handles one command message from the server; false for a malformed one, which ends this
    // tick's commands. Runs inside a script entry.
    bool handleServerCommand(const uint8_t* payload, uint32_t length, bool amf3);
    void answerConnect(bool accepted, pondrak::Atom properties, pondrak::Atom info);
    // The transport ended: the connection goes with "Closed" once answered, else "Failed".
    void loseServer();
    // The shared objects bound to the connection leave it, keeping what they still have to send.
    void leaveSharedObjects();
    // A message for a stream (its id, or a control event's), to the NetStream that has the id;
    // messages for ids no stream has yet wait, a bounded number of them.
    void routeToStream(std::unique_ptr<netconn::MediaTag> message);
    NetStreamObject* streamOfId(uint32_t id);
    // A message of a server's stream of an "rtmfp:" connection, on the stream's own flows.
    void sendOverPeerStream(uint32_t streamId, uint8_t type, const std::vector<uint8_t>& bytes, uint32_t timestamp);

    NetStreamObject* peerStreamOf(uint64_t streamSerial);

    PeerConnectionLink* m_peer { nullptr };
    // The peer-to-peer connection goes through a server ("rtmfp://host/app").
    bool m_peerServer { false };
    // The streams of the peer-to-peer connection, and its subscribers no publisher serves.
    grumel::GCMember<pondrak::ArrayObject> m_peerStreams;
    grumel::GCMember<pondrak::ArrayObject> m_unconnected;
    grumel::GCMember<pondrak::ArrayObject> m_groups;
    uint32_t m_peerStreamNumber { 1 };
    bool m_admitting { false };
    bool m_connected { false };
    bool m_reporting { false };
    uint32_t m_objectEncoding { 3 };
    uint32_t m_maxPeerConnections { 8 };
    double m_httpIdleTimeout { 0 };
    grumel::GCMember<pondrak::String> m_uri;
    grumel::GCMember<pondrak::String> m_proxyType;
    grumel::GCMember<pondrak::ScriptObject> m_client;
    std::unique_ptr<RtmpConnection> m_server;
    SharedObjectChannel* m_sharedObjectChannel { nullptr };
    // The server answered the connect command.
    bool m_answered { false };
    // A command message that could not be read ends the tick's commands.
    bool m_commandFault { false };
    uint32_t m_nextTransaction { 2 };
    // The responders of calls waiting for their answers, by transaction id.
    grumel::GCMember<pondrak::ScriptObject> m_calls;
    // The streams with a server id.
    grumel::GCMember<pondrak::ArrayObject> m_streams;
    // Messages for stream ids no stream has yet, oldest first.
    std::vector<std::unique_ptr<netconn::MediaTag>> m_unclaimed;
    // A connection to a remoting gateway: the calls and headers of the next envelope, the URL
    // it goes to (which the gateway may change), the code whose sandbox the requests belong to,
    // and the requests still waiting for their answers.
    std::unique_ptr<netconn::RemotingEnvelope> m_remoting;
    std::string m_gatewayURL;
    SecurityContext* m_remotingCaller { nullptr };
    std::vector<std::shared_ptr<RemotingLoad>> m_remotingLoads;
};

// The first element equal to the value leaves the array; whether there was one.
bool removeFromArray(pondrak::ArrayObject* array, pondrak::Atom value);
bool arrayHolds(pondrak::ArrayObject* array, pondrak::Atom value);

} // namespace player
