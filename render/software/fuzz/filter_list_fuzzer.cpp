// A display object's filter list as a place record carries it, from any bytes: the list is
// read (into records and into a node's filter list alike), written and read again (the second writing must give the first one's bytes), and
// each filter read runs over a small picture made from the input, with its reach around it,
// once alone and once in bands over workers (the two must agree byte for byte), and from the
// picture's canvas into another canvas and onto itself as bitmap data applies a filter, with
// rectangles and points taken from the input. Hostile blurs, distances, strengths, kernels,
// matrices and placements must never crash, hang or read outside the pictures. The filters
// read also go into a filter list, whose copy must compare equal filter by filter (not a number
// equals not a number) and whose settings must come back as they went in. The list, with a
// displacement made from the input, also runs as the renderer runs a cached node's chain.
#include "render/software/BandWorkerPool.h"
#include "render/software/FilterList.h"
#include "render/software/SurfaceFilters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace glimt::render;

namespace {

// A signed byte of the input, cycling.
int32_t inputValue(const uint8_t* data, size_t size, size_t index)
{
    return int32_t(int8_t(data[index % size]));
}

// The filter from a canvas of the picture into a second canvas, then from the second onto
// itself: the source rectangle and the destination point from the input, the output placed
// from the filter's bounds as bitmap data place it.
void runOnCanvases(SurfaceFilter& filter, const std::vector<uint32_t>& picture, int32_t width, int32_t height,
    const uint8_t* data, size_t size)
{
    glimt::bitmap::MemoryCanvas source(nullptr, width, height, 2);
    glimt::bitmap::MemoryCanvas destination(nullptr, 1 + data[0] % 48, 1 + data[size - 1] % 48, 1 + (data[0] & 1));
    if (!source.lock(nullptr))
        return;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(source.getBits() + size_t(y) * size_t(source.getRowBytes()), &picture[size_t(y) * size_t(width)],
            size_t(width) * 4);
    source.unlock(0);
    glimt::bitmap::Canvas* from = &source;
    for (int pass = 0; pass < 2; ++pass) {
        int32_t x = inputValue(data, size, 3 + pass), y = inputValue(data, size, 5 + pass);
        foundation::SRECT rect { x, x + std::abs(inputValue(data, size, 7 + pass)), y,
            y + std::abs(inputValue(data, size, 9 + pass)) };
        foundation::SRECT clip { 0, from->width(), 0, from->height() };
        foundation::SRECT output;
        if (!filter.computeBounds(clip, rect, output, 1, {}))
            continue;
        int32_t dx = output.xmin - rect.xmin, dy = output.ymin - rect.ymin;
        int32_t px = inputValue(data, size, 11 + pass) + dx, py = inputValue(data, size, 13 + pass) + dy;
        foundation::SRECT at { px + dx, px + dx + (output.xmax - output.xmin), py + dy,
            py + dy + (output.ymax - output.ymin) };
        FilterRouteContext context;
        context.contentVersion = data[size / 2] % 2 ? 9 : 10;
        // Half the inputs hand over band workers, as the player does.
        static BandWorkerPool canvasWorkers(3);
        if (data[size / 3] & 2)
            context.workers = &canvasWorkers;
        filter.applyToCanvas(from, rect, &destination, at, clip, {}, context);
        from = &destination;
    }
}

// A displacement whose map, channels, scales, point and mode come from the input.
FilterRecord displacementOfInput(const uint8_t* data, size_t size)
{
    FilterRecord record;
    record.kind = FilterKind::DisplacementMap;
    int32_t side = 1 + data[size / 3] % 6;
    std::vector<uint32_t> words(size_t(side) * size_t(side));
    for (size_t i = 0; i < words.size(); ++i) {
        uint32_t alpha = data[(i * 5 + 1) % size];
        uint32_t value = data[(i * 11 + 2) % size] * alpha / 255;
        words[i] = alpha << 24 | value << 16 | (alpha - value) << 8 | (value / 2);
    }
    auto map = std::make_shared<glimt::bitmap::MemoryCanvas>(nullptr, side, side, 2);
    if (map->lock(nullptr)) {
        for (int32_t y = 0; y < side; ++y)
            std::memcpy(map->getBits() + size_t(y) * size_t(map->getRowBytes()), &words[size_t(y) * size_t(side)],
                size_t(side) * 4);
        map->unlock(0);
    }
    record.displacement.map = map;
    record.displacement.mapPointX = inputValue(data, size, 15) % 20;
    record.displacement.mapPointY = inputValue(data, size, 16) % 20;
    record.displacement.componentX = data[17 % size] % 10;
    record.displacement.componentY = data[18 % size] % 10;
    record.displacement.scaleX = float(inputValue(data, size, 19)) / 2;
    record.displacement.scaleY = float(inputValue(data, size, 20)) / 2;
    record.displacement.mode = DisplacementMode(data[21 % size] % 4);
    record.displacement.color = uint32_t(data[22 % size]) << 24 | 0x336699;
    return record;
}

// The renderer's chain over a cache of the list (and a displacement from the input, before or
// after it), at a device scale from the input: each filter over its stage in place, with the stage before as its input, once on
// one thread and once in bands; the two must agree byte for byte.
void runChainInCache(
    std::vector<FilterRecord> records, int32_t width, int32_t height, const uint8_t* data, size_t size)
{
    FilterRecord displacement = displacementOfInput(data, size);
    if (data[0] & 2)
        records.insert(records.begin(), displacement);
    else
        records.push_back(displacement);
    std::vector<std::unique_ptr<SurfaceFilter>> made;
    std::vector<SurfaceFilter*> chain;
    for (FilterRecord record : records) {
        // As above: hostile distances and qualities only make the target wait.
        record.distance = std::clamp(std::isnan(record.distance) ? 0.0 : record.distance, -300.0, 300.0);
        record.passes = std::min(record.passes, 4);
        made.push_back(makeSurfaceFilter(record));
        chain.push_back(made.back().get());
    }
    // The stage's scale: 1, or 0.5 to 3 on each axis.
    FilterScale scale;
    if (data[size / 4] & 1)
        scale = { 0.5 + (data[size / 5] % 6) * 0.5, 0.5 + (data[size / 6] % 6) * 0.5 };
    FilterChainReach reach = filterChainReach(chain, width, height, scale);
    for (int64_t side : { reach.left, reach.right, reach.top, reach.bottom }) {
        if (side > 80)
            return;
    }
    int32_t w = int32_t(width + reach.left + reach.right), h = int32_t(height + reach.top + reach.bottom);
    std::vector<uint32_t> alone(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t alpha = data[size_t(x * 5 + y * 7) % size];
            alone[size_t(y + reach.top) * size_t(w) + size_t(x + reach.left)]
                = alpha << 24 | (alpha * uint32_t(x)) / uint32_t(width) << 16 | (alpha / 3) << 8 | alpha / 2;
        }
    }
    std::vector<uint32_t> banded = alone;
    static BandWorkerPool chainWorkers(3);
    for (std::vector<uint32_t>* cache : { &alone, &banded }) {
        foundation::SRECT input = filterChainInput(chain, w, h, scale);
        if (input.isEmpty())
            return;
        std::vector<foundation::SRECT> stages = filterChainStages(chain, input, scale);
        for (size_t i = 0; i < stages.size(); ++i) {
            applyFilterStage(*chain[i], reinterpret_cast<uint8_t*>(cache->data()), w * 4, w, h, input, stages[i],
                scale, cache == &alone ? nullptr : &chainWorkers);
            input = stages[i];
        }
    }
    if (alone != banded)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    int32_t width = 1 + data[0] % 40;
    int32_t height = 1 + data[1] % 40;
    data += 2;
    size -= 2;
    std::vector<FilterRecord> records;
    size_t consumed = 0;
    bool whole = readFilterList(data, size, records, &consumed);
    // A node's list reads the same records: unknown kinds skipped, a cut record kept.
    FilterList parsed;
    size_t parsedConsumed = 0;
    if (parsed.parse(data, size, &parsedConsumed) != whole || parsedConsumed != consumed || consumed > size
        || size_t(parsed.count()) != records.size())
        std::abort();
    std::vector<uint8_t> written = writeFilterList(records);
    std::vector<FilterRecord> again;
    if (!readFilterList(written.data(), written.size(), again) || writeFilterList(again) != written)
        std::abort();

    FilterList list = FilterList::fromRecords(again);
    FilterList copy = list;
    if (!list.equals(list) || copy.count() != list.count())
        std::abort();
    std::vector<uint8_t> listed = writeFilterList(list.records());
    FilterList reread = FilterList::fromRecords(list.records());
    if (writeFilterList(copy.records()) != listed || writeFilterList(reread.records()) != listed)
        std::abort();
    // Not a number equals not a number: a copy always equals its list.
    if (!copy.equals(list))
        std::abort();

    static BandWorkerPool workers(3);
    for (FilterRecord record : again) {
        // A two-sided effect's plane spans both of its offsets: up to 16 M bytes (what a bitmap
        // may hold), blurred up to 15 times along both axes. That is allowed, and slow under the
        // sanitizers: distances and qualities are kept small so that the target explores rather
        // than waits.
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
        runOnCanvases(*filter, alone, w, h, data, size);
    }
    runChainInCache(again, width, height, data, size);
    return 0;
}
