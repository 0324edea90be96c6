/*
 * Decodes the packed records of a static text into character strings. A matrix and two bit widths
 * come first, then records that each hold a header and a run of glyph and advance pairs. The
 * current font and the current line carry over from one record to the next.
 */
#include "movie/StaticTextLines.h"

#include "movie/FontCodeTable.h"
#include "movie/MovieStreamParser.h"
#include "movie/SCharacter.h"
#include "shared/movieformat/MovieTags.h"
#include "movie/ScriptPlayer.h"

namespace movie {

namespace {

using namespace static_text_record;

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
        // The colour is not used, but its exact size has to be skipped: four bytes in DefineText2,
        // three otherwise.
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
        // Three entries of 5 + 7 bits make 36 bits, so (36 + 7) / 8 = 5 bytes must remain. With
        // fewer, the lines gathered so far are returned.
        if (parser.hasError() || entryBytes > text.dataLength - parser.pos())
            break;
        // The first record opens a line even without a y offset, so lines.back() below has a
        // string to work on.
        if (newLine || !lineStarted) {
            lines.emplace_back();
            lineStarted = true;
        }
        FontCodeTable codes(font);
        parser.initBits();
        for (int i = 0; i < count && !parser.hasError(); ++i) {
            uint32_t glyph = parser.getBits(glyphBits);
            // The advance is dropped, but reading it keeps the next glyph index aligned.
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
