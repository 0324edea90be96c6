/*
 * Runs one RTMP connection on a detached thread: it opens a transport, through a discovered proxy
 * or from a list of planned attempts, then alternates between writing and reading chunks until
 * either side ends. The owner's object and the thread share one state block. Outgoing messages
 * wait in a queue that the chunk writer pulls from, and incoming ones wait in another until the
 * owner takes them, both under one mutex. The connect command goes out first, and the queued
 * messages follow only after releaseCommands. Discovery settings must be given before start, which
 * works once.
 */
#include "net/connections/rtmp/NetConnectionIO.h"
#include "net/connections/rtmp/RtmptTunnel.h"

#include "foundation/net/NetworkBuffers.h"
#include "net/connections/ByteOrder.h"
#include "net/connections/rtmp/ChunkStream.h"
#include "net/connections/rtmp/ChunkStreamReader.h"
#include "net/connections/rtmp/ChunkStreamWriter.h"
#include "net/connections/rtmp/ConnectionClock.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/PublishQueue.h"
#include "platform/tls/StreamSocket.h"

#include <arpa/inet.h>
#include <strings.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace netconn {

namespace {

constexpr uint16_t kPingRequest = 6;
constexpr uint16_t kPingResponse = 7;
// A user control message carries its 16-bit event type and at least a 32-bit value.
constexpr uint32_t kUserControlMinimum = 6;
// How long the thread sleeps when a pass moved nothing; new outgoing messages wake it at once.
constexpr auto kIdleWait = std::chrono::milliseconds(4);
// Passes of the writer per turn, so that receiving keeps up with a long send queue.
constexpr int kWritesPerTurn = 64;
// The share of the writer's choices each published kind of media gets, as commands do.
constexpr int32_t kMediaWeight = ChunkStreamWriter::kCommandWeight;

// Gives the chunk layer a plain byte transport over a stream socket. The socket itself stays
// reachable because the proxy negotiation and the TLS start need it before the transport is handed
// over.
class SocketTransport final : public ByteTransport {
public:
    int32_t read(uint8_t* buffer, int32_t length) override { return m_socket.read(buffer, length); }
    int32_t write(const uint8_t* bytes, int32_t length) override { return m_socket.write(bytes, length); }
    void close() override { m_socket.close(); }
    std::string localAddress() const override { return m_socket.localAddress(); }
    platform::tls::StreamSocket& socket() { return m_socket; }

private:
    platform::tls::StreamSocket m_socket;
};

// Milliseconds since this object was built, from a clock that never steps back when the system
// time is changed.
struct SteadyConnectionClock final : ConnectionClock {
    std::chrono::steady_clock::time_point start { std::chrono::steady_clock::now() };
    int32_t getTime() override
    {
        return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
};

} // namespace

// The kinds openSocketTransport can open; for others it returns neither a transport nor a status.
bool isTransportBuilt(TransportKind kind)
{
    return kind == TransportKind::Socket || kind == TransportKind::TlsSocket || kind == TransportKind::TunnelHttp
        || kind == TransportKind::TunnelHttps || kind == TransportKind::ConnectProxy || kind == TransportKind::ConnectProxyTls;
}

const char* tlsFailureStatus(long verifyResult)
{
    using platform::tls::CertificateFault;
    switch (platform::tls::certificateFaultOf(verifyResult)) {
    case CertificateFault::None:
        // The certificate has no fault here, so what failed was the handshake itself.
        return "NetConnection.Connect.SSLHandshakeFailed";
    case CertificateFault::Expired:
    case CertificateFault::NotYetValid:
        return "NetConnection.Connect.CertificateExpired";
    case CertificateFault::NameMismatch:
        return "NetConnection.Connect.CertificatePrincipalMismatch";
    case CertificateFault::Revoked:
        return "NetConnection.Connect.CertificateRevoked";
    case CertificateFault::UntrustedSigners:
        return "NetConnection.Connect.CertificateUntrustedSigner";
    case CertificateFault::InvalidChain:
    case CertificateFault::Invalid:
        // These two share the general status after the switch.
        break;
    }
    return "NetConnection.Connect.CertificateInvalid";
}

// A null transport in the result means the attempt failed; the status is filled only where there
// is more to say than that. On each early return the unfinished socket goes with its unique_ptr.
OpenedTransport openSocketTransport(const TransportAttempt& attempt, const std::string& trustedCertificatesFile, const ProxyLookup& proxies)
{
    OpenedTransport opened;
    if (!isTransportBuilt(attempt.kind))
        return opened;
    // Tunnels leave first, as RtmptTunnel makes its own connection and reports its own status; the
    // rest share one socket path.
    if (attempt.kind == TransportKind::TunnelHttp || attempt.kind == TransportKind::TunnelHttps) {
        bool secure = attempt.kind == TransportKind::TunnelHttps;
        opened.transport = RtmptTunnel::open(attempt.host, attempt.port, secure, opened.status, trustedCertificatesFile);
        return opened;
    }
    auto transport = std::make_unique<SocketTransport>();
    bool secure = attempt.kind == TransportKind::TlsSocket || attempt.kind == TransportKind::ConnectProxyTls;
    if (attempt.kind == TransportKind::ConnectProxy || attempt.kind == TransportKind::ConnectProxyTls) {
        // Without a proxy for the destination the attempt fails, as a refused one does.
        ProxyAddress proxy;
        if (!proxies || !proxies(attempt.host, attempt.port, secure, proxy))
            return opened;
        // The socket now leads to the proxy. Once the answer is Tunnel, its bytes reach the
        // destination, so the TLS start below runs end to end and is given the destination's host,
        // not the proxy's.
        ProxyAnswer answer = connectThroughProxy(transport->socket(), proxy, attempt.host, attempt.port);
        if (answer == ProxyAnswer::AuthenticationRequired)
            opened.status = "NetConnection.Connect.ProxyAuthFailed";
        if (answer != ProxyAnswer::Tunnel)
            return opened;
    } else if (!transport->socket().connect(attempt.host, attempt.port)) {
        return opened;
    }
    if (secure && !transport->socket().startTLS(attempt.host, trustedCertificatesFile)) {
        opened.status = tlsFailureStatus(transport->socket().verifyResult());
        return opened;
    }
    opened.transport = std::move(transport);
    return opened;
}

// Everything the thread touches lives here, so that an owner that goes while the thread still
// blocks in opening a transport leaves it something valid to finish with.
struct NetConnectionIO::Shared {
    explicit Shared(TransportOpener opening)
        : opener(std::move(opening))
    {
        // The callbacks get this address as their data, so the object must never move; make_shared
        // builds it in place and only pointers to it are passed around.
        reader.setInput(input, this);
        reader.setEventFunction(event, this);
        writer.setOutput(output, this);
        commands->setPull(pullCommand, this);
        writer.addStream(commands, ChunkStreamWriter::kCommandWeight, ChunkStreamWriter::kCommandMode);
    }
    ~Shared()
    {
        // The streams are closed before the members go, since their pull functions use this object
        // and the publish queues. Commands never sent and messages never taken are still owned
        // here and are deleted below.
        writer.closeStream(commands);
        for (PublishedMedia& media : published) {
            writer.closeStream(media.audio);
            writer.closeStream(media.video);
        }
        delete connectCommand;
        delete connectThroughProxyCommand;
        for (MediaTag* message : outgoing)
            delete message;
        for (MediaTag* message : incoming)
            delete message;
    }

