// The model step of a bench of 10 vessels of 10 portions each (time and allocations per frame;
// the frame is 16.7 ms), and loading the database from a few thousand records against Python's
// csv module reading the same file.
#include "app/CoreScript/model/DataLoader.h"
#include "app/CoreScript/model/LabModel.h"
#include "app/CoreScript/model/bench/BenchVessels.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <new>
#include <sstream>
#include <string>

namespace {

std::atomic<size_t> g_allocations { 0 };

// Freed memory stays with the process between rounds, as Python's own allocator keeps its
// arenas: otherwise each round's table, freed at once, is handed back to the system and the
// next round pays its page faults again, which the one load at start-up never does twice.
const bool g_keepFreedMemory = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
    return true;
}();

} // namespace

void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void installRepositoryData(lab::ChemicalDatabase& db)
{
    lab::LoadSteps steps;
    steps.read = [](const std::string& path, std::string&) -> std::optional<std::string> {
        return readFile(std::string(GLIMT_LAB_CSV_DIR) + path.substr(4));
    };
    lab::loadDatabase(db, steps);
}

// Ten vessels of ten portions each (water, an acid in solution, metals, salts, a liquid and
// the air): dissolving, heat exchange, gas from metals in acid, displacement and evaporation
// all run through the measured frames.
void BM_ModelStep(benchmark::State& state)
{
    lab::ChemicalDatabase db;
    installRepositoryData(db);
    lab::Domain domain(db);
    lab::bench::fillBench(domain);
    for (int i = 0; i < 30; ++i)
        domain.cExist();
    size_t frames = 0;
    size_t before = g_allocations.load();
    for (auto _ : state) {
        domain.cExist();
        ++frames;
    }
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(frames);
    state.counters["portions"] = double(domain.portionCount());
}
// The frames while the reactions run (they use their reactants up after a few hundred).
BENCHMARK(BM_ModelStep)->Iterations(150)->Unit(benchmark::kMicrosecond);

std::string thousandsOfRecords()
{
    std::string base = readFile(std::string(GLIMT_LAB_CSV_DIR) + "/cdb.csv");
    std::string header = base.substr(0, base.find('\n') + 1);
    std::string body = base.substr(header.size());
    std::string text = header;
    for (int copy = 0; copy < 40; ++copy)
        text += body;
    return text;
}

void BM_LoadThousandsOfRecords(benchmark::State& state)
{
    std::string text = thousandsOfRecords();
    size_t records = 0;
    for (auto _ : state) {
        lab::CsvTable table;
        table.decode(text);
        lab::ChemicalDatabase db;
        lab::installSubstances(db, table.records());
        records = table.records().size();
        benchmark::DoNotOptimize(db);
    }
    state.counters["records"] = double(records);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(records));
}
BENCHMARK(BM_LoadThousandsOfRecords)->Unit(benchmark::kMillisecond);

// The peer: Python's csv module reading the same text into rows of fields and making a dict
// per record, timed inside Python over the same number of rounds.
void BM_PythonCsvPeer(benchmark::State& state)
{
    std::string text = thousandsOfRecords();
    char path[] = "/tmp/glimt_lab_benchXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    FILE* out = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    std::string command = std::string(GLIMT_BENCH_PYTHON)
        + " -c \"import csv,sys,time;t=open(sys.argv[1]).read();n=20;s=time.perf_counter()\n"
          "for _ in range(n):\n"
          " rows=list(csv.reader(t.splitlines()))[1:];db={r[0]:dict(zip(range(len(r)),r)) for r in rows}\n"
          "print((time.perf_counter()-s)/n)\" "
        + path;
    double seconds = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) {
            if (pipe)
                pclose(pipe);
            state.SkipWithError("python3 did not answer");
            break;
        }
        pclose(pipe);
        state.SetIterationTime(seconds);
    }
    std::remove(path);
}
BENCHMARK(BM_PythonCsvPeer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
