#pragma once

#include "foundation/geometry/Geometry.h"
#include "text/fields/Formats.h"

#include <cstdint>

namespace textfields {

class RichEdit;

// The font metrics a device reports for a format, in text units.
struct FontMetrics {
    int32_t ascent { 0 };
    int32_t descent { 0 };
    // The unit of default tab stops (half of ascent plus descent for embedded fonts).
    int32_t tabUnit { 0 };
};

// The device through which a text field measures and draws its text. Passes nest: the device
// is begun once by the outermost begin and ended by the outermost end. Measuring and drawing
// use the format selected last.
class EDevice {
public:
    virtual ~EDevice() = default;

    void setOwner(RichEdit* owner) { m_owner = owner; }
    RichEdit* owner() const { return m_owner; }

    void begin()
    {
        if (m_nesting++ == 0)
            onBegin();
    }
    // True when the outermost pass ended.
    bool end()
    {
        if (m_nesting == 0)
            return false;
        if (--m_nesting != 0)
            return false;
        onEnd();
        return true;
    }
    int nesting() const { return m_nesting; }

    // Selects the format that the following measuring and drawing use.
    virtual void setFormat(const ECharFormat& format, int contentVersion) = 0;
    virtual FontMetrics metrics() = 0;
    // The advance of the run in text units; next is the character after the run (0 at the end
    // of the line), for kerning.
    virtual double measureRun(const uint16_t* characters, int32_t count, uint16_t next, double penX) = 0;
    // The width truncated to an integer, divided by the count: the breaker's first guess.
    virtual int32_t averageCharWidth(double width, int32_t count)
    {
        int32_t whole = static_cast<int32_t>(width);
        return count > 0 ? whole / count : 0;
    }

    // Whether the selected format's font is one of the movie's own (a field that embeds its
    // fonts) and has no glyph for the character (a code point). A device font never lacks one:
    // what it lacks comes from a fallback font.
    virtual bool lacksEmbeddedGlyph(uint32_t /*code*/) { return false; }

    // Drawing, in text units; the baseline of a run starts at (x, y).
    virtual void drawRun(const uint16_t* /*characters*/, int32_t /*count*/, uint32_t /*color*/, double /*x*/, double /*y*/) { }
    virtual void drawLine(int32_t /*x0*/, int32_t /*y0*/, int32_t /*x1*/, int32_t /*y1*/, uint32_t /*color*/) { }
    // The background (filled) and the border (outlined) of a rectangle.
    virtual void drawFrame(const foundation::SRECT& /*rect*/, uint32_t /*border*/, uint32_t /*background*/, bool /*withBorder*/,
        bool /*withBackground*/)
    {
    }
    // Clips what follows to the rectangle (text units); an empty rectangle clears the clip.
    virtual void setClip(const foundation::SRECT& /*rect*/) { }

protected:
    virtual void onBegin() { }
    virtual void onEnd() { }

private:
    RichEdit* m_owner { nullptr };
    int m_nesting { 0 };
};

} // namespace textfields