    // Under the lock: a message joins or leaves one of the queues, and the queued bytes count
    // as the process's message buffers until the thread writes them or the player takes them.
    void queued(const MediaTag& message) { queuedBytesShare.set(queuedBytesShare.bytes() + message.capacity()); }
    void unqueued(const MediaTag& message) { queuedBytesShare.set(queuedBytesShare.bytes() - message.capacity()); }

    void run();
    void openFirstTransport();
    void exchange();
    void deliver(MediaTag* message);
    void answerPing(const MediaTag& message);
    void wake() { condition.notify_all(); }

    static int32_t input(void* data, uint8_t* buffer, int32_t count, bool more);
    static int32_t output(void* data, const uint8_t* bytes, int32_t count);
    static void event(void* data, const ChunkEvent& event);
    static MediaTag* pullCommand(void* data, int32_t mode, int32_t* streamId, int32_t* timestamp);

    // A publish queue and the two chunk streams the writer pulls its audio and video from.
    struct PublishedMedia {
        // Held for as long as the entry lives, because both streams carry the queue's bare pointer
        // as their pull data.
        std::shared_ptr<PublishQueue> queue;
        ChunkStream* audio;
        ChunkStream* video;
    };

    // Discovery before the plan; true when a proxy's transport opened.
    bool openThroughDiscoveredProxy();

