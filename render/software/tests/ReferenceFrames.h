#pragma once

// Reads the tables of reference frames that the tests' scripts write with cairo:
// "scene <name> <width> <height>", then the scene's own lines (kept as they stand), then
// "row" lines of RGB hex pixels, top-down.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::render::testing {

struct ReferenceScene {
    std::string name;
    int32_t width { 0 };
    int32_t height { 0 };
    // Lines of the scene that are neither its header nor pixel rows.
    std::vector<std::string> lines;
    // 0xRRGGBB.
    std::vector<uint32_t> expected;
};

inline std::vector<ReferenceScene> readReferenceScenes(const std::string& path)
{
    std::vector<ReferenceScene> scenes;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "scene") {
            scenes.emplace_back();
            words >> scenes.back().name >> scenes.back().width >> scenes.back().height;
        } else if (head == "row" && !scenes.empty()) {
            std::string hex;
            while (words >> hex)
                scenes.back().expected.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
        } else if (!scenes.empty() && !head.empty() && head[0] != '#') {
            scenes.back().lines.push_back(line);
        }
    }
    return scenes;
}

// The peak signal-to-noise ratio of a frame's RGB against the expected one (99 when equal).
inline double psnr(const std::vector<uint32_t>& frame, const std::vector<uint32_t>& expected)
{
    double squared = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            double d = double((frame[i] >> shift) & 0xFF) - double((expected[i] >> shift) & 0xFF);
            squared += d * d;
        }
    }
    double mean = squared / (3.0 * frame.size());
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

} // namespace glimt::render::testing
