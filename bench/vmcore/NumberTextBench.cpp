// Number printing and parsing against the standard library, timed in the same run: the
// shortest conversions against std::to_chars and std::from_chars, the counted forms
// against snprintf. Each benchmark reports nanoseconds per value for both and the ratio
// (MathUtils time / standard library time).

#include "vm/core/MathUtils.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace pondrak;

namespace {

enum class ValueSet {
    // Decimals as people and programs write them: a few significant digits, a small exponent.
    Everyday,
    // Uniformly random bit patterns: 17 digits, exponents over the whole range.
    RandomBits,
    // Values of the unit interval with full precision, as arithmetic leaves them.
    Fractions,
};

std::vector<double> makeValues(ValueSet set)
{
    std::mt19937_64 random(20261212);
    std::vector<double> values;
    while (values.size() < 4096) {
        double value = 0;
        switch (set) {
        case ValueSet::Everyday:
            value = static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000)
                / std::pow(10.0, static_cast<double>(random() % 7));
            break;
        case ValueSet::RandomBits:
            value = std::bit_cast<double>(random());
            break;
        case ValueSet::Fractions:
            value = std::ldexp(static_cast<double>(random() >> 11), -53);
            break;
        }
        if (std::isfinite(value))
            values.push_back(value);
    }
    return values;
}

using Clock = std::chrono::steady_clock;

// Times ours over every item, then reference over every item, in each iteration, and
// reports nanoseconds per item for both and their ratio.
template <typename Item, typename Ours, typename Reference>
void compareInSameRun(benchmark::State& state, const std::vector<Item>& items, Ours ours, Reference reference)
{
    double oursTime = 0;
    double referenceTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const Item& item : items)
            ours(item);
        auto middle = Clock::now();
        for (const Item& item : items)
            reference(item);
        auto end = Clock::now();
        oursTime += std::chrono::duration<double, std::nano>(middle - start).count();
        referenceTime += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    double perItem = static_cast<double>(items.size()) * static_cast<double>(state.iterations());
    state.counters["mathutils_ns"] = oursTime / perItem;
    state.counters["stdlib_ns"] = referenceTime / perItem;
    state.counters["ratio"] = oursTime / referenceTime;
}

void formatShortest(benchmark::State& state, ValueSet set)
{
    compareInSameRun(
        state, makeValues(set),
        [](double value) {
            FormattedNumber text;
            MathUtils::formatNumber(kFormatDefault, 15, value, 0, text);
            benchmark::DoNotOptimize(text.length());
        },
        [](double value) {
            char buffer[32];
            auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
            benchmark::DoNotOptimize(result.ptr);
        });
}

void parseShortest(benchmark::State& state, ValueSet set)
{
    std::vector<std::string> texts;
    for (double value : makeValues(set)) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        texts.emplace_back(buffer, result.ptr);
    }
    compareInSameRun(
        state, texts,
        [](const std::string& text) { benchmark::DoNotOptimize(MathUtils::parseNumber(TextUnits(text), 0)); },
        [](const std::string& text) {
            double value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
        });
}

// toFixed, toPrecision and toExponential against the C library's %.*f, %.*g and %.*e.
// These run the exact digit generator, allocated from the system allocator per call.
void formatCounted(benchmark::State& state, NumberFormatMode mode, int32_t precision, const char* pattern)
{
    compareInSameRun(
        state, makeValues(ValueSet::Everyday),
        [mode, precision](double value) {
            FormattedNumber text;
            MathUtils::formatNumber(mode, precision, value, kCompatibilityFixedRoundsAtLastPlace, text);
            benchmark::DoNotOptimize(text.length());
        },
        [precision, pattern](double value) {
            char buffer[64];
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof(buffer), pattern, precision, value));
        });
}

} // namespace

BENCHMARK_CAPTURE(formatShortest, everyday, ValueSet::Everyday);
BENCHMARK_CAPTURE(formatShortest, fractions, ValueSet::Fractions);
BENCHMARK_CAPTURE(formatShortest, random_bits, ValueSet::RandomBits);
BENCHMARK_CAPTURE(parseShortest, everyday, ValueSet::Everyday);
BENCHMARK_CAPTURE(parseShortest, fractions, ValueSet::Fractions);
BENCHMARK_CAPTURE(parseShortest, random_bits, ValueSet::RandomBits);
BENCHMARK_CAPTURE(formatCounted, fixed_2, kFormatFixed, 2, "%.*f");
BENCHMARK_CAPTURE(formatCounted, precision_6, kFormatPrecision, 6, "%.*g");
BENCHMARK_CAPTURE(formatCounted, exponential_3, kFormatExponential, 3, "%.*e");
