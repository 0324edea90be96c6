#include "text/fields/TextDevice.h"

#include "text/fields/RichEdit.h"
#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/distance/GlyphCache.h"
#include "text/fields/internal/TextChars.h"
#include "platform/Languages.h"
#include "text/fonts/layout/FallbackFontTable.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/scaler/GlyphScaler.h"
#include "text/fonts/system/FontEngineHost.h"
#include "text/fonts/system/FontManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <unordered_set>

namespace textfields {

namespace {

using namespace fontengine;

// The Japanese generic names in Shift-JIS and in UTF-8.
const char kGothicSjis[] = "_\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kFixedSjis[] = "_\x93\x99\x95\x9D";
const char kMinchoSjis[] = "_\x96\xBE\x92\xA9";
const char kGothicUtf8[] = "_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
const char kFixedUtf8[] = "_\xE7\xAD\x89\xE5\xB9\x85";
const char kMinchoUtf8[] = "\xE6\x98\x8E\xE6\x9C\x9D";

// The space characters whose advance ends on a whole pixel of the run.
bool isSpaceCharacter(uint16_t c)
{
    return c == 9 || c == 32 || c == 160 || c == 5760 || c == 6158 || (c >= 8192 && c <= 8202) || c == 8239
        || c == 8287 || c == 12288;
}

// Characters no font draws: they never send the device looking for a fallback font.
bool isControlCharacter(uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

std::u16string widen(const std::string& text)
{
    std::u16string out;
    for (unsigned char c : text)
        out.push_back(c);
    return out;
}

// The characters without a fallback font remembered at most.
constexpr size_t kRememberedMisses = 65536;

// Device-font pens travel to the glyph image cache as 1/64 pixels of the canvas; the pen matrix
// (32.0 in 16.16) takes them, times 32 as the cache does with twips, to 16.16 device pixels.
constexpr double kPenUnitsPerPixel = 64;
constexpr int32_t kPenMatrixScale = 32 << 16;
// Pens farther than this outside the canvas draw nothing, which keeps the 16.16 positions of
// the glyph images in range.
constexpr double kPenMargin = 4096;
// Glyph images sit on whole-pixel baselines.
constexpr uint32_t kWholePixelBaselines = 1;
// Larger glyphs than the scaler takes are not drawn.
constexpr double kLargestGlyphPixels = 2048;

// Device fonts live as long as the font engine's host, and the process's glyph caches go before
// it: the font's address stands for its glyph data in cache keys.
uint32_t deviceFontHash(const SfntFont* font)
{
    uintptr_t identity = reinterpret_cast<uintptr_t>(font);
    return distance::glyphDataHash(reinterpret_cast<const uint8_t*>(&identity), sizeof(identity));
}

// The process's preferred language, read once; the script names of Chinese become regions, as
// the fallback table lists them.
const LanguageEntry* preferredLanguage()
{
    static const LanguageEntry* language = [] {
        std::vector<std::string> languages = platformPreferredLanguages();
        std::string tag = languages.empty() ? std::string() : languages.front();
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (equalsNoCase(tag.c_str(), "zh-Hans"))
            tag = "zh-CN";
        else if (equalsNoCase(tag.c_str(), "zh-Hant"))
            tag = "zh-TW";
        return languageFromTag(tag.data(), tag.size());
    }();
    return language;
}

// The kerning of the pair (glyph, the glyph of the following character) in font units; 0 when
// the font has no glyph for the character or no pair for the two.
int32_t pairKerning(SfntFont* font, uint32_t glyph, uint32_t following)
{
    if (!following || !glyph)
        return 0;
    EngineStatus status = 0;
    uint32_t right = sfntMapCharacter(&status, font, following);
    if (status != 0 || !right)
        return 0;
    int32_t x = 0, y = 0;
    sfntGetKerning(&status, font, glyph, right, &x, &y);
    return status == 0 ? x : 0;
}

} // namespace

std::string mapGenericFontName(const std::string& name)
{
    const char* text = name.c_str();
    if (equalsNoCase(text, "_sans"))
        return "sans-serif";
    if (equalsNoCase(text, "_serif"))
        return "serif";
    if (equalsNoCase(text, "_typewriter"))
        return "monospace";
    if (name == kGothicSjis || name == kFixedSjis || name == kGothicUtf8 || name == kFixedUtf8)
        return "Noto Sans CJK JP";
    if (name == kMinchoSjis || name == kMinchoUtf8)
        return "Noto Serif CJK JP";
    return name;
}

struct DeviceFonts::State {
    // Generic names to the family the machine shows for them, asked once.
    std::map<std::string, std::string> substitutes;
    // Characters no fallback font has: a miss asks the machine's font service for every font
    // of the list, so it is asked once. Forgotten all at once when full, so that no text makes
    // the set grow without end.
    std::unordered_set<uint32_t> withoutFallback;
};

DeviceFonts& DeviceFonts::instance()
{
    static DeviceFonts fonts;
    return fonts;
}

DeviceFonts::DeviceFonts()
    : m_state(std::make_unique<State>())
{
}

DeviceFonts::~DeviceFonts() = default;

SfntFont* DeviceFonts::findExact(const std::string& family, bool bold, bool italic)
{
    FontEngineUseGuard claim;
    FontEngineHost& host = FontEngineHost::instance();
    if (!host.fontManager() || !host.fontService() || family.empty())
        return nullptr;
    std::string name = family;
    // Generic names stand for whatever family the machine shows for them.
    if (name == "sans-serif" || name == "serif" || name == "monospace" || name.rfind("Noto ", 0) == 0) {
        auto known = m_state->substitutes.find(name);
        if (known == m_state->substitutes.end()) {
            std::string resolved;
            if (!host.fontService()->substitute(name, resolved))
                resolved.clear();
            known = m_state->substitutes.emplace(name, resolved).first;
        }
        if (known->second.empty())
            return nullptr;
        name = known->second;
    }
    std::u16string units = widen(name);
    FontNameRecord record { reinterpret_cast<const uint16_t*>(units.data()), static_cast<uint32_t>(units.size()), bold, italic };
    EngineStatus status = 0;
    return host.fontManager()->findFont(&status, record);
}

std::vector<std::string> DeviceFonts::familyNames()
{
    FontEngineUseGuard claim;
    SystemFontService* service = FontEngineHost::instance().fontService();
    std::vector<std::string> names = service ? service->families() : std::vector<std::string>();
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    return names;
}

SfntFont* DeviceFonts::systemFont(bool bold, bool italic)
{
    return findExact("sans-serif", bold, italic);
}

// The scaler rides with its font as the font's client data, so it closes when the font does.
GlyphScaler* DeviceFonts::scalerFor(SfntFont* font)
{
    FontEngineUseGuard claim;
    if (auto* scaler = static_cast<GlyphScaler*>(sfntGetClientData(font)))
        return scaler;
    EngineAllocator* allocator = FontEngineHost::instance().allocator();
    EngineStatus status = 0;
    GlyphScaler* scaler = scalerOpen(allocator, &status, font, allocator, AntialiasGray, 0);
    if (status != 0 && scaler) {
        scalerClose(scaler);
        scaler = nullptr;
    }
    if (scaler)
        sfntSetClientData(font, scaler, [](void* data) { scalerClose(static_cast<GlyphScaler*>(data)); });
    return scaler;
}

SfntFont* DeviceFonts::fallbackFor(uint32_t code, uint32_t& glyph)
{
    glyph = 0;
    FontEngineUseGuard claim;
    FallbackFontTable* table = FontEngineHost::instance().fallbackTable();
    if (!table || m_state->withoutFallback.contains(code))
        return nullptr;
    EngineStatus status = 0;
    FallbackFontIterator* iterator = FallbackFontIterator::create(table, static_cast<uint32_t>(unicodeScript(code)), code,
        preferredLanguage(), nullptr, &status);
    SfntFont* found = nullptr;
    while (iterator && !found && iterator->hasNext()) {
        SfntFont* font = iterator->next();
        if (!font)
            continue;
        EngineStatus mapped = 0;
        uint32_t candidate = sfntMapCharacter(&mapped, font, code);
        if (mapped == 0 && candidate) {
            found = font;
            glyph = candidate;
        }
    }
    if (iterator)
        FallbackFontIterator::destroy(iterator);
    if (!found) {
        if (m_state->withoutFallback.size() >= kRememberedMisses)
            m_state->withoutFallback.clear();
        m_state->withoutFallback.insert(code);
    }
    return found;
}

TextDevice::TextDevice() = default;
TextDevice::~TextDevice()
{
    engineFree(plainEngineAllocator(), m_glyphPixels);
}

void TextDevice::setFormat(const ECharFormat& format, int contentVersion)
{
    bool twipsUnits = laysOutInTwips();
    if (m_hasFormat && m_version == contentVersion && m_twipsUnits == twipsUnits && m_format.equals(format))
        return;
    m_twipsUnits = twipsUnits;
    m_format = format;
    m_hasFormat = true;
    m_version = contentVersion;
    // The font size in text units: device pixels through the field's vertical scale, or twips
    // for a field that embeds its fonts.
    int32_t twips = format.heightTwips();
    m_size = owner() ? owner()->twipsToDevice(twips, true) : twips / 20.0;
    if (contentVersion >= 8 && m_size <= 0)
        m_size = 1;
    bool bold = format.flags & kFormatBold;
    bool italic = format.flags & kFormatItalic;
    m_font = nullptr;
    m_embeddedScaler = nullptr;
    m_shapeFont = nullptr;
    // The face is a comma-separated list: the first family found wins. A field that embeds its
    // fonts looks in its movie's outline fonts first.
    const std::string& faces = format.faceFor(contentVersion);
    std::vector<std::string> items;
    for (size_t start = 0; start <= faces.size();) {
        size_t comma = faces.find(',', start);
        std::string item = faces.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        item.resize(std::min<size_t>(item.size(), 255));
        while (!item.empty() && item.front() == ' ')
            item.erase(item.begin());
        if (!item.empty())
            items.push_back(std::move(item));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    RichEditHost* host = owner() ? owner()->host() : nullptr;
    if (host && owner()->usesEmbeddedFonts()) {
        for (const std::string& item : items) {
            EmbeddedFont embedded = host->findEmbeddedFont(item, bold, italic);
            if (embedded.shapes) {
                m_shapeFont = embedded.shapes;
                return;
            }
            if (embedded.face && embedded.scaler) {
                m_font = embedded.face;
                m_embeddedScaler = embedded.scaler;
                m_embeddedHash = embedded.contentHash ? embedded.contentHash : deviceFontHash(embedded.face);
                return;
            }
        }
    }
    DeviceFonts& fonts = DeviceFonts::instance();
    for (size_t i = 0; !m_font && i < items.size(); ++i)
        m_font = fonts.findExact(mapGenericFontName(items[i]), bold, italic);
    if (!m_font)
        m_font = fonts.systemFont(bold, italic);
}

bool TextDevice::lacksEmbeddedGlyph(uint32_t code)
{
    if (m_shapeFont)
        return code > 0xFFFF || m_shapeFont->glyphFor(static_cast<uint16_t>(code)) < 0;
    if (!m_embeddedScaler || !m_font)
        return false;
    FontEngineUseGuard claim;
    EngineStatus status = 0;
    return sfntMapCharacter(&status, m_font, code) == 0;
}

bool TextDevice::laysOutInTwips() const
{
    return owner() && owner()->usesEmbeddedFonts();
}

foundation::SRECT TextDevice::toCanvasRect(const foundation::SRECT& rect) const
{
    if (!laysOutInTwips() || rect.isEmpty())
        return rect;
    return owner()->textToDevice().transformRect(rect);
}

FontMetrics TextDevice::metrics()
{
    if (m_shapeFont)
        return shapeMetrics();
    FontMetrics metrics;
    if (!m_font)
        return metrics;
    FontEngineUseGuard claim;
    // The platform's font metrics are those of the horizontal header.
    int32_t ascender = sfntGetHheaAscender(m_font);
    int32_t descender = sfntGetHheaDescender(m_font);
    double scale = m_size / std::max(sfntGetUnitsPerEm(m_font), 1);
    metrics.ascent = static_cast<int32_t>(ascender * scale);
    metrics.descent = static_cast<int32_t>(std::abs(descender) * scale);
    metrics.tabUnit = static_cast<int32_t>(m_size);
    return metrics;
}

double TextDevice::measureRun(const uint16_t* characters, int32_t count, uint16_t next, double)
{
    return runText(characters, count, next, false, 0, 0, 0);
}

void TextDevice::drawRun(const uint16_t* characters, int32_t count, uint32_t color, double x, double y)
{
    if (m_canvas)
        runText(characters, count, 0, true, x, y, color);
}

// Advances in the font's units scaled to the pixel size, letter spacing and, for formats with
// kerning, the pair's kerning added; a space ends on a whole pixel of its segment (the characters
// of one font), so that words start on the pixel grid. A character the face lacks comes from a
// fallback font, which starts a new segment.
double TextDevice::runText(const uint16_t* characters, int32_t count, uint16_t next, bool draw, double x, double y,
    uint32_t color)
{
    if (m_shapeFont)
        return runShapeText(characters, count, next, draw, x, y, color);
    if (!m_font || count <= 0)
        return 0;
    // Reads go through the font's table streams, which a purge on another thread would drop.
    FontEngineUseGuard claim;
    bool twipsUnits = laysOutInTwips();
    uint32_t drawn = draw ? mapColor(color) : 0;
    // Twips to text units (device pixels) for glyphs drawn from distance fields.
    int32_t heightTwips = m_format.heightTwips();
    float pixelsPerTwip = heightTwips > 0 ? static_cast<float>(m_size / heightTwips) : 0;
    std::optional<distance::DistanceFieldTextRenderer> distanceRenderer
        = draw && m_canvas && twipsUnits ? embeddedDistanceRenderer(heightTwips) : std::nullopt;
    if (draw && m_canvas && m_distanceText && !twipsUnits && pixelsPerTwip > 0)
        distanceRenderer.emplace(distance::DistanceFieldContext::process(), pixelsPerTwip, 0.0f, 0.0f, pixelsPerTwip, 0.0f, 0.0f);
    GlyphScaler* outlineScaler = nullptr;
    if (draw && m_canvas && twipsUnits)
        outlineScaler = m_embeddedScaler ? m_embeddedScaler : DeviceFonts::instance().scalerFor(m_font);
    m_pendingGlyphs.clear();
    SfntFont* segmentFont = nullptr;
    double segmentStart = 0;
    double segmentWidth = 0;
    double scale = 0;
    double spacing = 0;
    bool kerning = false;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t unit = characters[i];
        uint32_t code = unit;
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && characters[i + 1] >= 0xDC00 && characters[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (characters[i + 1] - 0xDC00u);
            ++i;
        }
        EngineStatus status = 0;
        SfntFont* font = m_font;
        uint32_t glyph = sfntMapCharacter(&status, m_font, code);
        // Outline fonts of the movie show their own missing glyph.
        if (!glyph && !twipsUnits && !isControlCharacter(code)) {
            uint32_t fallbackGlyph = 0;
            if (SfntFont* fallback = DeviceFonts::instance().fallbackFor(code, fallbackGlyph)) {
                font = fallback;
                glyph = fallbackGlyph;
            }
        }
        if (font != segmentFont) {
            if (segmentFont)
                drawDeviceGlyphs(segmentFont, drawn);
            segmentFont = font;
            segmentStart += segmentWidth;
            segmentWidth = 0;
            scale = m_size / std::max(sfntGetUnitsPerEm(font), 1);
            spacing = m_version >= 8 && owner() && scale > 0 ? owner()->twipsToDevice(m_format.letterSpacing, true) / scale : 0;
            kerning = m_version >= 8 && (m_format.flags & kFormatKerning) && sfntHasKern(font);
        }
        double advance = scale * (spacing + sfntGetAdvanceWidth(&status, font, glyph));
        if (kerning)
            advance += scale * pairKerning(font, glyph, i + 1 < count ? characters[i + 1] : next);
        bool space = isSpaceCharacter(unit);
        if (space && !twipsUnits)
            advance = std::ceil(segmentWidth + std::round(advance)) - segmentWidth;
        double penX = x + segmentStart + segmentWidth;
        if (draw && !space && m_canvas) {
            distance::DeviceGlyph device;
            device.glyphIndex = glyph;
            device.characterCode = code;
            if (twipsUnits) {
                // The movie's outline font, in twips: from its distance field when there is one.
                device.scaler = outlineScaler;
                device.fontHash = m_embeddedHash;
                if (outlineScaler && !(distanceRenderer && drawDistanceGlyph(*distanceRenderer, device, penX, y, drawn)))
                    drawGlyph(outlineScaler, glyph, penX, y, drawn);
            } else if (distanceRenderer) {
                device.scaler = DeviceFonts::instance().scalerFor(font);
                device.fontHash = deviceFontHash(font);
                double twipsPerPixel = 20.0 / distanceRenderer->scaleY();
                drawDistanceGlyph(*distanceRenderer, device, penX * twipsPerPixel, y * twipsPerPixel, drawn);
            } else {
                queueDeviceGlyph(glyph, penX, y);
            }
        }
        segmentWidth += advance;
    }
    if (segmentFont)
        drawDeviceGlyphs(segmentFont, drawn);
    return segmentStart + segmentWidth;
}

void TextDevice::queueDeviceGlyph(uint32_t glyph, double penX, double penY)
{
    double x = penX - m_canvas->originX;
    double y = penY - m_canvas->originY;
    if (!(x > -kPenMargin && x < m_canvas->width + kPenMargin && y > -kPenMargin && y < m_canvas->height + kPenMargin))
        return;
    m_pendingGlyphs.push_back({ static_cast<int32_t>(std::lround(x * kPenUnitsPerPixel)),
        static_cast<int32_t>(std::lround(y * kPenUnitsPerPixel)), static_cast<uint16_t>(glyph) });
}

// The pending glyphs' images come from the process's glyph image cache, keyed by font, size,
// transform, phase and grey or LCD coverage, or from the engine's scaler when missing; the fill
// blends them with the gamma of the text colour.
void TextDevice::drawDeviceGlyphs(SfntFont* font, uint32_t color)
{
    if (m_pendingGlyphs.empty())
        return;
    GlyphScaler* scaler = DeviceFonts::instance().scalerFor(font);
    bool clipInverted = !m_clip.isEmpty() && (m_clip.xmin >= m_clip.xmax || m_clip.ymin >= m_clip.ymax);
    if (!m_canvas || !scaler || clipInverted || !(m_size > 0 && m_size < kLargestGlyphPixels)) {
        m_pendingGlyphs.clear();
        return;
    }
    distance::DistanceFieldContext& context = distance::DistanceFieldContext::process();
    distance::DeviceGlyphSource source;
    source.scaler = scaler;
    source.fontHash = deviceFontHash(font);
    foundation::MATRIX penMatrix {};
    penMatrix.fixed = { kPenMatrixScale, 0, 0, kPenMatrixScale };
    // Font y points up, the canvas's down.
    foundation::MATRIX glyphMatrix {};
    glyphMatrix.format = foundation::MATRIX::floatFormat;
    glyphMatrix.floats = { static_cast<float>(m_size), 0, 0, -static_cast<float>(m_size) };
    std::lock_guard<std::recursive_mutex> locked(context.lock());
    m_glyphRecords.clear();
    distance::addDeviceGlyphs(context, source, m_pendingGlyphs.data(), static_cast<int32_t>(m_pendingGlyphs.size()), penMatrix,
        glyphMatrix, color, kWholePixelBaselines, m_glyphRecords);
    m_pendingGlyphs.clear();
    for (distance::GlyphRecord& record : m_glyphRecords) {
        // The pens were canvas pixels.
        record.xMin += m_canvas->originX;
        record.xMax += m_canvas->originX;
        record.yMin += m_canvas->originY;
        record.yMax += m_canvas->originY;
        distance::fillGlyph(record, m_canvas->pixels, m_canvas->width, m_canvas->height, m_canvas->stride, m_canvas->originX,
            m_canvas->originY, m_clip.xmin, m_clip.ymin, m_clip.xmax, m_clip.ymax);
        record.release();
    }
    m_glyphRecords.clear();
}

// One glyph's coverage at the pen (x, y) in text units. Pixel units place the glyph at the
// pen's fractional x on the whole-pixel baseline; twips go through the field's matrix, which
// also turns and scales the outline.
void TextDevice::drawGlyph(GlyphScaler* scaler, uint32_t glyph, double x, double y, uint32_t color)
{
    double a = m_size, b = 0, c = 0, d = m_size;
    double penX = x, penY = std::round(y);
    if (laysOutInTwips()) {
        foundation::MATRIX m = owner()->textToDevice();
        m.convertToFloat();
        a = m.floats.a * m_size;
        b = m.floats.b * m_size;
        c = m.floats.c * m_size;
        d = m.floats.d * m_size;
        penX = m.floats.a * x + m.floats.c * y + m.tx;
        penY = m.floats.b * x + m.floats.d * y + m.ty;
    }
    renderGlyph(scaler, glyph, a, b, c, d, penX, penY, color);
}

void TextDevice::renderGlyph(GlyphScaler* scaler, uint32_t glyph, double a, double b, double c, double d, double penX, double penY,
    uint32_t color)
{
    // Larger glyphs than the scaler takes (or none at all) are not drawn.
    double extent = std::max(std::hypot(a, b), std::hypot(c, d));
    if (!(extent > 0 && extent < 2048))
        return;
    double wholeX = std::floor(penX);
    double wholeY = std::floor(penY);
    auto fixed = [](double value) { return static_cast<Fixed16_16>(std::lrint(value * 65536)); };
    // Font y points up, the canvas's down.
    GlyphTransform transform { fixed(a), fixed(b), fixed(-c), fixed(-d), fixed(penX - wholeX), fixed(penY - wholeY) };
    GlyphBitmap bitmap {};
    bitmap.buffer = m_glyphPixels;
    bitmap.capacity = m_glyphCapacity;
    EngineStatus status = 0;
    scalerRenderBitmap(scaler, &status, glyph, transform, bitmap);
    m_glyphPixels = bitmap.buffer;
    m_glyphCapacity = bitmap.capacity;
    if (status != 0 || !bitmap.buffer)
        return;
    int32_t originX = static_cast<int32_t>(wholeX) + bitmap.left;
    int32_t originY = static_cast<int32_t>(wholeY) + bitmap.top;
    for (int32_t row = 0; row < bitmap.height; ++row) {
        for (int32_t column = 0; column < bitmap.width; ++column) {
            uint32_t coverage = bitmap.buffer[row * bitmap.rowBytes + column];
            if (coverage)
                blendPixel(originX + column, originY + row, color, coverage);
        }
    }
}

void TextDevice::drawGlyphs(SfntFont* font, const double em[4], const PlacedGlyph* glyphs, int32_t count, uint32_t color)
{
    if (!m_canvas || !font || count <= 0)
        return;
    FontEngineUseGuard claim;
    uint32_t drawn = mapColor(color);
    bool upright = em[1] == 0 && em[2] == 0 && em[0] > 0 && std::abs(em[0] - em[3]) < 1e-6 * em[0];
    if (upright) {
        double size = m_size;
        m_size = em[3];
        m_pendingGlyphs.clear();
        for (int32_t i = 0; i < count; ++i)
            queueDeviceGlyph(glyphs[i].glyph, glyphs[i].x, glyphs[i].y);
        drawDeviceGlyphs(font, drawn);
        m_size = size;
        return;
    }
    GlyphScaler* scaler = DeviceFonts::instance().scalerFor(font);
    if (!scaler)
        return;
    for (int32_t i = 0; i < count; ++i)
        renderGlyph(scaler, glyphs[i].glyph, em[0], em[1], em[2], em[3], glyphs[i].x, glyphs[i].y, drawn);
}

bool TextDevice::drawDistanceGlyph(
    distance::DistanceFieldTextRenderer& renderer, const distance::DeviceGlyph& glyph, double penX, double penY, uint32_t color)
{
    bool clipped = !m_clip.isEmpty();
    if (!m_canvas || (clipped && (m_clip.xmin >= m_clip.xmax || m_clip.ymin >= m_clip.ymax)))
        return true;
    int32_t heightTwips = m_shapeFont ? static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t(m_format.heightTwips())), INT32_MAX))
                                      : m_format.heightTwips();
    distance::GlyphRecord record;
    if (!renderer.drawGlyph(glyph, color, heightTwips, static_cast<float>(penX), static_cast<float>(penY), *m_distanceText, record))
        return false;
    distance::fillGlyph(record, m_canvas->pixels, m_canvas->width, m_canvas->height, m_canvas->stride, m_canvas->originX,
        m_canvas->originY, m_clip.xmin, m_clip.ymin, m_clip.xmax, m_clip.ymax);
    record.release();
    return true;
}

