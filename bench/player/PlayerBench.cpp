// The cost of one idle tick, and of an enterFrame broadcast to 1,000 listeners against the same
// listener loop in JavaScript run by node --jitless in the same run, as a ratio; reads through a
// sandbox bridge's proxy against the same reads of the published object, as a ratio, beside the
// cost of making the copied shape fresh in the same run.

#include "bench/SandboxPlayer.h"
#include "platform/FileSystem.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/core/PlayerPlatform.h"
#include "player/tests/ScriptCalls.h"
#include "api/display/EventSystem.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ScriptFields.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace player {
namespace {

constexpr int kListeners = 1000;
constexpr int kNodeRounds = 200;

// A player of its own globals in an empty sandbox; every tick plays a frame.
struct BenchPlayer {
    benchsupport::SteppingPlatform platform;
    benchsupport::SandboxPlayer sandbox { "player-bench", platform };
    CorePlayer* player { sandbox.player };
};

// The listener loop in JavaScript: nanoseconds per round, or a negative value without Node.js.
double nodeNanosecondsPerRound()
{
    std::string command = "node --jitless " GLIMT_PLAYER_BENCH_JS " " + std::to_string(kListeners) + " "
        + std::to_string(kNodeRounds) + " 2>/dev/null";
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return -1;
        long long count = 0;
        long long nanoseconds = 0;
        bool read = std::fscanf(pipe, "%lld %lld", &count, &nanoseconds) == 2;
        if (pclose(pipe) != 0 || !read || count != (long long)kListeners * kNodeRounds)
            return -1;
        best = best < 0 ? double(nanoseconds) : std::min(best, double(nanoseconds));
    }
    return best;
}

void idleTick(benchmark::State& state)
{
    BenchPlayer bench;
    CorePlayer& player = *bench.player;
    player.setFrameRateValue(60);
    player.setMovieReady(true);
    player.startRootMovie();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        player.doPlay(true);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["us_per_tick"] = seconds * 1e6 / double(state.iterations());
}
BENCHMARK(idleTick)->Unit(benchmark::kMicrosecond);

