/*
 * Gives raster tests a canvas to paint into and ways to read the result back. Construction
 * attaches the raster and begins painting, so a test can paint at once. The readers build on one
 * another: single pixels make up the frame, its top bytes the alphas, and their sum the covered
 * area.
 */
#pragma once

#include "bitmap/Canvas.h"
#include "render/software/CRaster.h"
#include "render/software/EdgeBuilder.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace glimt::render::testing {

// A canvas and a raster attached to it at one antialias factor.
struct RasterFixture {
    RasterFixture(int32_t width, int32_t height, int32_t factor, uint32_t format = 2)
        : canvas(nullptr, width, height, format)
    {
        raster.attach(&canvas, nullptr, factor);
        raster.beginPaint();
    }

    // The coordinates are not checked, so they must lie inside the canvas. Format 0 is read as
    // 16-bit pixels, every other format as 32-bit.
    uint32_t pixel(int32_t x, int32_t y)
    {
        canvas.lock(nullptr);
        const uint8_t* row = canvas.getBits() + static_cast<ptrdiff_t>(canvas.getRowBytes()) * y;
        uint32_t value = canvas.format() == 0 ? reinterpret_cast<const uint16_t*>(row)[x]
                                              : reinterpret_cast<const uint32_t*>(row)[x];
        canvas.unlock(0);
        return value;
    }
    // In format 0 just the low 16 bits are kept, so 0xFFFF0000 fills with 0.
    void fill(uint32_t value)
    {
        canvas.lock(nullptr);
        for (int32_t y = 0; y < canvas.height(); ++y) {
            uint8_t* row = canvas.getBits() + static_cast<ptrdiff_t>(canvas.getRowBytes()) * y;
            for (int32_t x = 0; x < canvas.width(); ++x) {
                if (canvas.format() == 0)
                    reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
                else
                    reinterpret_cast<uint32_t*>(row)[x] = value;
            }
        }
        canvas.unlock(0);
    }
    // Every pixel, row after row.
    std::vector<uint32_t> pixels()
    {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < canvas.height(); ++y) {
            for (int32_t x = 0; x < canvas.width(); ++x)
                out.push_back(pixel(x, y));
        }
        return out;
    }
    // Meaningful for 32-bit pixels: 0x80FF0000 gives 128, while a 16-bit value always shifts down
    // to 0.
    std::vector<uint32_t> alphas()
    {
        std::vector<uint32_t> out = pixels();
        for (uint32_t& value : out)
            value >>= 24;
        return out;
    }

    // The painted area in pixels: the sum of the alphas over 255.
    double coveredArea()
    {
        double area = 0;
        for (uint32_t alpha : alphas())
            area += alpha / 255.0;
        return area;
    }

    // Declared before the raster, which holds its address from attach, so it is built first and
    // destroyed last.
    bitmap::MemoryCanvas canvas;
    CRaster raster;
};

// A rectangle in device pixels as two winding edges at the factor.
inline void addRectangle(EdgeBuilder& builder, int32_t factor, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // At factor 4, x from 2 to 5 becomes 8 to 20.
    foundation::SPOINT corners[4] = { { x1 * factor, y1 * factor }, { x2 * factor, y1 * factor }, { x2 * factor, y2 * factor },
        { x1 * factor, y2 * factor } };
    builder.addPolygon(corners, 4);
}

} // namespace glimt::render::testing
