/*
 * Times the life of a database file from open to close and turns the times into two ratios. Each
 * pass of the loop calls insertAndSelect twice, plain and then keyed, and keeps the fastest time
 * of either kind. A time of 0 stands for failure, so it ends the benchmark instead of entering a
 * ratio. The page codec is registered before the first database is opened, and the Python peer
 * runs after the loop, outside the timed passes.
 */
#include "bench/PeerProcess.h"
#include "bench/storage/TemporaryFolder.h"
#include "storage/sql/PageCodec.h"
#include "third_party/sqlite/sqlite3_additions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

// Rows inserted with bound parameters in one transaction into a new database file, then all
// selected, on our engine without and with a page key, against Python's sqlite3 on the
// system's engine doing the same in the same run. Counters: "vs_python" (our time over
// Python's, plain files) and "vs_plain" (encrypted over plain).

namespace {

constexpr int kRows = 100000;

using glimt::bench::TemporaryFolder;

// Nanoseconds of one round on our engine; 0 when a step failed.
double insertAndSelect(const std::string& path, bool encrypted)
{
    auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return 0;
    static const uint8_t key[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    // The key has to be set before the first statement touches the file; a plain database skips
    // the call and starts with ok true.
    bool ok = !encrypted || sqlite3_key(db, key, sizeof key) == SQLITE_OK;
    // The begin leaves a transaction open until the commit below, so the inserts share one commit
    // instead of each paying for its own.
    ok = ok && sqlite3_exec(db, "create table samples (id integer primary key, name text, mass real); begin;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "insert into samples (name, mass) values (?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    char name[32];
    for (int i = 0; ok && i < kRows; ++i) {
        int length = std::snprintf(name, sizeof name, "sample %d", i);
        // SQLITE_STATIC makes SQLite read name in place, so the buffer may change only once the
        // step is done, as it does here.
        sqlite3_bind_text(insert, 1, name, length, SQLITE_STATIC);
        sqlite3_bind_double(insert, 2, i * 0.5);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* select = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "select id, name, mass from samples", -1, &select, nullptr) == SQLITE_OK;
    int count = 0;
    while (ok && sqlite3_step(select) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
        benchmark::DoNotOptimize(sqlite3_column_double(select, 2));
        ++count;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    // The select loop ends alike after the last row and on an error; the row count tells them
    // apart.
    if (!ok || count != kRows)
        return 0;
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

void insertSelectRows(benchmark::State& state)
{
    storage::registerPageCodec();
    TemporaryFolder folder;
    double plainBest = 0;
    double encryptedBest = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        // The round number keeps the file names apart: create table would fail on a file that an
        // earlier round had filled.
        double plain = insertAndSelect(folder.path + "/plain" + std::to_string(round) + ".db", false);
        double encrypted = insertAndSelect(folder.path + "/keyed" + std::to_string(round) + ".db", true);
        if (plain == 0 || encrypted == 0) {
            state.SkipWithError("a database step failed");
            return;
        }
        // 0 means no round yet: times of 90, 80 and 85 leave 90, 80 and 80.
        plainBest = plainBest == 0 ? plain : std::min(plainBest, plain);
        encryptedBest = encryptedBest == 0 ? encrypted : std::min(encryptedBest, encrypted);
    }
    state.counters["vs_plain"] = encryptedBest / plainBest;
    std::optional<std::string> peer = glimt::bench::peerOutputLine(
        "python3 " GLIMT_BENCH_SQL_PEER " " + std::to_string(kRows) + " " + std::to_string(std::max(round, 1)));
    // atof gives 0 for text that is no number, so such output takes the same path as a missing
    // peer.
    double python = peer ? std::atof(peer->c_str()) : 0;
    if (python <= 0) {
        state.SetLabel("python3 not available");
        return;
    }
    state.counters["vs_python"] = plainBest / python;
}

} // namespace

BENCHMARK(insertSelectRows)->Unit(benchmark::kMillisecond)->Iterations(3);
