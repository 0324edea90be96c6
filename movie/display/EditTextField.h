#pragma once

#include "bitmap/SBitmapCore.h"
#include "foundation/geometry/Geometry.h"
#include "render/software/RenderNode.h"
#include "text/fields/RichEdit.h"
#include "text/fields/TextDevice.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace glimt::render {
class GraphicsCommandList;
}

namespace movie {

class GlyphShapeFont;
class SObject;
struct SCharacter;

// How a field asks its text to be drawn: anti-alias type (0 normal, 1 advanced, 3 decided by the
// content version), grid-fit type (0 none, 1 pixel, 2 subpixel, 7 the player's default),
// stroke thickness (-200 .. 200) and sharpness (-400 .. 400).
struct CsmTextSettings {
    int32_t antiAliasType { 0 };
    int32_t gridFitType { 7 };
    float thickness { 0 };
    float sharpness { 0 };

    // Type 3 is advanced above content version 7, normal below.
    int32_t effectiveAntiAliasType(int contentVersion) const
    {
        return antiAliasType == 3 ? (contentVersion > 7 ? 1 : 0) : antiAliasType;
    }
    // The player's default (7) is pixel fitting.
    int32_t effectiveGridFitType() const { return gridFitType == 7 ? 1 : gridFitType; }

    // The settings of a character's rendering-settings record (little-endian): a byte of
    // anti-alias type (bits 7-6) and grid fit (bits 5-3), then thickness and sharpness as
    // floats; values past the record's end read as 0, no record is normal anti-aliasing.
    static CsmTextSettings fromRecord(const uint8_t* bytes, int32_t length);
};

// The bitmap cache's category of the text pixels that text nodes keep between draws.
constexpr int32_t kTextPixelsCacheCategory = 13;

// Premultiplied device pixels (pixel (0, 0) at the area's corner) of a node's text shown through
// the request as one bitmap-filled rectangle on whole pixels; bitmap keeps the copy the raster
// samples between draws. With a counting node (whose aux data owns the bitmap, so that the bitmap
// goes before the node's display player) the copy is counted as text pixels in that player's
// bitmap cache, which may drop it when memory is short while nothing draws it; the node then draws
// its text again. Pixels kept by something that may outlive the display player are not counted.
bool drawDevicePixels(SObject* countingNode, const glimt::render::DrawRequest& request, const foundation::SRECT& area, const uint32_t* pixels,
    int32_t width, int32_t height, std::unique_ptr<glimt::bitmap::SBitmapCore>& bitmap, glimt::render::NodeDrawing& out);

// The classic text field of an edit-text node: its engine, what the engine asks of the node
// (content version, fonts of the movie, the transform to the device) and the offscreen
// pixels it draws device-font text into, shown as a bitmap-filled rectangle.
class EditTextField final : public textfields::RichEditHost {
public:
    explicit EditTextField(SObject& node);
    ~EditTextField() override;

    textfields::RichEdit& field() { return *m_field; }
    textfields::TextDevice& device() { return *m_device; }
    // The style sheet that formats the field's HTML text, kept as long as the field uses it;
    // null takes it away.
    void setStyleSheet(std::unique_ptr<textfields::StyleSheetStyles> sheet);
    textfields::StyleSheetStyles* styleSheet() const { return m_styleSheet.get(); }
    CsmTextSettings& textSettings() { return m_textSettings; }
    // The kind of on-screen keyboard the field asks for (0 "default" to 7 "decimalpad").
    int32_t softKeyboardType() const { return m_softKeyboardType; }
    void setSoftKeyboardType(int32_t code) { m_softKeyboardType = code; }
    // 1 when the field's text is drawn with advanced anti-aliasing: the defining movie's
    // override unless it leaves the choice to each field, else the field's own settings.
    int32_t effectiveAntiAliasType() const;

    // The field's bounds in the node's twips.
    foundation::SRECT bounds();
    bool draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out);

    // RichEditHost.
    int contentVersion() const override;
    bool usesVersion8Rules() const override;
    bool isBytecodeMovie() const override;
    bool findRecordFont(int fontId, textfields::RecordFont& out) override;
    textfields::EmbeddedFont findEmbeddedFont(const std::string& name, bool bold, bool italic) override;
    foundation::MATRIX ownerToDevice() const override;
    void markDirty() override;
    bool hasScriptObject() const override;
    bool dispatchTextInput(const std::string& text) override;
    void dispatchChange() override;
    void dispatchLink(const std::string& text) override;
    void openURL(const std::string& url, const std::string& target) override;
    bool isFocus() const override;
    void selectionChanged() override { markDirty(); }
    std::unique_ptr<textfields::FieldImage> loadImage(textfields::ImageTag& image) override;
    bool imagesAllowed() const override;

private:
    // How the field's glyphs are drawn from distance fields, when its settings ask for it.
    std::optional<textfields::distance::DistanceTextSettings> distanceTextSettings(int32_t antialiasFactor) const;

    SObject& m_node;
    textfields::TextDevice* m_device { nullptr };
    // The movie's fonts of glyph shapes the field draws with, by character; they outlive the
    // field's device, which points at them.
    std::map<const SCharacter*, std::unique_ptr<GlyphShapeFont>> m_shapeFonts;
    // The hashes of the movie's outline fonts the field draws with, by character.
    std::map<const SCharacter*, uint32_t> m_fontHashes;
    std::unique_ptr<textfields::RichEdit> m_field;
    std::unique_ptr<textfields::StyleSheetStyles> m_styleSheet;
    CsmTextSettings m_textSettings;
    int32_t m_softKeyboardType { 0 };
    // While drawing: the request's matrix (twips to sub-pixels) and its antialias factor.
    const foundation::MATRIX* m_drawMatrix { nullptr };
    int32_t m_drawFactor { 1 };
    std::vector<uint32_t> m_pixels;
    std::unique_ptr<glimt::bitmap::SBitmapCore> m_bitmap;
};

// Draws the shape that clips an image of a field's text to the field: a white rectangle outlined
// by a white hairline, from the field's origin, widthTwips by heightTwips (a negative size taken
// as 0), over what was drawn.
void drawFieldImageMask(glimt::render::GraphicsCommandList& drawing, int32_t widthTwips, int32_t heightTwips);

} // namespace movie
