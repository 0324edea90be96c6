/*
 * Each call reduces the frame to one brightness byte a pixel, compares these block by block with
 * the bytes kept from the call before, and keeps the new ones for the next.
 */
#include "media/capture/MotionMeter.h"

#include <algorithm>
#include <cstdlib>

namespace media {

void MotionMeter::reset()
{
    m_previous.clear();
    m_width = 0;
    m_height = 0;
}

int32_t MotionMeter::measure(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0) {
        reset();
        return -1;
    }
    std::vector<uint8_t> brightness(size_t(width) * size_t(height));
    for (size_t i = 0; i < brightness.size(); ++i) {
        const uint8_t* pixel = pixels + i * 4;
        // The weights add up to 256, so white gives 255 * 256 >> 8 = 255 and the byte never
        // overflows.
        brightness[i] = uint8_t((pixel[2] * 77 + pixel[1] * 150 + pixel[0] * 29) >> 8);
    }
    bool comparable = width == m_width && height == m_height && m_previous.size() == brightness.size();
    int32_t stillness = -1;
    if (comparable) {
        int32_t blocks = 0;
        int32_t still = 0;
        for (int32_t top = 0; top < height; top += kBlockSide) {
            for (int32_t left = 0; left < width; left += kBlockSide) {
                int32_t bottom = std::min(top + kBlockSide, height);
                int32_t right = std::min(left + kBlockSide, width);
                int64_t change = 0;
                for (int32_t y = top; y < bottom; ++y) {
                    size_t row = size_t(y) * size_t(width);
                    for (int32_t x = left; x < right; ++x)
                        change += std::abs(int32_t(brightness[row + size_t(x)]) - int32_t(m_previous[row + size_t(x)]));
                }
                ++blocks;
                // Comparing sums avoids a division and judges blocks cut by the edge at their own
                // area: 4 * 256 = 1024 for a full block, 512 for one 8 rows high.
                if (change < int64_t(kChangedBlockLevel) * (bottom - top) * (right - left))
                    ++still;
            }
        }
        stillness = still * 100 / blocks;
    }
    m_previous = std::move(brightness);
    m_width = width;
    m_height = height;
    return stillness;
}

int32_t MotionMeter::activityLevel(int32_t stillness)
{
    int32_t product = (100 - stillness) * 100;
    // From 6060 on the division would pass 100; a stillness of -1 gives 10100 and ends here.
    if (product > 6059)
        return 100;
    return std::max(product / 60, 0);
}

} // namespace media
