// UTF-8 to UTF-16 conversion of the foundation against the C library's iconv, timed in the same run. The
// counter "speedup" is iconv's time divided by ours: above 1 means the foundation's conversion is faster.

#include "foundation/text/TextEncoding.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

// About 64 KB of text of one kind: ASCII, Latin with accents, or CJK with some ASCII.
std::string sampleText(int kind)
{
    // The literals are split where a hex escape is followed by a letter such as "e" or "a", which
    // would otherwise be read as another hex digit.
    const char* pieces[] = {
        "The quick brown fox jumps over the lazy dog. ",
        "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
        "e, na\xC3\xAFve fa\xC3\xA7"
        "ade. ",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0 text \xE4\xB8\xAD\xE6\x96\x87. ",
    };
    // Whole pieces are appended until the size reaches 65536, so no character is cut at the end.
    // The 45-byte ASCII piece is added 1457 times, giving 65565 bytes.
    std::string text;
    while (text.size() < 65536)
        text += pieces[kind];
    return text;
}

void utf8ToUTF16AgainstIconv(benchmark::State& state)
{
    std::string text = sampleText(static_cast<int>(state.range(0)));
    // One UTF-16 unit per UTF-8 byte is enough: sequences of one to three bytes give one unit, and
    // four bytes give two.
    std::vector<uint16_t> units(text.size() + 1);
    // Naming the byte order keeps iconv from writing a byte order mark ahead of the text.
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv has no UTF-8 to UTF-16 converter");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration ours {};
    Clock::duration reference {};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        int count
            = foundation::utf8ToUTF16(text.data(), static_cast<int>(text.size()), units.data(), static_cast<int>(units.size()));
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
        Clock::time_point middle = Clock::now();
        // iconv moves these pointers and lowers the counts as it converts, so they are set afresh
        // in each iteration. The output space is counted in bytes, not units.
        char* input = text.data();
        size_t inputLeft = text.size();
        char* output = reinterpret_cast<char*>(units.data());
        size_t outputLeft = units.size() * sizeof(uint16_t);
        iconv(converter, &input, &inputLeft, &output, &outputLeft);
        benchmark::ClobberMemory();
        Clock::time_point end = Clock::now();
        ours += middle - start;
        reference += end - middle;
    }
    iconv_close(converter);
    double oursSeconds = std::chrono::duration<double>(ours).count();
    double referenceSeconds = std::chrono::duration<double>(reference).count();
    state.counters["speedup"] = oursSeconds > 0 ? referenceSeconds / oursSeconds : 0;
    // Measured in UTF-8 input bytes, with a megabyte of 1e6 bytes.
    state.counters["ours_MB/s"]
        = oursSeconds > 0 ? double(text.size()) * double(state.iterations()) / oursSeconds / 1e6 : 0;
    state.counters["iconv_MB/s"]
        = referenceSeconds > 0 ? double(text.size()) * double(state.iterations()) / referenceSeconds / 1e6 : 0;
    // The order must match the pieces in sampleText, as the same argument indexes both; arguments
    // beyond 2 would read past both arrays.
    const char* kinds[] = { "ascii", "latin", "cjk" };
    state.SetLabel(kinds[state.range(0)]);
}

BENCHMARK(utf8ToUTF16AgainstIconv)->Arg(0)->Arg(1)->Arg(2);

} // namespace
