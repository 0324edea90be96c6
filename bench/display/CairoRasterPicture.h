#pragma once

// What a raster painted in its last pass, read back as a cairo picture: every fill's edges
// (sub-pixels, as the raster scanned them) become one path, its fills' colours cairo sources
// (solid, gradient from its stops, bitmap through its inverse matrix; an erase clears), drawn
// in the raster's order under the clips of its clip chain (a mask's clip is the union of its
// members' outlines). So cairo fills the very outlines the renderer filled: replay it under a
// matrix scaled by 1 / the raster's antialias factor. Blend modes, colour tables of bitmaps
// and the gradients' colour interpolation are drawn as normal.
//
// The raster keeps an outline as pieces running downward, without its horizontal segments:
// the pieces are joined again end to start, and where no piece starts at a piece's end, by a
// horizontal line to one that starts on the same row. Horizontal lines change no winding
// count, so the path covers what the pieces covered.

#include "bench/display/CairoPicture.h"
#include "bitmap/SBitmapCore.h"
#include "render/software/CRaster.h"
#include "render/software/RColor.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace movie::cairopeer {

namespace rasterpicture {

using glimt::render::RColor;
using glimt::render::REdge;

struct Piece {
    int32_t x1, y1, cx, cy, x2, y2;
    bool isLine;
    bool used;
};

inline uint64_t pointKey(int32_t x, int32_t y)
{
    return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
}

// Appends the pieces to the context's path as subpaths, joined as the header says. Pieces of
// a non-zero fill keep their direction; the others may be turned round.
inline void appendPieces(cairo_t* cr, std::vector<Piece>& pieces, bool keepDirection)
{
    std::unordered_multimap<uint64_t, size_t> byPoint;
    std::map<int32_t, std::vector<size_t>> byRow;
    for (size_t i = 0; i < pieces.size(); ++i) {
        byPoint.emplace(pointKey(pieces[i].x1, pieces[i].y1), i);
        byRow[pieces[i].y1].push_back(i);
        if (!keepDirection) {
            byPoint.emplace(pointKey(pieces[i].x2, pieces[i].y2), i);
            byRow[pieces[i].y2].push_back(i);
        }
    }
    // The next unused piece at the point or else on its row, turned to start there.
    auto take = [&](int32_t x, int32_t y) -> Piece* {
        auto [first, last] = byPoint.equal_range(pointKey(x, y));
        size_t found = pieces.size();
        for (auto it = first; it != last && found == pieces.size(); ++it)
            found = pieces[it->second].used ? found : it->second;
        if (found == pieces.size()) {
            std::vector<size_t>& row = byRow[y];
            while (!row.empty() && pieces[row.back()].used)
                row.pop_back();
            if (row.empty())
                return nullptr;
            found = row.back();
        }
        Piece& piece = pieces[found];
        piece.used = true;
        if (piece.y1 != y || (piece.y2 == y && piece.x1 != x)) {
            std::swap(piece.x1, piece.x2);
            std::swap(piece.y1, piece.y2);
        }
        return &piece;
    };
    auto draw = [&](const Piece& piece) {
        if (piece.isLine) {
            cairo_line_to(cr, piece.x2, piece.y2);
            return;
        }
        cairo_curve_to(cr, piece.x1 + 2.0 / 3 * (piece.cx - piece.x1), piece.y1 + 2.0 / 3 * (piece.cy - piece.y1),
            piece.x2 + 2.0 / 3 * (piece.cx - piece.x2), piece.y2 + 2.0 / 3 * (piece.cy - piece.y2), piece.x2, piece.y2);
    };
    for (Piece& start : pieces) {
        if (start.used)
            continue;
        start.used = true;
        cairo_move_to(cr, start.x1, start.y1);
        draw(start);
        int32_t x = start.x2, y = start.y2;
        while (Piece* next = take(x, y)) {
            if (next->x1 != x)
                cairo_line_to(cr, next->x1, next->y1);
            draw(*next);
            x = next->x2;
            y = next->y2;
        }
        cairo_close_path(cr);
    }
}

// The fill's colours as the context's source; false when the fill paints nothing cairo can draw.
inline bool setFillSource(cairo_t* cr, const RColor& fill, int32_t factor,
    std::map<const glimt::bitmap::SBitmapCore*, cairo_surface_t*>& surfaces)
{
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    auto channel = [](uint32_t argb, int shift) { return ((argb >> shift) & 0xFF) / 255.0; };
    switch (fill.kind) {
    case RColor::kSolid: {
        // Premultiplied lanes.
        double alpha = fill.colour.alpha / 255.0;
        double unmultiply = alpha > 0 ? 1 / (alpha * 255.0) : 0;
        cairo_set_source_rgba(cr, fill.colour.red * unmultiply, fill.colour.green * unmultiply,
            fill.colour.blue * unmultiply, alpha);
        return true;
    }
    case RColor::kErase:
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        return true;
    case RColor::kGradient: {
        const glimt::render::GradientFillData* data = fill.gradientData();
        if (!data)
            return false;
        cairo_pattern_t* pattern = data->type == glimt::render::kGradientLinear
            ? cairo_pattern_create_linear(-1, 0, 1, 0)
            : cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
        for (int i = 0; i < data->stops.count; ++i) {
            uint32_t c = data->stops.colours[i];
            cairo_pattern_add_color_stop_rgba(
                pattern, data->stops.ratios[i] / 255.0, channel(c, 16), channel(c, 8), channel(c, 0), channel(c, 24));
        }
        switch (data->spread & 0x0C) {
        case glimt::render::kSpreadReflect:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REFLECT);
            break;
        case glimt::render::kSpreadRepeat:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            break;
        default:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            break;
        }
        // Device pixels times 256 to gradient space times 256, from sub-pixels here; the
        // gradient's square (-16384 to 16384) taken as -1 to 1, whose numbers stay within
        // what cairo's fixed-point sampling holds.
        const foundation::MATRIX& m = data->deviceToGradient;
        double a = m.isFloat() ? m.floats.a : m.fixed.a / 65536.0, b = m.isFloat() ? m.floats.b : m.fixed.b / 65536.0;
        double c = m.isFloat() ? m.floats.c : m.fixed.c / 65536.0, d = m.isFloat() ? m.floats.d : m.fixed.d / 65536.0;
        const double unit = 1.0 / 16384;
        cairo_matrix_t toGradient { a / factor * unit, b / factor * unit, c / factor * unit, d / factor * unit,
            m.tx / 256.0 * unit, m.ty / 256.0 * unit };
        cairo_pattern_set_matrix(pattern, &toGradient);
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
        return true;
    }
    case RColor::kBitmap: {
        const glimt::render::BitmapFillData* data = fill.bitmapData();
        glimt::bitmap::SBitmapCore* core = data ? data->bitmap : nullptr;
        if (!core || core->getWidth() <= 0 || core->getHeight() <= 0)
            return false;
        cairo_surface_t*& surface = surfaces[core];
        if (!surface)
            surface = cairoSurfaceOf(*core);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_extend(
            pattern, data->fillType & glimt::render::kBitmapClipped ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, data->samplingFlags & 1 ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        // Device pixels to bitmap pixels, both 16.16, from sub-pixels here.
        const foundation::MATRIX& m = data->inverse;
        double a = m.isFloat() ? m.floats.a : m.fixed.a / 65536.0, b = m.isFloat() ? m.floats.b : m.fixed.b / 65536.0;
        double c = m.isFloat() ? m.floats.c : m.fixed.c / 65536.0, d = m.isFloat() ? m.floats.d : m.fixed.d / 65536.0;
        cairo_matrix_t toBitmap { a / factor, b / factor, c / factor, d / factor, m.tx / 65536.0, m.ty / 65536.0 };
        cairo_pattern_set_matrix(pattern, &toBitmap);
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
        return true;
    }
    default:
        return false;
    }
}

} // namespace rasterpicture