void enterFrameThousandListeners(benchmark::State& state)
{
    BenchPlayer bench;
    CorePlayer& player = *bench.player;
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(player, false, failure);
    std::ifstream in(GLIMT_PLAYER_BENCH_BLOCK, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    size_t block = 0;
    if (!core || !core->loadBlock(bytes.data(), bytes.size(), block).completed()
        || !core->runEntryScript(block).completed()
        || !core->callFunction(block, "glimt.bench", "listenThousand").completed()) {
        state.SkipWithError("the benchmark program does not load");
        return;
    }
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        player.enter([core] { core->broadcastEnterFrame(); });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double microseconds = seconds * 1e6 / double(state.iterations());
    state.counters["us_per_broadcast"] = microseconds;
    pondrak::embed::Report counted = core->callFunction(block, "glimt.bench", "counted");
    if (counted.result != std::to_string((int64_t(state.iterations()) * kListeners) % (int64_t(1) << 31)))
        state.SetLabel("count " + counted.result);
    double node = nodeNanosecondsPerRound();
    if (node < 0) {
        state.SetLabel("node --jitless not available");
        return;
    }
    state.counters["node_us_per_round"] = node / 1000;
    state.counters["ratio_to_node"] = microseconds / (node / 1000);
}
BENCHMARK(enterFrameThousandListeners)->Unit(benchmark::kMicrosecond);

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A value as text, members in the order of their texts, with the objects met listed. A copy
// enumerates as its AMF3 round trip does, which may list two members the other way round from
// the source (where their keys' probe paths meet in the table): the members are compared, not
// their order.
std::string describe(PlayerAvmCore* core, pondrak::Atom value, std::vector<pondrak::ScriptObject*>& objects)
{
    pondrak::ScriptObject* object = api::display::objectOfAtom(value);
    if (!object)
        return PlayerAvmCore::utf8(core->atomToString(value));
    objects.push_back(object);
    std::vector<std::string> members;
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
        members.push_back(PlayerAvmCore::utf8(core->atomToString(object->nextName(i))) + ":" + describe(core, object->nextValue(i), objects));
    std::sort(members.begin(), members.end());
    std::string text = object->asArray() ? "[" : "{";
    for (const std::string& member : members)
        text += member + " ";
    return text + (object->asArray() ? "]" : "}");
}

// Reads of one property through a sandbox bridge's proxy (the value copied into the reader's
// world: a number as it is, an object as a fresh copy) against the same reads of the published
// object, in one script entry; the ratio is the proxy's cost.
void sandboxBridgeRead(benchmark::State& state)
{
    constexpr int kReads = 2000;
    bool objectValue = state.range(0) != 0;
    BenchPlayer bench;
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*bench.player, false, failure);
    if (!core) {
        state.SkipWithError("no script core");
        return;
    }
    double bridged = 0;
    double direct = 0;
    double fresh = 0;
    std::string mismatch;
    pondrak::embed::Report ran = core->runNative([&] {
        pondrak::Toplevel* toplevel = core->toplevel();
        pondrak::Atom none[] = { pondrak::nullObjectAtom };
        pondrak::Atom published = toplevel->objectClass()->construct(0, none);
        pondrak::String* name = core->internStringLatin1("value");
        pondrak::Atom value = core->doubleToAtom(0.5);
        if (objectValue) {
            value = toplevel->objectClass()->construct(0, none);
            pondrak::ArrayObject* list = pondrak::ArrayObject::create(toplevel->builtinClass(pondrak::BuiltinClassId::Array), 0);
            for (int i = 0; i < 3; ++i)
                list->setUintProperty(uint32_t(i), core->intToAtom(i));
            toplevel->setPublicProperty(value, core->internStringLatin1("list"), list->toAtom());
            toplevel->setPublicProperty(value, core->internStringLatin1("name"), core->internStringLatin1("bench")->toAtom());
        }
        toplevel->setPublicProperty(published, name, value);
        pondrak::ScriptObject* proxy = api::display::objectOfAtom(
            core->events().apiClass(api::display::ApiClass::SandboxBridgeProxy)->construct(0, none));
        pondrak::setPrivateField(proxy, "_bridge", published);
        // The thread's own processor time: on a loaded machine the wall clock also counts the
        // time other processes took, in unequal shares of the two loops.
        auto time = [&](pondrak::Atom object) {
            double start = threadSeconds();
            for (int i = 0; i < kReads; ++i)
                benchmark::DoNotOptimize(toplevel->getPublicProperty(object, name));
            return threadSeconds() - start;
        };
        // The same shape made fresh and dropped, as the copy of an object value is (an Object with
        // its table of four pairs and two members, one an Array of three numbers): what making and
        // reaping the copy's blocks costs, below which no copying read can go.
        auto* arrays = static_cast<pondrak::ArrayClass*>(toplevel->builtinClass(pondrak::BuiltinClassId::Array));
        pondrak::Atom elements[] = { core->intToAtom(0), core->intToAtom(1), core->intToAtom(2) };
        pondrak::Atom listKey = core->internStringLatin1("list")->toAtom();
        pondrak::Atom nameKey = core->internStringLatin1("name")->toAtom();
        pondrak::Atom nameValue = core->internStringLatin1("bench")->toAtom();
        auto makeFresh = [&] {
            double start = threadSeconds();
            for (int i = 0; i < kReads; ++i) {
                pondrak::ScriptObject* made = toplevel->objectClass()->newInstance();
                made->initDynamicTable(pondrak::ScriptObject::kInitialTableCapacity);
                pondrak::InlineHashtable* table = made->getDynamicTable();
                table->addDistinct(listKey, arrays->newArrayOf(elements, 3)->toAtom());
                table->addDistinct(nameKey, nameValue);
                benchmark::DoNotOptimize(made);
            }
            return threadSeconds() - start;
        };
        // Each side reads what it stands for: the direct read the published value itself, the
        // bridged read a new copy at every read, equal to the value in every member and sharing
        // no object with it.
        std::vector<pondrak::ScriptObject*> originals;
        std::vector<pondrak::ScriptObject*> copies;
        std::string expected = describe(core, value, originals);
        pondrak::Atom copy = toplevel->getPublicProperty(proxy->toAtom(), name);
        std::string made = describe(core, copy, copies);
        bool apart = std::none_of(copies.begin(), copies.end(), [&](pondrak::ScriptObject* object) {
            return std::find(originals.begin(), originals.end(), object) != originals.end();
        });
        bool anew = !objectValue || copy != toplevel->getPublicProperty(proxy->toAtom(), name);
        if (toplevel->getPublicProperty(published, name) != value || made != expected || !apart || !anew) {
            mismatch = "the bridged read gives " + made + " for " + expected;
            return;
        }
        for (auto _ : state) {
            bridged += time(proxy->toAtom());
            direct += time(published);
            if (objectValue)
                fresh += makeFresh();
        }
    });
    if (!ran.completed() || !mismatch.empty()) {
        state.SkipWithError((ran.completed() ? mismatch : ran.message).c_str());
        return;
    }
    double reads = double(state.iterations()) * kReads;
    state.counters["ns_per_bridged_read"] = bridged * 1e9 / reads;
    state.counters["ns_per_direct_read"] = direct * 1e9 / reads;
    state.counters["ratio_to_direct"] = bridged / direct;
    if (objectValue) {
        state.counters["ns_per_fresh_shape"] = fresh * 1e9 / reads;
        state.counters["fresh_ratio_to_direct"] = fresh / direct;
    }
}
BENCHMARK(sandboxBridgeRead)->Arg(0)->Arg(1)->ArgNames({ "object" })->Unit(benchmark::kMillisecond);

