#include "gc/GCHeap.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/engine/Session.h"
#include "net/peer/tests/EngineTestLink.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

// A flow between two endpoints of one process over the in-memory link, at 0 % and 2 % seeded
// loss (the argument, in tenths of a percent): MB/s of process time, and the process time per
// MB against what the session cipher alone spends per MB (seal and open of the same packets).
// "protocol_over_crypto" below 1 means the protocol's own work costs less than its crypto.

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
        link.setDelay(1, 2);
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

} // namespace

BENCHMARK(flowThroughput)->Arg(0)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
