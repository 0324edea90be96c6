/*
 * Declares the handle for one opened font face and the free functions that work on it, from
 * sfntOpen or sfntOpenStyled to sfntClose. Face-wide getters take a const font and, apart from
 * sfntGetBaseline, no status, since they answer from values already in the record. Glyph and
 * character functions take a mutable font and an EngineStatus, because their table reads can fail
 * at the time of the call. The fuzz targets set the status back to 0 between glyphs, so that one
 * failure does not mark the rest. The FontSource must outlive the font, as the record keeps a
 * pointer to it.
 */
#pragma once

// One opened face of an OpenType or TrueType font: the metrics derived once at open (with fixed
// defaults for everything a table does not supply), the selected character map, and the table
// streams kept for per-glyph and per-run reads.

#include "text/fonts/engine/CharacterMap.h"
#include "text/fonts/engine/MetricsTables.h"

namespace fontengine {

// The style request of sfntOpenStyled; the open reads only the two flags.
struct SfntStyleRequest {
    // May be null with a length of 0 when only the flags matter: { nullptr, 0, 1, 1 } asks for
    // bold and italic.
    const uint16_t* familyName;
    uint32_t familyNameLength;
    int32_t bold;
    int32_t italic;
};

struct SfntCharacterMap {
    CmapReader* reader;
    CmapSubtable* subtable;
    // Separate from the plain map because a variation sequence is a character plus a selector,
    // such as 0x41 with 0xFE00 in sfntMapVariation.
    CmapVariations* variations;
    uint16_t latinCache[96];
    int32_t isSymbol;
};

struct LayoutCache;

// A plain record with no destructor: deleting it frees nothing it points to, and a copy shares
// every pointer. Pass it by pointer and end it with sfntClose.
struct SfntFont {
    EngineAllocator* allocator;
    FontSource* source;
    uint32_t faceIndex;
    int32_t syntheticBold;
    int32_t syntheticItalic;
    void* clientData;
    // Takes the client data as its argument, so this and clientData must be replaced as a pair.
    void (*releaseClientData)(void*);
    SfntCharacterMap characterMap;

    MetricsReader* horizontalMetrics;
    MetricsReader* verticalMetrics;
    KernReader* kern;
    GlyphLocationReader* glyphLocations;

    TableStream* cmapStream;
    TableStream* hmtxStream;
    TableStream* vmtxStream;
    TableStream* gsubStream;
    TableStream* gposStream;
    TableStream* gdefStream;
    TableStream* vorgStream;
    TableStream* kernStream;
    TableStream* nameStream;
    TableStream* cffStream;
    TableStream* locaStream;
    TableStream* glyfStream;
    TableStream* hdmxStream;
    TableStream* cvtStream;
    TableStream* prepStream;
    TableStream* fpgmStream;
    TableStream* maxpStream;

    uint32_t headFlags;
    int32_t unitsPerEm;
    int32_t xMin, yMin, xMax, yMax;
    uint32_t macStyle;
    // Selects the width of loca entries. With 0, glyph 5's offset is the 16-bit value at byte 10,
    // stored halved; with 1, it is the 32-bit value at byte 20, used as it is.
    int32_t indexToLocFormat;

