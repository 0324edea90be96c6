#pragma once

// What the core library's benchmarks share: a core with the library started whole, the
// documents they work on (made here, the same bytes every run), and the peers measured in the
// same run, either in this process (a C library) or as a program whose own timings are read
// back.

#include "vm/library/tests/LibraryTestCore.h"

#include "tests/support/EnteredCore.h"
#include "vm/core/AvmCore.h"
#include "vm/library/CoreLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace pondrak::bench {

// A core whose toplevel ran every initializer of the core library.
struct LibraryWorld {
    LibraryWorld();
    test::EnteredCore<test::TestLibraryCore> entered;
    test::SilentDebugger debugger;
    LibraryToplevel* toplevel { nullptr };
    AvmCore* core() { return entered.core; }
};

// Runs the body under an exception frame; a script error ends the run, as a benchmark that
// raised one measures nothing.
template <typename Body> void mustComplete(AvmCore* core, Body body)
{
    if (test::errorNumberOf(core, body) != 0)
        std::abort();
}

// The documents, made once per process. An XML catalogue of about 5 MB (elements,
// attributes, text with entities, comments, a prefixed namespace) and a JSON array of about
// 10 MB of records (numbers, strings with escapes and non-ASCII text, booleans, nulls, nested
// objects and arrays).
const std::string& xmlDocument();
const std::string& jsonDocument();
// The file a peer program reads the document from (written on first use).
const std::string& documentFile(const char* name, const std::string& content);

// Runs a peer program once and reads its lines "operation milliseconds"; an empty map when
// it cannot run (the benchmark then reports no peer figure). Each command runs once per
// process.
const std::map<std::string, double>& peerTimings(const std::string& command);
std::string peerScript(const char* name);

// Sets "ms" to our time per iteration, and for each peer figure "<peer>_ms" and
// "vs_<peer>", how many times longer ours took (below 1 is faster).
void reportAgainstPeer(benchmark::State& state, double oursMs, const char* peer, double peerMs);

// The CPU time the whole process has taken, in milliseconds.
inline double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times the body in each iteration; answers milliseconds per iteration, with cpuMs the
// process's CPU milliseconds per iteration too, and with roundsMs the milliseconds of each
// iteration, which say whether every round keeps up and not only the average.
template <typename Body>
double timeIterations(
    benchmark::State& state, Body body, double* cpuMs = nullptr, std::vector<double>* roundsMs = nullptr)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration total {};
    double cpu = 0;
    for (auto _ : state) {
        double startCpu = processCpuMs();
        auto start = Clock::now();
        body();
        Clock::duration round = Clock::now() - start;
        total += round;
        cpu += processCpuMs() - startCpu;
        if (roundsMs)
            roundsMs->push_back(std::chrono::duration<double, std::milli>(round).count());
    }
    double iterations = state.iterations() ? double(state.iterations()) : 1.0;
    if (cpuMs)
        *cpuMs = cpu / iterations;
    return std::chrono::duration<double, std::milli>(total).count() / iterations;
}

// Times ours and the peer one after the other in every iteration, so that both see the same
// load on the machine, and reports both.
template <typename Ours, typename Peer>
void timeAgainst(benchmark::State& state, const char* peerName, Ours ours, Peer peer)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime {};
    Clock::duration peerTime {};
    for (auto _ : state) {
        auto start = Clock::now();
        ours();
        auto middle = Clock::now();
        peer();
        oursTime += middle - start;
        peerTime += Clock::now() - middle;
    }
    double iterations = state.iterations() ? double(state.iterations()) : 1.0;
    reportAgainstPeer(state, std::chrono::duration<double, std::milli>(oursTime).count() / iterations, peerName,
        std::chrono::duration<double, std::milli>(peerTime).count() / iterations);
}

} // namespace pondrak::bench
