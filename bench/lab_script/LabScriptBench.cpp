// The model step of a bench of 10 vessels of 10 portions each, driven through the laboratory's
// script classes in the headless player (cDomain.cExist once per frame, as the laboratory's
// timeline calls it), against the same bench stepped in the plain C++ model in the same run.
// The frame is 16.7 ms; the goal is under 1 ms per step.

#include "app/CoreScript/LaboratoryBlock.h"
#include "app/CoreScript/model/DataLoader.h"
#include "app/CoreScript/model/LabModel.h"
#include "bench/lab_model/BenchVessels.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using pondrak::Atom;

using namespace player::testing;

constexpr unsigned kSeed = 11;
constexpr int kWarmUp = 30;
constexpr int kFrames = 150;

std::string readText(const std::string& path)
{
    std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The bench in the plain model.
struct PlainBench {
    PlainBench()
        : domain(database, 0)
    {
        std::srand(kSeed);
        lab::LoadSteps steps;
        steps.read = [](const std::string& path, std::string&) -> std::optional<std::string> {
            return readText(std::string(GLIMT_LAB_CSV_DIR) + path.substr(4));
        };
        lab::loadDatabase(database, steps);
        lab::bench::fillBench(domain);
        for (int i = 0; i < kWarmUp; ++i)
            domain.cExist();
    }
    lab::ChemicalDatabase database;
    lab::Domain domain;
};

// Calls into the block's classes by name; every call runs inside the player.
struct Script {
    player::PlayerAvmCore* core;

    Atom get(Atom object, const char* name)
    {
        return core->toplevel()->getPublicProperty(object, core->internStringLatin1(name));
    }
    Atom str(const std::string& value)
    {
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))->toAtom();
    }
    Atom num(double value) { return core->doubleToAtom(value); }
    Atom call(Atom object, const char* name, std::initializer_list<Atom> arguments = {})
    {
        Atom argv[8] = { object };
        int32_t argc = 0;
        for (Atom argument : arguments)
            argv[++argc] = argument;
        return core->toplevel()->callFunction(get(object, name), argc, argv);
    }
    Atom construct(Atom cls, std::initializer_list<Atom> arguments)
    {
        Atom argv[8] = { pondrak::nullObjectAtom };
        int32_t argc = 0;
        for (Atom argument : arguments)
            argv[++argc] = argument;
        return static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(cls))->construct(argc, argv);
    }
    Atom entry(Atom dictionary, const std::string& key)
    {
        pondrak::String* text = core->newStringUTF8(reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()));
        return pondrak::atomToScriptObject(dictionary)->getAtomProperty(core->internString(text)->toAtom());
    }
    Atom newArray()
    {
        Atom argv[1] = { pondrak::nullObjectAtom };
        return core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, argv);
    }
};

// The same bench made through the script classes: the database installed from the data files'
// records by the loading chain's Install, the vessels made by the domain's factory.
Atom scriptBench(Script& s, Atom global)
{
    Atom domain = s.construct(s.get(global, "cDomain"), { pondrak::nullObjectAtom, s.num(0) });
    // The database's constructor goes on to start the loading chain, which reads no files in
    // this player (and may end in an error); the database is the domain's by then, and the
    // records are installed here instead.
    s.core->runNative([&] { s.construct(s.get(global, "cDb"), { domain }); });
    Atom loader = s.get(global, "Database");
    for (const char* file : { "cdb.csv", "odb.csv", "rdb.csv", "ordb.csv" }) {
        lab::CsvTable table;
        table.decode(readText(std::string(GLIMT_LAB_CSV_DIR) + "/" + file));
        Atom records = s.newArray();
        for (const lab::CsvRecord& record : table.records()) {
            Atom cells = s.newArray();
            for (const std::string& cell : record)
                s.call(cells, "push", { s.str(cell) });
            s.call(records, "push", { cells });
        }
        bool reactions = file[0] == 'r' || file[1] == 'r';
        s.call(loader, reactions ? "InstallReaction" : "Install", { records });
    }
    for (int v = 0; v < lab::bench::kVessels; ++v) {
        std::string n = std::to_string(v);
        s.call(domain, "cCreate", { s.str("g" + n), s.str("cGroup") });
        Atom group = s.entry(s.get(domain, "cBox"), "g" + n);
        s.call(domain, "cCreate", { s.str("d" + n), s.str("cDevice"), group, s.str("Beaker1") });
    }
    s.call(domain, "cExist");
    auto add = [&](Atom group, const char* name, double mass, double temp, bool dissolved) {
        Atom key = s.call(domain, "cCreatMatter", { s.str(name), s.num(mass), s.num(temp) });
        Atom portion = pondrak::atomToScriptObject(s.get(domain, "cCore"))->getAtomProperty(
            s.core->internString(s.core->atomToString(key))->toAtom());
        if (dissolved)
            s.call(portion, "cFlow", { s.num(1), s.str("cIsSolu") });
        s.call(group, "cAddSub", { portion, s.num(9) });
    };
    for (int v = 0; v < lab::bench::kVessels; ++v) {
        Atom group = s.entry(s.get(domain, "cBox"), "g" + std::to_string(v));
        add(group, "H2O", 100, 25, false);
        add(group, "HCl", 30, 25, true);
        for (const char* name : lab::bench::kContents)
            add(group, name, lab::bench::contentsMass(v), lab::bench::contentsTemperature(v), false);
        s.call(group, "cMix", { v % 2 == 0 ? pondrak::trueAtom : pondrak::falseAtom });
    }
    for (int i = 0; i < kWarmUp; ++i)
        s.call(domain, "cExist");
    return domain;
}

