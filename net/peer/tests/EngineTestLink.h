#pragma once

#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/RandomSource.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace peer::testing {

// Random bytes from a seeded generator, so handshakes, cookies and session IDs repeat run to run.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(uint64_t seed)
        : m_state(seed * 0x9e3779b97f4a7c15ull + 1)
    {
    }
    bool fill(void* buffer, size_t n) override
    {
        if (!buffer && n)
            return false;
        auto* out = static_cast<uint8_t*>(buffer);
        if (n == 4 && m_nextWord) {
            for (size_t i = 0; i < 4; ++i)
                out[i] = uint8_t(*m_nextWord >> (8 * i));
            m_nextWord.reset();
            return true;
        }
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(next() >> 32);
        return true;
    }
    bool isAvailable() const override { return true; }
    // The next fill of four bytes gives the number, least significant byte first (a session ID).
    void setNextWord(uint32_t word) { m_nextWord = word; }
    uint64_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }

private:
    uint64_t m_state;
    std::optional<uint32_t> m_nextWord;
};

inline RefPtr<NetAddress> loopbackAddress(uint16_t port)
{
    sockaddr_in raw {};
    raw.sin_family = AF_INET;
    raw.sin_port = htons(port);
    raw.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    RefPtr<NetAddress> address = makeRef<NetAddress>();
    address->setFromSockaddr(&raw);
    return address;
}

// A datagram to the session (0: the startup session) sealed by the cipher (null: the default
// session key): the scrambled session ID, then the sealed plaintext. Empty when sealing fails.
inline std::vector<uint8_t> sealDatagram(CryptoAdapter& crypto, SessionCrypto* cipher, std::vector<uint8_t> plain, uint32_t sessionId = 0)
{
    uint32_t length = uint32_t(plain.size());
    plain.resize(length + 16);
    std::vector<uint8_t> datagram(4 + length + 64);
    uint32_t sealed = 0;
    if (!crypto.encryptPacket(cipher, plain.data(), length, datagram.data() + 4, uint32_t(datagram.size() - 4), &sealed))
        return {};
    datagram.resize(4 + sealed);
    for (int i = 0; i < 4; ++i)
        datagram[i] = uint8_t(sessionId >> (8 * i)) ^ datagram[4 + i] ^ datagram[8 + i];
    return datagram;
}

// The plaintext of a datagram sealed with the default session key; empty when it does not open.
inline std::vector<uint8_t> openStartupDatagram(CryptoAdapter& crypto, const uint8_t* datagram, uint32_t length)
{
    if (length < 4)
        return {};
    std::vector<uint8_t> plain(length);
    uint32_t plainLength = 0;
    if (!crypto.decryptPacket(nullptr, datagram + 4, length - 4, plain.data(), uint32_t(plain.size()), &plainLength))
        return {};
    plain.resize(plainLength);
    return plain;
}

// One chunk of a packet.
struct Chunk {
    uint8_t type { 0 };
    std::vector<uint8_t> body;
};

// The chunks of a datagram opened by the cipher (null: the default session key): after the
// flags byte and the timestamps it announces, chunks up to the padding or the end. None when the
// datagram does not open.
inline std::vector<Chunk> chunksOf(CryptoAdapter& crypto, SessionCrypto* cipher, const std::vector<uint8_t>& datagram)
{
    std::vector<Chunk> chunks;
    if (datagram.size() < 4)
        return chunks;
    std::vector<uint8_t> plain(datagram.size());
    uint32_t length = 0;
    if (!crypto.decryptPacket(cipher, datagram.data() + 4, uint32_t(datagram.size() - 4), plain.data(), uint32_t(plain.size()), &length)
        || !length)
        return chunks;
    size_t at = 1 + ((plain[0] & 0x08) ? 2 : 0) + ((plain[0] & 0x04) ? 2 : 0);
    while (at + 3 <= length && plain[at] != 0xff) {
        size_t size = size_t(plain[at + 1]) << 8 | plain[at + 2];
        if (at + 3 + size > length)
            break;
        chunks.push_back({ plain[at], std::vector<uint8_t>(plain.begin() + long(at + 3), plain.begin() + long(at + 3 + size)) });
        at += 3 + size;
    }
    return chunks;
}

