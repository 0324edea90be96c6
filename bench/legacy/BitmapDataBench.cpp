// BitmapData fillRect and copyPixels through the legacy natives (class 1100, their arguments given
// as content gives them: a rectangle and a point as plain objects) against the same calls of the
// script BitmapData class on a bitmap of the same size and kind, in the same run. Each round is
// kCallsPerRound calls; the script rounds run in one script entry each, as a script's loop does.
// Counters: legacy and script nanoseconds per call, and "legacy_vs_script" (the goal: within 5%
// of 1).
#include "api/display/DisplayNodes.h"
#include "api/display/EventSystem.h"
#include "bench/SandboxPlayer.h"
#include "gc/GC.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "player/tests/ScriptCalls.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using legacy::ScriptAtom;
using pondrak::Atom;

constexpr int kCallsPerRound = 64;
constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 256;
// The area each call fills or copies.
constexpr int32_t kArea = 200;

enum class Operation { FillRect, CopyPixels };

enum : int64_t { kFillRect = 3, kCopyPixels = 4 };

legacy::ScriptAtom legacyObject(legacy::ScriptObject* object)
{
    ScriptAtom atom;
    atom.initObject(object);
    return atom;
}

// The legacy engine over the blank stage, with an opaque target bitmap and a transparent source.
struct LegacyBitmaps {
    LegacyBitmaps()
    {
        std::ifstream file(GLIMT_MOVIE_DIR "/display_legacy_blank.zkt", std::ios::binary);
        std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
        if (!stage.load(bytes))
            return;
        stage.playFrame();
        engine = stage.startLegacyEngine();
        if (!engine)
            return;
        target = make({ n(kWidth), n(kHeight), flag(false), n(0xFFCCCCCC) });
        source = make({ n(kWidth), n(kHeight), flag(true), n(0x8000FF00) });
    }
    bool ready() const { return target.getObject() && source.getObject(); }

    ScriptAtom n(double value) { return engine->newNumberAtom(value); }
    static ScriptAtom flag(bool value)
    {
        ScriptAtom atom;
        atom.initBoolean(value);
        return atom;
    }
    ScriptAtom call(const ScriptAtom& self, int64_t method, std::vector<ScriptAtom>& args, bool construct = false)
    {
        legacy::NativeCallInfo info { engine, engine->rootClip(), int32_t(args.size()), args.data(), construct,
            ScriptAtom(), self, method, 0, nullptr };
        legacy::bitmapDataNatives(info);
        return construct ? info.thisValue : info.result;
    }
    ScriptAtom make(std::vector<ScriptAtom> args)
    {
        return call(legacyObject(engine->newScriptObject(0)), 0, args, true);
    }
    ScriptAtom record(std::initializer_list<std::pair<const char*, double>> members)
    {
        legacy::ScriptObject* made = engine->newScriptObject(0);
        for (const auto& [name, value] : members)
            made->setVariableByName(name, n(value), 0);
        return legacyObject(made);
    }
    // One round of calls; content's arguments are reduced in place by each call, so every call
    // gets them afresh, as a script's call does.
    void round(Operation operation, ScriptAtom rectangle, ScriptAtom point)
    {
        std::vector<ScriptAtom> args;
        for (int i = 0; i < kCallsPerRound; ++i) {
            if (operation == Operation::FillRect) {
                args = { rectangle, n(0xFF000000 | uint32_t(i * 0x010203)) };
                call(target, kFillRect, args);
            } else {
                args = { source, rectangle, point };
                call(target, kCopyPixels, args);
            }
        }
    }

    movie::HeadlessMoviePlayer stage { movie::HeadlessMoviePlayer::Options {} };
    movie::LegacyMoviePlayer* engine { nullptr };
    ScriptAtom target;
    ScriptAtom source;
};

