// Runs arbitrary bytes through the engine's upload paths: pixel conversions and row copies of a
// small image, upload ranges of a buffer and the mip tracking of a texture. Nothing may read or
// write outside the pixels or the buffers sized for them.
#include "gpu3d/engine/Resource3D.h"
#include "gpu3d/engine/TextureFormats.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace glimt::gpu3d;
    if (size < 6)
        return 0;
    uint32_t width = 1 + data[0] % 64;
    uint32_t height = 1 + data[1] % 64;
    uint32_t sourceFormat = data[2] % 16;
    uint32_t targetFormat = data[3] % 16;
    size_t rowBytes = size_t(width) * 4 + data[4] % 8;
    std::vector<uint8_t> pixels(rowBytes * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = size > 6 ? data[6 + i % (size - 6)] : 0;
    size_t outputRowBytes = 0;
    std::vector<uint8_t> converted
        = convertPixels(pixels.data(), sourceFormat, rowBytes, width, height, targetFormat, outputRowBytes);
    if (!converted.empty() && converted.size() < outputRowBytes * height)
        __builtin_trap();
    uint32_t pad = data[5] % 4;
    std::vector<uint8_t> copy((size_t(width) + pad) * 4 * (height + pad));
    copyRows(pixels.data(), 4, rowBytes, (size_t(width) + pad) * 4, width, height, pad, pad, copy.data(), data[5] & 8);

    PendingRanges ranges;
    ranges.reset(width * height);
    Texture3DResource texture(nullptr, width, height, TextureFormatBgra, false, data[5] % 8);
    texture.allocateLevels();
    for (size_t i = 6; i + 1 < size; i += 2) {
        ranges.markUploaded(data[i] * 16u, data[i + 1]);
        texture.levelUploaded(data[i] % 40);
        (void)texture.isComplete(data[i + 1] & 1);
    }
    (void)textureByteSize(width, height, targetFormat, data[5] & 1);
    return 0;
}