    // The opener, the plan and the discovery settings are filled in before the thread starts and
    // are not changed by the owner afterwards, so the thread reads them without the lock.
    TransportOpener opener;
    std::vector<TransportAttempt> plan;
    ProxyDiscoverySettings discovery;
    // Takes the place of connectCommand when the transport of a discovered proxy opens; owned here
    // until then.
    MediaTag* connectThroughProxyCommand { nullptr };
    std::optional<KxadProxyRecord> discoveredProxy;
    std::vector<PublishedMedia> published;
    // Goes from Idle to Connecting, Open and Closed. Open is skipped when no transport opens, and
    // close takes an idle connection straight to Closed.
    std::atomic<State> state { State::Idle };
    // Raised by the owner and polled by the thread between its steps; it is never lowered again.
    std::atomic<bool> closing { false };
    // The thread writes the kind before it sets state to Open, so a reader that has seen Open
    // finds it settled.
    TransportKind kind { TransportKind::Socket };
    std::unique_ptr<ByteTransport> transport;

    // Guards the queues and their byte count, the connect command, the release flag, the statuses,
    // the attempts, the published list, the discovered proxy and the local address once the thread
    // runs.
    mutable std::mutex lock;
    std::condition_variable condition;
    MediaTag* connectCommand { nullptr };
    // Until this is set, pullCommand hands out nothing but the connect command.
    bool released { false };
    std::deque<MediaTag*> outgoing;
    std::deque<MediaTag*> incoming;
    foundation::NetworkBufferShare queuedBytesShare { foundation::NetworkBufferKind::Message };
    std::deque<std::string> statuses;
    std::vector<TransportAttempt> attempted;
    // This end's address once the transport opened (empty for a tunnel).
    std::string localAddress;

    // Thread-only state.
    bool readEnded { false };
    bool writeFailed { false };
    // Set when a pass wrote or read something; exchange sleeps only after a pass that left it
    // false.
    bool moved { false };

