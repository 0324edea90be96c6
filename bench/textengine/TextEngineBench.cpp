// createTextLine over a justified 1,000-word paragraph (lines per second, heap allocations per
// line) against Pango laying out the same paragraph in the same font at the same width;
// getAtomBounds over every atom of one long line, and NumberFormatter.parse of a long text
// without a number against ICU's unum_parse, each at growing lengths (linear is the goal).

#include "api/display/EventSystem.h"
#include "bench/SandboxPlayer.h"
#include "gc/GC.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"
#include "player/core/PlayerPlatform.h"
#include "player/globals/CTGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "platform/FileSystem.h"
#include "player/tests/ScriptCalls.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>
#include <unicode/unum.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <unistd.h>

// Every heap allocation of the process is counted, to report allocations per line: malloc,
// and calloc and realloc too, through which the peer's library makes most of its records (the
// collected objects of the script side come from the collector's pages and are not among them).
namespace {
std::atomic<uint64_t> allocations { 0 };
}
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

namespace player {
namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::nullObjectAtom;

constexpr double kWidth = 400;
constexpr double kFontSize = 12;

// The paragraph: 1,000 words of varied length, cycling through a fixed list.
std::string paragraph()
{
    static const char* const kWords[] = { "the", "laboratory", "of", "chemistry", "measures", "a", "solution",
        "carefully", "before", "titration", "and", "records", "every", "reading", "in", "its", "notebook" };
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        if (i)
            text += ' ';
        text += kWords[(i * 7 + i / 17) % 17];
    }
    return text;
}

// A player with its script core in an empty sandbox, made once.
struct BenchCore {
    void run(const std::function<void()>& work) { core->runNative(work); }
    Atom text(const std::string& value)
    {
        return pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))->toAtom();
    }
    Atom make(ApiClass kind, std::initializer_list<Atom> list) { return testing::makeInstance(core, kind, list); }
    Atom get(Atom object, const char* name) { return testing::getMember(core, object, name); }
    Atom call(Atom object, const char* method, std::initializer_list<Atom> list = {})
    {
        return testing::callMember(core, object, method, list);
    }
    Atom block(const std::string& content, const char* justification)
    {
        Atom description = make(ApiClass::FontDescription, { text("DejaVu Sans") });
        Atom format = make(ApiClass::ElementFormat, { description, core->doubleToAtom(kFontSize) });
        Atom justifier = make(ApiClass::SpaceJustifier, { text("en"), text(justification) });
        return make(ApiClass::TextBlock, { make(ApiClass::TextElement, { text(content), format }), nullObjectAtom, justifier });
    }

    benchsupport::SteppingPlatform platform;
    benchsupport::SandboxPlayer sandbox { "textengine-bench", platform, benchsupport::SandboxPlayer::ScriptCore::Made };
    CorePlayer* player { sandbox.player };
    PlayerAvmCore* core { sandbox.core };
};

BenchCore& benchCore()
{
    static BenchCore* made = new BenchCore;
    return *made;
}

void BM_CreateTextLineJustified(benchmark::State& state)
{
    BenchCore& b = benchCore();
    std::string text = paragraph();
    int64_t lines = 0;
    uint64_t before = allocations.load();
    uint64_t collectedBefore = b.player->gc()->totalAllocatedBytes();
    for (auto _ : state) {
        b.run([&] {
            Atom block = b.block(text, "allButLast");
            Atom previous = nullObjectAtom;
            for (;;) {
                Atom line = b.call(block, "createTextLine", { previous, b.core->doubleToAtom(kWidth) });
                if (line == nullObjectAtom)
                    break;
                ++lines;
                previous = line;
            }
        });
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["lines/paragraph"] = double(lines) / double(state.iterations());
    state.counters["mallocs/line"] = double(allocations.load() - before) / double(lines ? lines : 1);
    // The collector's live bytes: what the lines still hold after collections, which may be less
    // than at the start (a difference taken unsigned would wrap).
    int64_t liveGrowth = int64_t(b.player->gc()->totalAllocatedBytes()) - int64_t(collectedBefore);
    state.counters["gcbytes/line"] = double(liveGrowth) / double(lines ? lines : 1);
}
BENCHMARK(BM_CreateTextLineJustified)->Unit(benchmark::kMillisecond);

// The peer: Pango on FreeType (no drawing), justified, the same font, size in pixels and width.
void BM_PangoJustified(benchmark::State& state)
{
    std::string text = paragraph();
    PangoFontMap* fonts = pango_ft2_font_map_new();
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(fonts), 72, 72);
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(description, kFontSize * PANGO_SCALE);
    int64_t lines = 0;
    uint64_t before = allocations.load();
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_width(layout, int(kWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_justify(layout, TRUE);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        lines += pango_layout_get_line_count(layout);
        g_object_unref(layout);
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["lines/paragraph"] = double(lines) / double(state.iterations());
    state.counters["mallocs/line"] = double(allocations.load() - before) / double(lines ? lines : 1);
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(fonts);
}
BENCHMARK(BM_PangoJustified)->Unit(benchmark::kMillisecond);

// One unbroken line of range(0) characters, made once; every atom's bounds read per iteration.
// The loop runs inside one script entry, where the collector sees the line on the stack.
void BM_GetAtomBoundsLongLine(benchmark::State& state)
{
    BenchCore& b = benchCore();
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += char('a' + i % 26);
    int32_t atoms = 0;
    b.run([&] {
        Atom line = b.call(b.block(text, "unjustified"), "createTextLine", { nullObjectAtom, b.core->doubleToAtom(1e6) });
        atoms = b.core->atomToInt32(b.get(line, "atomCount"));
        for (auto _ : state) {
            for (int32_t i = 0; i < atoms; ++i)
                benchmark::DoNotOptimize(b.call(line, "getAtomBounds", { b.core->intToAtom(i) }));
        }
    });
    state.counters["atoms"] = atoms;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GetAtomBoundsLongLine)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMicrosecond)->Complexity();

// Letters only: the parser searches the whole text and finds no number.
std::string numberless(int64_t length)
{
    std::string text;
    for (int64_t i = 0; i < length; ++i)
        text += char('a' + i % 26);
    return text;
}

void BM_NumberFormatterParse(benchmark::State& state)
{
    BenchCore& b = benchCore();
    std::string text = numberless(state.range(0));
    b.run([&] {
        Atom formatter = b.make(ApiClass::NumberFormatter, { b.text("en-US") });
        Atom input = b.text(text);
        for (auto _ : state)
            benchmark::DoNotOptimize(b.call(formatter, "parse", { input }));
    });
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NumberFormatterParse)->RangeMultiplier(4)->Range(256, 65536)->Unit(benchmark::kMicrosecond)->Complexity();

// The peer: ICU's decimal parser over the same text (lenient, from the start).
void BM_IcuUnumParse(benchmark::State& state)
{
    std::string text = numberless(state.range(0));
    std::u16string units(text.begin(), text.end());
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, "en_US", nullptr, &status);
    unum_setAttribute(format, UNUM_LENIENT_PARSE, 1);
    for (auto _ : state) {
        UErrorCode parseStatus = U_ZERO_ERROR;
        int32_t position = 0;
        benchmark::DoNotOptimize(unum_parseDouble(format, units.data(), int32_t(units.size()), &position, &parseStatus));
    }
    unum_close(format);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IcuUnumParse)->RangeMultiplier(4)->Range(256, 65536)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace
} // namespace player
