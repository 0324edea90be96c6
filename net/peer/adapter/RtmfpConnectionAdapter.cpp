// The adapter's loop, sockets, hand-over from the script thread and its connect and close.
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include "net/peer/adapter/FlowBarrierSet.h"
#include "net/peer/adapter/NetGroupCore.h"
#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/support/NetAddress.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace peer {

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    }
    return true;
}

constexpr uint32_t kDatagramRoom = 5000;

} // namespace

uint64_t AdapterTransport::loopClock()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
}

RtmfpConnectionAdapter::RtmfpConnectionAdapter(RandomSource* random)
    : m_random(random)
    , m_crypto(CryptoAdapter::create(CryptoAdapter::KeyMode::Static, nullptr, random))
{
    m_closeNode.fd = m_closePipe.fd();
    m_workNode.fd = m_workPipe.fd();
    m_outputNode.fd = m_outputPipe.fd();
    m_callNode.fd = m_callPipe.fd();
    // This order is the priority in the loop, since a wait reports the first ready node: a close
    // is seen even while datagrams keep coming, and calls from the script thread come last of
    // these. The socket nodes hold -1 until their sockets open and are passed over till then.
    for (WatchNode* node : { &m_closeNode, &m_node4, &m_node6, &m_relayNode, &m_workNode, &m_outputNode, &m_callNode })
        m_readiness.append(node);
}

RtmfpConnectionAdapter::~RtmfpConnectionAdapter()
{
    // The sockets close only after this, since ending the instance can still send through them.
    releaseAll();
    if (m_socket4 >= 0)
        ::close(m_socket4);
    if (m_socket6 >= 0)
        ::close(m_socket6);
}

bool RtmfpConnectionAdapter::openSocket(int family, WatchNode* node)
{
    int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int receiveBuffer = 262144;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_storage any {};
    socklen_t length;
    if (family == AF_INET6) {
        // Keeps IPv4 traffic off this socket, so a sender seen here is never an IPv4 address in
        // IPv6 form.
        int only6 = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only6, sizeof only6);
        auto* address = reinterpret_cast<sockaddr_in6*>(&any);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_any;
        length = sizeof(sockaddr_in6);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&any);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), length)) {
        ::close(fd);
        return false;
    }
    (family == AF_INET6 ? m_socket6 : m_socket4) = fd;
    node->fd = fd;
    return true;
}

// The sockets are bound to port 0, so the port the system chose has to be asked for; 0 here means
// no socket or a failed query.
uint16_t RtmfpConnectionAdapter::localPort(int family) const
{
    int fd = family == AF_INET6 ? m_socket6 : m_socket4;
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length))
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Prepares sockets, engine and relay, then opens the server flow, or reports success at once when
// there is no server. Returns 1 when connected, also if it already was, and 0 on failure. The
// state stays New until the last step, so postWork and callOnProtocolThread refuse work
// throughout.
int32_t RtmfpConnectionAdapter::connect(const std::string& host, uint16_t port, const std::string& url)
{
    if (m_state.load() == Connected)
        return 1;
    if (m_state.load() != New || !m_transport || !m_crypto)
        return 0;
    m_serverless = equalsIgnoringCase(url, "rtmfp:");
    m_host = host;
    m_port = port;
    if (m_socket4 < 0)
        openSocket(AF_INET, &m_node4);
    if (m_socket6 < 0)
        openSocket(AF_INET6, &m_node6);
    m_now = m_transport->loopClock();
    if (!m_instance)
        m_instance = RtmfpInstance::create(this, this, m_crypto.get(), &m_codec);
    if (!m_instance)
        return 0;
    {
        std::lock_guard<std::mutex> hold(m_peerIdLock);
        const char* text = m_crypto->nearPeerIdText();
        m_localPeerId = text ? text : "";
    }
    m_interfaceKeys[0] = m_instance->addInterface(IPv4Interface);
    m_interfaceKeys[1] = m_instance->addInterface(IPv6Interface);
    // A relay host that does not resolve leaves the connection without relay.
    std::string relayHost = m_transport->relayProxyHost();
    if (!relayHost.empty() && !m_relayClient)
        setUpRelay(relayHost);
    m_instance->setRetransmissionLimit(45000);
    m_instance->setKeepalivePeriod(20000);
    if (m_serverless) {
        m_connected = true;
        markConnected();
        queueStatus("NetConnection.Connect.Success", "status");
    } else {
        SendFlow* flow = nullptr;
        if (openFlow(0, DataClass, nullptr, &url, &flow))
            return 0;
    }
    {
        // close sets m_abandoned under this lock while the state is New. Either this sees the mark
        // and fails, or close sees Connected and stops the loop; a close cannot fall between the
        // two.
        std::lock_guard<std::mutex> hold(m_stopLock);
        if (m_abandoned)
            return 0;
        m_state = Connected;
    }
    // Work deferred while the connect was under way runs first thing in the loop.
    postWork([this] { runDeferred(); });
    return 1;
}

