// Sorenson Spark pictures from the fuzzer: each a 16-bit big-endian length and its bytes, decoded
// in turn by a decoder of the first picture's size (bounded so that each input stays quick) and
// converted into a target.
#include "codecs/video/SparkDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace glimt::video;
    std::vector<std::pair<const uint8_t*, int32_t>> pictures;
    for (size_t offset = 0; offset + 2 <= size && pictures.size() < 8;) {
        size_t length = std::min<size_t>(data[offset] << 8 | data[offset + 1], size - offset - 2);
        pictures.emplace_back(data + offset + 2, static_cast<int32_t>(length));
        offset += 2 + length;
    }
    if (pictures.empty())
        return 0;
    SparkTables::acquireDequant();
    std::unique_ptr<VideoCodecHandle> probe = SparkDecoder::create(16, 16);
    int32_t width = 0;
    int32_t height = 0;
    if (SparkDecoder::peekHeader(*probe, pictures[0].first, pictures[0].second, nullptr, &width, &height) == 0
        && static_cast<int64_t>(width) * height <= 352 * 288) {
        std::unique_ptr<VideoCodecHandle> handle = SparkDecoder::create(width, height);
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        PixelTarget target { PixelTarget::formatArgb32, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0,
            width * 4, reinterpret_cast<uint8_t*>(pixels.data()) };
        uint32_t mode = pictures[0].second > 4 ? pictures[0].first[4] % 3 : 0;
        SparkDecoder::setOption(*handle, { SparkOption::kindDeblocking, mode });
        for (const auto& picture : pictures)
            SparkDecoder::decode(*handle, picture.first, picture.second, &target);
    }
    probe.reset();
    SparkTables::releaseDequant();
    return 0;
}
