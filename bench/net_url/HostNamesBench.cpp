// ToASCII of 100,000 host names (ASCII, Latin, Japanese) against Node's punycode.toASCII over
// the same names, which host_names.js makes and times in a child process of the same run.
// Reports our time over Node's and checks that both wrote the same number of bytes.

#include "bench/PeerProcess.h"

#include "net/url/HostNames.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kNames = 100000;

std::u16string ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The same names as host_names.js, in the same order.
std::u16string hostName(int i)
{
    std::u16string number = ascii16(std::to_string(i));
    switch (i % 4) {
    case 0:
        return u"host" + number + u".example.com";
    case 1:
        return u"b\u00fccher" + number + u".example";
    case 2:
        return u"\u4f8b\u3048" + number + u".\u30c6\u30b9\u30c8";
    default:
        return u"m\u00fcnchen-" + number + u".d\u00e9";
    }
}

void hostNamesToASCII(benchmark::State& state)
{
    std::vector<std::u16string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back(hostName(i));
    double fastest = 1e30;
    long total = 0;
    char output[neturl::kIdnNameCapacity];
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        total = 0;
        for (const std::u16string& name : names) {
            int32_t length = neturl::kIdnNameCapacity;
            int32_t error = 0;
            if (neturl::idnToASCII(name.data(), int32_t(name.size()), output, &length, &error) == neturl::kIdnOk)
                total += length;
        }
        fastest = std::min(fastest, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["ours_ns_per_name"] = fastest / kNames;
    std::optional<std::string> line = glimt::bench::peerOutputLine("node " GLIMT_BENCH_HOST_NAMES_JS);
    double nodeNs = 0;
    long nodeTotal = 0;
    if (!line || std::sscanf(line->c_str(), "%lf %ld", &nodeNs, &nodeTotal) != 2) {
        state.SetLabel("node not available");
        return;
    }
    if (nodeTotal != total) {
        state.SkipWithError("node and the conversion wrote different lengths");
        return;
    }
    state.counters["node_ns_per_name"] = nodeNs / kNames;
    state.counters["vs_node"] = fastest / nodeNs;
    state.SetLabel("vs_node: our time / node punycode.toASCII time");
}

BENCHMARK(hostNamesToASCII)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
