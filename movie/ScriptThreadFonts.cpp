// Font definition tags and the name keys under which a movie finds its fonts.
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"

#include <cstring>
#include <string>

namespace movie {

void ScriptThread::defineFont(int code)
{
    SCharacter* font = createCharacterForTag(CharacterType::Font);
    if (!font)
        return;
    CharacterTypeData& typeData = font->typeData;
    typeData.csmHint = 1;
    int32_t start = m_parser.pos();
    // The glyph count follows from the first offset of the table.
    MovieStreamParser table(m_parser);
    // The shapes follow the table directly, so the first offset equals the table's size in bytes:
    // 20 means 10 glyphs of 2 bytes each. The copied parser does this reading, and m_parser stays
    // at the table for setBody.
    int32_t first = table.getWord();
    table.setPos(start);
    if (table.hasError() || !table.checkOffsetTable(first / 2, 0)) {
        markTerminating();
        return;
    }
    typeData.glyphCount = static_cast<uint16_t>(first / 2);
    setBody(*font, start);
    typeData.glyphData = font->data;
    typeData.glyphDataLength = font->dataLength;
}

// Reads a length-prefixed name and files the font under one style character followed by that name.
// False means the name or the bytes after it could not be read; a name cut short also marks the
// player as terminating.
bool ScriptThread::registerFontName(SCharacter& font, MovieStreamParser& parser, int code)
{
    if (!parser.isAvailable(1) || parser.pos() >= m_dataLength) {
        markTerminating();
        return false;
    }
    int length = parser.getByte();
    if (!parser.isAvailable(length)) {
        markTerminating();
        return false;
    }
    std::string name(reinterpret_cast<const char*>(parser.data() + parser.pos()), length);
    // Skips the stored length, not the trimmed one, so the parser lands on the byte after the name
    // field.
    parser.skipBytes(length);
    // A NUL inside the name ends it.
    name.resize(strnlen(name.c_str(), name.size()));
    int style;
    if (code == MovieTag::DefineFont2 || code == MovieTag::DefineFont3) {
        style = font.typeData.fontFlags & 0x43;
    } else {
        int flags = parser.getByte();
        // Moves the info tag's flags to the style bits used for the other fonts: bits 1 and 2 go
        // to bits 0 and 1, and bit 5 goes to bit 6. Flags 0x22 give 0x01 | 0x40 = 0x41.
        style = ((flags >> 1) & 3) | ((flags << 1) & 0x40);
        font.typeData.languageCode = code == MovieTag::DefineFontInfo2 ? parser.getByte() : ((flags & 0x40) ? 2 : 1);
    }
    // The style is offset by 0x20 to make a printable character: plain gives a space, bold '!',
    // bold italic '#'. Fonts that share a name but differ in style thus get separate keys.
    std::string key(1, static_cast<char>(0x20 + style));
    key += name;
    m_movie->addFontName(key, &font, true);
    return !parser.hasError();
}

void ScriptThread::defineFontInfo(int code)
{
    SCharacter* font = m_movie->findCharacter(m_parser.getWord());
    if (!font || font->type != CharacterType::Font || m_parser.hasError())
        return;
    // Taken before the name is read, so the stored code table data begins at the name's length
    // byte. A second info tag leaves that data alone but still registers its name.
    int32_t start = m_parser.pos();
    if (!font->typeData.codeTable) {
        font->typeData.codeTable = m_parser.data() + start;
        font->typeData.codeTableLength = m_parser.bytesLeftInTag();
        font->typeData.infoTagCode = static_cast<uint16_t>(code);
    }
    registerFontName(*font, m_parser, code);
}

void ScriptThread::defineFont2(int code)
{
    SCharacter* font = createCharacterForTag(CharacterType::Font);
    if (!font)
        return;
    CharacterTypeData& typeData = font->typeData;
    int32_t flagsPos = m_parser.pos();
    typeData.glyphData = m_parser.data() + flagsPos;
    typeData.glyphDataLength = m_parser.bytesLeftInTag();
    if (m_dataLength - flagsPos < 2) {
        markTerminating();
        return;
    }
    typeData.fontFlags = m_parser.getByte();
    typeData.languageCode = m_parser.getByte();
    // Up to content version 5 the language byte is overridden by flag 0x40; in later versions a
    // zero byte becomes 1.
    if (m_movie->contentVersion() <= 5)
        typeData.languageCode = (typeData.fontFlags & 0x40) ? 2 : 1;
    else if (typeData.languageCode == 0)
        typeData.languageCode = 1;
    if (!registerFontName(*font, m_parser, code) || isTerminating())
        return;
    typeData.glyphCount = m_parser.getWord();
    // Counts from the flags byte to the offset table. For the name "Arial" that is 1 + 1 + 1 + 5 +
    // 2 = 10 bytes.
    typeData.nameRecordLength = m_parser.pos() - flagsPos;
    // One entry more than the glyph count is checked, because the last one locates the code table.
    if (m_parser.hasError() || !m_parser.checkOffsetTable(typeData.glyphCount + 1, typeData.fontFlags,
            MovieStreamParser::OffsetTableEnd::LastEntryMayEndTag)) {
        markTerminating();
        return;
    }
    setBody(*font, m_parser.pos());
    if (!(typeData.fontFlags & 0x80))
        return;
    int32_t codeTable = font->codeTableOffset();
    if (codeTable < 0 || codeTable > font->dataLength || font->data + font->dataLength > m_parser.data() + m_dataLength) {
        markTerminating();
        return;
    }
    int32_t bodyStart = static_cast<int32_t>(font->data - m_parser.data());
    MovieStreamParser layout;
    // The layout reader is limited to the bytes from the code table to the end of the body, so its
    // tag end serves as the limit for the reads below.
    layout.attachBuffer(m_parser, bodyStart + codeTable, bodyStart + font->dataLength);
    int codeWidth = (typeData.fontFlags & 0x04) ? 2 : 1;
    // Codes, three 16-bit metrics and one 16-bit advance per glyph: 10 glyphs with wide codes need
    // 20 + 6 + 20 = 46 bytes. Checking the sum first covers the unchecked reads that follow.
    int64_t fixedPart = static_cast<int64_t>(typeData.glyphCount) * codeWidth + 6 + typeData.glyphCount * 2;
    if (fixedPart > layout.bytesLeftInTag()) {
        markTerminating();
        return;
    }
    layout.skipBytes(typeData.glyphCount * codeWidth);
    typeData.ascent = layout.getSWord();
    typeData.descent = layout.getSWord();
    typeData.leading = layout.getSWord();
    typeData.advances = layout.data() + layout.pos();
    layout.skipBytes(typeData.glyphCount * 2);
    typeData.glyphBounds.reserve(typeData.glyphCount);
    // Stops quietly when the data runs out, so glyphBounds can hold fewer entries than glyphCount.
    for (int i = 0; i < typeData.glyphCount && layout.pos() < layout.tagEnd(); i++) {
        foundation::SRECT bounds;
        layout.getRect(bounds);
        if (layout.hasError() || layout.pos() > layout.tagEnd())
            break;
        typeData.glyphBounds.push_back(bounds);
    }
    if (layout.hasError() || layout.bytesLeftInTag() < 2)
        return;
    int kerningCount = layout.getWord();
    if (!kerningCount)
        return;
    typeData.kerning = std::make_unique<std::map<uint32_t, int16_t>>();
    for (int i = 0; i < kerningCount; i++) {
        // A pair takes 4 bytes with narrow codes and 6 with wide ones. If the table is cut short,
        // the pairs read so far are kept.
        if (layout.bytesLeftInTag() < codeWidth * 2 + 2) {
            m_parser.setError();
            return;
        }
        // Both codes are packed into one key, the first in the high half: 65 and 86 give
        // 0x00410056. A repeated pair keeps its last value.
        uint32_t first = codeWidth == 2 ? layout.getWord() : layout.getByte();
        uint32_t second = codeWidth == 2 ? layout.getWord() : layout.getByte();
        (*typeData.kerning)[first << 16 | second] = layout.getSWord();
    }
}

void ScriptThread::defineFont4(int code)
{
    SCharacter* font = createCharacterForTag(CharacterType::Font);
    if (!font)
        return;
    CharacterTypeData& typeData = font->typeData;
    typeData.isFont4 = 1;
    typeData.fontFlags = m_parser.getByte();
    typeData.csmHint = 1;
    const char* name = m_parser.getStringInPlace();
    if (!name) {
        markTerminating();
        return;
    }
    typeData.fontName = name;
    std::string key(1, static_cast<char>(0x20 | (typeData.fontFlags & 3)));
    key += name;
    m_movie->addFontName(key, font, false);
    // Without flag 0x04 the tag carries no font data, and the character is just a name and a
    // style.
    if (typeData.fontFlags & 0x04)
        setBody(*font, m_parser.pos());
    // FIXME: the font engine host serves the font once the text engine exists.
}

void ScriptThread::defineFontAlignZones()
{
    uint16_t id = m_parser.getWord();
    SCharacter* font = m_movie->findCharacter(id);
    if (!font || font->type != CharacterType::Font || m_parser.hasError())
        return;
    CharacterTypeData& typeData = font->typeData;
    typeData.csmHint = m_parser.getByte() >> 6;
    if (typeData.alignZones || !typeData.glyphCount)
        return;
    // Leaves the font without zones, body or glyphs, so a half-read table is never used.
    auto fail = [&] {
        typeData.alignZones.reset();
        font->data = nullptr;
        typeData.glyphCount = 0;
        markTerminating();
    };
    int32_t codeTable = font->codeTableOffset();
    if (codeTable < 0 || codeTable > font->dataLength)
        return fail();
    bool wideCodes = typeData.fontFlags & 0x04;
    // The whole code table is checked here because the loop indexes it without further tests.
    if (static_cast<int64_t>(codeTable) + typeData.glyphCount * (wideCodes ? 2 : 1) > font->dataLength)
        return fail();
    const uint8_t* codes = font->data + codeTable;
    typeData.alignZones = std::make_unique<std::map<uint32_t, AlignZone>>();
    for (int i = 0; i < typeData.glyphCount; i++) {
        uint32_t code = wideCodes ? (codes[2 * i] | codes[2 * i + 1] << 8) : codes[i];
        AlignZone zone {};
        // The zone record comes in glyph order but is stored by character code. Its first two
        // 4-byte values are kept and the rest skipped, so a count of 3 skips 4 bytes; with fewer
        // than two, both stay zero. The mask follows in either case.
        int count = m_parser.getByte();
        if (count >= 2) {
            zone.first = m_parser.getDWord();
            zone.second = m_parser.getDWord();
            m_parser.skipBytes(4 * (count - 2));
        } else {
            m_parser.skipBytes(4 * count);
        }
        zone.mask = m_parser.getByte();
        if (m_parser.hasError() || m_parser.pos() > m_parser.tagEnd())
            return fail();
        (*typeData.alignZones)[code] = zone;
    }
}

void ScriptThread::attachTextSettings()
{
    SCharacter* text = m_movie->findCharacter(m_parser.getWord());
    if (!text || (text->type != CharacterType::Text && text->type != CharacterType::EditText) || m_parser.hasError())
        return;
    // Unlike the button data, a later settings tag replaces the earlier one.
    text->typeData.textSettings = m_parser.data() + m_parser.pos();
    text->typeData.textSettingsLength = m_parser.bytesLeftInTag();
}

} // namespace movie
