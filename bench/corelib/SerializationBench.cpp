// AMF 3 and JSON on the same value graph, a 10 MB JSON array of records: our JSON parse and
// stringify against Node.js's JSON (node and node --jitless) and Python's json on the same
// text, each peer timing itself on it in the same run; our AMF 3 write and read of the parsed
// graph, against our own JSON stringify and parse of it (Debian ships no Python AMF module)
// and against the peers' JSON figures.

#include "bench/corelib/CorelibBench.h"

#include "gc/GC.h"
#include "vm/core/String.h"
#include "vm/library/JSON/JSONNatives.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace pondrak::bench {
namespace {

constexpr int kPeerRuns = 5;

struct Peer {
    const char* name;
    const char* command; // Followed by the document and the count of runs.
};
const Peer kJsonPeers[] = {
    { "node", "node {peers}json_peer.js" },
    { "node_jitless", "node --jitless {peers}json_peer.js" },
    { "python", "/usr/bin/python3 {peers}python_peer.py json" },
};

double peerJson(const Peer& peer, const char* operation)
{
    std::string command = peer.command;
    command.replace(command.find("{peers}"), 7, peerScript(""));
    command += " " + documentFile("records.json", jsonDocument()) + " " + std::to_string(kPeerRuns);
    auto& timings = peerTimings(command);
    auto found = timings.find(operation);
    return found == timings.end() ? 0 : found->second;
}

void reportJsonPeers(benchmark::State& state, double ours, const char* operation)
{
    for (const Peer& peer : kJsonPeers)
        reportAgainstPeer(state, ours, peer.name, peerJson(peer, operation));
}

// Our median and slowest rounds against node's median ("median_ms", "vs_node_median",
// "slowest_ms" and "vs_node_slowest"): the median compares the same figure of both, and a
// round that a reap of the last round's values or a collection lands in shows in the slowest,
// where the average blurs it.
void reportRounds(benchmark::State& state, std::vector<double> roundsMs, const char* operation)
{
    if (roundsMs.empty())
        return;
    std::sort(roundsMs.begin(), roundsMs.end());
    double median = roundsMs[roundsMs.size() / 2];
    double slowest = roundsMs.back();
    state.counters["median_ms"] = median;
    state.counters["slowest_ms"] = slowest;
    double node = peerJson(kJsonPeers[0], operation);
    if (node <= 0)
        return;
    state.counters["vs_node_median"] = median / node;
    state.counters["vs_node_slowest"] = slowest / node;
}

// Our CPU time against node's for the same operation ("cpu_ms", "node_cpu_ms" and
// "vs_node_cpu"): on a loaded machine elapsed times follow the load more than the work.
void reportNodeCpu(benchmark::State& state, double oursCpuMs, const char* operation)
{
    state.counters["cpu_ms"] = oursCpuMs;
    double node = peerJson(kJsonPeers[0], (std::string(operation) + "_cpu").c_str());
    if (node <= 0)
        return;
    state.counters["node_cpu_ms"] = node;
    state.counters["vs_node_cpu"] = oursCpuMs / node;
}

struct GraphWorld : LibraryWorld {
    GraphWorld()
    {
        const std::string& document = jsonDocument();
        text = core()->newStringUTF8(reinterpret_cast<const uint8_t*>(document.data()), int32_t(document.size()));
        mustComplete(core(), [&] { graph = JSONClass::parse(toplevel, text); });
    }
    // Both stay on this frame, which the collector scans, for the whole benchmark.
    String* text { nullptr };
    Atom graph { undefinedAtom };
};

// The page faults the process took so far: a page the heap takes fresh from the system costs
// a fault at its first store, which instruction counts do not show.
uint64_t pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_minflt) + uint64_t(usage.ru_majflt);
}

