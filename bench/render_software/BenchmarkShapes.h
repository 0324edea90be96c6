/*
 * Builds a fixed list of polygons on the first call of shapes() and returns a reference to that
 * same list afterwards, so its callers draw identical input.
 */
#pragma once

// The 1,000 polygons both render benchmarks draw on a 1024 x 768 stage: three to seven
// corners, a third of them translucent, the same every run.
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace glimt::bench {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kFactor = 4;

struct Shape {
    std::vector<std::pair<double, double>> points;
    uint8_t red, green, blue, alpha;
};

inline const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = [] {
        // Each draw advances this one generator, so adding, removing or reordering draws changes
        // the polygons that follow.
        std::mt19937 random(42);
        std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), size(5, 80);
        std::uniform_int_distribution<int> channel(0, 255), corners(3, 7);
        std::vector<Shape> out;
        for (int i = 0; i < 1000; ++i) {
            Shape s;
            double cx = x(random), cy = y(random), r = size(random);
            int n = corners(random);
            for (int k = 0; k < n; ++k) {
                // Corners split a full turn evenly, and 0.3 radians per index rotates successive
                // shapes: with n = 4 and i = 1, the first two lie at 0.3 and about 1.87.
                double angle = 6.283185307 * k / n + 0.3 * i;
                s.points.push_back({ cx + r * std::cos(angle), cy + r * 0.7 * std::sin(angle) });
            }
            s.red = static_cast<uint8_t>(channel(random));
            s.green = static_cast<uint8_t>(channel(random));
            s.blue = static_cast<uint8_t>(channel(random));
            s.alpha = i % 3 == 0 ? 160 : 255;
            out.push_back(s);
        }
        return out;
    }();
    return all;
}

} // namespace glimt::bench