// The script classes of a player of its own, with the same two bitmaps, a Rectangle and a Point,
// kept from the collector between rounds.
struct ScriptBitmaps {
    ScriptBitmaps()
    {
        if (!core)
            return;
        core->runNative([&] {
            using player::testing::makeInstance;
            using api::display::ApiClass;
            target = keep(makeInstance(core, ApiClass::BitmapData,
                { core->intToAtom(kWidth), core->intToAtom(kHeight), pondrak::falseAtom,
                    core->uintToAtom(0xFFCCCCCC) }));
            source = keep(makeInstance(core, ApiClass::BitmapData,
                { core->intToAtom(kWidth), core->intToAtom(kHeight), pondrak::trueAtom,
                    core->uintToAtom(0x8000FF00) }));
            rectangle = keep(makeInstance(core, ApiClass::Rectangle,
                { core->intToAtom(20), core->intToAtom(20), core->intToAtom(kArea), core->intToAtom(kArea) }));
            point = keep(makeInstance(core, ApiClass::Point, { core->intToAtom(30), core->intToAtom(30) }));
        });
    }
    ~ScriptBitmaps()
    {
        for (Atom atom : m_kept)
            grumel::GC::decrementRef(uintptr_t(api::display::objectOfAtom(atom)));
    }
    bool ready() const { return m_kept.size() == 4; }
    Atom keep(Atom atom)
    {
        grumel::GC::incrementRef(uintptr_t(api::display::objectOfAtom(atom)));
        m_kept.push_back(atom);
        return atom;
    }
    void round(Operation operation)
    {
        core->runNative([&] {
            for (int i = 0; i < kCallsPerRound; ++i) {
                if (operation == Operation::FillRect)
                    player::testing::callMember(
                        core, target, "fillRect", { rectangle, core->uintToAtom(0xFF000000 | uint32_t(i * 0x010203)) });
                else
                    player::testing::callMember(core, target, "copyPixels", { source, rectangle, point });
            }
        });
    }

    benchsupport::SteppingPlatform platform;
    benchsupport::SandboxPlayer sandbox { "legacy-bitmap-bench", platform,
        benchsupport::SandboxPlayer::ScriptCore::Made };
    player::PlayerAvmCore* core { sandbox.core };
    Atom target { pondrak::nullObjectAtom };
    Atom source { pondrak::nullObjectAtom };
    Atom rectangle { pondrak::nullObjectAtom };
    Atom point { pondrak::nullObjectAtom };

private:
    std::vector<Atom> m_kept;
};

template <typename Round> double nanosecondsPerCall(int64_t rounds, Round round)
{
    auto begin = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < rounds; ++i)
        round();
    double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    return elapsed / double(rounds * kCallsPerRound);
}

// The legacy rounds are the benchmark's iterations; the script path then runs as many rounds.
void compare(benchmark::State& state, Operation operation)
{
    LegacyBitmaps legacyBitmaps;
    ScriptBitmaps scriptBitmaps;
    if (!legacyBitmaps.ready() || !scriptBitmaps.ready()) {
        state.SkipWithError("the bitmaps could not be made");
        return;
    }
    ScriptAtom rectangle = legacyBitmaps.record({ { "x", 20 }, { "y", 20 }, { "width", kArea }, { "height", kArea } });
    ScriptAtom point = legacyBitmaps.record({ { "x", 30 }, { "y", 30 } });
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        legacyBitmaps.round(operation, rectangle, point);
    double legacy = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count()
        / double(state.iterations() * kCallsPerRound);
    double script = nanosecondsPerCall(state.iterations(), [&] { scriptBitmaps.round(operation); });
    state.counters["legacy_ns_per_call"] = legacy;
    state.counters["script_ns_per_call"] = script;
    state.counters["legacy_vs_script"] = legacy / script;
}

void legacyFillRectAgainstScript(benchmark::State& state)
{
    compare(state, Operation::FillRect);
}
BENCHMARK(legacyFillRectAgainstScript)->Unit(benchmark::kMicrosecond);

void legacyCopyPixelsAgainstScript(benchmark::State& state)
{
    compare(state, Operation::CopyPixels);
}
BENCHMARK(legacyCopyPixelsAgainstScript)->Unit(benchmark::kMicrosecond);

} // namespace
