#pragma once

#include "foundation/geometry/Curve.h"
#include "foundation/geometry/Geometry.h"
#include "render/software/CRaster.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace movie {

// The player's pool of raster edges: edges are handed out one at a time and returned all
// together when the shape that needed them is done.
class EdgeAllocator {
public:
    static constexpr size_t defaultLimit = size_t(4) << 20;

    explicit EdgeAllocator(size_t limit = defaultLimit)
        : m_limit(limit)
    {
    }
    // A zeroed edge, or null once the limit is reached.
    glimt::render::REdge* allocate();
    void releaseAll() { m_used = 0; }
    size_t used() const { return m_used; }

private:
    static constexpr size_t blockEdges = 1024;
    std::vector<std::unique_ptr<glimt::render::REdge[]>> m_blocks;
    size_t m_used { 0 };
    size_t m_limit;
};

// Turns the outline segments of shapes, morphs, drawing commands and glyphs into edges the
// scanline rasteriser walks from top to bottom, with the rules of the content version: each
// piece monotonic downwards, tall (and, from version 8, wide) curves halved, and, below version
// 13, coordinates kept to the 16-bit range with off-range parts clamped so that winding stays
// right. The renderer's own path builder (render/software/EdgeBuilder.h) serves paths the
// renderer makes itself; this one serves movie content.
class EdgeBuilder {
public:
    // Mode bits.
    static constexpr uint8_t boundsOnly = 0x1;
    static constexpr uint8_t uniteStyleBounds = 0x2;
    static constexpr uint8_t uniteKeptFillBounds = 0x4;
    static constexpr uint8_t uniteFillBounds = 0x8;
    // A piece to be split beyond this depth is dropped.
    static constexpr int maxDepth = 15;

    EdgeBuilder(int32_t contentVersion, EdgeAllocator& allocator, glimt::render::REdge** output);

    void setMatrix(const foundation::MATRIX& matrix);
    void setMode(uint8_t mode) { m_mode = mode; }
    void setFills(glimt::render::RColor* fill0, glimt::render::RColor* fill1)
    {
        m_fill0 = fill0;
        m_fill1 = fill1;
    }
    void setLineStyle(int32_t lineStyle) { m_lineStyle = lineStyle; }
    void setFillRule(uint8_t rule) { m_fillRule = rule; }
    // The raster wants segments as they are (no orientation, no splitting).
    void setUnsplit(bool on) { m_unsplit = on; }

    // The last edge made for the curve, or null when none was.
    glimt::render::REdge* addCurve(const foundation::CURVE& curve);
    glimt::render::REdge* addLine(foundation::SPOINT from, foundation::SPOINT to);
    // A line edge without a builder: horizontal lines are skipped unless keepHorizontal.
    static glimt::render::REdge* addLineEdge(foundation::SPOINT from, foundation::SPOINT to, glimt::render::RColor* fill,
        EdgeAllocator& allocator, glimt::render::REdge** output, bool keepHorizontal);

    const foundation::SRECT& bounds() const { return m_bounds; }
    int depth() const { return m_depth; }

private:
    glimt::render::REdge* addTransformed(const foundation::CURVE& curve);
    glimt::render::REdge* addHalves(const foundation::CURVE& first, const foundation::CURVE& second);
    glimt::render::REdge* emit(const foundation::CURVE& curve, int8_t direction);
    glimt::render::REdge* emitClamped(const foundation::CURVE& curve, int8_t direction);

    int32_t m_version;
    foundation::MATRIX m_matrix {};
    bool m_hasMatrix { false };
    uint8_t m_mode { 0 };
    EdgeAllocator& m_allocator;
    glimt::render::RColor* m_fill0 { nullptr };
    glimt::render::RColor* m_fill1 { nullptr };
    int32_t m_lineStyle { 0 };
    uint8_t m_fillRule { glimt::render::kTwoFill };
    bool m_unsplit { false };
    glimt::render::REdge** m_output;
    int m_depth { 0 };
    foundation::SRECT m_bounds { foundation::SRECT::empty() };
};

} // namespace movie