class LinkEndpoint;

// The continuation steps a test host holds for its instance, run in the order posted.
class StepQueue {
public:
    void push(ContinuationStep step, RefCounted* record) { m_steps.push_back({ step, record }); }
    // Runs what is queued, also what the steps post; false when there was nothing. Without an
    // instance the records are only released.
    bool run(RtmfpInstance* instance)
    {
        bool ran = false;
        while (!m_steps.empty()) {
            auto [step, record] = m_steps.front();
            m_steps.pop_front();
            if (instance)
                instance->runStep(step, record);
            else
                RefCounted::release(record);
            ran = true;
        }
        return ran;
    }
    // Closes the instance at once, runs its last steps and releases it.
    void shutDown(RefPtr<RtmfpInstance>& instance)
    {
        instance->close(CloseKind::Abort);
        run(instance.get());
        instance = RefPtr<RtmfpInstance>();
        run(nullptr);
    }

private:
    std::deque<std::pair<ContinuationStep, RefCounted*>> m_steps;
};

template<typename T>
RefPtr<T> keepAliveForTest(T* object)
{
    RefCounted::retain(object);
    return RefPtr<T>(object);
}

// Datagrams between endpoints in one process: a shared millisecond clock, a seeded delay that
// reorders, and seeded loss.
class TestLink {
public:
    explicit TestLink(uint64_t seed = 1)
        : m_random(seed)
    {
    }

    uint64_t now() const { return m_now; }
    void setLoss(double loss) { m_loss = loss; }
    void setDelay(uint32_t base, uint32_t jitter)
    {
        m_baseDelay = base;
        m_jitter = jitter;
    }
    void add(LinkEndpoint* endpoint);
    void remove(LinkEndpoint* endpoint);
    uint64_t datagramsSent() const { return m_sent; }

    // The sender's address is shared, not copied: endpoints replace their addresses, never change them.
    void send(const RefPtr<NetAddress>& from, const uint8_t* bytes, uint32_t length, const void* to, size_t toLength);
    // Injects a datagram as if sent now from the address.
    void inject(const NetAddress& from, const NetAddress& to, std::vector<uint8_t> bytes, uint32_t delay = 0);
    // Runs everything due now; false when nothing happened.
    bool runNow();
    // Runs until the predicate holds or the simulated time passes the limit; the predicate's value.
    template<typename Predicate>
    bool runUntil(Predicate done, uint64_t limit)
    {
        uint64_t end = m_now + limit;
        for (;;) {
            while (runNow()) {
                if (done())
                    return true;
            }
            if (done())
                return true;
            uint64_t next = nextEvent();
            if (next > end) {
                m_now = end;
                runNow();
                return done();
            }
            m_now = next > m_now ? next : m_now + 1;
        }
    }
    void runFor(uint64_t ms)
    {
        runUntil([] { return false; }, ms);
    }

    // Every datagram the link carried while capturing, with the time it was sent, its sender
    // and its destination.
    struct Captured {
        uint64_t time;
        RefPtr<NetAddress> from;
        std::vector<uint8_t> bytes;
        RefPtr<NetAddress> to;
    };
    std::vector<Captured> captured;
    bool capture { false };
    // Datagrams for which it answers true are lost (after capture), besides the seeded loss.
    std::function<bool(const NetAddress& from, const std::vector<uint8_t>& bytes)> dropIf;

private:
    struct Datagram {
        uint64_t due;
        uint64_t order;
        RefPtr<NetAddress> from;
        RefPtr<NetAddress> to;
        std::vector<uint8_t> bytes;
        static bool later(const Datagram& a, const Datagram& b) { return a.due != b.due ? a.due > b.due : a.order > b.order; }
    };
    uint64_t nextEvent() const;
    void enqueue(RefPtr<NetAddress> from, RefPtr<NetAddress> to, std::vector<uint8_t> bytes, uint32_t delay);
    // Hands the datagram to every endpoint that answers to its destination, in the order they
    // joined the link.
    void deliver(const Datagram& datagram);
    // Runs every endpoint once (they may join or leave the link meanwhile); whether any did
    // something.
    bool runEndpoints();

