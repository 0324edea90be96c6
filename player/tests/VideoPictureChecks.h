#pragma once

// Pictures the Video tests render, checked against what is known to be shown: ffmpeg's RGB
// decoding of the stream file made at build time (a Sorenson Spark and MP3 file of 2 s, 320 x 240
// at 25 pictures a second) and the synthetic camera's pattern.

#include "media/capture/SyntheticCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace player::testing {

constexpr int32_t kPictureWidth = 320;
constexpr int32_t kPictureHeight = 240;
const std::string kStreamFile = std::string(GLIMT_STREAM_FIXTURES) + "/stream_spark_mp3.qbz";
const std::string kStreamPictures = std::string(GLIMT_STREAM_FIXTURES) + "/stream_spark_mp3.rgb";

// ffmpeg's RGB picture n of the file of pictures (the Spark stream's by default), each pixel
// repeated scale times across and down.
inline std::vector<uint8_t> referencePicture(size_t n, int32_t scale, const std::string& path = kStreamPictures,
    int32_t width = kPictureWidth, int32_t height = kPictureHeight)
{
    const size_t pictureBytes = size_t(width) * size_t(height) * 3;
    std::vector<uint8_t> picture(pictureBytes);
    std::ifstream file(path, std::ios::binary);
    file.seekg(std::streamoff(n * pictureBytes));
    if (!file.read(reinterpret_cast<char*>(picture.data()), std::streamsize(pictureBytes)))
        return {};
    std::vector<uint8_t> scaled(pictureBytes * size_t(scale) * size_t(scale));
    uint8_t* to = scaled.data();
    for (int32_t row = 0; row < height * scale; ++row) {
        for (int32_t column = 0; column < width * scale; ++column, to += 3)
            std::memcpy(to, picture.data() + (size_t(row / scale) * size_t(width) + size_t(column / scale)) * 3, 3);
    }
    return scaled;
}

inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    double mean = sum / double(a.size());
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

inline bool allPixelsAre(const std::vector<uint8_t>& box, uint8_t red, uint8_t green, uint8_t blue)
{
    for (size_t i = 0; i + 2 < box.size(); i += 3) {
        if (box[i] != red || box[i + 1] != green || box[i + 2] != blue)
            return false;
    }
    return !box.empty();
}

// Whether 320 x 240 RGB rows are one of the synthetic camera's pattern frames made so far.
inline bool showsAPatternFrame(const std::vector<uint8_t>& shown, media::SyntheticCamera& synthetic)
{
    std::vector<uint8_t> pattern(320 * 240 * 4);
    for (uint64_t n = synthetic.frameNumber(); n > 0; --n) {
        media::SyntheticCamera::drawPattern(n, pattern.data(), 320, 240);
        bool matched = shown.size() >= 320 * 240 * 3;
        for (size_t i = 0; i < 320 * 240 && matched; ++i)
            matched = shown[i * 3] == pattern[i * 4 + 2] && shown[i * 3 + 1] == pattern[i * 4 + 1] && shown[i * 3 + 2] == pattern[i * 4];
        if (matched)
            return true;
    }
    return false;
}

// The synthetic camera's pattern frame n at 320 x 240, as RGB rows.
inline std::vector<uint8_t> patternRgb(uint64_t n)
{
    std::vector<uint8_t> pattern(320 * 240 * 4);
    media::SyntheticCamera::drawPattern(n, pattern.data(), 320, 240);
    std::vector<uint8_t> rgb(320 * 240 * 3);
    for (size_t i = 0; i < 320 * 240; ++i) {
        rgb[i * 3] = pattern[i * 4 + 2];
        rgb[i * 3 + 1] = pattern[i * 4 + 1];
        rgb[i * 3 + 2] = pattern[i * 4];
    }
    return rgb;
}

// How near 320 x 240 RGB rows come to one of the last pattern frames made: the best PSNR.
inline double bestPatternPsnr(const std::vector<uint8_t>& shown, media::SyntheticCamera& synthetic, uint64_t frames = 30)
{
    double best = 0;
    for (uint64_t n = synthetic.frameNumber(); n > 0 && frames > 0; --n, --frames)
        best = std::max(best, psnr(shown, patternRgb(n)));
    return best;
}

// A Video showing the synthetic camera with its loopback off shows a frame of the pattern; with it
// on, the frame coded and decoded again at the camera's quality: near a frame of the pattern but
// not one, nearer at quality 100 than at quality 1. `set` gives the camera a case's loopback and
// quality; `nextShown` answers the Video's pixels once a new frame was shown.
inline void checkLoopedBackFrames(media::SyntheticCamera& synthetic, const std::function<void(bool loopback, int32_t quality)>& set,
    const std::function<std::vector<uint8_t>()>& nextShown)
{
    struct Case {
        bool loopback;
        int32_t quality;
    };
    const Case cases[] = { { false, 0 }, { true, 100 }, { true, 1 } };
    std::vector<double> nearness;
    for (const Case& c : cases) {
        set(c.loopback, c.quality);
        // The first frame after a change may still be the one before it.
        nextShown();
        std::vector<uint8_t> shown = nextShown();
        double near = bestPatternPsnr(shown, synthetic);
        nearness.push_back(near);
        if (!c.loopback) {
            EXPECT_TRUE(showsAPatternFrame(shown, synthetic));
            continue;
        }
        EXPECT_FALSE(showsAPatternFrame(shown, synthetic)) << "quality " << c.quality;
        EXPECT_GT(near, 20) << "quality " << c.quality;
    }
    EXPECT_GT(nearness[1], nearness[2] + 3) << "quality 100 against quality 1";
}

} // namespace player::testing
