#pragma once

// The transport half of one server connection: on a thread of its own it tries the transports
// of its plan in turn, and on the first that opens runs the RTMP handshake, sends the connect
// command before anything else and then moves messages both ways through the chunk reader and
// writer. The main thread queues outgoing commands and takes what arrived; the thread answers
// the server's pings itself. Nothing here runs script: statuses wait as codes for the main
// thread.

#include "foundation/net/PlatformSocket.h"
#include "net/connections/rtmp/ConnectProxy.h"
#include "net/connections/rtmp/KxadDiscovery.h"
#include "net/connections/rtmp/PublishQueue.h"
#include "net/connections/rtmp/TransportPlan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace netconn {

class ConnectionClock;
class MediaTag;
class PublishQueue;

// A byte connection the I/O thread reads and writes without blocking.
class ByteTransport {
public:
    virtual ~ByteTransport() = default;
    // Bytes read; 0 when none are there now; -1 when the connection ended.
    virtual int32_t read(uint8_t* buffer, int32_t length) = 0;
    // Bytes written; 0 when none can be taken now; -1 on failure.
    virtual int32_t write(const uint8_t* bytes, int32_t length) = 0;
    // Ends the connection; safe from any thread while another reads or writes.
    virtual void close() = 0;
    // The numeric address of this end of a socket; empty for transports that keep none (a
    // tunnel's requests each go on whatever connection HTTP has).
    virtual std::string localAddress() const { return {}; }
};

// Whether an address of this end is still one of the machine's after a network change; the
// platform's answer unless a test gives its own.
using LocalAddressCheck = std::function<bool(const std::string&)>;
// After a network change a connection bound to a loopback (127.0.0.1, ::1) or link-local
// (169.254.0.0/16, fe80::/10) address stays; any other stays while the check finds its
// address (or when there is no check).
bool keepsConnectionAfterNetworkChange(const std::string& localAddress, const LocalAddressCheck& isStillPresent);

struct OpenedTransport {
    // Null when the attempt failed.
    std::unique_ptr<ByteTransport> transport;
    // A status code the failure reports (a certificate fault), empty for none.
    std::string status;
};

// One attempt of a plan; blocks until the transport is open or has failed.
using TransportOpener = std::function<OpenedTransport(const TransportAttempt&)>;

// Whether this system has the transport: plain and TLS sockets, the RTMPT tunnel over HTTP and
// HTTPS, and sockets through a CONNECT proxy, with TLS over them.
bool isTransportBuilt(TransportKind);
// Plain and TLS sockets, RTMPT tunnels and sockets through the CONNECT proxy the lookup names
// (the environment's proxy settings unless given); trustedCertificatesFile replaces the
// system's trust anchors when given. A proxy that asks for credentials reports
// "NetConnection.Connect.ProxyAuthFailed".
OpenedTransport openSocketTransport(
    const TransportAttempt&, const std::string& trustedCertificatesFile = {}, const ProxyLookup& proxies = environmentProxyFor);
// The status of a failed TLS handshake from the certificate check's fault (an X509_V_ERR_*
// value, 0 for none).
const char* tlsFailureStatus(long verifyResult);

// Looking for an RTMP proxy on the local network before the plan is tried: on when the zone is
// not -1 and the plan's host is not this machine ("localhost", "127.0.0.1", "::1").
struct ProxyDiscoverySettings {
    int32_t port { 67 };
    int32_t zone { -1 };
    // Connect only through a discovered proxy: without one the connection fails.
    bool only { false };
    int32_t waitMilliseconds { 100 };
    std::string uri;
    // Where the request goes; empty for the local link (the IPv4 broadcast address and the
    // IPv6 all-nodes group).
    std::vector<foundation::SocketAddress> targets;
};

// Whether discovery passes the host by: this machine's names and addresses.
bool isDiscoveryExemptHost(const std::string& host);
// The one attempt made to a discovered proxy: the plan's first kind without TLS sockets or
// CONNECT proxies (a socket, or the tunnel over HTTP or HTTPS).
TransportKind proxyAttemptKind(TransportKind planned);

class NetConnectionIO final : public PublishQueueHost {
public:
    enum class State { Idle, Connecting, Open, Closed };

    explicit NetConnectionIO(TransportOpener opener);
    // Closes; waits for the thread unless it is still blocked in opening a transport, which
    // then ends on its own.
    ~NetConnectionIO() override;
    NetConnectionIO(const NetConnectionIO&) = delete;
    NetConnectionIO& operator=(const NetConnectionIO&) = delete;

    // Starts the thread once; takes the connect command, which is sent first.
    void start(std::vector<TransportAttempt> plan, MediaTag* connectCommand);
    // Before start: discovery as the settings say; the command (taken) is the connect command
    // sent instead of start's when the connection goes through a discovered proxy (its connect
    // object says "kxad" true).
    void setProxyDiscovery(ProxyDiscoverySettings settings, MediaTag* connectThroughProxyCommand);
    // The proxy the connection went through; none when it went directly.
    std::optional<KxadProxyRecord> discoveredProxy() const;
    // Queues a command or data message (the caller sets its type and stream id); it leaves only
    // after releaseCommands, so that nothing passes the connect command's answer.
    void send(MediaTag* message) override;
    // The connect command was answered: queued messages may leave.
    void releaseCommands();
    // The oldest message that arrived (commands, data, media and copies of the server's user
    // control messages), now the caller's, or null.
    MediaTag* takeIncoming();
    // The oldest status code the thread reported, false when none.
    bool takeStatusCode(std::string& code);
    // Asks the server for a buffer of the stream (a user control Set Buffer Length).
    void setBufferLength(uint32_t streamId, uint32_t milliseconds);
    // The user control event Set Buffer Length: its type (3) in two bytes, the stream id and
    // the buffer time in ms in four each, big-endian.
    static constexpr uint16_t kSetBufferLength = 3;
    static constexpr uint32_t kBufferLengthEventBytes = 10;
    static std::vector<uint8_t> bufferLengthEvent(uint32_t streamId, uint32_t milliseconds);
    // The media of a publishing stream's queue go out through two chunk streams of their own
    // (audio, video), pulled when the writer has room; a message queued wakes the thread. Once
    // removePublishQueue returns, the writer pulls nothing more from it.
    void addPublishQueue(std::shared_ptr<PublishQueue> queue) override;
    void removePublishQueue(const PublishQueue* queue) override;
    // The connection's millisecond clock, which publish queues time their lag with; it lives as
    // long as the pointer does.
    std::shared_ptr<ConnectionClock> clock() const override;

    State state() const;
    // The transport that opened; meaningful once the state passed Connecting.
    TransportKind transportKind() const;
    // Ends the connection; the state becomes Closed.
    void close();
    // The system's network changed (main thread): an open socket whose address went away is
    // closed, which ends the connection; tunnels, and connections not yet open or closing,
    // stay as they are. True when the connection stays.
    bool onNetworkChange(const LocalAddressCheck& isStillPresent);

    // The attempts made so far, in order (for the transport order's checks).
    std::vector<TransportAttempt> attempts() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace netconn
