// The model step of a bench of 10 vessels of 10 portions each (time and allocations per frame;
// the frame is 16.7 ms), and loading the database from a few thousand records against Python's
// csv module reading the same file in the same run (load_csv.py).
#include "app/CoreScript/model/DataLoader.h"
#include "app/CoreScript/model/LabModel.h"
#include "bench/CountedAllocations.h"
#include "bench/PeerProcess.h"
#include "bench/lab_model/BenchVessels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Freed memory stays with the process between rounds, as Python's own allocator keeps its
// arenas: otherwise each round's table, freed at once, is handed back to the system and the
// next round pays its page faults again, which the one load at start-up never does twice.
const bool g_keepFreedMemory = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
    return true;
}();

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
    size_t before = glimt::bench::countedAllocations();
    for (auto _ : state) {
        domain.cExist();
        ++frames;
    }
    state.counters["allocations/frame"] = double(glimt::bench::countedAllocations() - before) / double(frames);
    state.counters["portions"] = double(domain.portionCount());
}
// The frames while the reactions run (they use their reactants up after a few hundred).
BENCHMARK(BM_ModelStep)->Iterations(150)->Unit(benchmark::kMicrosecond);

// A data file of a few thousand substance records: the repository's substances forty times over,
// each copy's keys made its own, with CR record ends as the application's files have.
std::string writeThousandsOfRecords()
{
    std::string base = readFile(std::string(GLIMT_LAB_CSV_DIR) + "/cdb.csv");
    lab::CsvTable table;
    table.decode(base);
    std::string text;
    for (size_t i = 0; i < table.header().size(); ++i)
        text += (i ? "," : "") + table.header()[i];
    text += '\r';
    for (int copy = 0; copy < 40; ++copy) {
        for (const lab::CsvRecord& record : table.records()) {
            for (size_t i = 0; i < record.size(); ++i)
                text += (i ? "," : "") + record[i] + (i == 0 && copy ? "_" + std::to_string(copy) : "");
            text += '\r';
        }
    }
    char path[] = "/tmp/glimt_lab_benchXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return {};
    FILE* out = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return path;
}

double wallNanoseconds()
{
    timespec time {};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) * 1e9 + double(time.tv_nsec);
}

// Python's fastest load of the same file with the csv module (load_csv.py), in nanoseconds, and
// the records it holds; false without an answer.
bool runPythonPeer(const std::string& path, double& nanoseconds, size_t& records)
{
    std::optional<std::string> output
        = glimt::bench::peerOutputLine(std::string(GLIMT_BENCH_PYTHON) + " " + GLIMT_BENCH_LOAD_CSV + " " + path + " 10");
    return output && std::sscanf(output->c_str(), "%lf %zu", &nanoseconds, &records) == 2;
}

// Loading the database from the file (reading it, decoding its records and installing them as
// substance records) against Python's csv module reading the same file into a dict of records in
// the same run: the fastest run of each, wall time, as Python reports. The goal is a ratio
// vs_python_csv below 1.
void BM_LoadThousandsOfRecords(benchmark::State& state)
{
    std::string path = writeThousandsOfRecords();
    if (path.empty()) {
        state.SkipWithError("no temporary file");
        return;
    }
    size_t records = 0;
    double best = 0;
    for (auto _ : state) {
        double start = wallNanoseconds();
        lab::CsvTable table;
        table.decode(readFile(path));
        lab::ChemicalDatabase db;
        lab::installSubstances(db, table.records());
        benchmark::DoNotOptimize(db);
        double elapsed = wallNanoseconds() - start;
        best = best == 0 ? elapsed : std::min(best, elapsed);
        records = db.substances().size();
    }
    state.counters["records"] = double(records);
    double peer = 0;
    size_t peerRecords = 0;
    bool answered = runPythonPeer(path, peer, peerRecords);
    std::remove(path.c_str());
    if (!answered) {
        state.SetLabel("python3 did not answer");
        return;
    }
    if (peerRecords != records) {
        state.SkipWithError("Python's database holds another number of records");
        return;
    }
    state.counters["vs_python_csv"] = best / peer;
    state.SetLabel("vs_python_csv: our time / Python csv time (fastest runs)");
}
BENCHMARK(BM_LoadThousandsOfRecords)->Unit(benchmark::kMillisecond);

} // namespace
