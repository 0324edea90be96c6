#pragma once

#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <string>

namespace pondrak {
class ArrayObject;
class String;
}

namespace peer {
class RtmfpConnectionAdapter;
}

namespace player {

class PeerConnectionLink;
class PlayerAvmCore;

class NetConnectionClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    // Taken by each new connection; any value is accepted here.
    uint32_t get_defaultObjectEncoding();
    void set_defaultObjectEncoding(uint32_t version);

private:
    uint32_t m_defaultObjectEncoding { 3 };
};

// The native half of NetConnection. A connection made with a null command has no server: it is
// connected at once and serves the local playback of its streams. "rtmfp:" alone makes a
// peer-to-peer connection without a server (`PeerConnectionLink`), connected when its
// "NetConnection.Connect.Success" arrives. Server connections (RTMP and its kin, RTMFP to a
// server, remote calls over HTTP) are not built: connecting to a URL raises 1001 once the
// command passed the checks, and so do the members that describe a server session.
class NetConnectionObject : public pondrak::PlainObject {
public:
    NetConnectionObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    // connect(command, ...rest): the checks of the command, then a connection without a server
    // for null, reported by "NetConnection.Connect.Success" before the call returns.
    void connect(pondrak::String* command);
    // Reports "NetConnection.Connect.Closed" when connected.
    void close();
    // Whether the connection has no server (connected with a null command).
    bool isServerless() const { return m_connected && !m_peer; }
    // Whether the connection is a peer-to-peer ("rtmfp:") one.
    bool isPeerToPeer() const { return m_peer; }
    // A status of the peer-to-peer connection, on the main thread.
    void peerStatus(const char* code, const char* level);
    // The peer-to-peer connection went away with its player.
    void forgetPeer(PeerConnectionLink* link);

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

    // Members of a server session: after the connected check, 1001 until server connections
    // exist.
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
    void reportStatus(const char* code, const char* level = "status");
    void connectPeerToPeer(pondrak::String* command);
    void stopPeer();
    // The text of a peer-to-peer connection query, raising 1001 naming the member for others.
    pondrak::String* peerText(const char* member, std::string (peer::RtmfpConnectionAdapter::*query)());
    [[noreturn]] void refuseServerSessionMember(const char* member);

    PeerConnectionLink* m_peer { nullptr };
    bool m_connected { false };
    bool m_reporting { false };
    uint32_t m_objectEncoding { 3 };
    uint32_t m_maxPeerConnections { 8 };
    double m_httpIdleTimeout { 0 };
    grumel::GCMember<pondrak::String> m_uri;
    grumel::GCMember<pondrak::String> m_proxyType;
    grumel::GCMember<pondrak::ScriptObject> m_client;
};

} // namespace player
