#include "gc/GCHeap.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/engine/Session.h"
#include "net/peer/tests/EngineTestLink.h"
#include "net/peer/tests/UdpTestHost.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// A flow between two endpoints of one process over the in-memory link, at 0 % and 2 % seeded
// loss (the argument, in tenths of a percent): MB/s of process time, and the process time per
// MB against what the session cipher alone spends per MB (seal and open of the same packets).
// "protocol_over_crypto" below 1 means the protocol's own work costs less than its crypto.
// The same flow between two processes over loopback UDP: MB/s of wall time, and the process
// time of both ends per MB, split into user and system time. "protocol_ms_per_MB" is the user
// time outside the cipher (the engine's own work and its host loop's); "sys_ms_per_MB" is the
// kernel's, mostly the socket calls.

namespace {

constexpr uint32_t kMessage = 64 * 1024;
constexpr uint64_t kFlowBytes = 100ull << 20;

[[maybe_unused]] const bool s_heap = [] {
    grumel::GCHeap::init();
    return true;
}();

double processSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Seconds the two ends' session ciphers (as the handshake negotiated them: HMAC trailers and
// sequence numbers) spend sealing and opening the full-size packets of one MB.
double cryptoSecondsPerMegabyte(peer::SessionCrypto* sender, peer::SessionCrypto* receiver)
{
    std::vector<uint8_t> packet(1195 + 16, 0x5a), sealed(1300), opened(1300);
    uint32_t packets = (1u << 20) / 1164 + 1;
    double start = processSeconds();
    for (int round = 0; round < 8; ++round) {
        for (uint32_t i = 0; i < packets; ++i) {
            uint32_t length = 0;
            sender->encrypt(packet.data(), 1195, sealed.data(), uint32_t(sealed.size()), &length);
            receiver->decrypt(sealed.data(), length, opened.data(), uint32_t(opened.size()), &length);
        }
    }
    return (processSeconds() - start) / 8;
}

void flowThroughput(benchmark::State& state)
{
    double crypto = 0;
    double seconds = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        peer::testing::TestLink link(5);
        // A steady 1 ms each way: with jitter as large as the delay nearly every acknowledgement
        // would overtake another, and the figures would measure spurious loss recovery.
        link.setDelay(1, 0);
        peer::testing::LinkEndpoint a(link, 4000, 1);
        peer::testing::LinkEndpoint b(link, 4001, 2);
        b.keepMessages = false;
        peer::RefPtr<peer::SendFlow> flow = a.openFlow(b, 1, 4 * kMessage);
        link.runUntil([&] { return flow->isWritable(); }, 10000);
        link.setLoss(double(state.range(0)) / 1000);
        std::vector<uint8_t> message(kMessage, 0x6b);
        uint64_t written = 0;
        double start = processSeconds();
        link.runUntil(
            [&] {
                while (written < kFlowBytes && flow->isWritable()) {
                    flow->write(message.data(), kMessage, nullptr);
                    written += kMessage;
                }
                return b.receivedBytes >= kFlowBytes;
            },
            3600000);
        seconds += processSeconds() - start;
        bytes += b.receivedBytes;
        crypto = cryptoSecondsPerMegabyte(flow->session()->packetCipher(), b.offered[0]->session()->packetCipher());
    }
    double megabytes = double(bytes) / (1 << 20);
    state.counters["MB_per_s"] = megabytes / seconds;
    state.counters["cpu_ms_per_MB"] = seconds / megabytes * 1000;
    state.counters["crypto_ms_per_MB"] = crypto * 1000;
    state.counters["protocol_over_crypto"] = (seconds / megabytes - crypto) / crypto;
}

double secondsOf(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// User and system seconds of a process.
struct CpuSplit {
    double user { 0 };
    double system { 0 };
    static CpuSplit of(const rusage& usage) { return { secondsOf(usage.ru_utime), secondsOf(usage.ru_stime) }; }
    static CpuSplit self()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return of(usage);
    }
    CpuSplit& operator+=(const CpuSplit& other)
    {
        user += other.user;
        system += other.system;
        return *this;
    }
    CpuSplit operator-(const CpuSplit& other) const { return { user - other.user, system - other.system }; }
};

// What the negotiated session ciphers spend per MB, from a handshake over the in-memory link.
double negotiatedCryptoSecondsPerMegabyte()
{
    peer::testing::TestLink link(5);
    peer::testing::LinkEndpoint a(link, 4000, 1);
    peer::testing::LinkEndpoint b(link, 4001, 2);
    peer::RefPtr<peer::SendFlow> flow = a.openFlow(b);
    link.runUntil([&] { return flow->isWritable(); }, 10000);
    flow->write(reinterpret_cast<const uint8_t*>("x"), 1, nullptr);
    link.runUntil([&] { return !b.offered.empty(); }, 10000);
    return cryptoSecondsPerMegabyte(flow->session()->packetCipher(), b.offered[0]->session()->packetCipher());
}

