#pragma once

// A picture of the size of the laboratory's thumbnail (1024 x 768) with what a snapshot of the
// bench holds: smooth gradients, hard-edged round shapes, thin lines and fine texture.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lab::testing {

inline std::vector<uint32_t> labPicture(int32_t width = 1024, int32_t height = 768)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    uint32_t noise = 12345;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            int32_t r = 40 + x * 150 / width, g = 70 + y * 120 / height, b = 150 + (x + y) * 60 / (width + height);
            double dx = x - width * 0.4, dy = y - height * 0.55;
            if (dx * dx + dy * dy < 150.0 * 150.0) {
                // A flask of coloured liquid with a highlight.
                r = 220;
                g = 60 + int32_t(dy * 0.3);
                b = 40;
                if (dx > -110 && dx < -80)
                    r = g = b = 245;
            }
            if (std::abs(x - width * 3 / 4) < 2 || (y % 96) == 0)
                r = g = b = 20;
            int32_t grain = int32_t((noise >> 16) % 9) - 4;
            auto clamp = [grain](int32_t c) { return uint32_t(std::min(255, std::max(0, c + grain))); };
            pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
        }
    }
    return pixels;
}

} // namespace lab::testing