    // Declared ahead of the reader and the writer, which are built with its address: members are
    // built in this order and destroyed in reverse, so the clock outlives both.
    SteadyConnectionClock clock;
    ChunkStreamReader reader { &clock };
    ChunkStreamWriter writer { &clock };
    ChunkStream* commands { new ChunkStream };
};

// The thread's whole life. The transport is closed here, by the thread that uses it, and Closed is
// set last, whether or not anything was opened.
void NetConnectionIO::Shared::run()
{
    openFirstTransport();
    if (transport) {
        state = State::Open;
        exchange();
        transport->close();
    }
    state = State::Closed;
}

bool isDiscoveryExemptHost(const std::string& host)
{
    return strcasecmp(host.c_str(), "localhost") == 0 || host == "127.0.0.1" || host == "::1";
}

// Keeps the security of the planned kind while reducing it to what is asked of a discovered proxy:
// TlsSocket becomes TunnelHttps, and ConnectProxy falls to the default, Socket.
TransportKind proxyAttemptKind(TransportKind planned)
{
    switch (planned) {
    case TransportKind::TunnelHttp:
        return TransportKind::TunnelHttp;
    case TransportKind::TlsSocket:
    case TransportKind::ConnectProxyTls:
    case TransportKind::TunnelHttps:
        return TransportKind::TunnelHttps;
    default:
        return TransportKind::Socket;
    }
}

// Waits for the answers, then tries the best proxy once, with a kind derived from the first
// planned attempt. A false result leaves connectCommand untouched, so the plan can still be tried
// with it.
bool NetConnectionIO::Shared::openThroughDiscoveredProxy()
{
    KxadDiscovery finder;
    if (discovery.targets.empty())
        finder.query(discovery.port, discovery.uri, discovery.zone, discovery.waitMilliseconds, clock.getTime());
    else
        finder.queryTo(discovery.targets, discovery.uri, discovery.zone, discovery.waitMilliseconds, clock.getTime());
    // Points into the finder's own list, so it is good only while the finder lives; the record is
    // copied into discoveredProxy at the end.
    const KxadProxyRecord* best = finder.best(clock.getTime());
    // The wait for answers may have been long, so closing is looked at again before a connection
    // is opened.
    if (!best || closing)
        return false;
    TransportAttempt attempt { proxyAttemptKind(plan.front().kind), best->host, best->port };
    {
        std::lock_guard<std::mutex> guard(lock);
        attempted.push_back(attempt);
    }
    // Called without the lock, since opening can block and the owner needs the lock for send and
    // takeIncoming.
    OpenedTransport opened = opener(attempt);
    if (!opened.transport)
        return false;
    kind = attempt.kind;
    transport = std::move(opened.transport);
    std::lock_guard<std::mutex> guard(lock);
    localAddress = transport->localAddress();
    discoveredProxy = *best;
    // The server hears that the connection came through a proxy.
    std::swap(connectCommand, connectThroughProxyCommand);
    return true;
}

void NetConnectionIO::Shared::openFirstTransport()
{
    // A zone of -1 turns discovery off. The exemption looks only at the first planned host.
    if (discovery.zone != -1 && !plan.empty() && !isDiscoveryExemptHost(plan.front().host)) {
        // With only set, a failed discovery ends here without trying the plan, and run goes
        // straight to Closed.
        if (openThroughDiscoveredProxy() || discovery.only)
            return;
    }
    // Attempts run in order until one opens. Each is recorded before it is tried, and a status
    // from a failed one stays queued even when a later one succeeds.
    for (const TransportAttempt& attempt : plan) {
        if (closing)
            return;
        {
            std::lock_guard<std::mutex> guard(lock);
            attempted.push_back(attempt);
        }
        OpenedTransport opened = opener(attempt);
        if (!opened.status.empty()) {
            std::lock_guard<std::mutex> guard(lock);
            statuses.push_back(opened.status);
        }
        if (opened.transport) {
            kind = attempt.kind;
            transport = std::move(opened.transport);
            std::lock_guard<std::mutex> guard(lock);
            localAddress = transport->localAddress();
            return;
        }
    }
}

// One turn writes up to kWritesPerTurn steps, reads until no whole message is ready, then sleeps
// if nothing moved. A failed read or write only raises a flag in the callbacks; the loop condition
// acts on it.
void NetConnectionIO::Shared::exchange()
{
    while (!closing && !readEnded && !writeFailed && !reader.failed()) {
        moved = false;
        for (int i = 0; i < kWritesPerTurn && !writeFailed; ++i) {
            bool wrote = false;
            // Whatever writeStep hands back belongs to this loop; deleting null does nothing.
            delete writer.writeStep(wrote);
            if (!wrote)
                break;
            moved = true;
        }
        bool more = true;
        while (!reader.failed()) {
            MediaTag* message = reader.readMessage(more);
            if (!message)
                break;
            deliver(message);
        }
        reader.sendAckIfDue(1);
        if (moved)
            continue;
        std::unique_lock<std::mutex> guard(lock);
        // The timeout matters: arriving socket data does not signal the condition, and a
        // notification sent while the thread is not waiting is lost. Either is noticed after at
        // most about one idle wait.
        condition.wait_for(guard, kIdleWait);
    }
}

// Takes ownership of the message; it stays in the queue until takeIncoming or the destructor.
void NetConnectionIO::Shared::deliver(MediaTag* message)
{
    std::lock_guard<std::mutex> guard(lock);
    incoming.push_back(message);
    queued(*message);
}

// Echoes the request's value under the response type: 00 06 00 00 10 00 is answered with 00 07 00
// 00 10 00. The caller has checked that all six bytes are there.
void NetConnectionIO::Shared::answerPing(const MediaTag& message)
{
    uint8_t answer[kUserControlMinimum];
    storeU16(answer, kPingResponse);
    for (uint32_t i = 2; i < kUserControlMinimum; ++i)
        answer[i] = message.payloadU8(i);
    writer.queueUserControl(answer, int32_t(sizeof answer));
}

// A negative count from the transport means the stream is over. The reader is told 0, as if
// nothing had arrived yet, and readEnded stops the loop; an actual 0 leaves the connection
// running.
int32_t NetConnectionIO::Shared::input(void* data, uint8_t* buffer, int32_t count, bool)
{
    auto* shared = static_cast<Shared*>(data);
    int32_t n = shared->transport->read(buffer, count);
    if (n < 0) {
        shared->readEnded = true;
        return 0;
    }
    if (n > 0)
        shared->moved = true;
    return n;
}

// Failure is handled as in input: the writer sees 0 bytes taken, and writeFailed ends the
// exchange. Short counts are passed on unchanged.
int32_t NetConnectionIO::Shared::output(void* data, const uint8_t* bytes, int32_t count)
{
    auto* shared = static_cast<Shared*>(data);
    int32_t n = shared->transport->write(bytes, count);
    if (n < 0) {
        shared->writeFailed = true;
        return 0;
    }
    return n;
}

// User control events are settled here, pings by an answer and the others by a copy for the owner.
// Everything else is offered to the writer first, and only what it does not handle reaches the
// last two checks.
void NetConnectionIO::Shared::event(void* data, const ChunkEvent& event)
{
    auto* shared = static_cast<Shared*>(data);
    if (event.code == ChunkEventCode::UserControl) {
        // Too short to name an event and its stream: dropped, as the reader deletes it after.
        const MediaTag& message = *event.message;
        if (message.dataSize() < kUserControlMinimum)
            return;
        if (loadU16(message.data()) == kPingRequest) {
            shared->answerPing(message);
            return;
        }
        // The stream events go to the main thread as a copy: the reader deletes its own.
        if (MediaTag* copy = message.copy(nullptr))
            shared->deliver(copy);
        return;
    }
    if (shared->writer.handleEvent(event))
        return;
    if (event.code == ChunkEventCode::AcknowledgementDue)
        delete event.message;
    // The flag serves here as the way out of exchange, though no write has failed.
    if (event.code == ChunkEventCode::VersionRefused || event.code == ChunkEventCode::VersionReceived)
        shared->writeFailed = true;
}

// Called by the writer for its next command, and passes ownership of the message to it. The
// connect command goes ahead of everything queued. On null, the stream id and the timestamp are
// left as they were.
MediaTag* NetConnectionIO::Shared::pullCommand(void* data, int32_t, int32_t* streamId, int32_t* timestamp)
{
    auto* shared = static_cast<Shared*>(data);
    std::lock_guard<std::mutex> guard(shared->lock);
    MediaTag* message = nullptr;
    if (shared->connectCommand) {
        // No unqueued call here: the connect command never went through send, so its bytes were
        // never counted.
        message = shared->connectCommand;
        shared->connectCommand = nullptr;
    } else if (shared->released && !shared->outgoing.empty()) {
        message = shared->outgoing.front();
        shared->outgoing.pop_front();
        shared->unqueued(*message);
    }
    if (message) {
        *streamId = int32_t(message->streamId());
        *timestamp = int32_t(message->timestamp());
    }
    return message;
}

NetConnectionIO::NetConnectionIO(TransportOpener opener)
    : m_shared(std::make_shared<Shared>(std::move(opener)))
{
}

NetConnectionIO::~NetConnectionIO()
{
    close();
}

// Owns the connect command from the call on, and deletes it when the connection has already been
// started or closed.
void NetConnectionIO::start(std::vector<TransportAttempt> plan, MediaTag* connectCommand)
{
    Shared& shared = *m_shared;
    if (shared.state != State::Idle) {
        delete connectCommand;
        return;
    }
    shared.plan = std::move(plan);
    shared.connectCommand = connectCommand;
    shared.state = State::Connecting;
    // The thread holds its own reference to the shared state, so the detached thread can finish
    // after this object is gone.
    std::thread([shared = m_shared] { shared->run(); }).detach();
}

// Has an effect only before start. The command is owned from the call on, and a second call
// replaces the first one's.
void NetConnectionIO::setProxyDiscovery(ProxyDiscoverySettings settings, MediaTag* connectThroughProxyCommand)
{
    Shared& shared = *m_shared;
    if (shared.state != State::Idle) {
        delete connectThroughProxyCommand;
        return;
    }
    shared.discovery = std::move(settings);
    delete shared.connectThroughProxyCommand;
    shared.connectThroughProxyCommand = connectThroughProxyCommand;
}

std::optional<KxadProxyRecord> NetConnectionIO::discoveredProxy() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->discoveredProxy;
}

