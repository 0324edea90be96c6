#include "bench/PeerProcess.h"
#include "bench/storage/TemporaryFolder.h"
#include "storage/shared_objects/SharedObjectList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// A shared object's flush of 10 KB and 500 KB of records (a temporary file beside the target,
// synced, renamed over it, then the folder synced), against Python writing the same bytes
// through a temporary file, fsync and os.replace in the same run. Counters: "vs_python" (our
// best time over Python's best) and "ms" (our best time in milliseconds).

namespace {

using glimt::bench::TemporaryFolder;

// Records are the bytes the benchmark gives.
class BenchCore final : public storage::SharedObjectCore {
public:
    using SharedObjectCore::SharedObjectCore;
    Records encodeRecords(std::vector<uint8_t>& records, uint32_t& encoding) override
    {
        records = data;
        encoding = storage::kEncodingAmf3;
        return Records::Written;
    }
    void decodeRecords(const storage::SharedObjectImage&) override { }
    void resetData() override { data.clear(); }

    std::vector<uint8_t> data;
};

void sharedObjectFlush(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    TemporaryFolder folder;
    storage::SharedObjectContext context;
    context.url = context.actualURL = "app:/Lab.zkt";
    context.sandbox = storage::SandboxType::Application;
    context.applicationStorage = folder.path + "/Local Store";
    context.siteKey = "#appid/org.example.lab";
    storage::SharedObjectRequest request;
    request.context = &context;
    request.name = "state";
    request.resolve = request.wantRelativePath = request.wantOldestPath = true;
    storage::SharedObjectPaths paths;
    storage::SharedObjectList list { storage::SharedObjectStoreRoots("", nullptr) };
    if (!buildSharedObjectPaths(request, nullptr, paths)) {
        state.SkipWithError("no paths");
        return;
    }
    auto* core = static_cast<BenchCore*>(list.add(std::make_unique<BenchCore>(list, paths, "state", false)));
    // One AMF3 string record ("d" = the bytes) with its synchronisation byte.
    core->data = { 0x03, 'd', 0x06 };
    size_t textLength = size - 8;
    for (uint32_t shift : { 21u, 14u, 7u }) {
        if ((textLength << 1 | 1) >> shift)
            core->data.push_back(uint8_t(0x80 | (((textLength << 1 | 1) >> shift) & 0x7F)));
    }
    core->data.push_back(uint8_t((textLength << 1 | 1) & 0x7F));
    core->data.resize(core->data.size() + textLength, 'x');
    core->data.push_back(0);

    double best = 0;
    int rounds = 0;
    for (auto _ : state) {
        // A change each round: a flush writes only what changed.
        core->data[core->data.size() - 2] = char('a' + rounds % 26);
        ++rounds;
        auto start = std::chrono::steady_clock::now();
        if (!core->flush()) {
            state.SkipWithError("the flush failed");
            return;
        }
        double elapsed = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        best = best == 0 ? elapsed : std::min(best, elapsed);
    }
    state.counters["ms"] = best / 1e6;
    std::optional<std::string> peer = glimt::bench::peerOutputLine(
        "python3 " GLIMT_BENCH_FLUSH_PEER " '" + core->path() + "' " + std::to_string(std::max(rounds, 1)));
    double python = peer ? std::atof(peer->c_str()) : 0;
    if (python <= 0) {
        state.SetLabel("python3 not available");
        return;
    }
    state.counters["vs_python"] = best / python;
}

} // namespace

BENCHMARK(sharedObjectFlush)->Arg(10 * 1024)->Arg(500 * 1024)->Unit(benchmark::kMillisecond)->Iterations(20);
