// Start-up: from the creation of a core to the end of its first script (an engine of the
// embedding interface with the whole core library initialized, a small program loaded and
// its entry script run), against the start-up of Node.js running nothing (node -e 0, and
// node --jitless -e 0), each started in the same iteration.

#include "bench/corelib/CorelibBench.h"

#include "vm/embed/Embedding.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace pondrak::bench {
namespace {

const std::vector<uint8_t>& program()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream file(GLIMT_CORELIB_BENCH_BLOCK, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void startEngine()
{
    embed::Report failure;
    std::unique_ptr<embed::Engine> engine = embed::Engine::create(embed::EngineOptions {}, {}, failure);
    if (!engine)
        std::abort();
    embed::ProgramId id { 0 };
    const std::vector<uint8_t>& bytes = program();
    if (!engine->load(bytes.data(), bytes.size(), id).completed() || !engine->runEntryScript(id).completed())
        std::abort();
}

// Runs the command to its end; its output goes nowhere.
void runProcess(std::vector<const char*> arguments)
{
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (posix_spawnp(&child, arguments[0], &actions, nullptr, const_cast<char**>(arguments.data()), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_StartupAgainstNode(benchmark::State& state)
{
    program();
    timeAgainst(state, "node", startEngine, [] { runProcess({ "node", "-e", "0" }); });
}
BENCHMARK(BM_StartupAgainstNode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartupAgainstNodeJitless(benchmark::State& state)
{
    timeAgainst(state, "node_jitless", startEngine, [] { runProcess({ "node", "--jitless", "-e", "0" }); });
}
BENCHMARK(BM_StartupAgainstNodeJitless)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace pondrak::bench