std::optional<distance::DistanceFieldTextRenderer> TextDevice::embeddedDistanceRenderer(int32_t heightTwips) const
{
    if (!m_distanceText || !owner())
        return std::nullopt;
    foundation::MATRIX m = owner()->textToDevice();
    m.convertToFloat();
    const auto& f = m.floats;
    if (!distance::suitsDistanceText(f.a, f.b, f.c, f.d))
        return std::nullopt;
    double tallest = std::abs(double(heightTwips)) * std::hypot(double(f.c), double(f.d));
    if (!(tallest <= distance::kLargestDistanceTextPixels))
        return std::nullopt;
    return std::optional<distance::DistanceFieldTextRenderer>(std::in_place, distance::DistanceFieldContext::process(), f.a, f.b, f.c,
        f.d, static_cast<float>(m.tx), static_cast<float>(m.ty));
}

void TextDevice::blendPixel(int32_t x, int32_t y, uint32_t color, uint32_t coverage)
{
    if (!m_canvas)
        return;
    if (!m_clip.isEmpty() && (x < m_clip.xmin || x >= m_clip.xmax || y < m_clip.ymin || y >= m_clip.ymax))
        return;
    int32_t px = x - m_canvas->originX;
    int32_t py = y - m_canvas->originY;
    if (px < 0 || py < 0 || px >= m_canvas->width || py >= m_canvas->height)
        return;
    uint32_t& target = m_canvas->pixels[static_cast<size_t>(py) * static_cast<size_t>(m_canvas->stride) + static_cast<size_t>(px)];
    target = distance::blendCoverage(target, color, coverage);
}

