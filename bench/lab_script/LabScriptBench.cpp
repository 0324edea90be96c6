// The bench's save of 30 items (BM_BenchSave, below) in the same player.
// The model step of a bench of 10 vessels of 10 portions each, driven through the laboratory's
// script classes in the headless player (cDomain.cExist once per frame, as the laboratory's
// timeline calls it), against the same bench stepped in the plain C++ model in the same run.
// The frame is 16.7 ms; the goal is under 1 ms per step.

#include "app/CoreScript/LaboratoryBlock.h"
#include "app/CoreScript/model/DataLoader.h"
#include "app/CoreScript/model/LabModel.h"
#include "bench/lab_model/BenchVessels.h"
#include "bench/lab_script/ScriptCalls.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/script/PlayerToplevel.h"
#include "api/display/DisplayNodes.h"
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

using labbench::Script;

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
        Atom portion = s.entry(s.get(domain, "cCore"), key);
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

// A headless player playing a movie with the laboratory registered (and the blocks of other
// programs the movie carries); the global of the laboratory's classes, null when they did not load.
struct HeadlessLab {
    HeadlessLab(const char* moviePath, std::initializer_list<const char*> blocks = {})
    {
        host = player::createCTPlayer(owner.globals, nullptr, nullptr, platform);
        context.player = host;
        context.displayList = &display;
        context.actions = &display;
        movie.setRoot(true);
        host->addTimeline(&movie);
        pondrak::embed::Report failure;
        core = player::PlayerAvmCore::create(*host, false, failure);
        if (!core)
            return;
        context.bytecode = core;
        lab::registerLaboratory(*core);
        for (const char* block : blocks) {
            // The core points into the block's bytes until it ends.
            kept.push_back(readFile(block));
            std::string path(block);
            std::vector<uint8_t> stub = readFile(path.substr(0, path.size() - 4) + ".stub");
            core->registerCompiledBlock(stub.data(), stub.size(), kept.back().data(), kept.back().size());
        }
        std::vector<uint8_t> bytes = readFile(moviePath);
        movie.dataArrived(bytes.data(), int32_t(bytes.size()), true);
        movie.dataEnded();
        movie.streamComplete(true);
        Script s { core };
        for (size_t block = 0; block < 4 && !global; ++block) {
            pondrak::ScriptObject* candidate = core->blockGlobal(block);
            if (candidate && !pondrak::isNullOrUndefined(s.get(candidate->toAtom(), "cDomain")))
                global = candidate;
        }
    }
    ~HeadlessLab()
    {
        host->removeTimeline(&movie);
        player::destroyCTPlayer(host);
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    player::CorePlayer* host { nullptr };
    movie::PlayerContext context {};
    movie::DisplayPlayer display { nullptr, &context };
    movie::ScriptPlayer movie { &context };
    player::PlayerAvmCore* core { nullptr };
    pondrak::ScriptObject* global { nullptr };
    std::vector<std::vector<uint8_t>> kept;
};

void BM_ScriptModelStep(benchmark::State& state)
{
    HeadlessLab lab(GLIMT_LAB_BENCH_MOVIE);
    if (!lab.global) {
        state.SkipWithError("the laboratory's classes did not load");
        return;
    }
    player::CorePlayer* host = lab.host;
    player::PlayerAvmCore* core = lab.core;
    pondrak::ScriptObject* global = lab.global;
    Script s { core };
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

// The bench's save: iCode and the store's flush, as the bench does every 31 frames, for a bench
// of 30 items (10 beakers holding their portions, 10 heaters, 5 stands, 5 tripods) built from a
// code by iLoadMain in the test movie, beside the test program's stand-in controller. Counters:
// the code's bytes and the time of one save.
void BM_BenchSave(benchmark::State& state)
{
    HeadlessLab lab(GLIMT_LAB_TEST_MOVIE, { GLIMT_LAB_PROGRAM_BLOCK, GLIMT_LAB_SOUND_BLOCK });
    if (!lab.global) {
        state.SkipWithError("the laboratory's classes did not load");
        return;
    }
    Script s { lab.core };
    std::string code;
    for (int i = 0; i < 30; ++i) {
        std::string name = "id" + std::to_string(i + 1);
        std::string x = std::to_string(100 + 30 * i), y = std::to_string(500 + 5 * (i % 10));
        if (i < 10)
            code += name + "_" + x + "_" + y + "_iDevice_Beaker1_cDevice_false_O2~0.03~25~0^N2~0.1~25~0^H2O~100~25.5~1^NaCl~5.85~25~2^_B*";
        else if (i < 20)
            code += name + "_" + x + "_" + y + "_iHeater" + std::to_string(1 + i % 2) + "_Heater_cHeater_" + (i % 3 ? "true" : "false") + "__H*";
        else if (i < 25)
            code += name + "_" + x + "_" + y + "_iStructure_SteelStand_cStructure__S*";
        else
            code += name + "_" + x + "_" + y + "_iTripod_Tripod_cTripod__T*";
    }
    code += "$$0$25$1$1$1";
    std::string error;
    double bytes = 0;
    lab.host->enter([&] {
        Atom bench = pondrak::undefinedAtom;
        pondrak::embed::Report made = lab.core->runNative([&] {
            movie::SObject* first = lab.display.mainDisplayList().root()->firstChild();
            Atom main = api::display::DisplayNodes::objectOf(first)->toAtom();
            Atom domain = scriptBench(s, lab.global->toAtom());
            Atom pan = s.construct(player::PlayerToplevel(*lab.core).getDefinition(lab.core->movieDomain(lab.movie),
                                       lab.core->internStringLatin1("lab.test.Pan"), 1065),
                {});
            lab.core->toplevel()->setPublicProperty(pan, lab.core->internStringLatin1("num"), s.num(30));
            s.call(main, "addChild", { pan });
            bench = s.construct(s.get(lab.global->toAtom(), "iLab"), { domain });
            s.call(main, "addChild", { bench });
        });
        if (!made.completed()) {
            error = made.message;
            return;
        }
        // The vessels' drop test may not be built yet (1001): the items are all made before it.
        lab.core->runNative([&] { s.call(bench, "iLoadMain", { s.str(code) }); });
        for (auto _ : state) {
            pondrak::embed::Report saved = lab.core->runNative([&] { s.call(bench, "iStore"); });
            if (!saved.completed())
                error = saved.message;
        }
        lab.core->runNative([&] {
            Atom text = s.get(s.get(s.get(bench, "LabSo"), "data"), "main");
            bytes = double(lab.core->atomToString(text)->length());
        });
    });
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["code_bytes"] = bytes;
}
BENCHMARK(BM_BenchSave)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