void RtmfpConnectionAdapter::queueStatus(const char* code, const char* level)
{
    auto* record = new AdapterEventRecord;
    record->kind = StatusEventKind;
    record->code = code;
    record->level = level;
    m_transport->queueEvent(record);
}

void RtmfpConnectionAdapter::markConnected()
{
    m_peerEventsEnabled = true;
    // Groups joined meanwhile tell the server now, and contact their bootstrap peers.
    for (const std::unique_ptr<NetGroupCore>& core : m_groupCores) {
        core->openServerChannel(m_serverChannel);
        core->connectWaitingBootstrapPeers();
    }
    auto* record = new AdapterEventRecord;
    record->kind = PeerEventsReadyKind;
    record->target = m_transport->connectionContext()->netConnection;
    m_transport->queueEvent(record);
}

void RtmfpConnectionAdapter::serverAccepted()
{
    postWork([this] {
        // Tested in the posted work, not before it: of two acceptances queued together the first
        // sets the flag and the second does nothing.
        if (!m_peerEventsEnabled.load())
            markConnected();
    });
}

// The protocol thread's loop. Each turn waits, serves one ready source, lets the instance end its
// wait and then services the interfaces that want to transmit. It ends when the state is Stopped,
// the instance is gone or a wait fails, and only the last gives -1.
int32_t RtmfpConnectionAdapter::run()
{
    int32_t result = 0;
    while (m_state.load() != Stopped && m_instance) {
        // Output still wanted on the IPv4 or IPv6 interface makes the wait a mere look at the
        // descriptors, so sending goes on at once.
        int32_t timeout = m_transmitWanted[0] || m_transmitWanted[1] ? 0 : m_instance->beginWait(false);
        // A negative time would wait without limit; it and long ones become 5 seconds, so -1 and
        // 60000 both give 5000.
        if (timeout < 0 || timeout > 5000)
            timeout = 5000;
        int32_t position = m_readiness.wait(timeout);
        m_now = m_transport->loopClock();
        if (position < 0) {
            result = -1;
            closeRequested();
            break;
        }
        // A timeout leaves node null: no source is served, but endWait and the output below still
        // run.
        const WatchNode* node = position ? m_readiness.at(size_t(position)) : nullptr;
        if (node == &m_closeNode) {
            m_closePipe.consume();
            closeRequested();
        } else if (node == &m_workNode) {
            m_workPipe.consume();
            runWorkItem();
        } else if (node == &m_node4) {
            readDatagram(m_socket4, m_interfaceKeys[0]);
        } else if (node == &m_node6) {
            readDatagram(m_socket6, m_interfaceKeys[1]);
        } else if (node == &m_relayNode) {
            readRelayDatagram();
        } else if (node == &m_outputNode) {
            m_outputPipe.consume();
            pumpOutput();
        } else if (node == &m_callNode) {
            m_callPipe.consume();
            runPendingCall();
        } else if (node) {
            readMulticastDatagram(node);
        }
        if (!m_instance)
            break;
        m_instance->endWait();
        for (int i = 0; i < 3; ++i) {
            // The answer becomes the new flag, so an interface with more to send gets its next
            // share in the next turn, after another source had its chance.
            if (m_transmitWanted[i] && m_interfaceKeys[i] >= 0)
                m_transmitWanted[i] = m_instance->serviceInterface(m_interfaceKeys[i]);
        }
    }
    releaseAll();
    // A loop that ended on a failed wait still reports its stop, once.
    if (m_state.load() != Stopped) {
        // stop acts only in Closing, so the state passes through it.
        m_state = Closing;
        stop();
    }
    return result;
}

