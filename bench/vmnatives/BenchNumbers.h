#pragma once

// The numbers the number-formatting benchmarks print.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace pondrak::bench {

constexpr size_t kValueCount = 1024;

// Integral values of up to eight digits, or fractional ones.
inline std::vector<double> makeValues(bool integral)
{
    std::mt19937_64 random(5104);
    std::vector<double> values;
    for (size_t i = 0; i < kValueCount; i++) {
        double value = double(int64_t(random() % 20000000) - 10000000);
        values.push_back(integral ? value : value / 1024.0 + 0.1);
    }
    return values;
}

} // namespace pondrak::bench
