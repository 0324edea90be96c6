#include "movie/OutlineFont.h"

#include "movie/SCharacter.h"
#include "shared/movieformat/MovieTags.h"
#include "text/fonts/engine/FontSource.h"
#include "text/fonts/scaler/GlyphScaler.h"
#include "text/fonts/system/FontEngineHost.h"

#include <algorithm>
#include <cmath>

namespace movie {

namespace {

// A 16.16 outline coordinate to the nearest twip (20 per unit).
int32_t toTwips(int32_t value)
{
    return ((value >> 8) * 20 + 128) >> 8;
}

fontengine::Fixed16_16 toFixed(float value)
{
    double scaled = std::round(double(value) * 65536.0);
    return fontengine::Fixed16_16(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

OutlineFont* outlineOf(const SCharacter& character)
{
    if (!character.outlineFont) {
        character.outlineFont = std::make_shared<OutlineFont>();
        character.outlineFont->allocator = fontengine::FontEngineHost::instance().allocator();
    }
    return character.outlineFont.get();
}

} // namespace

OutlineFont::~OutlineFont()
{
    fontengine::FontEngineUseGuard claim;
    if (outline) {
        fontengine::engineFree(allocator, outline->path);
        delete outline;
    }
    // The scaler reads the face, which reads the source.
    fontengine::scalerClose(scaler);
    fontengine::sfntClose(face);
    if (source)
        source->destroy();
}

fontengine::SfntFont* SCharacter::getOutlineFont() const
{
    if (type != CharacterType::Font || tagCode != uint16_t(MovieTag::DefineFont4) || !data || dataLength <= 0)
        return nullptr;
    OutlineFont* font = outlineOf(*this);
    if (font->face || font->failed)
        return font->face;
    fontengine::FontEngineUseGuard claim;
    fontengine::EngineStatus status = 0;
    fontengine::EngineAllocator* allocator = font->allocator;
    font->bytes.assign(data, data + dataLength);
    font->name = typeData.fontName;
    font->style = uint8_t(typeData.fontFlags & 3);
    font->source = fontengine::memorySourceCreate(allocator, &status, font->bytes.data(), uint64_t(font->bytes.size()), 0, nullptr);
    if (font->source)
        font->face = fontengine::sfntOpen(allocator, &status, font->source, 0);
    if (!font->face || status != 0) {
        fontengine::sfntClose(font->face);
        font->face = nullptr;
        if (font->source)
            font->source->destroy();
        font->source = nullptr;
        std::vector<uint8_t>().swap(font->bytes);
        font->failed = true;
    }
    return font->face;
}

fontengine::GlyphScaler* SCharacter::getOutlineScaler() const
{
    fontengine::SfntFont* face = getOutlineFont();
    if (!face)
        return nullptr;
    OutlineFont* font = outlineFont.get();
    if (font->scaler)
        return font->scaler;
    fontengine::FontEngineUseGuard claim;
    fontengine::EngineStatus status = 0;
    fontengine::EngineAllocator* allocator = font->allocator;
    fontengine::GlyphScaler* scaler = fontengine::scalerOpen(allocator, &status, face, allocator, fontengine::AntialiasGray, 0);
    if (scaler)
        fontengine::scalerSetCurveMode(scaler, &status, fontengine::CurveQuadratics);
    if (status != 0) {
        fontengine::scalerClose(scaler);
        return nullptr;
    }
    font->scaler = scaler;
    font->glyphCount = uint16_t(std::min<uint32_t>(fontengine::scalerGlyphCount(scaler), 0xFFFF));
    return scaler;
}

uint16_t SCharacter::getGlyphForCode(uint32_t code) const
{
    fontengine::SfntFont* face = getOutlineFont();
    if (!face)
        return 0xFFFF;
    fontengine::FontEngineUseGuard claim;
    fontengine::EngineStatus status = 0;
    uint32_t glyph = fontengine::sfntMapCharacter(&status, face, code);
    return status != 0 || glyph == 0 || glyph > 0xFFFE ? 0xFFFF : uint16_t(glyph);
}

uint16_t SCharacter::getCodeForGlyph(uint16_t glyph) const
{
    if (!getOutlineScaler())
        return 0xFFFF;
    OutlineFont* font = outlineFont.get();
    if (!font->reverseCodesDone && font->glyphCount) {
        font->reverseCodesDone = true;
        font->reverseCodes.assign(font->glyphCount, 0xFFFF);
        fontengine::FontEngineUseGuard claim;
        // Downwards, so that the lowest code of a glyph reached by several wins. An engine
        // error ends the filling; what was filled stays.
        for (int32_t code = 0xFFFF; code >= 0; --code) {
            fontengine::EngineStatus status = 0;
            uint32_t mapped = fontengine::sfntMapCharacter(&status, font->face, uint32_t(code));
            if (status != 0)
                return 0xFFFF;
            if (mapped != 0 && mapped < font->glyphCount)
                font->reverseCodes[mapped] = uint16_t(code);
        }
    }
    return glyph < font->reverseCodes.size() ? font->reverseCodes[glyph] : 0xFFFF;
}

void SCharacter::beginGlyphOutline(uint16_t glyph, const foundation::MATRIX& matrix) const
{
    fontengine::GlyphScaler* scaler = getOutlineScaler();
    if (!scaler)
        return;
    OutlineFont* font = outlineFont.get();
    if (!font->outline)
        font->outline = new fontengine::GlyphOutline {};
    font->cursor = font->end = 0;
    foundation::MATRIX m = matrix;
    m.convertToFloat();
    fontengine::GlyphTransform transform { toFixed(m.floats.a), toFixed(-m.floats.b), toFixed(m.floats.c), toFixed(-m.floats.d), 0, 0 };
    fontengine::FontEngineUseGuard claim;
    fontengine::EngineStatus status = 0;
    fontengine::scalerGetOutline(scaler, &status, glyph, transform, *font->outline);
    if (status == 0)
        font->end = font->outline->wordCount;
}

int SCharacter::nextOutlineSegment(const foundation::MATRIX* matrix, OutlineSegment& out) const
{
    OutlineFont* font = outlineFont.get();
    if (!font || !font->outline || font->cursor >= font->end)
        return OutlineEnd;
    const int32_t* words = font->outline->path;
    auto point = [&](uint32_t at) {
        foundation::SPOINT p { toTwips(words[at]), toTwips(words[at + 1]) };
        return matrix ? matrix->transformPoint(p) : p;
    };
    int32_t command = words[font->cursor];
    uint32_t operands = command == fontengine::PathMove || command == fontengine::PathLine ? 2 : command == fontengine::PathQuadratic ? 4 : 0;
    if (!operands || font->cursor + 1 + operands > font->end)
        return OutlineEnd;
    uint32_t at = font->cursor + 1;
    font->cursor = at + operands;
    foundation::SPOINT start { font->currentX, font->currentY };
    foundation::SPOINT control {};
    if (command == fontengine::PathQuadratic) {
        control = point(at);
        at += 2;
    }
    foundation::SPOINT end = point(at);
    font->currentX = end.x;
    font->currentY = end.y;
    if (command == fontengine::PathMove)
        return OutlineMove;
    if (command == fontengine::PathLine)
        control = { (start.x + end.x) >> 1, (start.y + end.y) >> 1 };
    out = { start.x, start.y, control.x, control.y, end.x, end.y, command == fontengine::PathLine };
    return OutlineEdge;
}

} // namespace movie