bool RtmfpConnectionAdapter::takeWorkItem(WorkItem* out)
{
    std::lock_guard<std::mutex> hold(m_workLock);
    if (m_work.empty())
        return false;
    *out = std::move(m_work.front());
    m_work.pop_front();
    return true;
}

void RtmfpConnectionAdapter::runWorkItem()
{
    WorkItem item;
    if (!takeWorkItem(&item))
        return;
    if (item.kind == 1) {
        if (item.callback)
            item.callback();
    } else if (m_instance) {
        m_instance->runStep(item.step, item.record);
    } else {
        // Without an instance the step cannot run, and the record's reference would leak if it
        // were not released.
        RefCounted::release(item.record);
    }
}

void RtmfpConnectionAdapter::runPendingCall()
{
    const std::function<void()>* call;
    {
        std::lock_guard<std::mutex> hold(m_callLock);
        // The caller may have timed out and withdrawn its call; its wake count is still in the
        // pipe and finds nothing to run.
        if (m_callState != CallState::Pending)
            return;
        m_callState = CallState::Running;
        call = m_pendingCall;
    }
    (*call)();
    {
        std::lock_guard<std::mutex> hold(m_callLock);
        m_pendingCall = nullptr;
        m_callState = CallState::Done;
    }
    m_callChanged.notify_all();
}

void RtmfpConnectionAdapter::failPendingCall()
{
    {
        std::lock_guard<std::mutex> hold(m_callLock);
        if (m_callState != CallState::Pending)
            return;
        m_pendingCall = nullptr;
        // Idle rather than Done makes the caller return false at once, instead of waiting out
        // kCallWaitMs. A call already running is left to finish.
        m_callState = CallState::Idle;
    }
    m_callChanged.notify_all();
}

// Runs the function on the loop and waits for it; the states go Idle, Pending, Running, Done and
// back to Idle. False means that it never ran. One call is served at a time, and a second caller
// is refused, not queued. From the protocol thread itself it would wait out kCallWaitMs, since the
// loop could not take the call.
bool RtmfpConnectionAdapter::callOnProtocolThread(const std::function<void()>& function)
{
    std::unique_lock<std::mutex> hold(m_callLock);
    if (m_state.load() != Connected || m_callState != CallState::Idle)
        return false;
    m_pendingCall = &function;
    m_callState = CallState::Pending;
    if (!m_callPipe.signal()) {
        m_pendingCall = nullptr;
        m_callState = CallState::Idle;
        return false;
    }
    auto taken = [&] { return m_callState != CallState::Pending; };
    if (!m_callChanged.wait_for(hold, std::chrono::milliseconds(kCallWaitMs), taken)) {
        // Never taken: the caller goes back with its preset result.
        m_pendingCall = nullptr;
        m_callState = CallState::Idle;
        return false;
    }
    // Once running, the function uses the caller's frame: wait for it to finish.
    m_callChanged.wait(hold, [&] { return m_callState != CallState::Running; });
    bool ran = m_callState == CallState::Done;
    m_callState = CallState::Idle;
    return ran;
}

void RtmfpConnectionAdapter::callOrDefer(std::function<void()> function)
{
    if (callOnProtocolThread(function))
        return;
    {
        std::lock_guard<std::mutex> hold(m_deferredLock);
        // After the loop's end nothing would drain the list, so the function runs right here on
        // the caller's thread.
        if (m_deferringEnded) {
            function();
            return;
        }
        m_deferred.push_back(std::move(function));
    }
    // A loop still closing runs it with its next work; otherwise its end does.
    postWork([this] { runDeferred(); });
}

void RtmfpConnectionAdapter::runDeferred(bool ending)
{
    std::lock_guard<std::mutex> hold(m_deferredLock);
    // Set under the lock that callOrDefer tests it under, so a function is either in the list
    // emptied below or run by its caller; none is left behind.
    if (ending)
        m_deferringEnded = true;
    for (std::function<void()>& function : std::exchange(m_deferred, {}))
        function();
}

bool RtmfpConnectionAdapter::postWork(std::function<void()> function)
{
    // Work is refused before the connect succeeds and after the stop, which is why connect posts
    // runDeferred itself once the state is Connected.
    State state = m_state.load();
    if (state != Connected && state != Closing)
        return false;
    {
        std::lock_guard<std::mutex> hold(m_workLock);
        WorkItem item;
        item.kind = 1;
        item.callback = std::move(function);
        m_work.push_back(std::move(item));
    }
    return m_workPipe.signal();
}

