#pragma once

// cairo drawing a display tree as a peer of the software renderer: every shape node's records
// are read through the player's own reader (colour transforms applied); each fill's contours
// are filled with the even-odd rule, each line's runs stroked, and clip layers clip the
// siblings they cover; blend modes and filters are drawn as normal. Coordinates come out in
// sixteenths of a pixel: scale the context by 1/16 first.

#include "bench/display/CairoPicture.h"
#include "movie/ScriptPlayer.h"
#include "movie/ShapeRecordReader.h"
#include "movie/display/DisplayBitmaps.h"
#include "movie/display/DisplayList.h"

#include <cairo.h>

#include <algorithm>
#include <map>
#include <vector>

namespace movie::cairopeer {

inline void setSource(cairo_t* cr, const ShapePaint& paint, std::map<const SCharacter*, cairo_surface_t*>& bitmaps,
    DisplayBitmaps& decoded)
{
    auto channel = [](uint32_t argb, int shift) { return ((argb >> shift) & 0xFF) / 255.0; };
    if (paint.kind == ShapePaint::Kind::Solid) {
        // The reader's solid colours are premultiplied below full alpha.
        double alpha = channel(paint.color, 24);
        double unmultiply = alpha > 0 ? 1 / alpha : 0;
        cairo_set_source_rgba(cr, channel(paint.color, 16) * unmultiply, channel(paint.color, 8) * unmultiply,
            channel(paint.color, 0) * unmultiply, alpha);
        return;
    }
    const double* m = paint.toDevice;
    cairo_matrix_t placement { m[0], m[1], m[2], m[3], m[4], m[5] };
    cairo_pattern_t* pattern = nullptr;
    if (paint.kind == ShapePaint::Kind::Gradient) {
        pattern = paint.fillType == 0x10 ? cairo_pattern_create_linear(-16384, 0, 16384, 0)
                                         : cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384);
        for (int i = 0; i < paint.gradientCount; i++) {
            uint32_t c = paint.colors[i];
            cairo_pattern_add_color_stop_rgba(pattern, paint.ratios[i] / 255.0, channel(c, 16), channel(c, 8), channel(c, 0), channel(c, 24));
        }
    } else {
        cairo_surface_t*& surface = bitmaps[paint.bitmap];
        glimt::bitmap::SBitmapCore* core = paint.bitmap ? decoded.bitmapFor(*paint.bitmap) : nullptr;
        if (!surface && core)
            surface = cairoSurfaceOf(*core);
        if (!surface) {
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
            return;
        }
        pattern = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    }
    cairo_matrix_invert(&placement);
    cairo_pattern_set_matrix(pattern, &placement);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

// Draws a shape node's records under its concatenated matrix (twips to sixteenths of a pixel), or, for a
// clip layer, clips to its fills' outlines.
inline void drawShape(cairo_t* cr, SObject& node, const foundation::MATRIX& toPixels, std::map<const SCharacter*, cairo_surface_t*>& bitmaps,
    DisplayBitmaps& decoded, bool asClip = false)
{
    const SCharacter* character = node.character();
    ScriptPlayer* movie = character ? character->owner : nullptr;
    if (!movie || !character->data)
        return;
    int32_t start = static_cast<int32_t>(character->data - movie->movieData());
    ShapeRecordReader reader(movie, movie->movieData(), start, start + character->dataLength, toPixels, character->tagCode);
    reader.setColorTransform(node.colorTransform());
    if (!reader.readStyleArrays())
        return;
    // Contours per fill style and runs per line style, in the order the records give them.
    std::map<int, std::vector<std::vector<ShapeEdge>>> fills, lines;
    ShapeEdge edge;
    int lastFill = -1, lastLine = -1;
    for (int flags; (flags = reader.readShapeRecord(edge)) != ShapeRecordReader::endOfShape;) {
        if (flags) {
            if (flags & 1)
                lastFill = lastLine = -1;
            continue;
        }
        if (reader.fill0()) {
            if (lastFill != reader.fill0())
                fills[reader.fill0()].emplace_back();
            fills[reader.fill0()].back().push_back(edge);
        }
        if (reader.lineIndex()) {
            if (lastLine != reader.lineIndex())
                lines[reader.lineIndex()].emplace_back();
            lines[reader.lineIndex()].back().push_back(edge);
        }
        lastFill = reader.fill0();
        lastLine = reader.lineIndex();
    }
    auto path = [&](const std::vector<std::vector<ShapeEdge>>& runs) {
        cairo_new_path(cr);
        for (const std::vector<ShapeEdge>& run : runs) {
            cairo_move_to(cr, run[0].start.x, run[0].start.y);
            double x = run[0].start.x, y = run[0].start.y;
            for (const ShapeEdge& e : run) {
                if (e.isLine) {
                    cairo_line_to(cr, e.anchor.x, e.anchor.y);
                } else {
                    cairo_curve_to(cr, x + 2.0 / 3 * (e.control.x - x), y + 2.0 / 3 * (e.control.y - y),
                        e.anchor.x + 2.0 / 3 * (e.control.x - e.anchor.x), e.anchor.y + 2.0 / 3 * (e.control.y - e.anchor.y),
                        e.anchor.x, e.anchor.y);
                }
                x = e.anchor.x;
                y = e.anchor.y;
            }
        }
    };
    if (asClip) {
        std::vector<std::vector<ShapeEdge>> all;
        for (auto& entry : fills)
            all.insert(all.end(), entry.second.begin(), entry.second.end());
        path(all);
        cairo_clip(cr);
        return;
    }
    for (auto& [index, runs] : fills) {
        path(runs);
        setSource(cr, *reader.fill(index), bitmaps, decoded);
        cairo_fill(cr);
    }
    for (auto& [index, runs] : lines) {
        path(runs);
        const LineStyle& style = *reader.line(index);
        cairo_set_line_width(cr, std::max(16.0, double(style.deviceWidth)));
        setSource(cr, *style.paint, bitmaps, decoded);
        cairo_stroke(cr);
    }
}

// The tree in depth order, clip layers as cairo clips over the siblings they cover.
inline void drawTree(cairo_t* cr, SObject& parent, const foundation::MATRIX& parentMatrix,
    std::map<const SCharacter*, cairo_surface_t*>& bitmaps, DisplayBitmaps& decoded)
{
    int32_t clipUntil = 0;
    for (SObject* child = parent.firstChild(); child; child = child->nextSibling()) {
        if (clipUntil && child->depth() > clipUntil) {
            cairo_restore(cr);
            clipUntil = 0;
        }
        if (!child->isVisible())
            continue;
        foundation::MATRIX matrix = child->matrix();
        foundation::MATRIX outer = parentMatrix;
        matrix = matrix.concat(outer);
        if (child->clipDepth()) {
            cairo_save(cr);
            drawShape(cr, *child, matrix, bitmaps, decoded, true);
            clipUntil = child->clipDepth();
            continue;
        }
        if (child->isType(CharacterType::Shape))
            drawShape(cr, *child, matrix, bitmaps, decoded);
        drawTree(cr, *child, matrix, bitmaps, decoded);
    }
    if (clipUntil)
        cairo_restore(cr);
}

} // namespace movie::cairopeer
