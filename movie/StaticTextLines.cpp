#include "movie/StaticTextLines.h"

#include "movie/MovieStreamParser.h"
#include "movie/SCharacter.h"
#include "movie/format/MovieTags.h"
#include "movie/ScriptPlayer.h"

namespace movie {

namespace {

constexpr uint8_t kHasFont = 0x08;
constexpr uint8_t kHasColor = 0x04;
constexpr uint8_t kHasYOffset = 0x02;
constexpr uint8_t kHasXOffset = 0x01;

// The character codes of a font's glyphs: the table inside a version-2 or version-3 font
// definition, or the one its font-information tag gave a version-1 font.
class FontCodes {
public:
    explicit FontCodes(const SCharacter* font)
    {
        if (!font || font->type != CharacterType::Font)
            return;
        m_count = font->typeData.glyphCount;
        if (font->typeData.codeTable) {
            readInfoTable(*font);
            return;
        }
        int32_t offset = font->codeTableOffset();
        if (offset < 0 || !font->data)
            return;
        m_wide = font->typeData.fontFlags & 0x04;
        m_codes = font->data + offset;
        m_length = font->dataLength - offset;
    }

    // False when the font has no code for the glyph.
    bool code(uint32_t glyph, char16_t& out) const
    {
        int64_t at = int64_t(glyph) * (m_wide ? 2 : 1);
        if (!m_codes || glyph >= m_count || at + (m_wide ? 2 : 1) > m_length)
            return false;
        out = m_wide ? char16_t(m_codes[at] | m_codes[at + 1] << 8) : char16_t(m_codes[at]);
        return true;
    }

private:
    // A font-information tag: the name, its flags (bit 0 wide codes) and, for the second
    // version, a language byte come before the codes.
    void readInfoTable(const SCharacter& font)
    {
        MovieStreamParser parser;
        parser.attachData(font.typeData.codeTable, 0, font.typeData.codeTableLength);
        parser.skipBytes(parser.getByte());
        uint8_t flags = parser.getByte();
        if (font.typeData.infoTagCode == 62)
            parser.getByte();
        if (parser.hasError())
            return;
        m_wide = flags & 0x01;
        m_codes = font.typeData.codeTable + parser.pos();
        m_length = font.typeData.codeTableLength - parser.pos();
    }

    const uint8_t* m_codes { nullptr };
    int32_t m_length { 0 };
    uint32_t m_count { 0 };
    bool m_wide { false };
};

} // namespace

std::vector<std::u16string> staticTextLines(const SCharacter& text)
{
    std::vector<std::u16string> lines;
    if (text.type != CharacterType::Text || !text.data || text.dataLength <= 0 || !text.owner)
        return lines;
    MovieStreamParser parser;
    parser.attachData(text.data, 0, text.dataLength);
    foundation::MATRIX matrix;
    parser.getMatrix(matrix);
    int glyphBits = parser.getByte();
    int advanceBits = parser.getByte();
    if (glyphBits > 32 || advanceBits > 32)
        return lines;
    const SCharacter* font = nullptr;
    bool lineStarted = false;
    while (!parser.hasError()) {
        uint8_t flags = parser.getByte();
        if (!flags || parser.hasError())
            break;
        if (flags & kHasFont)
            font = text.owner->findCharacter(parser.getWord());
        if (flags & kHasColor)
            parser.skipBytes(text.tagCode == MovieTag::DefineText2 ? 4 : 3);
        if (flags & kHasXOffset)
            parser.getSWord();
        bool newLine = flags & kHasYOffset;
        if (newLine)
            parser.getSWord();
        if (flags & kHasFont)
            parser.getWord();
        int count = parser.getByte();
        // The entries must all be there: bits past the data would read as zeros.
        int64_t entryBytes = (int64_t(count) * (glyphBits + advanceBits) + 7) / 8;
        if (parser.hasError() || entryBytes > text.dataLength - parser.pos())
            break;
        if (newLine || !lineStarted) {
            lines.emplace_back();
            lineStarted = true;
        }
        FontCodes codes(font);
        parser.initBits();
        for (int i = 0; i < count && !parser.hasError(); ++i) {
            uint32_t glyph = parser.getBits(glyphBits);
            parser.getSBits(advanceBits);
            char16_t code;
            if (!parser.hasError() && codes.code(glyph, code))
                lines.back().push_back(code);
        }
        parser.flushBits();
    }
    return lines;
}

} // namespace movie
