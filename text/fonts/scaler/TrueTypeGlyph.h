#pragma once

// TrueType outlines: glyph location, the decoding of simple and composite glyphs, the assembly
// of components with their phantom points, the scaling from font units to 26.6 pixels, and the
// contour walk into path operations.

#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/scaler/GlyphResults.h"

namespace fontengine {

// Loader results: 0 success, else one of these.
enum TrueTypeLoadError : int32_t {
    TTErrorInconsistent = 5120,
    TTErrorBadContourEnds = 5121,
    TTErrorBadContourCount = 5123,
    TTErrorBadContourNumber = 5127,
    TTErrorTableRead = 5128,
    TTErrorTableRange = 5129,
    TTErrorComponentLimit = 5131,
    TTErrorNoFreeElement = 5132,
    TTErrorTruncated = 5133,
    TTErrorUnitsPerEm = 5134,
};

struct TTMaxp {
    uint16_t numGlyphs, maxPoints, maxContours, maxCompositePoints, maxCompositeContours, maxZones, maxTwilightPoints,
        maxStorage, maxFunctionDefs, maxInstructionDefs, maxStackElements, maxSizeOfInstructions, maxComponentElements,
        maxComponentDepth;
};

// One point zone: the glyph's points (followed by its phantom points) or the twilight zone.
struct TTZone {
    int32_t* x; // current, 26.6
    int32_t* y;
    int32_t* ox; // unhinted, scaled, 26.6
    int32_t* oy;
    int32_t* ux; // unhinted, font units
    int32_t* uy;
    uint8_t* onCurve;
    uint8_t* touched;
    int32_t* contourStart;
    int32_t* contourEnd;
    uint8_t* contourFlags;
    int32_t contourCount;
    uint32_t pointCount;
};

// Converts font units to 26.6 pixels along one axis, by the cheapest exact strategy for the scale.
class AxisScale {
public:
    void setup(Fixed16_16 pixelsPerEm, int32_t unitsPerEm);
    int32_t scale(int32_t fontUnits) const;
    Fixed16_16 pixelsPerEm() const { return m_pixelsPerEm; }

private:
    enum class Kind { General, Shift, Divide };
    Kind m_kind { Kind::General };
    int64_t m_a { 0 };
    int64_t m_b { 1 };
    int m_shift { 0 };
    Fixed16_16 m_factor { 0 };
    Fixed16_16 m_pixelsPerEm { 0 };
};

// The hinting the loader calls for each element that carries instructions (grid fitting only).
class TrueTypeHintingHook {
public:
    virtual ~TrueTypeHintingHook() = default;
    // Runs a glyph program over the zone; 0 or an interpreter error.
    virtual int32_t runGlyphProgram(TTZone& zone, const uint8_t* program, uint32_t length, bool isComposite) = 0;
};

class TrueTypeGlyphLoader {
public:
    // Reads units per em, maxp and the limits, and sizes the work area; 0 or a loader error.
    int32_t init(SfntFont* font, EngineAllocator* allocator);
    void release();

    void setScale(Fixed16_16 xPixelsPerEm, Fixed16_16 yPixelsPerEm);
    const AxisScale& xScale() const { return m_xScale; }
    const AxisScale& yScale() const { return m_yScale; }
    const TTMaxp& maxp() const { return m_maxp; }
    int32_t unitsPerEm() const { return m_unitsPerEm; }

    // Loads and assembles one glyph into the root zone; 0 or a loader error.
    int32_t load(uint32_t glyph, bool gridFit, TrueTypeHintingHook* hook);
    TTZone& zone() { return m_zone; }
    uint32_t outlinePointCount() const { return m_zone.pointCount >= 8 ? m_zone.pointCount - 8 : 0; }
    bool hasOutline() const { return m_hasOutline; }
    bool programRan() const { return m_programRan; }

    // Emits the root zone's contours (already in device 16.16 coordinates) as path operations.
    void emitOutline(PathCallbacks& sink) const;

    int32_t locateGlyph(uint32_t glyph, uint32_t* offset, uint32_t* length);

private:
    struct Matrix {
        Fixed16_16 a, b, c, d; // x' = a x + c y, y' = b x + d y
    };
    struct Element;
    int32_t loadElement(Element& element);
    int32_t readGlyphBytes(uint32_t glyph, const uint8_t** data, uint32_t* length, TableWindow& window);
    int32_t readSimple(Element& element, const uint8_t* data, const uint8_t* end);
    int32_t readMetrics(uint32_t glyph, int32_t yMax, bool empty, int32_t* advance, int32_t* lsb, int32_t* advanceHeight, int32_t* tsb);
    void setPhantoms(Element& element, uint32_t at);
    void scaleRange(uint32_t from, uint32_t to, bool toPixels);
    int32_t finishElement(Element& element, const uint8_t* instructions, uint32_t instructionLength, bool isComposite);
    int32_t mergeChild(Element& parent, Element& child);

    SfntFont* m_font { nullptr };
    EngineAllocator* m_allocator { nullptr };
    TableStream* m_loca { nullptr };
    TableStream* m_glyf { nullptr };
    int32_t m_unitsPerEm { 0 };
    bool m_longLoca { false };
    int32_t m_ascender { 0 };
    int32_t m_descender { 0 };
    TTMaxp m_maxp {};
    uint32_t m_maxPoints { 0 };
    uint32_t m_maxContours { 0 };
    uint32_t m_depthLimit { 1 };
    uint32_t m_componentLimit { 3 };
    AxisScale m_xScale;
    AxisScale m_yScale;
    bool m_gridFit { false };
    TrueTypeHintingHook* m_hook { nullptr };
    bool m_hasOutline { false };
    bool m_programRan { false };
    uint32_t m_totalPoints { 0 };
    uint32_t m_totalContours { 0 };
    TTZone m_zone {};
    void* m_workArea { nullptr };
};

} // namespace fontengine