void BM_ScriptModelStep(benchmark::State& state)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    player::CorePlayer* host = player::createCTPlayer(owner.globals, nullptr, nullptr, platform);
    movie::PlayerContext context {};
    context.player = host;
    movie::DisplayPlayer display { nullptr, &context };
    context.displayList = &display;
    context.actions = &display;
    movie::ScriptPlayer movie { &context };
    movie.setRoot(true);
    host->addTimeline(&movie);
    pondrak::embed::Report failure;
    player::PlayerAvmCore* core = player::PlayerAvmCore::create(*host, false, failure);
    if (!core) {
        state.SkipWithError("no script core");
        return;
    }
    context.bytecode = core;
    lab::registerLaboratory(*core);
    std::vector<uint8_t> bytes = readFile(GLIMT_LAB_BENCH_MOVIE);
    movie.dataArrived(bytes.data(), int32_t(bytes.size()), true);
    movie.dataEnded();
    movie.streamComplete(true);
    pondrak::ScriptObject* global = nullptr;
    Script s { core };
    for (size_t block = 0; block < 4 && !global; ++block) {
        pondrak::ScriptObject* candidate = core->blockGlobal(block);
        if (candidate && !pondrak::isNullOrUndefined(s.get(candidate->toAtom(), "cDomain")))
            global = candidate;
    }
    if (!global) {
        state.SkipWithError("the laboratory's classes did not load");
        return;
    }
    double scriptMicroseconds = 0;
    std::string error;
    // Everything runs inside the player, so that the domain held in a local is on the stack
    // the collector scans.
    host->enter([&] {
        Atom domain = pondrak::undefinedAtom;
        std::srand(kSeed);
        pondrak::embed::Report made = core->runNative([&] { domain = scriptBench(s, global->toAtom()); });
        if (!made.completed()) {
            error = made.message;
            return;
        }
        auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            pondrak::embed::Report stepped = core->runNative([&] { s.call(domain, "cExist"); });
            if (!stepped.completed())
                error = stepped.message;
        }
        scriptMicroseconds = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count()
            / double(state.iterations());
    });
    host->removeTimeline(&movie);
    player::destroyCTPlayer(host);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The peer: the same frames of the same bench in the plain model.
    PlainBench plain;
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFrames; ++frame)
        plain.domain.cExist();
    double plainMicroseconds
        = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kFrames;
    state.counters["us_per_frame"] = scriptMicroseconds;
    state.counters["plain_us_per_frame"] = plainMicroseconds;
    state.counters["ratio_to_plain"] = scriptMicroseconds / plainMicroseconds;
    state.counters["frame_share"] = scriptMicroseconds / 16667;
}
// The frames while the reactions run (they use their reactants up after a few hundred).
BENCHMARK(BM_ScriptModelStep)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