constexpr uint64_t kReceiverSeed = 2;

// The receiving process: takes the flow, counts its bytes, and leaves once the flow ended.
[[noreturn]] void receiveFlow(int socket, double loss)
{
    int status = 1;
    {
        peer::testing::UdpEndpoint receiver(socket, kReceiverSeed, 0, 0);
        receiver.keepMessages = false;
        receiver.onOffered = [&] { receiver.setLoss(loss, 0); };
        if (receiver.runUntil([&] { return !receiver.closedEnds.empty(); }, 600000) && receiver.receivedBytes >= kFlowBytes)
            status = 0;
        receiver.runUntil([] { return false; }, 200);
    }
    _exit(status);
}

void loopbackFlowThroughput(benchmark::State& state)
{
    double loss = double(state.range(0)) / 1000;
    double wall = 0;
    CpuSplit cpu;
    bool failed = false;
    for (auto _ : state) {
        uint16_t senderPort = 0, receiverPort = 0;
        int senderSocket = peer::testing::UdpEndpoint::bindLoopback(&senderPort);
        int receiverSocket = peer::testing::UdpEndpoint::bindLoopback(&receiverPort);
        int buffer = 1 << 22;
        for (int socket : { senderSocket, receiverSocket }) {
            setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
            setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        }
        pid_t child = fork();
        if (!child) {
            close(senderSocket);
            receiveFlow(receiverSocket, loss);
        }
        close(receiverSocket);
        {
            peer::testing::UdpEndpoint sender(senderSocket, 1, 0, 0);
            // The receiver's certificate comes from its seeded random source: its identity is known.
            peer::testing::SeededRandom receiverRandom(kReceiverSeed);
            std::unique_ptr<peer::CryptoAdapter> receiverCrypto(
                peer::CryptoAdapter::create(peer::CryptoAdapter::KeyMode::Static, nullptr, &receiverRandom));
            peer::RefPtr<peer::NetAddress> address = peer::testing::loopbackAddress(receiverPort);
            peer::NetAddress* addresses[] = { address.get() };
            peer::FlowMetadata metadata(1, 0);
            peer::RefPtr<peer::SendFlow> flow(sender.instance().openFlowToPeer(addresses, 1, 0, &receiverCrypto->nearIdentity(),
                &metadata, 4 * kMessage, 0, nullptr));
            sender.runUntil([&] { return flow->isWritable(); }, 10000);
            sender.setLoss(loss, 0);
            std::vector<uint8_t> message(kMessage, 0x6b);
            uint64_t written = 0;
            auto start = std::chrono::steady_clock::now();
            CpuSplit cpuStart = CpuSplit::self();
            sender.runUntil(
                [&] {
                    while (written < kFlowBytes && flow->isWritable()) {
                        flow->write(message.data(), kMessage, nullptr);
                        written += kMessage;
                    }
                    return written >= kFlowBytes;
                },
                600000);
            flow->close();
            failed |= !sender.runUntil([&] { return flow->isComplete(); }, 600000);
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cpu += CpuSplit::self() - cpuStart;
        }
        int status = 0;
        rusage usage {};
        wait4(child, &status, 0, &usage);
        failed |= !WIFEXITED(status) || WEXITSTATUS(status);
        cpu += CpuSplit::of(usage);
    }
    if (failed)
        state.SkipWithError("the flow did not complete");
    double megabytes = double(kFlowBytes) * double(state.iterations()) / (1 << 20);
    double crypto = negotiatedCryptoSecondsPerMegabyte();
    double protocol = cpu.user / megabytes - crypto;
    state.counters["MB_per_s"] = megabytes / wall;
    state.counters["cpu_ms_per_MB"] = (cpu.user + cpu.system) / megabytes * 1000;
    state.counters["user_ms_per_MB"] = cpu.user / megabytes * 1000;
    state.counters["sys_ms_per_MB"] = cpu.system / megabytes * 1000;
    state.counters["crypto_ms_per_MB"] = crypto * 1000;
    state.counters["protocol_ms_per_MB"] = protocol * 1000;
    state.counters["protocol_over_crypto"] = protocol / crypto;
}

} // namespace

BENCHMARK(loopbackFlowThroughput)->Arg(0)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flowThroughput)->Arg(0)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
