// Feeds the rasteriser edge lists read from the input: a header picks the canvas size,
// antialias factor, target format and fills; each following 14-byte record is one edge
// (six 16-bit coordinates scaled by a shift, a line flag and a fill rule byte). Half of
// the edges go in raw (as a producer could misorient them), half through the builder.
#include "bitmap/Canvas.h"
#include "render/software/CRaster.h"
#include "render/software/EdgeBuilder.h"
#include "render/software/Stroker.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace glimt::render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The header takes six bytes; with no records after it, the raster still paints with empty
    // lists.
    if (size < 6)
        return 0;
    static const int32_t factors[] = { 1, 2, 4, 8, 16 };
    int32_t width = 1 + data[0] % 64;
    int32_t height = 1 + data[1] % 64;
    int32_t factor = factors[data[2] % 5];
    uint32_t format = data[3] % 3;
    int shift = data[4] % 20;
    // One byte drives several settings, and its bits overlap: 0x90 turns on float edges and linear
    // light, and also gives the translucent fill blend (0x90 >> 1) % 16 = 8.
    uint8_t fillBits = data[5];
    data += 6;
    size -= 6;

    glimt::bitmap::MemoryCanvas canvas(nullptr, width, height, format);
    CRaster raster;
    raster.attach(&canvas, nullptr, factor);
    raster.setCompositeWithTarget(fillBits & 1);
    raster.setFloatEdges(fillBits & 0x80);
    raster.setLinearLight(fillBits & 0x10);
    raster.beginPaint();

    RColor solid, translucent, gradient, clip;
    solid.setSolid(nullptr, 200, 10, 30, 255);
    translucent.setSolid(nullptr, 20, 100, 230, 100);
    translucent.blend = (fillBits >> 1) % 16;
    GradientStops stops { 2, { 0, 255 }, { 0xFFFF0000, 0x800000FF } };
    gradient.setGradient(nullptr, fillBits & 0x20, fillBits & 0x0C, fillBits, {},
        makeDeviceToGradient(width * 8.0 / 32768, 0, 0, height * 8.0 / 32768, width / 2.0, height / 2.0), stops);
    clip.setClip();
    RColor* fills[] = { &solid, &translucent, &gradient, &clip };

    std::vector<REdge> raw;
    raw.reserve(size / 14 + 1);
    EdgeBuilder builder(&solid, kNonZero);
    EdgeBuilder strokes(&solid, kNonZero);
    Stroker stroker(strokes, static_cast<uint16_t>(fillBits << 3), static_cast<uint16_t>(fillBits << 4), factor);
    stroker.begin(fillBits * factor / 8, &gradient);
    auto read16 = [](const uint8_t* p) { return static_cast<int32_t>(static_cast<int16_t>(p[0] | p[1] << 8)); };
    for (size_t at = 0; at + 14 <= size; at += 14) {
        const uint8_t* r = data + at;
        int32_t c[6];
        for (int i = 0; i < 6; ++i)
            c[i] = static_cast<int32_t>(static_cast<int64_t>(read16(r + 2 * i)) * (int64_t(1) << shift) / 16);
        RColor* fill = fills[r[13] % 4];
        uint8_t rule = r[12] % 3;
        // The last byte routes the record. 0x41 goes to the stroker if bit 1 of r[12] is set,
        // otherwise to the builder. 0x85 goes in raw with fill 1 alone, and 0xC6 raw with fill 2
        // on one side and fill 1 on the other.
        if ((r[13] & 0xC0) == 0x40 && (r[12] & 2)) {
            foundation::CURVE curve;
            curve.set({ c[0], c[1] }, { c[2], c[3] }, { c[4], c[5] });
            curve.isLine = r[12] & 1;
            stroker.addSegment(curve);
        } else if (r[13] & 0x80) {
            raw.push_back(
                { nullptr, nullptr, fill, (r[13] & 0x40) ? fills[(r[13] >> 2) % 4] : nullptr, c[0], c[1], c[2], c[3],
                    c[4], c[5], static_cast<uint8_t>(r[12] & 1), rule, (r[12] & 0x10) ? int8_t(-1) : int8_t(1) });
        } else {
            builder.setFill(fill);
            foundation::CURVE curve;
            curve.set({ c[0], c[1] }, { c[2], c[3] }, { c[4], c[5] });
            curve.isLine = r[12] & 1;
            builder.addSegment(curve);
        }
    }
    // Links are made once the vector has stopped growing, as a reallocation would leave them
    // pointing at freed memory.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i].next = i + 1 < raw.size() ? &raw[i + 1] : nullptr;
    // The clip fill clips the translucent fill.
    translucent.next = &gradient;
    gradient.next = nullptr;
    solid.next = nullptr;
    raster.addEdges({ raw.empty() ? nullptr : raw.data(), &translucent }, (fillBits & 0x40) ? &clip : nullptr);
    // The stroker writes into the strokes builder, so it is ended before that builder's list is
    // taken.
    stroker.end();
    raster.addEdges(builder.list(&solid));
    raster.addEdges(strokes.list(&gradient));
    // The point is the canvas centre in subpixels: width 10 at factor 4 gives 20, the middle of
    // 40.
    CRaster::hitTestEdges(builder.list(&solid), { width * factor / 2, height * factor / 2 });
    raster.paint();
    return 0;
}
