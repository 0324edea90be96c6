#include "movie/display/EditTextField.h"

#include "bitmap/BitmapCacheItem.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/DisplayList.h"
#include "movie/display/GlyphShapeFont.h"
#include "movie/display/SObject.h"
#include "render/commands/GraphicsCommandList.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace movie {

namespace {

// Larger fields draw only this much of their device area.
constexpr int32_t kMaxCanvasSide = 4096;

float readFloat(const uint8_t* bytes)
{
    uint32_t word = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// The item of a text node's kept pixels in the display player's bitmap cache: counted at the
// bitmap's size while it has pixels, purgeable whenever no fill has the bitmap locked, purged by
// freeing the pixels and marking the node changed so that its next frame draws the text again.
// The bitmap owns it.
class TextPixelsCacheItem final : public glimt::bitmap::BitmapCacheItem {
public:
    TextPixelsCacheItem(SObject& node, glimt::bitmap::SBitmapCore& bitmap)
        : glimt::bitmap::BitmapCacheItem(&node.player().bitmaps().cache(), kTextPixelsCacheCategory)
        , m_node(node)
        , m_bitmap(bitmap)
    {
    }
    ~TextPixelsCacheItem() override { removeFromCache(); }

    int32_t byteSize() const override
    {
        int64_t bytes = int64_t(m_bitmap.rowBytes()) * m_bitmap.getHeight();
        return int32_t(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
    }
    bool canPurge() const override { return m_bitmap.hasPixelMemory() && m_bitmap.lockCount() == 0; }
    void purge() override
    {
        // Freeing the pixels takes the item out of the cache.
        m_bitmap.freeBits(false);
        m_node.markDirty(SObject::changedFlag);
    }

private:
    SObject& m_node;
    glimt::bitmap::SBitmapCore& m_bitmap;
};

} // namespace

CsmTextSettings CsmTextSettings::fromRecord(const uint8_t* bytes, int32_t length)
{
    CsmTextSettings settings;
    if (!bytes || length <= 0)
        return settings;
    settings.antiAliasType = bytes[0] >> 6;
    settings.gridFitType = (bytes[0] >> 3) & 7;
    if (length >= 5)
        settings.thickness = readFloat(bytes + 1);
    if (length >= 9)
        settings.sharpness = readFloat(bytes + 5);
    return settings;
}

EditTextField::EditTextField(SObject& node)
    : m_node(node)
{
    auto device = std::make_unique<textfields::TextDevice>();
    m_device = device.get();
    const SCharacter* character = node.character();
    const uint8_t* record = character ? character->data : nullptr;
    int32_t length = character && character->data ? character->dataLength : 0;
    foundation::SRECT bounds = character ? character->bounds : foundation::SRECT { 0, 0, 0, 0 };
    m_field = std::make_unique<textfields::RichEdit>(std::move(device), this, record, length, bounds);
    if (character)
        m_textSettings = CsmTextSettings::fromRecord(character->typeData.textSettings, character->typeData.textSettingsLength);
    m_field->updateDeviceMatrix();
    if (m_field->hasInitialText())
        m_field->setText(m_field->initialText(), m_field->hasFlag(textfields::kHtml));
}

EditTextField::~EditTextField() = default;

int EditTextField::contentVersion() const
{
    return static_cast<int>(m_node.getContentVersion());
}

bool EditTextField::usesVersion8Rules() const
{
    return m_node.getContentVersion() >= 8;
}

bool EditTextField::isBytecodeMovie() const
{
    const SCharacter* character = m_node.character();
    return character && character->owner && character->owner->isScriptVM();
}

bool EditTextField::findRecordFont(int fontId, textfields::RecordFont& out)
{
    const SCharacter* character = m_node.character();
    if (!character || !character->owner || fontId < 0 || fontId > 0xFFFF)
        return false;
    const SCharacter* font = character->owner->findCharacter(static_cast<uint16_t>(fontId));
    if (!font || font->type != CharacterType::Font)
        return false;
    out.name = font->typeData.fontName;
    out.styleFlags = font->typeData.fontFlags;
    out.tagCode = font->tagCode;
    out.languageCode = font->typeData.languageCode;
    out.infoTagCode = font->typeData.infoTagCode;
    return true;
}

textfields::EmbeddedFont EditTextField::findEmbeddedFont(const std::string& name, bool bold, bool italic)
{
    const SCharacter* character = m_node.character();
    if (!character || !character->owner)
        return {};
    int style = (bold ? 1 : 0) | (italic ? 2 : 0);
    // Fonts that carry a font file are kept by name, classic fonts by name and style.
    const SCharacter* font = character->owner->findFont(name, style, false);
    if (!font)
        font = character->owner->findFontWithFallback(name, style, true, true);
    if (!font)
        return {};
    if (GlyphShapeFont::canServe(*font)) {
        std::unique_ptr<GlyphShapeFont>& shapes = m_shapeFonts[font];
        if (!shapes)
            shapes = std::make_unique<GlyphShapeFont>(*font);
        return { nullptr, nullptr, shapes.get() };
    }
    // The font file's hash is taken once per font: the field asks again at every new format.
    uint32_t& hash = m_fontHashes[font];
    if (!hash)
        hash = fontContentHash(*font);
    return { font->getOutlineFont(), font->getOutlineScaler(), nullptr, hash };
}

foundation::MATRIX EditTextField::ownerToDevice() const
{
    foundation::MATRIX m;
    if (m_drawMatrix) {
        // The draw request maps twips to sub-pixels: text units are device pixels.
        m = *m_drawMatrix;
        m.convertToFloat();
        float factor = static_cast<float>(std::max(m_drawFactor, 1));
        m.floats = { m.floats.a / factor, m.floats.b / factor, m.floats.c / factor, m.floats.d / factor };
        m.tx /= static_cast<int32_t>(factor);
        m.ty /= static_cast<int32_t>(factor);
        return m;
    }
    m.setIdentity();
    m.convertToFloat();
    for (const SObject* n = &m_node; n && n->parent(); n = n->parent()) {
        foundation::MATRIX own = n->matrix();
        m = m.concat(own);
    }
    if (DisplayList* list = m_node.displayList()) {
        foundation::MATRIX stage = list->stageMatrix();
        m = m.concat(stage);
    }
    foundation::MATRIX pixels;
    pixels.setScaleFloat(0.05f, 0.05f);
    return m.concat(pixels);
}

void EditTextField::setStyleSheet(std::unique_ptr<textfields::StyleSheetStyles> sheet)
{
    // The field lets go of the old sheet before it is destroyed.
    m_field->setStyleSheet(sheet.get());
    m_styleSheet = std::move(sheet);
    markDirty();
}

void EditTextField::markDirty()
{
    m_node.markDirty(SObject::changedFlag);
}

bool EditTextField::hasScriptObject() const
{
    return m_node.getDisplayObject() != nullptr;
}

bool EditTextField::dispatchTextInput(const std::string& text)
{
    return m_node.player().host().dispatchTextFieldEvent(m_node, "textInput", text, true);
}

void EditTextField::dispatchChange()
{
    m_node.player().host().dispatchTextFieldEvent(m_node, "change", std::string(), false);
}

std::unique_ptr<textfields::FieldImage> EditTextField::loadImage(textfields::ImageTag& image)
{
    // A field of a movie that runs bytecode, or one a script made, has its images made by the
    // script side; the fields of legacy-script movies by the legacy engine.
    LegacyFieldImages* legacy = m_node.player().legacyFieldImages();
    if (legacy && !isBytecodeMovie() && !hasScriptObject())
        return legacy->createLegacyFieldImage(m_node, image);
    return m_node.player().host().createFieldImage(m_node, image);
}

bool EditTextField::imagesAllowed() const
{
    return m_node.player().host().fieldImagesAllowed(m_node);
}

void EditTextField::dispatchLink(const std::string& text)
{
    m_node.player().host().dispatchTextFieldEvent(m_node, "link", text, false);
}

void EditTextField::openURL(const std::string& url, const std::string& target)
{
    m_node.player().host().openFieldLink(m_node, url, target);
}

bool EditTextField::isFocus() const
{
    DisplayList* list = m_node.displayList();
    return list && list->focusNode() == &m_node;
}

int32_t EditTextField::effectiveAntiAliasType() const
{
    // The movie that defines the field may force advanced anti-aliasing on or off (999: each
    // field its own).
    const SCharacter* character = m_node.character();
    int32_t forced = character && character->owner ? character->owner->antiAliasOverride() : 999;
    return forced != 999 ? forced : m_textSettings.effectiveAntiAliasType(contentVersion());
}

std::optional<textfields::distance::DistanceTextSettings> EditTextField::distanceTextSettings(int32_t antialiasFactor) const
{
    // Rasters that supersample 5 times or more draw text as shapes.
    int version = contentVersion();
    if (effectiveAntiAliasType() != 1 || antialiasFactor >= 5)
        return std::nullopt;
    textfields::distance::DistanceTextSettings settings;
    settings.gridFit = m_textSettings.effectiveGridFitType();
    settings.thickness = m_textSettings.thickness;
    settings.sharpness = m_textSettings.sharpness;
    settings.contentVersion = version;
    settings.playerVersion = version;
    return settings;
}

foundation::SRECT EditTextField::bounds()
{
    return m_field->getBounds();
}

bool drawDevicePixels(SObject* countingNode, const glimt::render::DrawRequest& request, const foundation::SRECT& area, const uint32_t* pixels,
    int32_t width, int32_t height, std::unique_ptr<glimt::bitmap::SBitmapCore>& bitmap, glimt::render::NodeDrawing& out)
{
    if (!bitmap)
        bitmap = std::make_unique<glimt::bitmap::SBitmapCore>();
    // A bitmap of another size, or one whose pixels the cache dropped, is made anew.
    if (bitmap->getWidth() != width || bitmap->getHeight() != height || !bitmap->hasPixelMemory()) {
        bitmap->freeBits(true);
        bitmap->reset(true);
        if (!bitmap->allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, true))
            return false;
        if (countingNode) {
            auto item = std::make_unique<TextPixelsCacheItem>(*countingNode, *bitmap);
            item->addToCache();
            bitmap->setCacheItem(std::move(item));
        }
    }
    bitmap->hasAlpha = true;
    bitmap->lockBits(true);
    if (uint8_t* to = bitmap->getBits()) {
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(to + static_cast<size_t>(y) * static_cast<size_t>(bitmap->rowBytes()),
                pixels + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
    }
    bitmap->unlockBits();
    // Canvas pixels to sub-pixels: one pixel a device pixel, at the area's corner.
    glimt::render::DrawRequest placed = request;
    double factor = std::max(request.factor, 1);
    placed.matrix.format = foundation::MATRIX::floatFormat;
    placed.matrix.setComponents(area.xmin * factor, area.ymin * factor, factor / 20.0, 0, 0, factor / 20.0);
    placed.scale9 = nullptr;
    return glimt::render::drawBitmapRectangle(placed, bitmap.get(), width, height, false, glimt::render::PixelSnapping::Always, out);
}

bool EditTextField::draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out)
{
    if (out.collectingOutlines())
        return false;
    m_drawMatrix = &request.matrix;
    m_drawFactor = std::max(request.factor, 1);
    m_field->updateDeviceMatrix();
    m_device->setDistanceText(distanceTextSettings(request.factor));
    foundation::SRECT area;
    bool framed = m_field->hasFlag(textfields::kBorder) || m_field->hasFlag(textfields::kBackground);
    if (framed) {
        area = m_field->textToDevice().transformRect(m_field->getBounds());
        if (!area.isEmpty()) {
            area.xmax += 1;
            area.ymax += 1;
        }
    } else if (m_field->usesEmbeddedFonts()) {
        // A field that embeds its fonts keeps its text rectangle in twips.
        area = m_field->textToDevice().transformRect(m_field->textRect());
    } else {
        area = m_field->textRect();
    }
    bool drew = false;
    if (!area.isEmpty() && area.xmax > area.xmin && area.ymax > area.ymin) {
        int32_t width = std::min(area.xmax - area.xmin, kMaxCanvasSide);
        int32_t height = std::min(area.ymax - area.ymin, kMaxCanvasSide);
        m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        textfields::TextCanvas canvas { m_pixels.data(), width, height, width, area.xmin, area.ymin };
        m_device->attachCanvas(&canvas);
        foundation::SRECT frame { area.xmin, area.xmax - 1, area.ymin, area.ymax - 1 };
        m_field->draw(framed ? &frame : nullptr);
        m_device->attachCanvas(nullptr);
        drew = drawDevicePixels(&m_node, request, area, m_pixels.data(), width, height, m_bitmap, out);
    }
    m_drawMatrix = nullptr;
    return drew;
}

void drawFieldImageMask(glimt::render::GraphicsCommandList& drawing, int32_t widthTwips, int32_t heightTwips)
{
    int32_t width = std::max(widthTwips, 0);
    int32_t height = std::max(heightTwips, 0);
    drawing.clear();
    // White, filled, and outlined by a hairline of the same white (thickness 0, round caps and
    // joints), which takes the mask's edge half a pixel past the rectangle's.
    drawing.beginFill(0xFFFFFF, false, 100);
    drawing.lineStyle(0, 0xFFFFFF, false, 0, 0, 100);
    drawing.moveTo(0, 0);
    drawing.lineTo(width, 0);
    drawing.lineTo(width, height);
    drawing.lineTo(0, height);
    drawing.lineTo(0, 0);
    drawing.endFill();
}

} // namespace movie
