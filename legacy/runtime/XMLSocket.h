#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netconn {
class XMLSocketReceiver;
}

namespace legacy {

class CorePlayer;
class ScriptObject;
class ScriptObjectHandle;

// What the player's socket tells a legacy XML socket, always on the player's thread: the server's
// permission (a refusal ends the attempt), the TCP connect's result, the bytes that arrive and the
// peer closing the connection.
class XMLSocketEvents {
public:
    virtual ~XMLSocketEvents() = default;
    virtual void socketAllowed(bool allowed) = 0;
    virtual void socketConnected(bool success) = 0;
    virtual void socketData(const uint8_t* bytes, size_t length) = 0;
    virtual void socketClosed() = 0;
};

// One attempt of a legacy XML socket, from the permission to the closed connection. It is never
// destroyed inside one of its own calls of the events: close ends it there.
class XMLSocketChannel {
public:
    virtual ~XMLSocketChannel() = default;
    virtual bool connected() const = 0;
    // Queues the bytes and sends them.
    virtual void write(const std::string& bytes) = 0;
    // Closes the socket quietly (a permission still awaited goes unheard): nothing more reaches the
    // events, even when called from inside one of their calls.
    virtual void close() = 0;
};

// The player's sockets and sandbox as the legacy XML socket uses them, for the code of one movie.
class XMLSocketTransport {
public:
    virtual ~XMLSocketTransport() = default;
    // The host a connect without one reaches: the domain of the movie's URL.
    virtual std::string movieHost() const = 0;
    // Whether the movie's code may reach the host at all (the sandbox's check of "http://" + host).
    virtual bool mayReach(const std::string& host) const = 0;
    // Starts an attempt: the permission of the socket policy for "xmlsocket://" + host + ":" + port,
    // then the TCP connect. Null when the player's socket host list leaves the host out (nothing is
    // heard then).
    virtual std::unique_ptr<XMLSocketChannel> open(const std::string& host, int32_t port, XMLSocketEvents& events) = 0;
};

// The socket of one legacy XMLSocket object (its native data while the object is of kind 40, waiting
// for the permission, or 1, with a socket): the attempt, the messages cut from what arrives and the
// calls of the object's "onConnect", "onData" and "onClose".
class XMLSocketConnection final : public XMLSocketEvents {
public:
    XMLSocketConnection(CorePlayer& player, ScriptObject& object);
    ~XMLSocketConnection() override;
    XMLSocketConnection(const XMLSocketConnection&) = delete;
    XMLSocketConnection& operator=(const XMLSocketConnection&) = delete;

    // False when the transport refused the host at once.
    bool open(XMLSocketTransport& transport, const std::string& host, int32_t port);
    bool connected() const;
    void write(const std::string& bytes);
    // The object lets go: the socket is closed and nothing more reaches the object. The channel stays
    // until the connection is deleted, since this may run inside one of its calls.
    void detach();
    ScriptObject* object() const { return m_object; }

    // XMLSocketEvents.
    void socketAllowed(bool allowed) override;
    void socketConnected(bool success) override;
    void socketData(const uint8_t* bytes, size_t length) override;
    void socketClosed() override;

private:
    // Whether the object may still hear of its socket.
    bool mayCall() const;

    CorePlayer& m_player;
    ScriptObject* m_object;
    std::unique_ptr<XMLSocketChannel> m_channel;
    std::unique_ptr<netconn::XMLSocketReceiver> m_receiver;
};

// The pending connect of an XMLSocket object: its deadline in player time, whether the attempt is
// over (failed, or timed out) and waits for its report, and the object's handle.
struct XMLSocketTimeout {
    int64_t deadline { 0 };
    bool fired { false };
    bool expired { false };
    ScriptObjectHandle* object { nullptr };
};

// The player's legacy XML sockets: the connections of the objects, the list of pending connects with
// their deadlines and the pump that reports the connects that did not succeed in time. A connection
// the objects let go of is deleted at the next pump, never inside one of its own calls.
class XMLSocketService {
public:
    explicit XMLSocketService(CorePlayer& player);
    ~XMLSocketService();
    XMLSocketService(const XMLSocketService&) = delete;
    XMLSocketService& operator=(const XMLSocketService&) = delete;

    // connect(host, port) of an object: false when nothing was started.
    bool connect(XMLSocketTransport& transport, ScriptObject& object, const std::string& host, int32_t port);
    // The object's socket closed and let go of, when it has one.
    void close(ScriptObject& object);
    // onConnect(success) for the object: a success, or a failure after the attempt's deadline passed
    // (the pump reports it then), removes the record and calls "onConnect".
    void reportConnect(ScriptObject& object, bool success);
    // Once a tick: the connects whose deadline passed report failure; records of dead objects go.
    void pump();

    static XMLSocketConnection* connectionOf(ScriptObject& object);
    size_t pendingConnects() const { return m_timeouts.size(); }

private:
    void detach(ScriptObject& object);
    std::vector<XMLSocketTimeout>::iterator findTimeout(ScriptObject& object);
    static void finalizeObject(ScriptObject* object, void* nativeData);

    CorePlayer& m_player;
    std::vector<XMLSocketTimeout> m_timeouts;
    std::vector<std::unique_ptr<XMLSocketConnection>> m_connections;
    std::vector<std::unique_ptr<XMLSocketConnection>> m_retired;
};

} // namespace legacy