// Engine steps are taken in any state, so those posted during the connect wait for the loop. The
// queue holds the record until the step runs or the record is released without it.
void RtmfpConnectionAdapter::post(ContinuationStep step, RefCounted* record, RtmfpInstance*)
{
    {
        std::lock_guard<std::mutex> hold(m_workLock);
        WorkItem item;
        item.step = step;
        item.record = record;
        m_work.push_back(std::move(item));
    }
    m_workPipe.signal();
}

void RtmfpConnectionAdapter::requestTransmit(int32_t interfaceKind)
{
    // Kinds 1 to 3 are the slots 0 to 2 of the flags and interface keys; other kinds are ignored.
    // The sending itself happens at the end of the loop's turn.
    if (interfaceKind >= 1 && interfaceKind <= 3)
        m_transmitWanted[interfaceKind - 1] = true;
}

void RtmfpConnectionAdapter::send(const uint8_t* bytes, uint32_t length, const void* socketAddress, size_t addressLength,
    int32_t interfaceKind)
{
    State state = m_state.load();
    // Closing is let through, so that what the instance sends while it closes still goes out.
    if ((state != Connected && state != Closing) || !socketAddress)
        return;
    int family = static_cast<const sockaddr*>(socketAddress)->sa_family;
    int fd = -1;
    if (interfaceKind == RelayInterface) {
        if (m_relayClient && m_relaySocket >= 0)
            m_relayClient->sendToPeer(bytes, length, socketAddress);
        return;
    }
    if (interfaceKind == IPv4Interface && family == AF_INET)
        fd = m_socket4;
    else if (interfaceKind == IPv6Interface && family == AF_INET6)
        fd = m_socket6;
    // Also -1 when kind and family disagree, such as an IPv6 address for the IPv4 interface: the
    // packet is dropped.
    if (fd < 0)
        return;
    ::sendto(fd, bytes, length, 0, static_cast<const sockaddr*>(socketAddress), socklen_t(addressLength));
}

void RtmfpConnectionAdapter::readDatagram(int fd, int32_t interfaceKey)
{
    uint8_t buffer[kDatagramRoom];
    sockaddr_storage from {};
    socklen_t fromLength = sizeof from;
    ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0)
        return;
    RefPtr<NetAddress> source = makeRef<NetAddress>();
    if (!source->setFromSockaddr(&from))
        return;
    m_instance->receivePacket(buffer, uint32_t(got), *source, interfaceKey);
}

void RtmfpConnectionAdapter::stop()
{
    // Only the first call in Closing gets through, so the transport hears of the stop once.
    if (m_state.load() != Closing)
        return;
    {
        // close tests the state under this lock before it sleeps; a change made without it could
        // fall between test and sleep, and the wake would be lost.
        std::lock_guard<std::mutex> hold(m_stopLock);
        m_state = Stopped;
    }
    m_transport->stopped();
    m_stopChanged.notify_all();
}

void RtmfpConnectionAdapter::kickOutput()
{
    if (m_connected.load())
        m_outputPipe.signal();
}

// Asks the loop to close and waits for Stopped, up to kCallWaitMs. The loop's own thread must not
// call it, since it would wait for itself.
void RtmfpConnectionAdapter::close()
{
    {
        // A close during the connect makes the connect fail; the connection thread then ends.
        std::lock_guard<std::mutex> hold(m_stopLock);
        if (m_state.load() == New)
            m_abandoned = true;
    }
    if (m_state.load() != Connected)
        return;
    if (!m_closePipe.signal())
        return;
    {
        std::lock_guard<std::mutex> hold(m_peerIdLock);
        m_localPeerId.clear();
    }
    // The instance closes its sessions at once (abort); a loop that has gone away must not hold
    // the script thread for ever.
    std::unique_lock<std::mutex> hold(m_stopLock);
    m_stopChanged.wait_for(hold, std::chrono::milliseconds(kCallWaitMs), [&] { return m_state.load() == Stopped; });
}

