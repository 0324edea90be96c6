// 100 MB echoed over the loopback through a script Socket in 4 KB writes, against Python's
// asyncio client doing the same with the same echo server (socket_echo.py, started here), in
// the same run. Both keep at most 256 KB unanswered. The Socket runs as the player runs it: its
// connection served by the network pump, the bytes read back at each arrival. Each side keeps
// its fastest of three rounds; the goal is the Socket at least as fast as asyncio.

#include "api/display/EventSystem.h"
#include "bench/SandboxPlayer.h"
#include "foundation/net/SocketConnection.h"
#include "movie/ScriptPlayer.h"
#include "platform/FileSystem.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"
#include "player/core/PlayerPlatform.h"
#include "player/globals/CTGlobals.h"
#include "player/library/LibraryNatives.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include "gc/GCRootedMember.h"
#include "tests/support/ServerProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace player {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kTotalBytes = 100u << 20;
constexpr uint32_t kChunkBytes = 4096;
constexpr uint32_t kWindowBytes = 256u << 10;
constexpr int kRounds = 3;

class EchoBenchPlatform : public PlayerPlatform {
public:
    int32_t getTimer() override { return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count() & 0x7fffffff); }
};

// The echo server: its port, ended by its process id.
class EchoServer {
public:
    EchoServer()
        : port(m_process.readPortAndProcessId())
    {
    }

private:
    glimt::testing::ServerProcess m_process { "exec python3 " GLIMT_SOCKET_ECHO_PEER " serve" };

public:
    int port { 0 };
};

// A player with a root movie of application content, whose scripts may open sockets.
struct EchoBenchPlayer {
    EchoBenchPlayer()
    {
        context.player = player;
        context.bytecode = core;
        movie = std::make_unique<movie::ScriptPlayer>(&context);
        movie->setRoot(true);
        movie->setRequestUrl("app:/socket-bench.zkt");
        player->addTimeline(movie.get());
    }
    ~EchoBenchPlayer() { player->removeTimeline(movie.get()); }

    EchoBenchPlatform platform;
    benchsupport::SandboxPlayer sandbox { "socket-bench", platform, benchsupport::SandboxPlayer::ScriptCore::Made };
    CorePlayer* player { sandbox.player };
    PlayerAvmCore* core { sandbox.core };
    movie::PlayerContext context {};
    std::unique_ptr<movie::ScriptPlayer> movie;
};

// One round through the Socket: the seconds from the first write to the last byte read back, or
// a negative value when the round failed.
double socketRound(EchoBenchPlayer& bench, int port)
{
    PlayerAvmCore* core = bench.core;
    grumel::GCRootedMember<SocketObject> socket(core->gc());
    grumel::GCRootedMember<pondrak::ByteArrayObject> chunk(core->gc());
    grumel::GCRootedMember<pondrak::ByteArrayObject> back(core->gc());
    bool made = core->runNative([&] {
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        socket = static_cast<SocketObject*>(api::display::objectOfAtom(core->events().apiClass(api::display::ApiClass::Socket)->construct(0, argv)));
        pondrak::ClassClosure* bytes = core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray);
        chunk = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes->construct(0, argv)));
        back = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes->construct(0, argv)));
        for (uint32_t i = 0; i < kChunkBytes; ++i)
            chunk->store().writeValue(uint8_t(i));
        socket->internalConnect(core->internStringLatin1("127.0.0.1"), port);
    }).completed();
    if (!made)
        return -1;
    auto pump = [&] { core->runNative([&] { foundation::serviceNetworkOperations(bench.player->asyncHandle()); }); };
    auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!socket->get_connected()) {
        if (Clock::now() > deadline)
            return -1;
        pump();
    }
    uint64_t sent = 0, received = 0;
    auto start = Clock::now();
    while (received < kTotalBytes) {
        if (Clock::now() > deadline)
            return -1;
        bool ok = core->runNative([&] {
            while (sent < kTotalBytes && sent - received < kWindowBytes) {
                socket->writeBytes(chunk->toAtom(), 0, kChunkBytes);
                sent += kChunkBytes;
            }
            socket->flush();
        }).completed();
        pump();
        ok = ok && core->runNative([&] {
            uint32_t available = socket->get_bytesAvailable();
            if (!available)
                return;
            back->store().setPosition(0);
            socket->readBytes(back->toAtom(), 0, available);
            received += available;
        }).completed();
        if (!ok)
            return -1;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    core->runNative([&] { socket->internalClose(); });
    return seconds;
}

double asyncioRound(int port)
{
    std::string command = "python3 " GLIMT_SOCKET_ECHO_PEER " asyncio " + std::to_string(port) + " " + std::to_string(kTotalBytes)
        + " " + std::to_string(kChunkBytes) + " " + std::to_string(kWindowBytes);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double seconds = -1;
    long long received = 0;
    bool read = std::fscanf(pipe, "%lf %lld", &seconds, &received) == 2;
    if (pclose(pipe) != 0 || !read || received != kTotalBytes)
        return -1;
    return seconds;
}

void socketEcho100MB(benchmark::State& state)
{
    EchoServer server;
    if (server.port <= 0) {
        state.SkipWithError("the Python echo server did not start");
        return;
    }
    EchoBenchPlayer bench;
    double socketBest = -1, asyncioBest = -1;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double socket = socketRound(bench, server.port);
            double asyncio = asyncioRound(server.port);
            if (socket < 0 || asyncio < 0) {
                state.SkipWithError("a round failed");
                return;
            }
            socketBest = socketBest < 0 ? socket : std::min(socketBest, socket);
            asyncioBest = asyncioBest < 0 ? asyncio : std::min(asyncioBest, asyncio);
        }
    }
    state.counters["socket_s"] = socketBest;
    state.counters["asyncio_s"] = asyncioBest;
    state.counters["ratio_to_asyncio"] = socketBest / asyncioBest;
    state.SetLabel(socketBest <= asyncioBest ? "goal met: at least as fast as asyncio" : "goal missed: slower than asyncio");
}
BENCHMARK(socketEcho100MB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace player
