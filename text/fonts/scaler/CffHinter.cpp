/*
 * Fits a glyph's horizontal stems to the pixel grid and turns the result into a piecewise-linear
 * map of y. buildBlueZones must run first for the scale in use, because fit takes both the zones
 * and the scale from its result. fit places the stems, insertStem keeps the edges sorted in font
 * and device space, and slopes are computed once all edges are in. map then only reads that edge
 * list, so its answers hold until the next fit or clear. Stem darkening is a separate calculation
 * that shares no state with the hinter.
 */
#include "text/fonts/scaler/CffHinter.h"

#include "text/fonts/scaler/CffCharstring.h"

namespace fontengine {

namespace {

constexpr int64_t onePixel = 0x10000;
constexpr int64_t halfPixel = 0x8000;

// 16 plus 32 fraction bits make 48, and the shift leaves 16.16; 10 units at a scale of one half (1
// << 31) give 5 pixels. The product needs 128 bits, as it can exceed 64.
int64_t scaleBy(Fixed16_16 units, int64_t scale) { return int64_t((__int128(units) * scale) >> 32); }

// Halves go up for both signs: 2.5 becomes 3 and -2.5 becomes -2.
int64_t roundHintPixel(int64_t v) { return (v + halfPixel) & ~int64_t(0xFFFF); }
int64_t floorHintPixel(int64_t v) { return v & ~int64_t(0xFFFF); }
int64_t ceilHintPixel(int64_t v) { return (v + 0xFFFF) & ~int64_t(0xFFFF); }

} // namespace

// g is the stem width in thousandths of a pixel. The pieces meet at their limits, so darkening
// changes without jumps: 0.3 pixel up to g = 500, falling to 0.25 at 1000, flat to 1667, then
// falling to nothing at 2333. With s = 10 and w = 40, g is 400 and the result is 300 / 10 = 30.
// The factors 6554 and 0x6000 are 0.1 and 0.375.
Fixed16_16 trueTypeDarkening(Fixed16_16 s, Fixed16_16 w)
{
    Fixed16_16 g = fixedMul(w, s);
    if (g < (500 << 16))
        return fixedDiv(300 << 16, s);
    if (g < (1000 << 16))
        return fixedDiv(350 << 16, s) - fixedMul(6554, w);
    if (g < (1667 << 16))
        return fixedDiv(250 << 16, s);
    if (g < (2333 << 16))
        return fixedDiv(875 << 16, s) - fixedMul(0x6000, w);
    return 0;
}

void buildBlueZones(const CffFont* font, int64_t scale, BlueZones& zones)
{
    zones.count = 0;
    zones.scale = scale;
    zones.blueShift = font->blueShift;
    zones.blueFuzz = font->blueFuzz;
    Fixed16_16 largest = 0;
    // Drops inverted pairs and those past the twelfth zone. The hinted position stays 0 until the
    // overshoot amount is known.
    auto add = [&](Fixed16_16 bottom, Fixed16_16 top, bool isBottom) {
        if (top < bottom || zones.count == 12)
            return;
        zones.zones[zones.count++] = BlueZone { bottom, top, isBottom ? top : bottom, 0, isBottom };
        largest = std::max(largest, top - bottom);
    };
    const CffBlueArray& blues = font->blueValues;
    // The first BlueValues pair is a bottom zone and the later ones are top zones; every
    // OtherBlues pair is a bottom zone.
    for (int i = 0; i + 1 < blues.count; i += 2)
        add(blues.values[i], blues.values[i + 1], i == 0);
    const CffBlueArray& others = font->otherBlues;
    for (int i = 0; i + 1 < others.count; i += 2)
        add(others.values[i], others.values[i + 1], true);
    // A zone taller than BlueScale allows lowers the scale below which overshoots are suppressed.
    Fixed16_16 blueScale = font->blueScale;
    if (largest > 0) {
        // At a scale of 1 / largest the tallest zone spans one pixel. A 30-unit zone gives 0.0333,
        // which replaces a BlueScale of 0.0396.
        Fixed16_16 inverse = fixedDiv(0x10000, largest);
        if (inverse < blueScale)
            blueScale = inverse;
    }
    // Both BlueScale and the scale are pixels per font unit in 16.16.
    int64_t scale16 = scale >> 16;
    zones.suppressOvershoot = scale16 < blueScale;
    // Grows from 0 at BlueScale towards 0.6 pixel (39322) at tiny scales; half of BlueScale gives
    // 0.3. The cap just below half a pixel keeps a flat edge already on a pixel from rounding to
    // the next one.
    int64_t amount = 0;
    if (zones.suppressOvershoot && blueScale > 0)
        amount = std::min<int64_t>(0x7FFF, 39322 - int64_t(39322) * scale16 / blueScale);
    for (int i = 0; i < zones.count; ++i) {
        BlueZone& zone = zones.zones[i];
        int64_t flat = scaleBy(zone.flat, scale);
        // Pushes the flat edge outwards before rounding, so a top zone at 10.3 pixels with an
        // amount of 0.3 lands on 11 instead of 10.
        zone.hinted = roundHintPixel(zone.isBottom ? flat - amount : flat + amount);
    }
}

// Keeps m_edges ascending in position and never descending in hinted, which map relies on. A ghost
// stem adds one edge, others add two. fit ignores the result, so a refused stem leaves no edges
// and earlier stems win.
bool StemHinter::insertStem(Fixed16_16 bottom, int64_t hintedBottom, Fixed16_16 top, int64_t hintedTop, bool hasBottom, bool hasTop)
{
    int needed = (hasBottom ? 1 : 0) + (hasTop ? 1 : 0);
    if (m_count + needed > 192)
        return false;
    Fixed16_16 low = hasBottom ? bottom : top;
    Fixed16_16 high = hasTop ? top : bottom;
    int at = 0;
    while (at < m_count && m_edges[at].position < low)
        ++at;
    // Refuse a stem that coincides with or overlaps an edge, or would reverse hinted order.
    if (at < m_count && m_edges[at].position <= high)
        return false;
    int64_t hintedLow = hasBottom ? hintedBottom : hintedTop;
    int64_t hintedHigh = hasTop ? hintedTop : hintedBottom;
    if ((at > 0 && m_edges[at - 1].hinted > hintedLow) || (at < m_count && m_edges[at].hinted < hintedHigh))
        return false;
    // Copies from the end down so that no edge is overwritten before it has moved.
    for (int k = m_count - 1; k >= at; --k)
        m_edges[k + needed] = m_edges[k];
    if (hasBottom)
        m_edges[at++] = Edge { bottom, hintedBottom, 0 };
    if (hasTop)
        m_edges[at] = Edge { top, hintedTop, 0 };
    m_count += needed;
    return true;
}

void StemHinter::fit(const StemHint* stems, int stemCount, const uint8_t* mask, const BlueZones& zones)
{
    clear(zones.scale);
    // Stems that snap to a zone go first, so that free stems are fitted around them.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < stemCount; ++i) {
            // The first stem is the high bit of the first byte; stem 9 is bit 0x40 of byte 1.
            if (mask && !(mask[i / 8] & (0x80 >> (i % 8))))
                continue;
            const StemHint& stem = stems[i];
            Fixed16_16 width = stem.position2 - stem.position1;
            // Widths of -20 and -21 mark stems with only a top or only a bottom edge. The real
            // edge is position1 for a top ghost and position2 for a bottom ghost.
            bool topGhost = width == -(20 << 16);
            bool bottomGhost = width == -(21 << 16);
            bool hasBottom = !topGhost;
            bool hasTop = !bottomGhost;
            Fixed16_16 bottom = bottomGhost ? stem.position2 : std::min(stem.position1, stem.position2);
            Fixed16_16 top = topGhost ? stem.position1 : std::max(stem.position1, stem.position2);
            int64_t hintedBottom = scaleBy(bottom, m_scale);
            int64_t hintedTop = scaleBy(top, m_scale);
            int64_t delta = 0;
            bool snapped = false;
            // The first zone that holds the edge, widened by BlueFuzz, wins.
            for (int z = 0; z < zones.count && !snapped; ++z) {
                const BlueZone& zone = zones.zones[z];
                bool edgeFits = zone.isBottom ? hasBottom : hasTop;
                Fixed16_16 edge = zone.isBottom ? bottom : top;
                if (!edgeFits || edge < zone.bottom - zones.blueFuzz || edge > zone.top + zones.blueFuzz)
                    continue;
                int64_t hinted = zone.isBottom ? hintedBottom : hintedTop;
                int64_t target = zone.hinted;
                // While overshoots are suppressed, every edge in the zone takes the zone's
                // position. Otherwise the edge rounds by itself, but one at least BlueShift past
                // the flat edge lands a full pixel or more beyond it: flat at 10 gives at least 11
                // in a top zone.
                if (!zones.suppressOvershoot) {
                    target = roundHintPixel(hinted);
                    if (zone.isBottom && zone.top - edge >= zones.blueShift)
                        target = std::min(target, zone.hinted - onePixel);
                    if (!zone.isBottom && edge - zone.bottom >= zones.blueShift)
                        target = std::max(target, zone.hinted + onePixel);
                }
                delta = target - hinted;
                snapped = true;
            }
            if (pass == 0 && !snapped)
                continue;
            if (pass == 1 && snapped)
                continue;
            if (!snapped) {
                // The shorter move that puts the bottom or the top edge on a pixel, keeping the width.
                int64_t up = std::min(ceilHintPixel(hintedBottom) - hintedBottom, ceilHintPixel(hintedTop) - hintedTop);
                int64_t down = std::min(hintedBottom - floorHintPixel(hintedBottom), hintedTop - floorHintPixel(hintedTop));
                // A ghost stem has one real edge, so the other coordinate must not influence the
                // move.
                if (!hasBottom || !hasTop) {
                    int64_t edge = hasBottom ? hintedBottom : hintedTop;
                    up = ceilHintPixel(edge) - edge;
                    down = edge - floorHintPixel(edge);
                }
                delta = up <= down ? up : -down;
                // Keep half a pixel from the edge below.
                int below = 0;
                while (below < m_count && m_edges[below].position < bottom)
                    ++below;
                if (delta < 0 && below > 0 && hintedBottom + delta < m_edges[below - 1].hinted + halfPixel)
                    delta = up;
            }
            insertStem(bottom, hintedBottom + delta, top, hintedTop + delta, hasBottom, hasTop);
        }
    }
    // Runs after all insertions because each new edge splits a segment. A stem of zero width gives
    // two edges at one position, hence the test for a zero distance.
    for (int k = 0; k + 1 < m_count; ++k) {
        Fixed16_16 distance = m_edges[k + 1].position - m_edges[k].position;
        // Pixels (16.16) per font unit (16.16), with 32 fraction bits.
        m_edges[k].slope = distance ? int64_t((__int128(m_edges[k + 1].hinted - m_edges[k].hinted) << 32) / distance) : m_scale;
    }
    if (m_count)
        m_edges[m_count - 1].slope = m_scale;
}

// Outside the edges the plain scale applies, shifted to meet the outermost edge. Between edges 0
// and 100 hinted to 0 and 3 pixels, y = 50 gives 1.5. A y exactly on an edge gives its hinted
// position.
int64_t StemHinter::map(Fixed16_16 y) const
{
    if (m_count == 0)
        return scaleBy(y, m_scale);
    if (y < m_edges[0].position)
        return m_edges[0].hinted + scaleBy(y - m_edges[0].position, m_scale);
    int k = m_count - 1;
    while (k > 0 && m_edges[k].position > y)
        --k;
    return m_edges[k].hinted + scaleBy(y - m_edges[k].position, m_edges[k].slope);
}

} // namespace fontengine
