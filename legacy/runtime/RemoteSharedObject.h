#pragma once

// SharedObject objects that a media server shares (class 2106's remote methods in
// natives/SharedObjectNatives.cpp), over the legacy NetConnection: getRemote makes or finds the
// object of a name and server URI, connect binds it to a connection and subscribes ("use"),
// changes a script makes to its data are found at each network step by comparing each
// property's AMF0 bytes with those last in step, and sent at the object's rate as change and
// removal requests; what the server sends (changes, acknowledgements, removals, clears, statuses
// and handler calls) updates the data and reaches the object's "onSync" as a list of changes,
// "onStatus", or the named handler. Objects kept on the device as well as on the server are not
// built here.

#include "legacy/core/ScriptAtom.h"
#include "net/connections/rtmp/SharedObjectMessage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace legacy {

class CorePlayer;
class NetConnection;
class ScriptObject;

// The URI of a server's objects that a connect URL or getRemote's URI names: from the first
// "rtmp" (an "s" or "t" may follow) that "://" follows up to the next "?"; without one, the whole
// text.
std::string remoteSharedObjectURI(const std::string& text);

class RemoteSharedObject {
public:
    // Flags of the message header: kept on the server, secure.
    static constexpr uint32_t kServerPersistent = 2;
    static constexpr uint32_t kSecure = 8;

    RemoteSharedObject(CorePlayer& player, ScriptObject& peer, std::string name, std::string uri, uint32_t flags);
    ~RemoteSharedObject();
    RemoteSharedObject(const RemoteSharedObject&) = delete;
    RemoteSharedObject& operator=(const RemoteSharedObject&) = delete;

    CorePlayer& player() const { return m_player; }
    ScriptObject& peer() const { return m_peer; }
    const std::string& name() const { return m_name; }
    const std::string& uri() const { return m_uri; }
    uint32_t flags() const { return m_flags; }
    NetConnection* connection() const { return m_connection; }

    // connect(connection, parameters): the object leaves any connection it had; false with
    // "SharedObject.UriMismatch" when the connection's application is another.
    bool connect(NetConnection& connection, const ScriptAtom* parameters);
    // send(handler, arguments...) to every subscriber.
    void send(const ScriptAtom* args, int32_t argc);
    // setFps: changes go at most fps times a second (0: only when forced; negative: the frame
    // rate); what is pending goes now.
    void setFps(double fps);
    // Sends what is pending, releases the object and leaves the connection.
    void close();
    // A new, empty data object.
    void resetData();
    // The length of the object's file image: its header, name and records.
    size_t size();

    // The connection went: what was sent and not acknowledged is sent again after a reconnect.
    void detachConnection();
    // The network step: changes of the data are found and, when the rate allows, sent.
    void service(double nowMs, bool force = false);
    // A message of the server for this object.
    void onMessage(const netconn::SharedObjectMessage& message);

    // The frame interval the rate falls back to.
    static constexpr double kDefaultSendInterval = 1000.0 / 12;

private:
    enum State : uint8_t { kInStep = 0, kChanged = 1, kSent = 2, kChangedAgain = 3 };
    struct Property {
        State state { kInStep };
        // The AMF0 bytes last in step with the server; empty for a property the server does not
        // hold.
        std::vector<uint8_t> bytes;
        bool removed { false };
    };

    ScriptObject* dataObject() const;
    // Marks the properties whose bytes differ from the last in step as changed.
    void findChanges();
    std::vector<uint8_t> valueBytes(const ScriptAtom& value);
    void sendMessage(std::vector<netconn::SharedObjectEvent> events);
    // A change list entry {name, code[, oldValue]}.
    void addEntry(ScriptObject& list, const std::string& name, const char* code, const ScriptAtom* oldValue);
    void reportStatus(const std::string& code, const std::string& level);
    void callHandler(const std::vector<uint8_t>& payload);

    CorePlayer& m_player;
    ScriptObject& m_peer;
    std::string m_name;
    std::string m_uri;
    uint32_t m_flags;
    uint32_t m_version { 0 };
    uint32_t m_reserved { 0 };
    NetConnection* m_connection { nullptr };
    std::map<std::string, Property> m_properties;
    double m_sendInterval { kDefaultSendInterval };
    double m_lastSendTime { -1e300 };
    bool m_pendingSend { false };
    bool m_awaitingAck { false };
    bool m_awaitingUseSuccess { false };
};

// The remote objects of a player: found by name, URI, server persistence and secure flag; the
// network step services them and hands them what their connections received.
class RemoteSharedObjectList {
public:
    RemoteSharedObject* add(std::unique_ptr<RemoteSharedObject> object);
    RemoteSharedObject* find(const std::string& name, const std::string& uri, uint32_t flags) const;
    // The object whose peer is the script object, or null.
    RemoteSharedObject* ofPeer(const ScriptObject& peer) const;
    void remove(RemoteSharedObject* object);
    // A shared-object message (type 19) a connection received.
    void dispatch(NetConnection& connection, const uint8_t* payload, size_t length);
    void connectionClosed(NetConnection& connection);
    void serviceAll(double nowMs);

private:
    std::vector<std::unique_ptr<RemoteSharedObject>> m_objects;
};

} // namespace legacy