// Takes ownership. Messages may be queued at any time, even before start, and leave in order after
// releaseCommands. The wake comes after the lock is left, so the thread does not wake just to wait
// for it.
void NetConnectionIO::send(MediaTag* message)
{
    if (!message)
        return;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->outgoing.push_back(message);
        m_shared->queued(*message);
    }
    m_shared->wake();
}

void NetConnectionIO::releaseCommands()
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->released = true;
    }
    m_shared->wake();
}

// The oldest message, now owned by the caller, or null when none waits.
MediaTag* NetConnectionIO::takeIncoming()
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (m_shared->incoming.empty())
        return nullptr;
    MediaTag* message = m_shared->incoming.front();
    m_shared->incoming.pop_front();
    m_shared->unqueued(*message);
    return message;
}

bool NetConnectionIO::takeStatusCode(std::string& code)
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (m_shared->statuses.empty())
        return false;
    code = std::move(m_shared->statuses.front());
    m_shared->statuses.pop_front();
    return true;
}

// The type takes bytes 0 and 1, the stream id 2 to 5 and the time 6 to 9, so
// kBufferLengthEventBytes must be at least 10. Stream 1 with 3000 ms ends in 00 00 00 01 00 00 0B
// B8.
std::vector<uint8_t> NetConnectionIO::bufferLengthEvent(uint32_t streamId, uint32_t milliseconds)
{
    std::vector<uint8_t> event(kBufferLengthEventBytes);
    storeU16(event.data(), kSetBufferLength);
    storeU32(event.data() + 2, streamId);
    storeU32(event.data() + 6, milliseconds);
    return event;
}

