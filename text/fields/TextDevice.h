#pragma once

#include "text/fields/EDevice.h"
#include "text/fields/RichEditHost.h"
#include "text/fields/distance/DeviceGlyphs.h"
#include "text/fields/distance/DistanceFieldTextRenderer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fontengine {
struct SfntFont;
struct GlyphScaler;
}

namespace textfields {

// Premultiplied 32-bit pixels (0xAARRGGBB words) that a text device draws into. Pixel (0, 0)
// stands for the text-unit point (originX, originY).
struct TextCanvas {
    uint32_t* pixels { nullptr };
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t stride { 0 }; // in pixels
    int32_t originX { 0 };
    int32_t originY { 0 };
};

// The device name of a generic font name: "_sans", "_serif" and "_typewriter" become the
// machine's sans-serif, serif and monospace families, the Japanese generic names (in
// Shift-JIS or UTF-8) a CJK family; anything else is returned unchanged.
std::string mapGenericFontName(const std::string& name);

// A font of glyph shapes (source: the `ShapeFont`) as the distance-field renderer reads a glyph
// outline: the glyph's shape in 1/1024 em, y up. False when the glyph has no shape.
bool shapeFontOutline(const void* source, uint32_t glyph, float pixelSize, distance::GlyphOutline& out);

// The fonts of the machine, opened through the font engine and kept for the process.
class DeviceFonts {
public:
    static DeviceFonts& instance();
    // The installed family of that name (bold and italic synthesised when missing), or null.
    fontengine::SfntFont* findExact(const std::string& family, bool bold, bool italic);
    // The machine's default font: what a name no family answers to is shown in.
    fontengine::SfntFont* systemFont(bool bold, bool italic);
    // A grey scaler of the font, kept with it.
    fontengine::GlyphScaler* scalerFor(fontengine::SfntFont* font);
    // The first font of the font host's fallback table (by the character's script and the
    // preferred language) that has a glyph for the character, with that glyph; null when none
    // has. Answers are kept for the process.
    fontengine::SfntFont* fallbackFor(uint32_t code, uint32_t& glyph);
    // The installed families, sorted, without the hidden ones (names that begin with ".").
    std::vector<std::string> familyNames();

    ~DeviceFonts();

private:
    DeviceFonts();
    struct State;
    std::unique_ptr<State> m_state;
};

// The device of classic text fields: it measures with the advances of the machine's fonts, or
// of the movie's outline fonts for a field that embeds its fonts, and draws glyph coverage
// through the font engine's scaler into a canvas. Device fonts draw through the process's glyph
// image cache (quarter-pixel phases, whole-pixel baselines); a character the face lacks comes
// from the font host's fallback fonts, and formats with kerning kern pairs of one font. Text units are the pixels of the field's
// device transform; a field that embeds its fonts lays out in twips, and drawing maps them
// through the field's text-to-device matrix (glyph outlines included).
class TextDevice final : public EDevice {
public:
    TextDevice();
    ~TextDevice() override;

    void attachCanvas(TextCanvas* canvas) { m_canvas = canvas; }
    TextCanvas* canvas() const { return m_canvas; }
    // The colour transform drawing applies (null for none).
    void setColorMapper(uint32_t (*mapper)(const void*, uint32_t), const void* context)
    {
        m_mapColor = mapper;
        m_mapContext = context;
    }
    // Draws glyphs from distance fields with these settings (none: the scaler's coverage).
    void setDistanceText(const std::optional<distance::DistanceTextSettings>& settings) { m_distanceText = settings; }

    void setFormat(const ECharFormat& format, int contentVersion) override;
    bool lacksEmbeddedGlyph(uint32_t code) override;
    FontMetrics metrics() override;
    double measureRun(const uint16_t* characters, int32_t count, uint16_t next, double penX) override;
    void drawRun(const uint16_t* characters, int32_t count, uint32_t color, double x, double y) override;
    void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) override;
    void drawFrame(const foundation::SRECT& rect, uint32_t border, uint32_t background, bool withBorder, bool withBackground) override;
    void setClip(const foundation::SRECT& rect) override;

    // A glyph chosen elsewhere (by the text engine's line layout), by its number: its pen in text
    // units of the attached canvas.
    struct PlacedGlyph {
        uint32_t glyph;
        double x;
        double y;
    };
    // Draws glyphs of one font into the canvas, the em square mapped to text units by the linear
    // matrix em (x' = a x + c y, y' = b x + d y, y growing downward, one unit an em). An upright
    // em scaled alike both ways goes through the glyph image cache as classic text does; a turned
    // or stretched one through the scaler's outlines.
    void drawGlyphs(fontengine::SfntFont* font, const double em[4], const PlacedGlyph* glyphs, int32_t count, uint32_t color);