// Writes the XML document of the parse benchmark and answers Python's minidom's best time over
// it in seconds (xml_minidom_parse.py), or a negative value.
double minidomSeconds(const std::string& path)
{
    std::string command = "python3 " GLIMT_XML_MINIDOM_SCRIPT " " + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = -1;
    pclose(pipe);
    return seconds;
}

// parseXML of a 10 MB document of records against minidom over the same text, in the same run.
void xmlDocumentParse(benchmark::State& state)
{
    BenchPlayer bench;
    std::string path = bench.sandbox.root + "/document.xml";
    double reference = minidomSeconds(path);
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    if (reference < 0 || text.empty()) {
        state.SkipWithError("no document from minidom's script");
        return;
    }
    pondrak::embed::Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*bench.player, false, failure);
    if (!core) {
        state.SkipWithError("no script core");
        return;
    }
    double seconds = 0;
    pondrak::embed::Report ran = core->runNative([&] {
        pondrak::Atom source
            = pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))->toAtom();
        pondrak::Atom documentClass = core->events().apiClass(api::display::ApiClass::XMLDocument)->toAtom();
        for (auto _ : state) {
            pondrak::Atom argv[] = { documentClass };
            pondrak::Atom document = api::display::objectOfAtom(documentClass)->construct(0, argv);
            auto start = std::chrono::steady_clock::now();
            testing::callMember(core, document, "parseXML", { source });
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    });
    if (!ran.completed()) {
        state.SkipWithError(ran.message.c_str());
        return;
    }
    double parse = seconds / double(state.iterations());
    state.counters["ms_parse"] = parse * 1e3;
    state.counters["ms_minidom"] = reference * 1e3;
    state.counters["ratio_to_minidom"] = parse / reference;
}
BENCHMARK(xmlDocumentParse)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace player

BENCHMARK_MAIN();
