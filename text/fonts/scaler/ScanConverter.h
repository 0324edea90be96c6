#pragma once

// Anti-aliased coverage of device-space outlines under the nonzero winding rule (or the even-odd
// rule, for outlines whose crossings toggle their fill, as a movie's glyph shapes do). Edges are
// collected in 24.8 fixed point; rendering accumulates, per pixel, the exact area each edge
// piece leaves to its right, and sweeps every row left to right.

#include "text/fonts/scaler/EngineArray.h"
#include "text/fonts/scaler/GlyphResults.h"

namespace fontengine {

class ScanConverter final : public PathCallbacks {
public:
    void init(EngineAllocator* allocator, EngineStatus* status);
    void reset();
    // Closes the last contour and computes the integer box of the coverage.
    void finish();
    // Widens the box for the subpixel filters: 2 samples on each side (1 with the light
    // filter), rounded outwards to whole pixels of three samples.
    void widenForSubpixel(bool lightFilter);
    size_t bytesNeeded() const;
    // One byte of coverage per column, rows from top to bottom; false when the buffer is short.
    bool render(uint8_t* buffer, size_t capacity);
    // Cells of one accumulation band (two arrays of int32): about 8 MB, whatever the box. A
    // band always holds at least one row.
    static constexpr int64_t defaultBandCells = 1 << 20;
    void setBandCells(int64_t cells) { m_bandCells = cells; }
    void setEvenOdd(bool evenOdd) { m_evenOdd = evenOdd; }
    void release();

    void move(PathPoint to) override;
    void line(PathPoint to) override;
    void quadratic(PathPoint control, PathPoint to) override;
    void cubic(PathPoint control1, PathPoint control2, PathPoint to) override;

    int32_t left() const { return m_left; }
    int32_t top() const { return m_top; }
    int32_t right() const { return m_right; }
    int32_t bottom() const { return m_bottom; }

private:
    struct Edge {
        int32_t x0, y0, x1, y1; // 24.8 device coordinates
    };
    void closeContour();
    void addEdge(PathPoint from, PathPoint to);
    bool checkRange(PathPoint point);
    void accumulateLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* cover, int32_t* area, int32_t stride, int32_t bandTop, int32_t bandBottom);

    EngineAllocator* m_allocator { nullptr };
    EngineStatus* m_status { nullptr };
    EngineArray<Edge> m_edges;
    EngineArray<int32_t> m_cells;
    PathPoint m_current { 0, 0 };
    PathPoint m_contourStart { 0, 0 };
    bool m_contourOpen { false };
    Fixed16_16 m_xMin { INT32_MAX }, m_yMin { INT32_MAX }, m_xMax { INT32_MIN }, m_yMax { INT32_MIN };
    int32_t m_left { 0 }, m_top { 0 }, m_right { 0 }, m_bottom { 0 };
    int64_t m_bandCells { defaultBandCells };
    bool m_evenOdd { false };
};

// Subpixel filters over rows of samples (in place) and one-bit packing.
void lcdFilterNormal(GlyphBitmap& bitmap);
void lcdFilterLight(GlyphBitmap& bitmap);
void monoThreshold(int32_t threshold, GlyphBitmap& bitmap);

} // namespace fontengine