    SeededRandom m_random;
    uint64_t m_now { 1000 };
    double m_loss { 0 };
    uint32_t m_baseDelay { 10 };
    uint32_t m_jitter { 0 };
    uint64_t m_order { 0 };
    uint64_t m_sent { 0 };
    std::vector<Datagram> m_inFlight;
    std::vector<LinkEndpoint*> m_endpoints;
    // The endpoints by the hash of their own addresses, so that a datagram finds its endpoint
    // without every endpoint's address compared (a benchmark's link carries hundreds of
    // thousands); second addresses (LinkEndpoint::alias), which tests set at any time, are
    // looked at on each endpoint that has one.
    std::unordered_multimap<uint32_t, LinkEndpoint*> m_byAddress;
    // The endpoints of the last run, kept for the next one.
    std::vector<LinkEndpoint*> m_running;
    // Memory of datagrams delivered, for the next ones sent.
    static constexpr size_t kSpareDatagrams = 256;
    std::vector<std::vector<uint8_t>> m_spareBytes;
};

// A received message as the listener saw it.
struct ReceivedMessage {
    RecvFlow* flow;
    std::vector<uint8_t> bytes;
    uint64_t firstSequence;
    uint32_t fragments;
};

// One endpoint: an instance with its host and listener on the link, one IPv4 interface.
class LinkEndpoint : public InstanceHost, public InstanceListener {
public:
    LinkEndpoint(TestLink& link, uint16_t port, uint64_t seed, CryptoAdapter::KeyMode mode = CryptoAdapter::KeyMode::Static)
        : m_link(link)
        , m_address(loopbackAddress(port))
        , m_random(makeRef<SeededRandom>(seed))
        , m_crypto(CryptoAdapter::create(mode, nullptr, m_random.get()))
    {
        m_instance = RefPtr<RtmfpInstance>(RtmfpInstance::create(this, this, m_crypto.get(), &m_codec));
        interfaceKey = m_instance->addInterface(IPv4Interface);
        m_interfaceKeys.push_back(interfaceKey);
        m_link.add(this);
    }
    ~LinkEndpoint() override
    {
        m_link.remove(this);
        // Flows point at their instance without holding it: they go first.
        offered.clear();
        m_steps.shutDown(m_instance);
    }

    RtmfpInstance& instance() { return *m_instance; }
    CryptoAdapter& crypto() { return *m_crypto; }
    SeededRandom& random() { return *m_random; }
    const NetAddress& address() const { return *m_address; }

    // A flow to the other endpoint, named by its peer ID, at its address; "TC" metadata with the
    // number.
    RefPtr<SendFlow> openFlow(LinkEndpoint& to, uint64_t number = 1, uint32_t capacity = 1 << 20, uint32_t priority = 0)
    {
        NetAddress* addresses[] = { const_cast<NetAddress*>(&to.address()) };
        FlowMetadata metadata(number, 0);
        return RefPtr<SendFlow>(m_instance->openFlowToPeer(addresses, 1, 0, &to.crypto().nearIdentity(), &metadata, capacity,
            priority, nullptr));
    }

    // InstanceHost.
    uint64_t now() override { return m_link.now(); }
    void post(ContinuationStep step, RefCounted* record, RtmfpInstance*) override { m_steps.push(step, record); }
    void requestTransmit(int32_t) override { m_serviceWanted = true; }
    void send(const uint8_t* bytes, uint32_t length, const void* socketAddress, size_t addressLength, int32_t kind) override
    {
        ++sentByKind[kind];
        m_link.send(alias ? alias : m_address, bytes, length, socketAddress, addressLength);
    }
    void stop() override { stopped = true; }