// The collector's own figures per iteration: collections started, mark slices, megabytes
// marked, the live megabytes the last collection left, and the page faults taken, which say
// how much of the time goes to marking a graph that is still growing and to fresh memory.
struct CollectorFigures {
    explicit CollectorFigures(grumel::GC* gc)
        : policy(gc->policy())
        , cycles(policy.phaseCount[grumel::CollectionPolicy::PhaseStart])
        , slices(policy.phaseCount[grumel::CollectionPolicy::PhaseMark])
        , marked(policy.bytesMarked())
        , faults(pageFaults())
    {
    }
    void report(benchmark::State& state) const
    {
        double iterations = state.iterations() ? double(state.iterations()) : 1.0;
        state.counters["gc_cycles"] = double(policy.phaseCount[grumel::CollectionPolicy::PhaseStart] - cycles) / iterations;
        state.counters["gc_slices"] = double(policy.phaseCount[grumel::CollectionPolicy::PhaseMark] - slices) / iterations;
        state.counters["gc_marked_mb"] = double(policy.bytesMarked() - marked) / 1048576.0 / iterations;
        state.counters["gc_live_mb"] = policy.liveSize / 1048576.0;
        state.counters["page_faults"] = double(pageFaults() - faults) / iterations;
    }
    const grumel::CollectionPolicy& policy;
    uint64_t cycles;
    uint64_t slices;
    uint64_t marked;
    uint64_t faults;
};

void BM_JsonParse(benchmark::State& state)
{
    GraphWorld world;
    // One parse before the timed ones, as the peers make one: the heap grows to the size the
    // parses need there, as a peer's heap does in its own first run.
    mustComplete(world.core(), [&] { benchmark::DoNotOptimize(JSONClass::parse(world.toplevel, world.text)); });
    CollectorFigures figures(world.core()->gc());
    double oursCpu = 0;
    std::vector<double> rounds;
    double ours = timeIterations(
        state,
        [&] {
            mustComplete(
                world.core(), [&] { benchmark::DoNotOptimize(JSONClass::parse(world.toplevel, world.text)); });
        },
        &oursCpu, &rounds);
    figures.report(state);
    state.SetBytesProcessed(int64_t(state.iterations() * jsonDocument().size()));
    reportJsonPeers(state, ours, "parse");
    reportNodeCpu(state, oursCpu, "parse");
    reportRounds(state, rounds, "parse");
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_JsonStringify(benchmark::State& state)
{
    GraphWorld world;
    auto stringify = [&] {
        mustComplete(world.core(), [&] {
            benchmark::DoNotOptimize(JSONClass::stringify(world.toplevel, world.graph, nullptr, nullptr, nullptr));
        });
    };
    // One stringify before the timed ones, as the peers make one.
    stringify();
    CollectorFigures figures(world.core()->gc());
    double oursCpu = 0;
    std::vector<double> rounds;
    double ours = timeIterations(state, stringify, &oursCpu, &rounds);
    figures.report(state);
    state.SetBytesProcessed(int64_t(state.iterations() * jsonDocument().size()));
    reportJsonPeers(state, ours, "stringify");
    reportNodeCpu(state, oursCpu, "stringify");
    reportRounds(state, rounds, "stringify");
}
BENCHMARK(BM_JsonStringify)->Unit(benchmark::kMillisecond)->Iterations(5);

void writeAmf3(GraphWorld& world, bytes::ByteStore& store)
{
    store.clear();
    store.setPosition(0);
    serialization::ByteStoreOutput output(store);
    mustComplete(world.core(), [&] { serialization::writeObject(world.toplevel, 3, output, world.graph); });
}

void BM_Amf3Write(benchmark::State& state)
{
    GraphWorld world;
    bytes::ByteStore store;
    // Our JSON stringify of the same graph in the same iteration.
    timeAgainst(state, "json", [&] { writeAmf3(world, store); },
        [&] {
            mustComplete(world.core(), [&] {
                benchmark::DoNotOptimize(JSONClass::stringify(world.toplevel, world.graph, nullptr, nullptr, nullptr));
            });
        });
    state.counters["amf3_bytes"] = double(store.length());
    reportAgainstPeer(state, state.counters["ms"], "node_json", peerJson(kJsonPeers[0], "stringify"));
}
BENCHMARK(BM_Amf3Write)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Amf3Read(benchmark::State& state)
{
    GraphWorld world;
    bytes::ByteStore store;
    writeAmf3(world, store);
    timeAgainst(state, "json",
        [&] {
            store.setPosition(0);
            serialization::ByteStoreInput input(store);
            mustComplete(world.core(), [&] { benchmark::DoNotOptimize(serialization::readObject(world.toplevel, 3, input)); });
        },
        [&] { mustComplete(world.core(), [&] { benchmark::DoNotOptimize(JSONClass::parse(world.toplevel, world.text)); }); });
    state.counters["amf3_bytes"] = double(store.length());
    reportAgainstPeer(state, state.counters["ms"], "node_json", peerJson(kJsonPeers[0], "parse"));
}
BENCHMARK(BM_Amf3Read)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace pondrak::bench