// Records the raster's last pass into the picture (see the header). The raster's fills must
// still be alive: read it before its next beginPaint.
inline void recordRaster(const glimt::render::CRaster& raster, CairoPicture& picture)
{
    using namespace rasterpicture;
    std::map<const RColor*, std::vector<Piece>> outlines;
    std::map<const RColor*, bool> nonZero;
    for (REdge* bucket : raster.rowBuckets()) {
        for (const REdge* edge = bucket; edge; edge = edge->nextInRow) {
            Piece piece { edge->x1, edge->y1, edge->cx, edge->cy, edge->x2, edge->y2, edge->isLine != 0, false };
            bool winding = edge->fillRule == glimt::render::kNonZero;
            if (winding && edge->direction < 0) {
                std::swap(piece.x1, piece.x2);
                std::swap(piece.y1, piece.y2);
            }
            for (const RColor* fill : { edge->fill1, edge->fill2 }) {
                if (!fill)
                    continue;
                outlines[fill].push_back(piece);
                nonZero[fill] = winding;
            }
        }
    }
    // A mask's members clip as one outline of the mask's clip fill.
    std::map<const RColor*, std::vector<const RColor*>> members;
    std::vector<const RColor*> order;
    for (auto& [fill, pieces] : outlines) {
        (void)pieces;
        if (fill->clipTarget)
            members[fill->clipTarget].push_back(fill);
        else if (fill->kind != RColor::kClip)
            order.push_back(fill);
    }
    std::stable_sort(order.begin(), order.end(), [](const RColor* a, const RColor* b) { return a->orderKey < b->orderKey; });

    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    const int32_t factor = raster.antialiasFactor();
    auto appendOutline = [&](const RColor* fill) {
        auto found = outlines.find(fill);
        if (found == outlines.end())
            return;
        std::vector<Piece> pieces = found->second;
        appendPieces(cr, pieces, nonZero[fill]);
        cairo_set_fill_rule(cr, nonZero[fill] ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    };
    std::map<const glimt::bitmap::SBitmapCore*, cairo_surface_t*> surfaces;
    for (const RColor* fill : order) {
        cairo_new_path(cr);
        if (!setFillSource(cr, *fill, factor, surfaces))
            continue;
        cairo_operator_t drawOperator = cairo_get_operator(cr);
        bool clipped = fill->clipLink && fill->clipLink != glimt::render::kClipChainEnd;
        if (clipped) {
            picture.save();
            for (const RColor* clip = fill->clipLink; clip && clip != glimt::render::kClipChainEnd; clip = clip->clipLink) {
                cairo_new_path(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                appendOutline(clip);
                for (const RColor* member : members[clip])
                    appendOutline(member);
                picture.clip(cr);
            }
        }
        cairo_new_path(cr);
        cairo_set_operator(cr, drawOperator);
        appendOutline(fill);
        picture.fill(cr);
        if (clipped)
            picture.restore();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // The patterns hold their surfaces.
    for (auto& entry : surfaces)
        cairo_surface_destroy(entry.second);
}

} // namespace movie::cairopeer
