// One message of n bytes received in 1 KB pieces by the XML socket's receiver, for n from
// 256 KB to 4 MB: the time grows linearly with n (the fit is printed as the complexity line).
// The peer is Python's asyncio StreamReader cutting the same pieces at the zero byte with
// readuntil, timed in its own process in the same run.

#include "net/connections/xml/XMLSocketMessages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kPieceBytes = 1024;

std::string messageOf(size_t bytes)
{
    std::string message(bytes, 'x');
    message.back() = '\0';
    return message;
}

void xmlSocketReceiver(benchmark::State& state)
{
    std::string message = messageOf(size_t(state.range(0)));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(message.data());
    for (auto _ : state) {
        netconn::XMLSocketReceiver receiver(6, false, 0);
        std::vector<std::string> messages;
        for (size_t at = 0; at < message.size(); at += kPieceBytes)
            receiver.receive(bytes + at, std::min(kPieceBytes, message.size() - at), messages);
        benchmark::DoNotOptimize(messages);
        if (messages.size() != 1)
            state.SkipWithError("the message did not arrive once");
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(xmlSocketReceiver)->RangeMultiplier(2)->Range(256 << 10, 4 << 20)->Complexity(benchmark::oN);

// Python's time for the same work, as seconds per message printed by the peer.
const char* kPythonPeer = R"(
import asyncio, sys, time
size = int(sys.argv[1])
data = b"x" * (size - 1) + b"\0"
async def main():
    rounds = 0
    start = time.perf_counter()
    while time.perf_counter() - start < 0.5:
        reader = asyncio.StreamReader(limit=size + 1)
        for at in range(0, size, 1024):
            reader.feed_data(data[at:at + 1024])
        await reader.readuntil(b"\0")
        rounds += 1
    print((time.perf_counter() - start) / rounds)
asyncio.run(main())
)";

void pythonStreamReader(benchmark::State& state)
{
    std::string command = "python3 -c '" + std::string(kPythonPeer) + "' " + std::to_string(state.range(0));
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        char line[64] = {};
        bool read = pipe && std::fgets(line, sizeof line, pipe);
        if (pipe)
            pclose(pipe);
        if (!read) {
            state.SkipWithError("python3 did not answer");
            break;
        }
        state.SetIterationTime(std::atof(line));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(pythonStreamReader)->RangeMultiplier(2)->Range(256 << 10, 4 << 20)->UseManualTime()->Iterations(3);

} // namespace