    // InstanceListener.
    void onRecvFlow(RecvFlow* flow) override
    {
        if (acceptFlows)
            flow->accept(receiveCapacity, nullptr, receiveOrder);
        offered.push_back(keepAliveForTest(flow));
    }
    void onMessage(RecvFlow* flow, void*, const uint8_t* bytes, uint32_t length, uint64_t first, uint32_t fragments) override
    {
        receivedBytes += length;
        ++receivedMessages;
        if (keepMessages)
            messages.push_back({ flow, std::vector<uint8_t>(bytes, bytes + length), first, fragments });
    }
    void onRecvFlowClosed(RecvFlow* flow, void*, int end) override { recvClosed.push_back({ flow, end }); }
    void onSendFlowClosed(SendFlow* flow, void*, uint64_t reason) override { sendClosed.push_back({ flow, reason }); }
    bool onWritable(SendFlow* flow, void*) override
    {
        ++writableCalls;
        return onWritableHook ? onWritableHook(flow) : false;
    }
    void onForeignHello(const uint8_t*, uint32_t, const uint8_t*, uint32_t, const void*, int32_t) override { ++foreignHellos; }
    void onSendFlowAddressChanged(SendFlow*, void*) override { ++addressChanges; }
    bool answersTo(const NetAddress& address) const { return m_address->equals(&address) || (alias && alias->equals(&address)); }
    void onUnknownTag(const uint8_t*, uint32_t, const void*) override { ++unknownTags; }

    void receive(const NetAddress& from, const std::vector<uint8_t>& bytes)
    {
        m_instance->receivePacket(bytes.data(), uint32_t(bytes.size()), from, interfaceKey);
    }
    // The endpoint's datagrams now come in and go out through a new interface of the kind (as
    // when its traffic moves from its own socket to a relay); the old one stays and is still
    // served. The new interface's key.
    int32_t moveToNewInterface(int32_t kind)
    {
        interfaceKey = m_instance->addInterface(kind);
        m_interfaceKeys.push_back(interfaceKey);
        return interfaceKey;
    }
    bool runSteps() { return m_steps.run(m_instance.get()); }
    bool runNow()
    {
        uint64_t sentBefore = m_link.datagramsSent();
        bool ran = runSteps();
        for (int rounds = 0; m_serviceWanted && !holdTransmit && rounds < 64; ++rounds) {
            m_serviceWanted = false;
            for (int32_t key : m_interfaceKeys) {
                for (int packets = 0; m_instance->serviceInterface(key) && packets < 4096; ++packets)
                    runSteps();
            }
            runSteps();
        }
        ran |= m_instance->alarms().runDue() > 0;
        ran |= runSteps();
        return ran || m_link.datagramsSent() != sentBefore;
    }
    bool nextAlarm(uint64_t* due) { return m_instance->alarms().nextDue(due); }

    // The interface datagrams arrive on.
    int32_t interfaceKey { -1 };
    // While set, the endpoint's interfaces are not served: nothing it queues goes out.
    bool holdTransmit { false };
    std::map<int32_t, uint64_t> sentByKind;
    bool acceptFlows { true };
    uint32_t receiveCapacity { 1 << 22 };
    ReceiveOrder receiveOrder { ReceiveOrder::InSequence };
    std::vector<RefPtr<RecvFlow>> offered;
    std::vector<ReceivedMessage> messages;
    bool keepMessages { true };
    uint64_t receivedBytes { 0 };
    uint64_t receivedMessages { 0 };
    std::vector<std::pair<RecvFlow*, int>> recvClosed;
    std::vector<std::pair<SendFlow*, uint64_t>> sendClosed;
    std::function<bool(SendFlow*)> onWritableHook;
    int writableCalls { 0 };
    int foreignHellos { 0 };
    int addressChanges { 0 };
    // A second address the endpoint answers at and, once set, sends from (a rebinding NAT).
    RefPtr<NetAddress> alias;
    int unknownTags { 0 };
    bool stopped { false };

private:
    TestLink& m_link;
    RefPtr<NetAddress> m_address;
    RefPtr<SeededRandom> m_random;
    std::unique_ptr<CryptoAdapter> m_crypto;
    FlowMetadataCodec m_codec;
    RefPtr<RtmfpInstance> m_instance;
    StepQueue m_steps;
    std::vector<int32_t> m_interfaceKeys;
    bool m_serviceWanted { false };
};

