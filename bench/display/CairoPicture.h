#pragma once

#include "bitmap/SBitmapCore.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace movie::cairopeer {

// Fills, strokes and clips as cairo paths and sources (with their fill rule and operator), made
// once: a replay times cairo's filling and stroking alone, as a redraw of the renderer reads
// the drawings its nodes made before. Replay under the recording's matrix.
class CairoPicture {
public:
    CairoPicture() = default;
    CairoPicture(const CairoPicture&) = delete;
    CairoPicture& operator=(const CairoPicture&) = delete;
    ~CairoPicture()
    {
        for (Operation& operation : m_operations) {
            if (operation.path)
                cairo_path_destroy(operation.path);
            if (operation.source)
                cairo_pattern_destroy(operation.source);
        }
    }

    // The context's current path (then cleared), with its source for a fill or stroke.
    void fill(cairo_t* cr) { take(cr, Kind::Fill, true, 0); }
    void stroke(cairo_t* cr) { take(cr, Kind::Stroke, true, cairo_get_line_width(cr)); }
    // Clips the operations that follow, up to the restore of the save before it.
    void clip(cairo_t* cr) { take(cr, Kind::Clip, false, 0); }
    void save() { m_operations.push_back({ Kind::Save }); }
    void restore() { m_operations.push_back({ Kind::Restore }); }

    void replay(cairo_t* cr) const
    {
        for (const Operation& operation : m_operations) {
            if (operation.kind == Kind::Save || operation.kind == Kind::Restore) {
                (operation.kind == Kind::Save ? cairo_save : cairo_restore)(cr);
                continue;
            }
            cairo_new_path(cr);
            cairo_append_path(cr, operation.path);
            cairo_set_fill_rule(cr, operation.fillRule);
            cairo_set_operator(cr, operation.drawOperator);
            switch (operation.kind) {
            case Kind::Fill:
                cairo_set_source(cr, operation.source);
                cairo_fill(cr);
                break;
            case Kind::Stroke:
                cairo_set_source(cr, operation.source);
                cairo_set_line_width(cr, operation.width);
                cairo_stroke(cr);
                break;
            default:
                cairo_clip(cr);
                break;
            }
        }
    }

private:
    enum class Kind { Fill, Stroke, Clip, Save, Restore };
    struct Operation {
        Kind kind;
        cairo_path_t* path { nullptr };
        cairo_pattern_t* source { nullptr };
        double width { 0 };
        cairo_fill_rule_t fillRule { CAIRO_FILL_RULE_EVEN_ODD };
        cairo_operator_t drawOperator { CAIRO_OPERATOR_OVER };
    };

    // With the context's fill rule and operator.
    void take(cairo_t* cr, Kind kind, bool withSource, double width)
    {
        cairo_pattern_t* source = withSource ? cairo_pattern_reference(cairo_get_source(cr)) : nullptr;
        m_operations.push_back({ kind, cairo_copy_path(cr), source, width, cairo_get_fill_rule(cr), cairo_get_operator(cr) });
        cairo_new_path(cr);
    }

    std::vector<Operation> m_operations;
};

// The bitmap's pixels as a new cairo image (premultiplied, as the bitmap's reader gives them).
inline cairo_surface_t* cairoSurfaceOf(glimt::bitmap::SBitmapCore& core)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, core.getWidth(), core.getHeight());
    core.lockBits(false);
    for (int32_t y = 0; y < core.getHeight(); y++) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
        for (int32_t x = 0; x < core.getWidth(); x++) {
            glimt::bitmap::WidePixel pixel {};
            core.readPixel(x, y, pixel);
            row[x] = pixel.toArgb();
        }
    }
    core.unlockBits();
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace movie::cairopeer
