#pragma once

// The reference frame of yuv/ (make_yuv_reference.py), 32 x 18, as a decoder hands it over.

#include "player/view/SoftwareVideo.h"

#include <cstdint>
#include <vector>

namespace player::testing {

constexpr int32_t kYuvFixtureWidth = 32;
constexpr int32_t kYuvFixtureHeight = 18;

inline DecodedVideoFrame yuvFixtureFrame(const std::vector<uint8_t>& bytes, double coefficient, bool limited)
{
    const uint8_t* y = bytes.data();
    const uint8_t* u = y + kYuvFixtureWidth * kYuvFixtureHeight;
    const uint8_t* v = u + (kYuvFixtureWidth / 2) * (kYuvFixtureHeight / 2);
    return { { y, u, v, kYuvFixtureWidth, kYuvFixtureHeight, kYuvFixtureWidth, kYuvFixtureWidth / 2 }, coefficient,
        limited };
}

} // namespace player::testing