void NetConnectionIO::setBufferLength(uint32_t streamId, uint32_t milliseconds)
{
    std::vector<uint8_t> event = bufferLengthEvent(streamId, milliseconds);
    // Goes to the writer directly and not through outgoing, so it does not wait for
    // releaseCommands.
    m_shared->writer.queueUserControl(event.data(), int32_t(event.size()));
    m_shared->wake();
}

// The chunk streams are registered from this thread: the writer's own lock keeps its list
// whole while the I/O thread writes.
void NetConnectionIO::addPublishQueue(std::shared_ptr<PublishQueue> queue)
{
    if (!queue)
        return;
    // A strong reference would close a ring: the shared state holds the queue, and the queue would
    // hold the shared state through its wake function. With the weak one, a wake after the
    // connection is gone does nothing.
    std::weak_ptr<Shared> weak = m_shared;
    queue->setWake([weak] {
        if (auto shared = weak.lock())
            shared->wake();
    });
    Shared::PublishedMedia media { queue, new ChunkStream, new ChunkStream };
    media.audio->setPull(PublishQueue::pullFunction, queue.get());
    media.video->setPull(PublishQueue::pullFunction, queue.get());
    // The kind travels as the stream's mode, which is how one pull function on one queue can serve
    // both streams.
    m_shared->writer.addStream(media.audio, kMediaWeight, int32_t(PublishQueue::Kind::Audio));
    m_shared->writer.addStream(media.video, kMediaWeight, int32_t(PublishQueue::Kind::Video));
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->published.push_back(std::move(media));
}

