// RegExp match and replace on a 1 MB text through the RegExp natives against the same work
// done by PCRE2 called directly (the wrapper's overhead: conversions, result strings), and
// String split and indexOf against node --jitless on the same text. Each pair runs in one
// benchmark and reports the ratio.

#include "vm/library/RegExp/tests/RegExpWorld.h"

#include "bench/PeerProcess.h"

#include "vm/core/Pcre2Pattern.h"
#include "vm/core/StackString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <optional>
#include <string>

namespace pondrak::test {
namespace {

constexpr size_t kTextBytes = size_t(1) << 20;

std::string makeText()
{
    const std::string sentence
        = "The quick brown fox 123-4567 jumps over the lazy dog, mail alice@example.com today; ";
    std::string text;
    while (text.size() < kTextBytes)
        text += sentence;
    text.resize(kTextBytes);
    return text;
}

RegExpWorld& world()
{
    static RegExpWorld* made = [] {
        auto* w = new RegExpWorld();
        if (!w->init())
            std::abort();
        return w;
    }();
    return *made;
}

// The options the wrapper compiles and matches with, for PCRE2 called directly.
constexpr uint32_t kCompileOptions = PCRE2_UTF | Pcre2Pattern::kAlwaysOptions;

pcre2_code* compileDirect(const char* pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, kCompileOptions, &error,
        &offset, nullptr);
}

// Every match of the pattern copied out, as the wrapper's global match does.
size_t matchDirect(pcre2_code* code, const std::string& text)
{
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    size_t count = 0;
    size_t position = 0;
    auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    while (position <= text.size()
        && pcre2_match(code, subject, text.size(), position, PCRE2_NO_UTF_CHECK, data, nullptr) >= 0) {
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        std::string found(text, ovector[0], ovector[1] - ovector[0]);
        benchmark::DoNotOptimize(found);
        count++;
        position = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    }
    pcre2_match_data_free(data);
    return count;
}

std::string replaceDirect(pcre2_code* code, const std::string& text, const char* replacement)
{
    std::string out(text.size() * 2, '\0');
    PCRE2_SIZE length = out.size();
    pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_NO_UTF_CHECK, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(replacement),
        PCRE2_ZERO_TERMINATED, reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    out.resize(length);
    return out;
}

// Nanoseconds on a clock: the thread's processor time, which other work on a loaded
// machine leaves alone, for the sides that both run here; wall time where Node.js, which
// reports wall time, is the peer.
enum class Clock { ThreadCpu, Wall };

double now(Clock clock)
{
    timespec time {};
    clock_gettime(clock == Clock::ThreadCpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) * 1e9 + double(time.tv_nsec);
}

// The fastest of the runs (Node.js reports its fastest run too).
template <typename Work> double fastestRun(int64_t runs, Clock clock, Work work)
{
    double best = 0;
    for (int64_t i = 0; i < std::max<int64_t>(runs, 5); ++i) {
        double start = now(clock);
        work();
        double elapsed = now(clock) - start;
        best = i ? std::min(best, elapsed) : elapsed;
    }
    return best;
}

// Runs the benchmark's own loop, timing each run; the fastest.
template <typename Work> double fastestOfState(benchmark::State& state, Clock clock, Work work)
{
    double best = 0;
    bool first = true;
    for (auto _ : state) {
        double start = now(clock);
        work();
        double elapsed = now(clock) - start;
        best = first ? elapsed : std::min(best, elapsed);
        first = false;
    }
    return best;
}

void reportRatio(benchmark::State& state, double oursPerRun, double peerPerRun, const char* name)
{
    state.counters[name] = oursPerRun / peerPerRun;
}

void regexpMatch(benchmark::State& state)
{
    RegExpWorld& w = world();
    std::string text = makeText();
    String* subject = w.core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    RegExpObject* re = w.regexp("\\d{3}-\\d{4}|\\b[a-z]+@[a-z]+\\.com\\b", "g");
    double ours = fastestOfState(state, Clock::ThreadCpu, [&] { benchmark::DoNotOptimize(w.stringClass->_match(subject, re->toAtom())); });
    pcre2_code* code = compileDirect("\\d{3}-\\d{4}|\\b[a-z]+@[a-z]+\\.com\\b");
    double direct = fastestRun(state.iterations(), Clock::ThreadCpu, [&] { benchmark::DoNotOptimize(matchDirect(code, text)); });
    pcre2_code_free(code);
    reportRatio(state, ours, direct, "vs_pcre2");
    state.SetLabel("vs_pcre2: wrapper time / PCRE2 direct time");
}

void regexpReplace(benchmark::State& state)
{
    RegExpWorld& w = world();
    std::string text = makeText();
    String* subject = w.core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    RegExpObject* re = w.regexp("(\\w+)@(\\w+)\\.com", "g");
    Atom replacement = w.strAtom("$2 at $1");
    double ours = fastestOfState(
        state, Clock::ThreadCpu, [&] { benchmark::DoNotOptimize(w.stringClass->_replace(subject, re->toAtom(), replacement)); });
    pcre2_code* code = compileDirect("(\\w+)@(\\w+)\\.com");
    double direct = fastestRun(
        state.iterations(), Clock::ThreadCpu, [&] { benchmark::DoNotOptimize(replaceDirect(code, text, "$2 at $1")); });
    pcre2_code_free(code);
    reportRatio(state, ours, direct, "vs_pcre2");
    state.SetLabel("vs_pcre2: wrapper time / PCRE2 direct time");
}

// Node.js's nanoseconds of one split and one indexOf count, or false without it.
bool runNode(double& splitNs, double& indexOfNs)
{
    std::optional<std::string> output = glimt::bench::peerOutputLine("node --jitless " GLIMT_BENCH_STRINGS_JS);
    return output && std::sscanf(output->c_str(), "%lf %lf", &splitNs, &indexOfNs) == 2;
}

void reportNode(benchmark::State& state, double ours, bool split)
{
    double splitNs = 0;
    double indexOfNs = 0;
    if (!runNode(splitNs, indexOfNs)) {
        state.SetLabel("node --jitless not available");
        return;
    }
    reportRatio(state, ours, split ? splitNs : indexOfNs, "vs_node_jitless");
    state.SetLabel("vs_node_jitless: our time / node --jitless time");
}

void stringSplit(benchmark::State& state)
{
    RegExpWorld& w = world();
    std::string text = makeText();
    String* subject = w.core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    Atom comma = w.strAtom(",");
    double ours
        = fastestOfState(state, Clock::Wall, [&] { benchmark::DoNotOptimize(w.stringClass->_split(subject, comma, 0xFFFFFFFF)); });
    reportNode(state, ours, true);
}

void stringIndexOf(benchmark::State& state)
{
    RegExpWorld& w = world();
    std::string text = makeText();
    String* subject = w.core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    String* word = w.str("lazy");
    double ours = fastestOfState(state, Clock::Wall, [&] {
        int64_t count = 0;
        for (int32_t i = subject->indexOf(word, 0.0); i >= 0; i = subject->indexOf(word, double(i + 1)))
            count++;
        benchmark::DoNotOptimize(count);
    });
    reportNode(state, ours, false);
}

} // namespace
} // namespace pondrak::test

BENCHMARK(pondrak::test::regexpMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(pondrak::test::regexpReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(pondrak::test::stringSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(pondrak::test::stringIndexOf)->Unit(benchmark::kMillisecond);
