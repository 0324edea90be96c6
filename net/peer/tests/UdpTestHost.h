#pragma once

#include "EngineTestLink.h"
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace peer::testing {

// An endpoint on a real UDP socket of the loopback interface, driven by a poll() loop on the
// steady clock. Sent datagrams pass a seeded shim that drops some and holds some back behind the
// next one, so loss and reordering repeat run to run.
class UdpEndpoint : public InstanceHost, public InstanceListener {
public:
    // Takes the socket, bound already.
    UdpEndpoint(int socket, uint64_t seed, double loss, double reorder)
        : m_socket(socket)
        , m_shim(seed)
        , m_loss(loss)
        , m_reorder(reorder)
        , m_random(makeRef<SeededRandom>(seed))
        , m_crypto(CryptoAdapter::create(CryptoAdapter::KeyMode::Static, nullptr, m_random.get()))
        , m_instance(RtmfpInstance::create(this, this, m_crypto.get(), &m_codec))
    {
        interfaceKey = m_instance->addInterface(IPv4Interface);
    }
    ~UdpEndpoint() override
    {
        offered.clear();
        m_steps.shutDown(m_instance);
        ::close(m_socket);
    }

    // A socket bound to a free port of 127.0.0.1; its port in the out value.
    static int bindLoopback(uint16_t* port)
    {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length))
            return -1;
        *port = ntohs(address.sin_port);
        return fd;
    }

    RtmfpInstance& instance() { return *m_instance; }
    CryptoAdapter& crypto() { return *m_crypto; }
    void setLoss(double loss, double reorder)
    {
        m_loss = loss;
        m_reorder = reorder;
    }

    // Runs the loop until the predicate holds or the time passes; the predicate's value.
    template<typename Predicate>
    bool runUntil(Predicate done, uint64_t limit)
    {
        uint64_t end = now() + limit;
        while (!done()) {
            if (now() >= end)
                return false;
            runOnce(int32_t(std::min<uint64_t>(end - now(), 50)));
        }
        return true;
    }

    uint64_t now() override
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }
    void post(ContinuationStep step, RefCounted* record, RtmfpInstance*) override { m_steps.push(step, record); }
    void requestTransmit(int32_t) override { m_serviceWanted = true; }
    void send(const uint8_t* bytes, uint32_t length, const void* socketAddress, size_t addressLength, int32_t) override
    {
        if (double(m_shim.next() % 1000000) / 1000000.0 < m_loss)
            return;
        std::vector<uint8_t> datagram(bytes, bytes + length);
        std::vector<uint8_t> to(static_cast<const uint8_t*>(socketAddress), static_cast<const uint8_t*>(socketAddress) + addressLength);
        if (m_held.empty() && double(m_shim.next() % 1000000) / 1000000.0 < m_reorder) {
            m_held = datagram;
            m_heldTo = to;
            return;
        }
        platformSocketSendTo(m_socket, datagram.data(), datagram.size(), to.data(), to.size());
        if (!m_held.empty()) {
            platformSocketSendTo(m_socket, m_held.data(), m_held.size(), m_heldTo.data(), m_heldTo.size());
            m_held.clear();
        }
    }
    void stop() override { }

    void onRecvFlow(RecvFlow* flow) override
    {
        flow->accept(1 << 22, nullptr, ReceiveOrder::InSequence);
        offered.push_back(keepAliveForTest(flow));
        if (onOffered)
            onOffered();
    }
    void onMessage(RecvFlow*, void*, const uint8_t* bytes, uint32_t length, uint64_t, uint32_t) override
    {
        receivedBytes += length;
        if (keepMessages)
            messages.emplace_back(bytes, bytes + length);
    }
    void onRecvFlowClosed(RecvFlow*, void*, int end) override { closedEnds.push_back(end); }

    int32_t interfaceKey { -1 };
    std::vector<RefPtr<RecvFlow>> offered;
    std::vector<std::vector<uint8_t>> messages;
    bool keepMessages { true };
    uint64_t receivedBytes { 0 };
    std::vector<int> closedEnds;
    std::function<void()> onOffered;

private:
    void runSteps() { m_steps.run(m_instance.get()); }
    void service()
    {
        runSteps();
        while (m_serviceWanted) {
            m_serviceWanted = false;
            while (m_instance->serviceInterface(interfaceKey))
                runSteps();
            runSteps();
        }
    }
    void runOnce(int32_t cap)
    {
        service();
        int32_t wait = m_instance->beginWait(true);
        // Datagrams held back for reordering go out when nothing else comes soon.
        if (!m_held.empty() && wait > 5)
            wait = 5;
        pollfd descriptor { m_socket, POLLIN, 0 };
        int ready = ::poll(&descriptor, 1, std::min(wait, cap));
        m_instance->endWait();
        if (ready <= 0 && !m_held.empty()) {
            platformSocketSendTo(m_socket, m_held.data(), m_held.size(), m_heldTo.data(), m_heldTo.size());
            m_held.clear();
        }
        for (int burst = 0; ready > 0 && burst < 256; ++burst) {
            uint8_t buffer[8192];
            sockaddr_in6 from {};
            socklen_t fromLength = sizeof from;
            ssize_t got = ::recvfrom(m_socket, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 0)
                break;
            NetAddress source;
            if (source.setFromSockaddr(&from))
                m_instance->receivePacket(buffer, uint32_t(got), source, interfaceKey);
            // Each datagram's answers go out before the next is read, as the protocol loop of a
            // real host does.
            service();
        }
    }

    int m_socket;
    SeededRandom m_shim;
    double m_loss;
    double m_reorder;
    RefPtr<SeededRandom> m_random;
    std::unique_ptr<CryptoAdapter> m_crypto;
    FlowMetadataCodec m_codec;
    RefPtr<RtmfpInstance> m_instance;
    StepQueue m_steps;
    bool m_serviceWanted { false };
    std::vector<uint8_t> m_held;
    std::vector<uint8_t> m_heldTo;
};

} // namespace peer::testing