    fontengine::SfntFont* currentFont() const { return m_font; }
    // The current font when it is one of the movie's fonts of glyph shapes.
    const ShapeFont* currentShapeFont() const { return m_shapeFont; }
    // Whether the current font is one of the movie's outline or glyph-shape fonts.
    bool usesEmbeddedFont() const { return m_embeddedScaler != nullptr || m_shapeFont != nullptr; }
    double pixelSize() const { return m_size; }

private:
    double runText(const uint16_t* characters, int32_t count, uint16_t next, bool draw, double x, double y, uint32_t color);
    // Draws the pending glyphs of a device font through the glyph image cache and clears them.
    void drawDeviceGlyphs(fontengine::SfntFont* font, uint32_t color);
    void fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
    void blendPixel(int32_t x, int32_t y, uint32_t color, uint32_t coverage);
    // Draws a glyph from its distance field at the pen (twips); false when the renderer gives
    // no bitmap for it (a space, or a glyph too large).
    bool drawDistanceGlyph(
        distance::DistanceFieldTextRenderer& renderer, const distance::DeviceGlyph& glyph, double penX, double penY, uint32_t color);
    // The distance-field renderer of a field that embeds its fonts, when the field asks for
    // distance fields and its text-to-device matrix neither shrinks, skews nor makes the text
    // too tall for them.
    std::optional<distance::DistanceFieldTextRenderer> embeddedDistanceRenderer(int32_t heightTwips) const;
    // A run in one of the movie's fonts of glyph shapes (TextDeviceShapes.cpp): whole-twip
    // advances of the font's table scaled to the height, kerning pairs and letter spacing from
    // content version 8, whole pixels for small text from version 7; glyphs drawn as their
    // outlines through the text-to-device matrix.
    double runShapeText(const uint16_t* characters, int32_t count, uint16_t next, bool draw, double x, double y, uint32_t color);
    FontMetrics shapeMetrics() const;
    void drawShapeGlyph(int32_t glyph, double penX, double penY, uint32_t color);
    // The glyph from its distance field when the renderer gives one, else its outline.
    void drawShapeGlyph(distance::DistanceFieldTextRenderer* renderer, int32_t glyph, uint16_t code, double penX, double penY,
        uint32_t color);
    // Adds a device-font glyph at the pen (text units) to the pending glyphs.
    void queueDeviceGlyph(uint32_t glyph, double penX, double penY);
    uint32_t mapColor(uint32_t color) const { return m_mapColor ? m_mapColor(m_mapContext, color) : color; }
    // Text units are twips, drawn through the field's text-to-device matrix.
    bool laysOutInTwips() const;
    foundation::SRECT toCanvasRect(const foundation::SRECT& rect) const;
    void drawGlyph(fontengine::GlyphScaler* scaler, uint32_t glyph, double x, double y, uint32_t color);
    // One glyph's coverage, the em mapped by (a, b, c, d) to text units and placed at the pen.
    void renderGlyph(fontengine::GlyphScaler* scaler, uint32_t glyph, double a, double b, double c, double d, double penX,
        double penY, uint32_t color);

    ECharFormat m_format;
    bool m_hasFormat { false };
    bool m_twipsUnits { false };
    int m_version { 0 };
    fontengine::SfntFont* m_font { nullptr };
    fontengine::GlyphScaler* m_embeddedScaler { nullptr };
    uint32_t m_embeddedHash { 0 };
    const ShapeFont* m_shapeFont { nullptr };
    std::vector<ShapeSegment> m_shapeOutline;
    std::vector<uint8_t> m_shapeCoverage;
    double m_size { 0 };
    TextCanvas* m_canvas { nullptr };
    foundation::SRECT m_clip { foundation::SRECT::empty() };
    uint32_t (*m_mapColor)(const void*, uint32_t) { nullptr };
    const void* m_mapContext { nullptr };
    std::optional<distance::DistanceTextSettings> m_distanceText;
    // The glyph coverage buffer, grown by the scaler and kept between glyphs.
    uint8_t* m_glyphPixels { nullptr };
    uint32_t m_glyphCapacity { 0 };
    // Device-font glyphs waiting to be drawn (pen positions in 1/64 pixels of the canvas) and
    // their records, kept between runs.
    std::vector<distance::DeviceGlyphEntry> m_pendingGlyphs;
    std::vector<distance::GlyphRecord> m_glyphRecords;
};

} // namespace textfields
