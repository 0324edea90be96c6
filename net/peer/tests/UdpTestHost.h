#pragma once

#include "EngineTestLink.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace peer::testing {

// An endpoint on a real UDP socket of the loopback interface, driven by a poll() loop on the
// steady clock. Sent datagrams pass a seeded shim that drops some and holds some back behind the
// next one, so loss and reordering repeat run to run. Datagrams are read with recvmmsg and sent
// with sendmmsg, a batch per system call, runs of equal size to one address as one segmented
// message where the kernel can.
class UdpEndpoint : public InstanceHost, public InstanceListener {
public:
    // Takes the socket, bound already. An endpoint with ephemeral keys also answers hellos that
    // name it by an ancillary value alone (a server's URL).
    UdpEndpoint(int socket, uint64_t seed, double loss, double reorder,
        CryptoAdapter::KeyMode keys = CryptoAdapter::KeyMode::Static)
        : m_socket(socket)
        , m_shim(seed)
        , m_loss(loss)
        , m_reorder(reorder)
        , m_random(makeRef<SeededRandom>(seed))
        , m_crypto(CryptoAdapter::create(keys, nullptr, m_random.get()))
        , m_instance(RtmfpInstance::create(this, this, m_crypto.get(), &m_codec))
    {
        interfaceKey = m_instance->addInterface(IPv4Interface);
    }
    ~UdpEndpoint() override
    {
        offered.clear();
        m_steps.shutDown(m_instance);
        flush();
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

    // Within a pass of the loop the clock reads once per datagram read, batch sent and wait,
    // not at every question the engine asks; outside one it reads the steady clock.
    uint64_t now() override { return m_clockHeld ? m_clock : readClock(); }
    void post(ContinuationStep step, RefCounted* record, RtmfpInstance*) override { m_steps.push(step, record); }
    void requestTransmit(int32_t) override { m_serviceWanted = true; }
    void send(const uint8_t* bytes, uint32_t length, const void* socketAddress, size_t addressLength, int32_t) override
    {
        if (double(m_shim.next() % 1000000) / 1000000.0 < m_loss)
            return;
        if (!m_held.has() && double(m_shim.next() % 1000000) / 1000000.0 < m_reorder) {
            m_held.hold(bytes, length, socketAddress, addressLength);
            return;
        }
        queue(bytes, length, socketAddress, addressLength);
        if (m_held.has()) {
            queue(m_held.bytes.data(), uint32_t(m_held.bytes.size()), m_held.to.data(), m_held.to.size());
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
    // Datagrams go out in batches of this many system calls' worth, and are read in batches of
    // this many: one call per batch instead of one per datagram.
    static constexpr unsigned kBatch = 32;
    static constexpr size_t kDatagramRoom = 8192;

    // A datagram held back to go out after the next one.
    struct HeldDatagram {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> to;
        bool has() const { return !bytes.empty(); }
        void hold(const uint8_t* data, uint32_t length, const void* address, size_t addressLength)
        {
            bytes.assign(data, data + length);
            to.assign(static_cast<const uint8_t*>(address), static_cast<const uint8_t*>(address) + addressLength);
        }
        void clear() { bytes.clear(); }
    };

    void queue(const uint8_t* bytes, uint32_t length, const void* address, size_t addressLength)
    {
        if (length > kDatagramRoom || addressLength > sizeof(sockaddr_in6))
            return;
        if (m_outCount == kBatch)
            flush();
        unsigned slot = m_outCount++;
        memcpy(m_outBytes.data() + slot * kDatagramRoom, bytes, length);
        memcpy(&m_outTo[slot], address, addressLength);
        m_outToLength[slot] = socklen_t(addressLength);
        m_outVectors[slot] = { m_outBytes.data() + slot * kDatagramRoom, length };
    }

    // Where the kernel segments UDP itself, a run of datagrams to one address, all of one size
    // but the last which may be shorter, goes as one message that it cuts up (at most 64
    // segments and 64 KB).
    unsigned segmentRun(unsigned first) const
    {
        size_t size = m_outVectors[first].iov_len;
        unsigned last = first + 1;
        if (!m_segmenting)
            return last;
        while (last < m_outCount && last - first < 64 && (last - first + 1) * size <= 65000
            && m_outVectors[last - 1].iov_len == size && m_outVectors[last].iov_len <= size && m_outVectors[last].iov_len
            && m_outToLength[last] == m_outToLength[first] && !memcmp(&m_outTo[last], &m_outTo[first], m_outToLength[first]))
            ++last;
        return last;
    }

    // Sends the queued datagrams; one the socket refuses is lost, as on a congested link.
    void flush()
    {
        unsigned next = 0;
        while (next < m_outCount) {
            std::array<unsigned, kBatch + 1> starts {};
            unsigned messages = 0;
            for (unsigned first = next; first < m_outCount; ++messages) {
                unsigned last = segmentRun(first);
                mmsghdr& header = m_outHeaders[messages];
                header = {};
                header.msg_hdr.msg_name = &m_outTo[first];
                header.msg_hdr.msg_namelen = m_outToLength[first];
                header.msg_hdr.msg_iov = &m_outVectors[first];
                header.msg_hdr.msg_iovlen = last - first;
                if (last - first > 1) {
                    header.msg_hdr.msg_control = m_outControl[messages].bytes;
                    header.msg_hdr.msg_controllen = sizeof m_outControl[messages].bytes;
                    cmsghdr* control = CMSG_FIRSTHDR(&header.msg_hdr);
                    control->cmsg_level = SOL_UDP;
                    control->cmsg_type = UDP_SEGMENT;
                    control->cmsg_len = CMSG_LEN(sizeof(uint16_t));
                    uint16_t segment = uint16_t(m_outVectors[first].iov_len);
                    memcpy(CMSG_DATA(control), &segment, sizeof segment);
                }
                starts[messages] = first;
                first = last;
            }
            starts[messages] = m_outCount;
            int done = ::sendmmsg(m_socket, m_outHeaders.data(), messages, MSG_NOSIGNAL);
            if (done <= 0) {
                if (done < 0 && errno == EINTR)
                    continue;
                // A kernel without segmentation refuses the option: the run goes again as
                // single datagrams.
                if (done < 0 && m_segmenting && m_outHeaders[0].msg_hdr.msg_controllen
                    && (errno == EINVAL || errno == EIO || errno == ENOPROTOOPT || errno == EOPNOTSUPP)) {
                    m_segmenting = false;
                    continue;
                }
                // The first message was refused: it is dropped and the rest still go.
                done = 1;
            }
            next = starts[unsigned(done)];
        }
        m_outCount = 0;
        // A long run of sending moves the held clock on, a batch at a time.
        if (m_clockHeld)
            holdClock();
    }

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
    static uint64_t readClock()
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }
    void holdClock()
    {
        m_clock = readClock();
        m_clockHeld = true;
    }

    // Reads what the socket holds, up to a batch, without waiting; the count read.
    int readBatch()
    {
        for (unsigned i = 0; i < kBatch; ++i) {
            m_inVectors[i] = { m_inBytes.data() + i * kDatagramRoom, kDatagramRoom };
            m_inHeaders[i].msg_hdr = {};
            m_inHeaders[i].msg_hdr.msg_name = &m_inFrom[i];
            m_inHeaders[i].msg_hdr.msg_namelen = sizeof(sockaddr_in6);
            m_inHeaders[i].msg_hdr.msg_iov = &m_inVectors[i];
            m_inHeaders[i].msg_hdr.msg_iovlen = 1;
        }
        int got = ::recvmmsg(m_socket, m_inHeaders.data(), kBatch, MSG_DONTWAIT, nullptr);
        return got > 0 ? got : 0;
    }

    void runOnce(int32_t cap)
    {
        holdClock();
        service();
        flush();
        int32_t wait = m_instance->beginWait(true);
        // Datagrams held back for reordering go out when nothing else comes soon.
        if (m_held.has() && wait > 5)
            wait = 5;
        // After a pass that stopped with datagrams still waiting the socket is read at once;
        // otherwise poll() waits first, which spares a read that finds nothing.
        int got = m_moreWaiting ? readBatch() : 0;
        m_moreWaiting = false;
        if (!got) {
            m_clockHeld = false;
            pollfd descriptor { m_socket, POLLIN, 0 };
            if (::poll(&descriptor, 1, std::min(wait, cap)) > 0)
                got = readBatch();
            holdClock();
        }
        m_instance->endWait();
        if (!got && m_held.has()) {
            queue(m_held.bytes.data(), uint32_t(m_held.bytes.size()), m_held.to.data(), m_held.to.size());
            m_held.clear();
            flush();
        }
        for (int burst = 0; got > 0;) {
            for (int i = 0; i < got; ++i) {
                holdClock();
                NetAddress source;
                // A datagram larger than the room was cut short: it is dropped, not read.
                if (!(m_inHeaders[i].msg_hdr.msg_flags & MSG_TRUNC) && source.setFromSockaddr(&m_inFrom[i]))
                    m_instance->receivePacket(m_inBytes.data() + i * kDatagramRoom, m_inHeaders[i].msg_len, source, interfaceKey);
                // Each datagram's answers are made before the next is read, as the protocol
                // loop of a real host does.
                service();
            }
            // The batch's answers leave before the next batch is read, so acknowledgements
            // stay timely.
            flush();
            if (unsigned(got) < kBatch)
                break;
            if (++burst == 8) {
                m_moreWaiting = true;
                break;
            }
            got = readBatch();
        }
        m_clockHeld = false;
    }

    int m_socket;
    SeededRandom m_shim;
    double m_loss;
    double m_reorder;
    RefPtr<SeededRandom> m_random;
    std::unique_ptr<CryptoAdapter> m_crypto;
    FlowMetadataCodec m_codec;
    StepQueue m_steps;
    bool m_serviceWanted { false };
    bool m_clockHeld { false };
    bool m_moreWaiting { false };
    uint64_t m_clock { 0 };
    HeldDatagram m_held;
    std::vector<uint8_t> m_outBytes = std::vector<uint8_t>(kBatch * kDatagramRoom);
    std::array<sockaddr_in6, kBatch> m_outTo {};
    std::array<socklen_t, kBatch> m_outToLength {};
    struct SegmentControl {
        alignas(cmsghdr) uint8_t bytes[CMSG_SPACE(sizeof(uint16_t))];
    };
    std::array<SegmentControl, kBatch> m_outControl {};
    bool m_segmenting { true };
    std::array<iovec, kBatch> m_outVectors {};
    std::array<mmsghdr, kBatch> m_outHeaders {};
    unsigned m_outCount { 0 };
    std::vector<uint8_t> m_inBytes = std::vector<uint8_t>(kBatch * kDatagramRoom);
    std::array<sockaddr_in6, kBatch> m_inFrom {};
    std::array<iovec, kBatch> m_inVectors {};
    std::array<mmsghdr, kBatch> m_inHeaders {};
    // Last: making the instance asks this host for the time, which reads the fields above.
    RefPtr<RtmfpInstance> m_instance;
};

} // namespace peer::testing
