/*
 * Holds the state of an opened CFF table: a byte reader over the table's stream, the positions of
 * its INDEXes and the values of its DICTs. The INDEX and offset fields are positions and sizes
 * rather than copied bytes, so data is fetched through the stream when needed. The Private values
 * and local subroutines exist once per font object, so for a CID-keyed font they describe one font
 * DICT at a time, the one cffSelectFontDict selects.
 */
#pragma once

// The CFF table of an OpenType font: header, INDEXes, the Top, Private and font DICTs, and the
// CID font selection. Only what rendering needs is read; glyphs are addressed by id.

#include "text/fonts/engine/FontSource.h"

namespace fontengine {

// Reads big-endian numbers front to back. The position advances whatever status the stream
// records, so callers check status and not the position.
struct CffReader {
    TableStream* stream;
    EngineStatus* status;
    uint64_t position;

    uint32_t read8() { return stream->readU8(status, position++); }
    uint32_t read16()
    {
        uint32_t v = stream->readU16(status, position);
        position += 2;
        return v;
    }
    // Builds the value from size bytes, high byte first: size 2 with bytes 01 2C gives 300. A size
    // of 0 reads nothing and gives 0; above 4, the leading bytes would be shifted out.
    uint32_t readOffset(uint32_t size)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < size; ++i)
            v = (v << 8) | read8();
        return v;
    }
};

struct CffIndex {
    uint32_t count;
    uint32_t offSize;
    uint64_t offsetArray;
    uint64_t dataBase;
};

// Up to seven pairs. The hinter takes values two at a time as bottom and top, so an odd last value
// has no effect there.
struct CffBlueArray {
    int32_t count;
    Fixed16_16 values[14];
};

struct CffFont {
    EngineAllocator* allocator;
    EngineStatus* status;
    CffReader reader;
    bool isCidKeyed;

    int32_t version, notice, noticeEscape, fullName, familyName, weight;
    int32_t isFixedPitch, uniqueId, paintType, charstringType;
    Fixed16_16 italicAngle, underlinePosition, underlineThickness, strokeWidth;
    Fixed16_16 fontBBox[4];
    int32_t postScript, baseFontName, fontName;
    int32_t rosRegistry, rosOrdering, rosSupplement;
    Fixed16_16 cidFontVersion;
    int32_t cidFontRevision, cidCount, uidBase;

    Fixed2_30 fontMatrix[6];
    Fixed2_30 topFontMatrix[6];
    bool hasFontMatrix;

    uint32_t major, minor, headerSize, offSize;
    CffIndex nameIndex, topDictIndex, stringIndex, globalSubrs, charStrings, fdArray, localSubrs;
    int32_t globalBias, localBias;
    uint64_t charStringsOffset, privateOffset, privateSize, localSubrsOffset, fdArrayOffset, fdSelectOffset;
    bool hasCharStrings, hasPrivate, hasLocalSubrs, hasFdArray, hasFdSelect;
    int32_t currentFontDict;

    CffBlueArray blueValues, otherBlues, familyBlues, familyOtherBlues, stemSnapH, stemSnapV;
    Fixed16_16 blueScale, blueShift, blueFuzz, stdHW, stdVW;
    int32_t languageGroup;
    Fixed16_16 defaultWidthX, nominalWidthX;
};

enum class CffDictKind { Top, Private, FontDict };

CffFont* cffFontOpen(EngineAllocator* allocator, EngineStatus* status, TableStream* cffStream);
void cffFontClose(CffFont* font);
uint64_t cffReadIndex(CffFont* font, uint64_t position, CffIndex* index);
void cffIndexElement(CffFont* font, const CffIndex& index, uint32_t i, uint64_t* start, uint64_t* length);
void cffParseDict(CffFont* font, uint64_t start, uint64_t length, CffDictKind kind);
void cffLoadPrivate(CffFont* font);
// Selects the font DICT of a CID-keyed font's glyph; 1 when it changed.
int32_t cffSelectFontDict(CffFont* font, uint32_t glyph);
inline uint32_t cffGlyphCount(const CffFont* font) { return font->charStrings.count; }

} // namespace fontengine
