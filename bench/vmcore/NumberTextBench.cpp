// Number printing and parsing against the standard library's shortest conversions,
// timed in the same run. Each benchmark reports nanoseconds per value for both and the
// ratio (MathUtils time / standard library time).

#include "vm/core/MathUtils.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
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

void reportRatio(benchmark::State& state, double ours, double reference, size_t count)
{
    double perValue = static_cast<double>(count) * static_cast<double>(state.iterations());
    state.counters["mathutils_ns"] = ours / perValue;
    state.counters["stdlib_ns"] = reference / perValue;
    state.counters["ratio"] = ours / reference;
}

void formatShortest(benchmark::State& state, ValueSet set)
{
    std::vector<double> values = makeValues(set);
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (double value : values) {
            FormattedNumber text;
            MathUtils::formatNumber(kFormatDefault, 15, value, 0, text);
            benchmark::DoNotOptimize(text.length());
        }
        auto middle = Clock::now();
        for (double value : values) {
            char buffer[32];
            auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
            benchmark::DoNotOptimize(result.ptr);
        }
        auto end = Clock::now();
        ours += std::chrono::duration<double, std::nano>(middle - start).count();
        reference += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    reportRatio(state, ours, reference, values.size());
}

void parseShortest(benchmark::State& state, ValueSet set)
{
    std::vector<std::string> texts;
    for (double value : makeValues(set)) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        texts.emplace_back(buffer, result.ptr);
    }
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(MathUtils::parseNumber(TextUnits(text), 0));
        auto middle = Clock::now();
        for (const std::string& text : texts) {
            double value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
        }
        auto end = Clock::now();
        ours += std::chrono::duration<double, std::nano>(middle - start).count();
        reference += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    reportRatio(state, ours, reference, texts.size());
}

} // namespace

BENCHMARK_CAPTURE(formatShortest, everyday, ValueSet::Everyday);
BENCHMARK_CAPTURE(formatShortest, fractions, ValueSet::Fractions);
BENCHMARK_CAPTURE(formatShortest, random_bits, ValueSet::RandomBits);
BENCHMARK_CAPTURE(parseShortest, everyday, ValueSet::Everyday);
BENCHMARK_CAPTURE(parseShortest, fractions, ValueSet::Fractions);
BENCHMARK_CAPTURE(parseShortest, random_bits, ValueSet::RandomBits);