void TextDevice::fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color)
{
    for (int32_t y = std::min(y0, y1); y < std::max(y0, y1); ++y) {
        for (int32_t x = std::min(x0, x1); x < std::max(x0, x1); ++x)
            blendPixel(x, y, color, 255);
    }
}

void TextDevice::drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color)
{
    uint32_t drawn = mapColor(color);
    if (laysOutInTwips()) {
        // An underline in twips: its device extent, one pixel thick.
        foundation::SRECT line = toCanvasRect({ std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1) });
        if (y0 == y1)
            fillRect(line.xmin, line.ymin, line.xmax, line.ymin + 1, drawn);
        else if (x0 == x1)
            fillRect(line.xmin, line.ymin, line.xmin + 1, line.ymax, drawn);
        return;
    }
    if (y0 == y1)
        fillRect(std::min(x0, x1), y0, std::max(x0, x1), y0 + 1, drawn);
    else if (x0 == x1)
        fillRect(x0, std::min(y0, y1), x0 + 1, std::max(y0, y1), drawn);
}

void TextDevice::drawFrame(const foundation::SRECT& given, uint32_t border, uint32_t background, bool withBorder, bool withBackground)
{
    if (given.isEmpty())
        return;
    foundation::SRECT rect = toCanvasRect(given);
    foundation::SRECT saved = m_clip;
    m_clip = foundation::SRECT::empty();
    if (withBackground)
        fillRect(rect.xmin, rect.ymin, rect.xmax, rect.ymax, mapColor(background));
    if (withBorder) {
        uint32_t drawn = mapColor(border);
        fillRect(rect.xmin, rect.ymin, rect.xmax, rect.ymin + 1, drawn);
        fillRect(rect.xmin, rect.ymax - 1, rect.xmax, rect.ymax, drawn);
        fillRect(rect.xmin, rect.ymin, rect.xmin + 1, rect.ymax, drawn);
        fillRect(rect.xmax - 1, rect.ymin, rect.xmax, rect.ymax, drawn);
    }
    m_clip = saved;
}

void TextDevice::setClip(const foundation::SRECT& rect)
{
    m_clip = toCanvasRect(rect);
}

} // namespace textfields
