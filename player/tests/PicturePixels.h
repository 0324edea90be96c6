#pragma once

// A picture as Pillow reads it, to check what the stage shows of it.

#include "player/tests/PythonReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace player::testing {

// The format Pillow names, the size and the pixels (0xAARRGGBB, row by row) of a picture file
// (picture_pixels.py beside the tests); an empty format when it cannot be read.
struct PicturePixels {
    std::string format;
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> argb;
};

inline PicturePixels readPicturePixels(const std::string& file)
{
    std::istringstream read(pythonFirstLine(GLIMT_PLAYER_TEST_DIR "/picture_pixels.py", "'" + file + "'"));
    PicturePixels picture;
    read >> picture.format >> picture.width >> picture.height;
    for (std::string word; read >> word;)
        picture.argb.push_back(uint32_t(std::stoul(word, nullptr, 16)));
    if (picture.argb.size() != size_t(picture.width) * size_t(picture.height))
        picture.format.clear();
    return picture;
}

// The largest difference of a colour channel between what the stage shows (0xRRGGBB pixels,
// rows of stride pixels) and the picture blended over what it showed before, the picture's top
// left corner at (left, top).
inline int32_t worstBlendedDifference(const PicturePixels& picture, const std::vector<uint32_t>& before,
    const std::vector<uint32_t>& shown, size_t stride, int32_t left, int32_t top)
{
    int32_t worst = 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            uint32_t argb = picture.argb[size_t(y) * size_t(picture.width) + size_t(x)];
            size_t at = size_t(top + y) * stride + size_t(left + x);
            int32_t alpha = int32_t(argb >> 24);
            for (int shift : { 16, 8, 0 }) {
                int32_t source = int32_t((argb >> shift) & 0xff);
                int32_t under = int32_t((before[at] >> shift) & 0xff);
                int32_t expected = (source * alpha + under * (255 - alpha) + 127) / 255;
                worst = std::max(worst, std::abs(expected - int32_t((shown[at] >> shift) & 0xff)));
            }
        }
    }
    return worst;
}

} // namespace player::testing
