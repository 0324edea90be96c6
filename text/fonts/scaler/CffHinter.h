#pragma once

// Vertical hinting of CFF glyphs: alignment zones from the Private DICT, and a piecewise-linear
// map of y built from the glyph's horizontal stems, fitted to the pixel grid.

#include "text/fonts/scaler/CffFont.h"

namespace fontengine {

struct StemHint;

struct BlueZone {
    Fixed16_16 bottom;
    Fixed16_16 top;
    Fixed16_16 flat; // the reference edge: the top of a bottom zone, the bottom of a top zone
    int64_t hinted; // device pixels, 16.16
    bool isBottom;
};

struct BlueZones {
    BlueZone zones[12];
    int count;
    int64_t scale; // device pixels per font unit, 32 fraction bits
    Fixed16_16 blueShift;
    Fixed16_16 blueFuzz;
    bool suppressOvershoot;
};

// The stem darkening of TrueType glyphs, in thousandths of the em, for a size of s pixels per
// em and a stem of w thousandths of the em (both 16.16).
Fixed16_16 trueTypeDarkening(Fixed16_16 s, Fixed16_16 w);

// Builds the zones for a scale (pixels per font unit with 32 fraction bits).
void buildBlueZones(const CffFont* font, int64_t scale, BlueZones& zones);

class StemHinter {
public:
    // Fits the horizontal stems the mask selects (all of them when mask is null).
    void fit(const StemHint* stems, int stemCount, const uint8_t* mask, const BlueZones& zones);
    void clear(int64_t scale)
    {
        m_count = 0;
        m_scale = scale;
    }
    // y in font units (16.16) to device pixels (16.16).
    int64_t map(Fixed16_16 y) const;
    int edgeCount() const { return m_count; }

private:
    struct Edge {
        Fixed16_16 position;
        int64_t hinted;
        int64_t slope; // device pixels per font unit towards the next edge, 32 fraction bits
    };
    bool insertStem(Fixed16_16 bottom, int64_t hintedBottom, Fixed16_16 top, int64_t hintedTop, bool hasBottom, bool hasTop);

    Edge m_edges[192];
    int m_count { 0 };
    int64_t m_scale { 0 };
};

} // namespace fontengine