    int32_t ascender, descender, lineGap;
    int32_t subscriptXSize, subscriptYSize, subscriptXOffset, subscriptYOffset;
    int32_t superscriptXSize, superscriptYSize, superscriptXOffset, superscriptYOffset;
    int32_t underlinePosition, underlineThickness;
    int32_t strikeoutPosition, strikeoutSize;
    int32_t xHeight, capHeight;
    int32_t contrast;
    int32_t hheaAscender;
    int32_t hheaDescender;
    int32_t weightClass;
    int32_t italicAngle;
    int32_t fixedPitch;
    int32_t fsType;
    int32_t serifStyle;
    uint16_t glyphCount;
    int32_t nameCheck;
    // Each row has one slot for each of the six BaselineIndex values, so a new enumerator needs a
    // wider row here.
    int32_t baselines[2][6];
    // Per-lookup glyph digests of GSUB and GPOS, made on first use by the layout engine.
    LayoutCache* layoutCache;
};

enum BaselineIndex { BaselineIdeographicTop, BaselineIdeographicCentre, BaselineIdeographicBottom, BaselineRoman, BaselineRomanAscent, BaselineRomanDescent };

SfntFont* sfntOpen(EngineAllocator* allocator, EngineStatus* status, FontSource* source, uint32_t faceIndex);
SfntFont* sfntOpenStyled(EngineAllocator* allocator, EngineStatus* status, FontSource* source, uint32_t faceIndex, const SfntStyleRequest* style);
void sfntClose(SfntFont* font);
void sfntSetClientData(SfntFont* font, void* data, void (*release)(void*));
void* sfntGetClientData(SfntFont* font);
// Does not end the font: sfntClose still has to follow.
void sfntPurgeTables(SfntFont* font);

int32_t sfntGetUnitsPerEm(const SfntFont* font);
void sfntGetBoundingBox(const SfntFont* font, int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax);
void sfntGetLineMetrics(const SfntFont* font, int32_t* ascender, int32_t* descender, int32_t* lineGap);
void sfntGetSubscript(const SfntFont* font, int32_t* xSize, int32_t* ySize, int32_t* xOffset, int32_t* yOffset);
void sfntGetSuperscript(const SfntFont* font, int32_t* xSize, int32_t* ySize, int32_t* xOffset, int32_t* yOffset);
void sfntGetUnderline(const SfntFont* font, int32_t* position, int32_t* thickness);
void sfntGetStrikeout(const SfntFont* font, int32_t* position, int32_t* size);
int32_t sfntGetWeightClass(const SfntFont* font);
int32_t sfntGetHheaDescender(const SfntFont* font);
// The horizontal header's ascender (a fixed share of the em when the font has no hhea).
int32_t sfntGetHheaAscender(const SfntFont* font);
int32_t sfntGetIndexToLocFormat(const SfntFont* font);
bool sfntForcesIntegerPpem(const SfntFont* font);
int32_t sfntGetBaseline(EngineStatus* status, const SfntFont* font, uint32_t index, bool vertical);
// The outputs alternate vertical and horizontal, bottoms before tops. All four are int32_t
// pointers, so the compiler accepts them in the wrong order.
void sfntGetIdeographicBounds(const SfntFont* font, int32_t* verticalBottom, int32_t* horizontalBottom, int32_t* verticalTop, int32_t* horizontalTop);
bool sfntNeedsSyntheticBold(const SfntFont* font);
bool sfntNeedsSyntheticItalic(const SfntFont* font);
int32_t sfntSyntheticBoldWidth(const SfntFont* font);
int32_t sfntSyntheticBoldHeight(const SfntFont* font);

uint32_t sfntGetAdvanceWidth(EngineStatus* status, SfntFont* font, uint32_t glyph);
int32_t sfntGetLeftSideBearing(EngineStatus* status, SfntFont* font, uint32_t glyph);
uint32_t sfntGetAdvanceHeight(EngineStatus* status, SfntFont* font, uint32_t glyph);
int32_t sfntGetTopSideBearing(EngineStatus* status, SfntFont* font, uint32_t glyph);
int32_t sfntGetVerticalOrigin(EngineStatus* status, SfntFont* font, uint32_t glyph);
int32_t sfntGetDeviceAdvance(EngineStatus* status, SfntFont* font, uint32_t glyph, uint32_t pixelsPerEm);
void sfntGetKerning(EngineStatus* status, SfntFont* font, uint32_t left, uint32_t right, int32_t* x, int32_t* y);

uint32_t sfntMapCharacter(EngineStatus* status, SfntFont* font, uint32_t code);
uint32_t sfntResolveSymbolCode(EngineStatus* status, SfntFont* font, uint32_t code);
uint32_t sfntMapVariation(EngineStatus* status, SfntFont* font, uint32_t code, uint32_t selector);
bool sfntIsSymbolFont(const SfntFont* font);

bool sfntHasCffOutlines(const SfntFont* font);
bool sfntHasGsub(const SfntFont* font);
bool sfntHasGpos(const SfntFont* font);
bool sfntHasKern(const SfntFont* font);
bool sfntHasVerticalMetrics(const SfntFont* font);
bool sfntIsDeviceFont(const SfntFont* font);

} // namespace fontengine