void RtmfpConnectionAdapter::closeRequested()
{
    State state = m_state.load();
    if (state == Closing || state == Stopped)
        return;
    // The state changes before the pending call is failed: callOnProtocolThread tests it under
    // m_callLock, so a call either is already pending and fails here, or sees Closing and is
    // refused.
    m_state = Closing;
    failPendingCall();
    if (m_transport) {
        for (AdapterStream* stream : m_transport->streams()) {
            RefCounted::release(stream->barriers);
            stream->barriers = nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        for (PendingPeerStream& record : m_pending)
            RefCounted::release(record.flow);
        m_pending.clear();
    }
    if (m_instance)
        m_instance->close(CloseKind::Abort);
}

// Takes everything down in order of dependence and leaves null or empty behind, so the
// destructor's call after the one in run finds nothing to do twice.
void RtmfpConnectionAdapter::releaseAll()
{
    failPendingCall();
    // The groups leave while their instance is still there; the handles stay for the script
    // side, closed, and the cores go: their handles have left them, their engine groups (which
    // may outlive them through alarms and streams) tell them nothing more, and the flows they
    // closed report to nobody.
    for (const std::unique_ptr<NetGroupHandle>& group : m_groups)
        group->close();
    for (const std::unique_ptr<NetGroupCore>& core : m_groupCores)
        core->close();
    m_groupCores.clear();
    closeMulticastSockets();
    closeRelay();
    if (m_addressAlarm) {
        m_addressAlarm->cancel();
        RefCounted::release(m_addressAlarm);
        m_addressAlarm = nullptr;
    }
    // Flows point at their instance without holding it: the streams let go of theirs first.
    if (m_transport && m_instance) {
        for (AdapterStream* stream : m_transport->streams())
            closeStreamFlowsNow(stream);
    }
    for (SendFlow* flow : m_openFlows)
        RefCounted::release(flow);
    m_openFlows.clear();
    // Cleared without a release: the references given back are those in m_openFlows.
    m_serverFlow = nullptr;
    RefCounted::release(m_serverChannel);
    m_serverChannel = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        for (PendingPeerStream& record : m_pending)
            RefCounted::release(record.flow);
        m_pending.clear();
    }
    if (m_instance) {
        if (!m_instance->isClosing())
            m_instance->close(CloseKind::Abort);
        // Steps still queued run against the instance: their records are released and a stop
        // is reported, none is dropped.
        for (WorkItem item; takeWorkItem(&item);) {
            // Only engine steps run here. Posted functions go unrun, and those of callOrDefer are
            // still in m_deferred for the end below.
            if (item.kind == 0)
                m_instance->runStep(item.step, item.record);
        }
        RtmfpInstance* instance = m_instance;
        // Cleared before the release, so that code reached from the instance's end sees no
        // instance; records of steps posted then are released below.
        m_instance = nullptr;
        RefCounted::release(instance);
    }
    {
        std::lock_guard<std::mutex> hold(m_workLock);
        for (WorkItem& item : m_work)
            RefCounted::release(item.record);
        m_work.clear();
    }
    // Nothing of the loop runs from here on: what was deferred runs now, and later work at once.
    endDeferring();
}

void RtmfpConnectionAdapter::addPeerAddressHint(const std::string& peerIdText, const std::vector<uint8_t>& socketAddress)
{
    std::lock_guard<std::mutex> hold(m_hintLock);
    m_peerHints.emplace_back(peerIdText, socketAddress);
}

Session* RtmfpConnectionAdapter::serverSession() const
{
    return m_serverFlow ? m_serverFlow->session() : nullptr;
}

// The caller gets a reference to each address and must release it. With a server session its far
// address is the sole candidate; otherwise the peer's hints come in the order they were added,
// those that do not parse left out.
std::vector<NetAddress*> RtmfpConnectionAdapter::candidateAddresses(const std::string& peerIdText)
{
    std::vector<NetAddress*> addresses;
    if (m_serverFlow && m_serverFlow->session()) {
        auto* address = new NetAddress;
        address->copyFrom(&m_serverFlow->session()->farAddress());
        addresses.push_back(address);
        return addresses;
    }
    std::lock_guard<std::mutex> hold(m_hintLock);
    for (const auto& [peer, raw] : m_peerHints) {
        if (peer != peerIdText)
            continue;
        auto* address = new NetAddress;
        if (address->setFromSockaddr(raw.data()))
            addresses.push_back(address);
        else
            RefCounted::release(address);
    }
    return addresses;
}

} // namespace peer
