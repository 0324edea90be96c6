// A display object's filter list as a place record carries it, from any bytes: the list is
// read, written and read again (the second writing must give the first one's bytes), and
// each filter read runs over a small picture made from the input, with its reach around it,
// once alone and once in bands over workers (the two must agree byte for byte). Hostile
// blurs, distances, strengths, kernels and matrices must never crash, hang or read outside
// the picture.
#include "render/software/BandWorkerPool.h"
#include "render/software/SurfaceFilters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace glimt::render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    int32_t width = 1 + data[0] % 40;
    int32_t height = 1 + data[1] % 40;
    data += 2;
    size -= 2;
    std::vector<FilterRecord> records;
    readFilterList(data, size, records);
    std::vector<uint8_t> written = writeFilterList(records);
    std::vector<FilterRecord> again;
    if (!readFilterList(written.data(), written.size(), again) || writeFilterList(again) != written)
        std::abort();

    static BandWorkerPool workers(3);
    for (FilterRecord record : again) {
        // A bevel cast thousands of pixels away blurs a plane of up to 64 M bytes up to 31
        // times: slow by design, not what this target looks for. Distances and qualities are
        // cut down before running.
        record.distance = std::clamp(std::isnan(record.distance) ? 0.0 : record.distance, -300.0, 300.0);
        record.passes = std::min(record.passes, 4);
        std::unique_ptr<SurfaceFilter> filter = makeSurfaceFilter(record);
        // The reach is bounded as the renderer bounds it before making a surface.
        int32_t reach = std::clamp(filter->outset(), 0, 1024);
        int32_t w = width + 2 * std::min(reach, 64);
        int32_t h = height + 2 * std::min(reach, 64);
        std::vector<uint32_t> alone(size_t(w) * size_t(h), 0);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint8_t alpha = data[size_t(x * 7 + y * 3) % size];
                uint32_t grey = uint32_t(alpha) * uint32_t(x + y) / uint32_t(width + height);
                alone[size_t(y + (h - height) / 2) * size_t(w) + size_t(x + (w - width) / 2)]
                    = uint32_t(alpha) << 24 | grey << 16 | (alpha / 2u) << 8 | grey;
            }
        }
        std::vector<uint32_t> banded = alone;
        filter->applyInBands(reinterpret_cast<uint8_t*>(alone.data()), w * 4, w, h, nullptr);
        filter->applyInBands(reinterpret_cast<uint8_t*>(banded.data()), w * 4, w, h, &workers);
        if (alone != banded)
            std::abort();
    }
    return 0;
}