inline void TestLink::send(const RefPtr<NetAddress>& from, const uint8_t* bytes, uint32_t length, const void* to, size_t)
{
    ++m_sent;
    RefPtr<NetAddress> destination = makeRef<NetAddress>();
    destination->setFromSockaddr(to);
    // The memory of a datagram delivered serves the next one.
    std::vector<uint8_t> copy;
    if (!m_spareBytes.empty()) {
        copy = std::move(m_spareBytes.back());
        m_spareBytes.pop_back();
    }
    copy.assign(bytes, bytes + length);
    if (capture) {
        captured.push_back({ m_now, from, copy, destination });
    }
    if (m_loss > 0 && double(m_random.next() % 1000000) / 1000000.0 < m_loss)
        return;
    if (dropIf && dropIf(*from, copy))
        return;
    uint32_t delay = m_baseDelay + (m_jitter ? uint32_t(m_random.next() % (m_jitter + 1)) : 0);
    enqueue(from, std::move(destination), std::move(copy), delay);
}

inline void TestLink::inject(const NetAddress& from, const NetAddress& to, std::vector<uint8_t> bytes, uint32_t delay)
{
    RefPtr<NetAddress> source = makeRef<NetAddress>();
    source->copyFrom(&from);
    RefPtr<NetAddress> destination = makeRef<NetAddress>();
    destination->copyFrom(&to);
    enqueue(std::move(source), std::move(destination), std::move(bytes), delay);
}

inline void TestLink::enqueue(RefPtr<NetAddress> from, RefPtr<NetAddress> to, std::vector<uint8_t> bytes, uint32_t delay)
{
    m_inFlight.push_back({ m_now + delay, m_order++, std::move(from), std::move(to), std::move(bytes) });
    std::push_heap(m_inFlight.begin(), m_inFlight.end(), Datagram::later);
}

inline void TestLink::add(LinkEndpoint* endpoint)
{
    m_endpoints.push_back(endpoint);
    m_byAddress.emplace(endpoint->address().hash(), endpoint);
}

inline void TestLink::remove(LinkEndpoint* endpoint)
{
    std::erase(m_endpoints, endpoint);
    auto [first, last] = m_byAddress.equal_range(endpoint->address().hash());
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == endpoint) {
            m_byAddress.erase(entry);
            break;
        }
    }
}

inline void TestLink::deliver(const Datagram& datagram)
{
    const NetAddress& to = *datagram.to;
    LinkEndpoint* single = nullptr;
    size_t matches = 0;
    auto [first, last] = m_byAddress.equal_range(to.hash());
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second->address().equals(&to)) {
            single = entry->second;
            ++matches;
        }
    }
    bool aliased = false;
    for (LinkEndpoint* endpoint : m_endpoints)
        aliased |= bool(endpoint->alias);
    if (matches == 1 && !aliased) {
        single->receive(*datagram.from, datagram.bytes);
        return;
    }
    if (!matches && !aliased)
        return;
    // Several endpoints may answer: in the order they joined.
    for (LinkEndpoint* endpoint : m_endpoints) {
        if (endpoint->answersTo(to))
            endpoint->receive(*datagram.from, datagram.bytes);
    }
}

inline bool TestLink::runEndpoints()
{
    std::vector<LinkEndpoint*> running = std::move(m_running);
    running.assign(m_endpoints.begin(), m_endpoints.end());
    bool ran = false;
    for (LinkEndpoint* endpoint : running)
        ran |= endpoint->runNow();
    m_running = std::move(running);
    return ran;
}

inline bool TestLink::runNow()
{
    bool ran = runEndpoints();
    // The datagrams in flight are a heap, earliest due (then first sent) on top.
    while (!m_inFlight.empty() && m_inFlight.front().due <= m_now) {
        std::pop_heap(m_inFlight.begin(), m_inFlight.end(), Datagram::later);
        Datagram datagram = std::move(m_inFlight.back());
        m_inFlight.pop_back();
        deliver(datagram);
        if (m_spareBytes.size() < kSpareDatagrams)
            m_spareBytes.push_back(std::move(datagram.bytes));
        ran = true;
        runEndpoints();
    }
    return ran;
}

inline uint64_t TestLink::nextEvent() const
{
    uint64_t next = m_inFlight.empty() ? UINT64_MAX : m_inFlight.front().due;
    for (LinkEndpoint* endpoint : m_endpoints) {
        uint64_t due = 0;
        if (endpoint->nextAlarm(&due))
            next = std::min(next, due);
    }
    return next;
}

} // namespace peer::testing