// Closing a stream takes the writer's lock, which a pull holds: once both are closed no pull
// of the queue runs or will run, and the queue may go. The writer's lock is taken after this
// object's lock is left, since the writer's thread takes them the other way round.
void NetConnectionIO::removePublishQueue(const PublishQueue* queue)
{
    Shared::PublishedMedia removed {};
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        auto& published = m_shared->published;
        for (auto it = published.begin(); it != published.end(); ++it) {
            if (it->queue.get() == queue) {
                // Moving the entry out keeps the queue alive to the end of this function, past the
                // closing of the streams that point to it.
                removed = std::move(*it);
                published.erase(it);
                break;
            }
        }
    }
    // A queue that was never added, or was already removed, changes nothing.
    if (!removed.queue)
        return;
    m_shared->writer.closeStream(removed.audio);
    m_shared->writer.closeStream(removed.video);
    removed.queue->setWake({});
}

std::shared_ptr<ConnectionClock> NetConnectionIO::clock() const
{
    // Shares ownership of the whole shared state while pointing at its clock, so whoever keeps the
    // clock keeps that state alive too.
    return std::shared_ptr<ConnectionClock>(m_shared, &m_shared->clock);
}

NetConnectionIO::State NetConnectionIO::state() const
{
    return m_shared->state;
}

TransportKind NetConnectionIO::transportKind() const
{
    return m_shared->kind;
}

// Only asks: it does not wait for the thread, which may still be blocked in opening a transport.
// An idle connection has no thread to set Closed, so it is set here, and a later start is then
// refused.
void NetConnectionIO::close()
{
    m_shared->closing = true;
    m_shared->wake();
    if (m_shared->state == State::Idle)
        m_shared->state = State::Closed;
}

// Loopback and link-local addresses are kept without asking. Other text, including an empty or
// unreadable address, goes to the check, and without a check the connection is kept.
bool keepsConnectionAfterNetworkChange(const std::string& localAddress, const LocalAddressCheck& isStillPresent)
{
    in_addr v4 {};
    in6_addr v6 {};
    if (inet_pton(AF_INET, localAddress.c_str(), &v4) == 1) {
        uint32_t address = ntohl(v4.s_addr);
        if (address == INADDR_LOOPBACK || (address >> 16) == 0xA9FE)
            return true;
    } else if (inet_pton(AF_INET6, localAddress.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6))
            return true;
    }
    return !isStillPresent || isStillPresent(localAddress);
}

// False means that this call closed the connection. One that is not open, or is already closing,
// counts as kept.
bool NetConnectionIO::onNetworkChange(const LocalAddressCheck& isStillPresent)
{
    if (m_shared->closing || m_shared->state != State::Open)
        return true;
    // A tunnel has no local address to look up, so it is kept before the check.
    if (m_shared->kind == TransportKind::TunnelHttp || m_shared->kind == TransportKind::TunnelHttps)
        return true;
    std::string address;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // Copied out so that the caller's check runs without the lock.
        address = m_shared->localAddress;
    }
    if (keepsConnectionAfterNetworkChange(address, isStillPresent))
        return true;
    close();
    return false;
}

// A copy, since the thread may still be adding attempts.
std::vector<TransportAttempt> NetConnectionIO::attempts() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->attempted;
}

} // namespace netconn
