#pragma once

// How still a camera's picture is, frame after frame: the share of 16 x 16 blocks whose mean
// change of brightness from the previous frame stays below kChangedBlockLevel, in percent (100
// for a still picture). The activity level follows from it: (100 - still) * 100 / 60, at most 100
// (so half the picture moving reads 83).

#include <cstdint>
#include <vector>

namespace media {

class MotionMeter {
public:
    static constexpr int32_t kBlockSide = 16;
    // Mean absolute change of a block's brightness (0 to 255) from which it counts as moving.
    static constexpr int32_t kChangedBlockLevel = 4;

    // The stillness of a frame (32-bit pixels, B, G, R, A in memory, top row first) against the
    // one measured before; -1 for the first frame or one of another size.
    int32_t measure(const uint8_t* pixels, int32_t width, int32_t height);
    void reset();

    // The activity level of a stillness measure; -1 (nothing measured) reads 100.
    static int32_t activityLevel(int32_t stillness);

private:
    std::vector<uint8_t> m_previous;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
};

} // namespace media
