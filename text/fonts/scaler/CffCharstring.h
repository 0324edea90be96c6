#pragma once

// Type 2 charstrings: the interpreter of one glyph's program, and the outline builder that maps
// its points from font units to device space and hands them to a path consumer.

#include "text/fonts/scaler/CffFont.h"
#include "text/fonts/scaler/CffHinter.h"
#include "text/fonts/scaler/EngineArray.h"
#include "text/fonts/scaler/GlyphResults.h"

namespace fontengine {

// A stem declared by a charstring, in font units; widths -20 and -21 mark ghost stems.
struct StemHint {
    bool fitted;
    Fixed16_16 position1;
    Fixed16_16 position2;
    Fixed16_16 hinted1;
    Fixed16_16 hinted2;
};

// How font units reach the device: the FontMatrix, the upright part S and the rotation R.
struct CffDeviceMapping {
    Fixed2_30 fontMatrix[4];
    // When the FontMatrix is the plain 1/n scale (0.001 for n = 1000), n itself: the scale is
    // then divided exactly, since 1/n has no exact 2.30 form. 0 otherwise.
    int32_t unitsPerEm;
    Fixed16_16 s00, s10, s11;
    Fixed16_16 r00, r01, r10, r11;
    // Vertical hinting: on when zones is set; the stems come from the charstring.
    const BlueZones* zones;
    // Stem darkening (and synthetic bold) in font units, 16.16; reversed for contours wound
    // clockwise.
    Fixed16_16 darkX;
    Fixed16_16 darkY;
    bool reversed;
};

class CffOutlineBuilder {
public:
    void begin(PathCallbacks* consumer, PathPoint origin, const CffDeviceMapping& mapping);
    void move(Fixed16_16 x, Fixed16_16 y);
    void line(Fixed16_16 x, Fixed16_16 y);
    void cubic(Fixed16_16 x1, Fixed16_16 y1, Fixed16_16 x2, Fixed16_16 y2, Fixed16_16 x3, Fixed16_16 y3);
    void close();
    void end();
    // The glyph's horizontal stems so far, and the hint mask that selects the current ones.
    void setStems(const StemHint* stems, int count);
    void setMask(const uint8_t* mask, int bytes);
    PathPoint map(Fixed16_16 x, Fixed16_16 y);
    // Twice the signed area of the outline so far, in square font units.
    int64_t signedArea() const { return m_area; }

private:
    struct Offset {
        Fixed16_16 x, y;
    };
    Offset legOffset(Fixed16_16 x0, Fixed16_16 y0, Fixed16_16 x1, Fixed16_16 y1) const;
    // Starts the next segment at the current point moved by its offset: the contour's move, or
    // a bridging line from where the previous segment's offset left it.
    void startSegment(Offset offset);
    int64_t m_area { 0 };
    Fixed16_16 m_lastX { 0 }, m_lastY { 0 };
    Fixed16_16 m_firstX { 0 }, m_firstY { 0 };

    const StemHint* m_stems { nullptr };
    int m_stemCount { 0 };
    uint8_t m_mask[12] {};
    bool m_hasMask { false };
    bool m_needsFit { true };
    StemHinter m_hinter;

    PathCallbacks* m_consumer { nullptr };
    PathPoint m_origin { 0, 0 };
    CffDeviceMapping m_mapping {};
    Fixed16_16 m_x { 0 }, m_y { 0 };
    Fixed16_16 m_startX { 0 }, m_startY { 0 };
    bool m_open { false };
};

// Runs the charstring of a glyph (the bytes of its CharStrings element) into the builder.
// The advance width in font units goes to width; errors go to the font's status cell.
void cffRunCharstring(CffFont* font, uint64_t start, uint64_t length, CffOutlineBuilder& builder, Fixed16_16* width);

} // namespace fontengine
