// The EXIF orientation reader over arbitrary JPEG headers, and the upright redraw of a small
// picture in the orientation it found.
#include "media/capture/ImageOrientation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    media::ImageOrientation orientation = media::jpegOrientation(data, size);
    int32_t width = size > 0 ? 1 + data[0] % 7 : 1;
    int32_t height = size > 1 ? 1 + data[1] % 5 : 1;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i);
    std::vector<uint32_t> upright;
    media::drawUpright(pixels.data(), width, height, orientation, upright);
    if (upright.size() != pixels.size())
        __builtin_trap();
    return 0;
}
