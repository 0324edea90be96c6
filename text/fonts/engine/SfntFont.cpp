/*
 * Opens one face of a font source and answers questions about its metrics, characters, kerning and
 * style. sfntOpenStyled opens the tables, copies header values into the SfntFont and builds
 * readers over the larger tables; the getters then return those values or ask a reader. Failures
 * gather in the caller's status while opening runs on, and one check at the end closes the
 * half-built font. The font owns its streams and readers but only borrows the source, which must
 * outlive it. Later steps of opening use values from earlier ones, above all unitsPerEm, so their
 * order matters.
 */
#include "text/fonts/engine/SfntFont.h"

#include "text/fonts/engine/OpenTypeLayout.h"

#include <cstring>

namespace fontengine {

namespace {

constexpr uint32_t tagHead = makeTag('h', 'e', 'a', 'd');
constexpr uint32_t tagHhea = makeTag('h', 'h', 'e', 'a');
constexpr uint32_t tagVhea = makeTag('v', 'h', 'e', 'a');
constexpr uint32_t tagOs2 = makeTag('O', 'S', '/', '2');
constexpr uint32_t tagPost = makeTag('p', 'o', 's', 't');

// Gives null when the table cannot be had. Callers treat that as normal for optional tables and
// substitute defaults; head is the one whose absence readHead turns into an error.
TableStream* open(SfntFont* font, EngineStatus* status, uint32_t tag)
{
    return tableStreamOpen(font->allocator, status, font->source, font->faceIndex, tag);
}

// Opens hhea or vhea with its metrics table and reader; gives the header stream (closed by the caller).
TableStream* openMetrics(SfntFont* font, EngineStatus* status, uint32_t headerTag, uint32_t metricsTag, TableStream** metricsStream,
    MetricsReader** reader)
{
    TableStream* header = open(font, status, headerTag);
    if (!header)
        return nullptr;
    // Only the major version is compared, so a vhea of version 1.1 passes as well as 1.0. The
    // header is returned even on an error, because the caller still has to destroy it.
    if (header->readU16(status, 0) != 1) {
        setFirstError(status, 0x00211107);
        return header;
    }
    // Offset 34 holds the number of full advance and bearing records in hmtx or vmtx. The metrics
    // table cannot be split without it, so a failed read stops here, before the reader is built.
    uint32_t count = header->readU16(status, 34);
    if (*status)
        return header;
    *metricsStream = open(font, status, metricsTag);
    // The stream is already stored in the font at this point, so sfntClose frees it even if
    // creating the reader fails.
    if (*metricsStream)
        *reader = metricsReaderCreate(font->allocator, status, *metricsStream, count);
    return header;
}

// Must run before the other read functions, which scale their substitute values by unitsPerEm. The
// table is mandatory: without it, or with a major version other than 1, the font fails to open.
void readHead(SfntFont* font, EngineStatus* status, TableStream* head, const SfntStyleRequest* style)
{
    if (!head) {
        setFirstError(status, 0x01040607);
        return;
    }
    if (head->readU16(status, 0) != 1) {
        setFirstError(status, 0x002B1007);
        return;
    }
    font->headFlags = head->readU16(status, 16);
    font->unitsPerEm = int32_t(head->readU16(status, 18));
    font->macStyle = head->readU16(status, 44);
    font->indexToLocFormat = head->readS16(status, 50);
    font->xMin = head->readS16(status, 36);
    font->yMin = head->readS16(status, 38);
    font->xMax = head->readS16(status, 40);
    font->yMax = head->readS16(status, 42);
    // Bit 0 of macStyle marks a bold face and bit 1 an italic one. A style is synthesised only if
    // it was asked for and the face lacks it: a bold italic request on a face with macStyle 1 sets
    // syntheticItalic alone.
    if (style) {
        font->syntheticBold = style->bold && !(font->macStyle & 1);
        font->syntheticItalic = style->italic && !(font->macStyle & 2);
    }
}

// Chooses ascender, descender and line gap from OS/2 first, then hhea, then fixed fractions of the
// em. The hhea pair is also kept separately, whichever source wins, for sfntGetHheaAscender and
// sfntGetHheaDescender.
void readLineMetrics(SfntFont* font, EngineStatus* status, TableStream* hhea, TableStream* os2)
{
    int32_t em = font->unitsPerEm;
    int32_t hheaAscender = 0, hheaDescender = 0, hheaLineGap = 0;
    if (hhea) {
        hheaAscender = hhea->readS16(status, 4);
        hheaDescender = hhea->readS16(status, 6);
        hheaLineGap = hhea->readS16(status, 8);
        font->hheaAscender = hheaAscender;
        font->hheaDescender = hheaDescender;
    } else {
        font->hheaAscender = emFraction2048(em, 1481);
        font->hheaDescender = emFraction2048(em, -558);
    }
    if (os2) {
        int32_t ascender = os2->readS16(status, 68);
        int32_t descender = os2->readS16(status, 70);
        int32_t lineGap = os2->readS16(status, 72);
        // Typographic values that span no height, such as 0 and 0, are ignored and hhea decides
        // instead. The test uses the descender as stored, before its sign is corrected: with 1638
        // and 410 in OS/2 and -400 in hhea, the result is 1638 and -410.
        if (ascender > descender) {
            font->ascender = ascender;
            font->descender = descender;
            font->lineGap = lineGap;
            // Some fonts store the typographic descender as a positive distance.
            if (hhea && hheaDescender < 0 && descender >= 1)
                font->descender = -descender;
            return;
        }
    }
    // Reached without OS/2 or with unusable values in it. All three numbers come from the same
    // source, so an ascender is not paired with a descender or gap from another table.
    if (hhea) {
        font->ascender = hheaAscender;
        font->descender = hheaDescender;
        font->lineGap = hheaLineGap;
    } else {
        font->ascender = emFraction2048(em, 1481);
        font->descender = emFraction2048(em, -558);
        font->lineGap = emFraction2048(em, 410);
    }
}

// Copies the OS/2 style and script values, or derives substitutes from the em when there is no
// such table. Offsets 33 and 36 lie in the PANOSE bytes, for serif style and contrast.
void readOs2(SfntFont* font, EngineStatus* status, TableStream* os2)
{
    int32_t em = font->unitsPerEm;
    if (os2) {
        uint32_t contrast = os2->readU8(status, 36);
        // PANOSE contrast 5 to 9 runs from medium low to very high. The flag makes
        // sfntSyntheticBoldHeight thicken such faces less, so their thin horizontal strokes stay
        // thin.
        font->contrast = contrast >= 5 && contrast <= 9;
        font->serifStyle = int32_t(os2->readU8(status, 33));
        font->subscriptXSize = os2->readS16(status, 10);
        font->subscriptYSize = os2->readS16(status, 12);
        font->subscriptXOffset = os2->readS16(status, 14);
        font->subscriptYOffset = os2->readS16(status, 16);
        font->superscriptXSize = os2->readS16(status, 18);
        font->superscriptYSize = os2->readS16(status, 20);
        font->superscriptXOffset = os2->readS16(status, 22);
        font->superscriptYOffset = os2->readS16(status, 24);
        font->strikeoutPosition = os2->readS16(status, 28);
        font->strikeoutSize = os2->readS16(status, 26);
        // The x-height and cap height fields exist from version 2 on. The length is tested as
        // well, so a table that claims version 2 but is cut short falls through to the em-based
        // values below.
        if (os2->readU16(status, 0) >= 2 && os2->length() >= 96) {
            font->xHeight = os2->readS16(status, 86);
            font->capHeight = os2->readS16(status, 88);
        }
        font->weightClass = int32_t(os2->readU16(status, 4));
        font->fsType = os2->readS16(status, 8);
    } else {
        font->subscriptXSize = emFraction2048(em, 1229);
        font->subscriptYSize = emFraction2048(em, 1331);
        font->subscriptXOffset = 0;
        font->subscriptYOffset = emFraction2048(em, 154);
        font->superscriptXSize = emFraction2048(em, 1229);
        font->superscriptYSize = emFraction2048(em, 1331);
        font->superscriptXOffset = 0;
        font->superscriptYOffset = emFraction2048(em, 717);
        font->strikeoutPosition = emFraction2048(em, 537);
        font->strikeoutSize = emFraction2048(em, 102);
        // No OS/2 weight class is negative, so -1 tells callers of sfntGetWeightClass that the
        // font states none.
        font->weightClass = -1;
    }
    // Covers three cases at once: no OS/2 table, one too old to have the field, and one that
    // stores zero or less. The first two rely on the field still being zero from allocation.
    if (font->xHeight <= 0)
        font->xHeight = emFraction2048(em, 897);
    if (font->capHeight <= 0)
        font->capHeight = emFraction2048(em, 1333);
}

void readPost(SfntFont* font, EngineStatus* status, TableStream* post)
{
    if (post) {
        font->underlinePosition = post->readS16(status, 8);
        font->underlineThickness = post->readS16(status, 10);
        // The angle is a 16.16 fixed-point number and only its upper half is read, which rounds
        // down: -12.5 degrees is stored as 0xFFF38000, and 0xFFF3 gives -13.
        font->italicAngle = post->readS16(status, 4);
        font->fixedPitch = int32_t(post->readU32(status, 12));
        return;
    }
    // Without post only the underline gets substitutes; italicAngle and fixedPitch keep the values
    // they had.
    font->underlinePosition = emFraction2048(font->unitsPerEm, -153);
    font->underlineThickness = emFraction2048(font->unitsPerEm, 102);
}

// Picks the character subtable, adds the variation sequences if there are any, and fills the Latin
// cache. A font with no usable subtable is an error, so opening it fails.
void openCharacterMap(SfntFont* font, EngineStatus* status)
{
    // Platform and encoding pairs in order of preference. The full Unicode subtables (3, 10) and
    // (0, 4) come before those limited to the basic plane, and the symbol encoding (3, 0) is the
    // last resort.
    static const uint32_t preferred[][2] = { { 3, 10 }, { 0, 4 }, { 3, 1 }, { 0, 3 }, { 0, 2 }, { 0, 1 }, { 0, 0 }, { 3, 0 } };
    font->cmapStream = open(font, status, makeTag('c', 'm', 'a', 'p'));
    SfntCharacterMap& map = font->characterMap;
    map.reader = font->cmapStream ? cmapOpen(font->allocator, status, font->cmapStream) : nullptr;
    if (map.reader) {
        for (const auto& pair : preferred) {
            int32_t index = cmapFindSubtable(map.reader, status, pair[0], pair[1]);
            if (index < 0)
                continue;
            // The search ends at the first pair the font lists, even if that subtable then fails
            // to open; later pairs are not tried.
            map.isSymbol = pair[0] == 3 && pair[1] == 0;
            map.subtable = cmapOpenSubtable(map.reader, status, index);
            break;
        }
    }
    if (!map.subtable) {
        setFirstError(status, 0x00CC0607);
    } else {
        // Platform 0, encoding 5 holds variation sequences. It maps no plain characters, which is
        // why it is absent from the preferred pairs and is opened separately.
        int32_t variations = cmapFindSubtable(map.reader, status, 0, 5);
        if (variations >= 0)
            map.variations = cmapOpenVariations(map.reader, status, variations);
        // Entry i belongs to code 32 + i, so the 96 entries cover 32 to 127. sfntMapCharacter uses
        // the same range and offset; the two must change together.
        for (uint32_t i = 0; i < 96; ++i)
            map.latinCache[i] = uint16_t(map.subtable->map(status, 32 + i));
    }
    // The map is reset after its parts are released, because sfntClose runs next on this failure
    // and would otherwise release them a second time. The cmap stream is left for sfntClose to
    // destroy.
    if (*status) {
        if (map.variations)
            map.variations->release();
        if (map.subtable)
            map.subtable->release();
        cmapRelease(map.reader);
        map = SfntCharacterMap {};
    }
}

// Without a BASE reader the ideographic edges are the roman ascent and descent lines.
void computeBaselines(SfntFont* font)
{
    for (int axis = 0; axis < 2; ++axis) {
        // In vertical text the baselines are measured from the descent line. With ascender 1638
        // and descender -410, the horizontal axis gets roman 0, top 1638, bottom -410 and centre
        // 614; the vertical axis gets 410, 2048, 0 and 1024.
        int32_t roman = axis == 0 ? 0 : -font->descender;
        int32_t* line = font->baselines[axis];
        line[BaselineRoman] = roman;
        line[BaselineRomanAscent] = roman + font->ascender;
        line[BaselineRomanDescent] = roman + font->descender;
        line[BaselineIdeographicTop] = line[BaselineRomanAscent];
        line[BaselineIdeographicBottom] = line[BaselineRomanDescent];
        line[BaselineIdeographicCentre] = (line[BaselineIdeographicTop] + line[BaselineIdeographicBottom]) / 2;
    }
}

} // namespace

// Opens without a style request, so neither synthetic bold nor synthetic italic is switched on.
SfntFont* sfntOpen(EngineAllocator* allocator, EngineStatus* status, FontSource* source, uint32_t faceIndex)
{
    return sfntOpenStyled(allocator, status, source, faceIndex, nullptr);
}

// Gives a complete font, owned by the caller until sfntClose, or null with the error in status. A
// null style means that no bold or italic was asked for.
SfntFont* sfntOpenStyled(EngineAllocator* allocator, EngineStatus* status, FontSource* source, uint32_t faceIndex, const SfntStyleRequest* style)
{
    if (!source) {
        setFirstError(status, 0x01DA0603);
        return nullptr;
    }
    // Many fields are not set below if their table is absent, yet sfntClose and the getters test
    // them, so this code depends on the memory arriving zeroed.
    auto* font = engineAllocArray<SfntFont>(allocator, 1);
    if (!font) {
        setFirstError(status, 0x01BA0601);
        return nullptr;
    }
    font->allocator = allocator;
    font->source = source;
    font->faceIndex = faceIndex;

    TableStream* hhea = openMetrics(font, status, tagHhea, makeTag('h', 'm', 't', 'x'), &font->hmtxStream, &font->horizontalMetrics);
    TableStream* vhea = openMetrics(font, status, tagVhea, makeTag('v', 'm', 't', 'x'), &font->vmtxStream, &font->verticalMetrics);
    TableStream* head = open(font, status, tagHead);
    TableStream* os2 = open(font, status, tagOs2);
    TableStream* post = open(font, status, tagPost);
    // readHead comes first for unitsPerEm. The header streams can be destroyed right after these
    // calls because their values have been copied into the font.
    readHead(font, status, head, style);
    readLineMetrics(font, status, hhea, os2);
    readOs2(font, status, os2);
    readPost(font, status, post);
    tableStreamDestroy(head);
    tableStreamDestroy(os2);
    tableStreamDestroy(post);

    if (!*status)
        openCharacterMap(font, status);

    font->kernStream = open(font, status, makeTag('k', 'e', 'r', 'n'));
    // An empty kern table counts as none: with the stream dropped, sfntHasKern answers false and
    // sfntGetKerning gives zeros.
    if (font->kernStream && font->kernStream->length() == 0) {
        font->kernStream->destroy();
        font->kernStream = nullptr;
    }
    if (font->kernStream)
        font->kern = kernReaderCreate(allocator, status, font->kernStream);
    font->gdefStream = open(font, status, makeTag('G', 'D', 'E', 'F'));
    // Needs the ascender and descender that readLineMetrics settled, including any corrected sign.
    computeBaselines(font);

    font->locaStream = open(font, status, makeTag('l', 'o', 'c', 'a'));
    TableStream* glyf = open(font, status, makeTag('g', 'l', 'y', 'f'));
    // TrueType outlines need both loca and glyf. Otherwise the glyf stream, which the font does
    // not own yet, is destroyed here and CFF is tried. The hinting tables and glyphCount belong to
    // the first branch only.
    if (!*status && font->locaStream && glyf) {
        font->glyfStream = glyf;
        font->cvtStream = open(font, status, makeTag('c', 'v', 't', ' '));
        font->prepStream = open(font, status, makeTag('p', 'r', 'e', 'p'));
        font->fpgmStream = open(font, status, makeTag('f', 'p', 'g', 'm'));
        font->maxpStream = open(font, status, makeTag('m', 'a', 'x', 'p'));
        font->glyphCount = font->maxpStream ? uint16_t(font->maxpStream->readU16(status, 4)) : 0;
        font->glyphLocations = glyphLocationReaderCreate(allocator, status, font->locaStream, font->glyfStream);
    } else {
        tableStreamDestroy(glyf);
        font->cffStream = open(font, status, makeTag('C', 'F', 'F', ' '));
    }
    font->gsubStream = open(font, status, makeTag('G', 'S', 'U', 'B'));
    font->gposStream = open(font, status, makeTag('G', 'P', 'O', 'S'));
    font->vorgStream = open(font, status, makeTag('V', 'O', 'R', 'G'));
    font->nameStream = open(font, status, makeTag('n', 'a', 'm', 'e'));
    font->hdmxStream = open(font, status, makeTag('h', 'd', 'm', 'x'));
    font->nameCheck = -1;

    // These two header streams never become part of the font, so they are destroyed before the
    // status check, on success and failure alike.
    tableStreamDestroy(hhea);
    tableStreamDestroy(vhea);
    if (*status) {
        sfntClose(font);
        return nullptr;
    }
    return font;
}

// Also cleans up a font whose opening failed halfway, so any reader or stream may be null here.
// The source is not released, since the font never owned it.
void sfntClose(SfntFont* font)
{
    if (!font)
        return;
    // Client data goes first, while the font is still whole. The readers follow, and the streams
    // they were built on come after them.
    if (font->clientData && font->releaseClientData)
        font->releaseClientData(font->clientData);
    glyphLocationReaderRelease(font->glyphLocations);
    SfntCharacterMap& map = font->characterMap;
    if (map.variations)
        map.variations->release();
    if (map.subtable)
        map.subtable->release();
    cmapRelease(map.reader);
    metricsReaderRelease(font->horizontalMetrics);
    metricsReaderRelease(font->verticalMetrics);
    kernReaderRelease(font->kern);
    layoutCacheFree(font);
    // The same list stands in sfntPurgeTables. A stream added to the font belongs in both, or it
    // will leak here or keep its bytes there.
    TableStream* streams[] = { font->cmapStream, font->hmtxStream, font->vmtxStream, font->gsubStream, font->gposStream,
        font->gdefStream, font->vorgStream, font->kernStream, font->nameStream, font->cffStream, font->locaStream,
        font->glyfStream, font->hdmxStream, font->cvtStream, font->prepStream, font->fpgmStream, font->maxpStream };
    for (TableStream* stream : streams)
        tableStreamDestroy(stream);
    engineFree(font->allocator, font);
}

// Passes ownership of data to the font: release is called on it when it is replaced or the font is
// closed. Data set with a null release function stays the caller's to free.
void sfntSetClientData(SfntFont* font, void* data, void (*release)(void*))
{
    if (font->clientData && font->releaseClientData)
        font->releaseClientData(font->clientData);
    font->clientData = data;
    font->releaseClientData = release;
}

void* sfntGetClientData(SfntFont* font) { return font->clientData; }

// Lets go of table bytes to save memory while the font stays open. The stream objects themselves
// remain in place, and the source is told to release its own table data last.
void sfntPurgeTables(SfntFont* font)
{
    TableStream* streams[] = { font->cmapStream, font->hmtxStream, font->vmtxStream, font->gsubStream, font->gposStream,
        font->gdefStream, font->vorgStream, font->kernStream, font->nameStream, font->cffStream, font->locaStream,
        font->glyfStream, font->hdmxStream, font->cvtStream, font->prepStream, font->fpgmStream, font->maxpStream };
    for (TableStream* stream : streams) {
        // A stream whose bytes are lent out through a window keeps them until the window ends.
        if (stream && stream->windowsInUse() == 0)
            stream->purge();
    }
    font->source->releaseTableData();
}

int32_t sfntGetUnitsPerEm(const SfntFont* font) { return font ? font->unitsPerEm : 0; }

void sfntGetBoundingBox(const SfntFont* font, int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax)
{
    *xMin = font->xMin;
    *yMin = font->yMin;
    *xMax = font->xMax;
    *yMax = font->yMax;
}

void sfntGetLineMetrics(const SfntFont* font, int32_t* ascender, int32_t* descender, int32_t* lineGap)
{
    *ascender = font->ascender;
    *descender = font->descender;
    *lineGap = font->lineGap;
}

void sfntGetSubscript(const SfntFont* font, int32_t* xSize, int32_t* ySize, int32_t* xOffset, int32_t* yOffset)
{
    *xSize = font->subscriptXSize;
    *ySize = font->subscriptYSize;
    *xOffset = font->subscriptXOffset;
    *yOffset = font->subscriptYOffset;
}

void sfntGetSuperscript(const SfntFont* font, int32_t* xSize, int32_t* ySize, int32_t* xOffset, int32_t* yOffset)
{
    *xSize = font->superscriptXSize;
    *ySize = font->superscriptYSize;
    *xOffset = font->superscriptXOffset;
    *yOffset = font->superscriptYOffset;
}

void sfntGetUnderline(const SfntFont* font, int32_t* position, int32_t* thickness)
{
    *position = font->underlinePosition;
    *thickness = font->underlineThickness;
}

void sfntGetStrikeout(const SfntFont* font, int32_t* position, int32_t* size)
{
    *position = font->strikeoutPosition;
    *size = font->strikeoutSize;
}

int32_t sfntGetWeightClass(const SfntFont* font) { return font->weightClass; }
int32_t sfntGetHheaDescender(const SfntFont* font) { return font->hheaDescender; }
int32_t sfntGetHheaAscender(const SfntFont* font) { return font->hheaAscender; }
int32_t sfntGetIndexToLocFormat(const SfntFont* font) { return font->indexToLocFormat; }
// Bit 3 of the head flags asks for scaling at whole pixel sizes only.
bool sfntForcesIntegerPpem(const SfntFont* font) { return font->headFlags & 8; }

// The axis is 0 for horizontal and 1 for vertical text, as computeBaselines fills them. An index
// above 5 sets an error and gives 0, which is also a legitimate coordinate, so callers must look
// at status.
int32_t sfntGetBaseline(EngineStatus* status, const SfntFont* font, uint32_t index, bool vertical)
{
    if (index > 5) {
        setFirstError(status, 0x05AC0603);
        return 0;
    }
    return font->baselines[vertical ? 1 : 0][index];
}

void sfntGetIdeographicBounds(const SfntFont* font, int32_t* verticalBottom, int32_t* horizontalBottom, int32_t* verticalTop, int32_t* horizontalTop)
{
    *verticalBottom = font->baselines[1][BaselineIdeographicBottom];
    *horizontalBottom = font->baselines[0][BaselineIdeographicBottom];
    *verticalTop = font->baselines[1][BaselineIdeographicTop];
    *horizontalTop = font->baselines[0][BaselineIdeographicTop];
}

bool sfntNeedsSyntheticBold(const SfntFont* font) { return font->syntheticBold; }
bool sfntNeedsSyntheticItalic(const SfntFont* font) { return font->syntheticItalic; }

// Extra stroke width in font units, 3 percent of the em rounded down: 30 for an em of 1000, 61 for
// 2048.
int32_t sfntSyntheticBoldWidth(const SfntFont* font)
{
    return font->syntheticBold ? font->unitsPerEm * 3 / 100 : 0;
}

// Smaller than the width: 2 percent of the em, or 1 percent for faces with the contrast flag. An
// em of 2048 gives 40 or 20.
int32_t sfntSyntheticBoldHeight(const SfntFont* font)
{
    if (!font->syntheticBold)
        return 0;
    return font->unitsPerEm * (font->contrast ? 1 : 2) / 100;
}

uint32_t sfntGetAdvanceWidth(EngineStatus* status, SfntFont* font, uint32_t glyph)
{
    return font->horizontalMetrics ? metricsAdvance(status, font->horizontalMetrics, glyph) : 0;
}

int32_t sfntGetLeftSideBearing(EngineStatus* status, SfntFont* font, uint32_t glyph)
{
    return font->horizontalMetrics ? metricsSideBearing(status, font->horizontalMetrics, glyph) : 0;
}

// Without vertical metrics each glyph advances by a full em, whereas a font lacking horizontal
// metrics reports a width of 0.
uint32_t sfntGetAdvanceHeight(EngineStatus* status, SfntFont* font, uint32_t glyph)
{
    return font->verticalMetrics ? metricsAdvance(status, font->verticalMetrics, glyph) : uint32_t(font->unitsPerEm);
}

int32_t sfntGetTopSideBearing(EngineStatus* status, SfntFont* font, uint32_t glyph)
{
    return font->verticalMetrics ? metricsSideBearing(status, font->verticalMetrics, glyph) : 0;
}

// Tries three sources in order: the VORG table; the top of the glyph's box plus its top side
// bearing, so yMax 1500 and bearing 200 give 1700; and last the ideographic top line, which is the
// same for all glyphs.
int32_t sfntGetVerticalOrigin(EngineStatus* status, SfntFont* font, uint32_t glyph)
{
    if (font->vorgStream)
        return vorgOrigin(font->vorgStream, status, glyph);
    if (font->glyphLocations && font->verticalMetrics) {
        int32_t xMin, yMin, xMax, yMax;
        glyphBoundingBox(status, font->glyphLocations, font->indexToLocFormat != 0, glyph, &xMin, &yMin, &xMax, &yMax);
        return yMax + sfntGetTopSideBearing(status, font, glyph);
    }
    return font->baselines[0][BaselineIdeographicTop];
}

// Advance in whole pixels. A width stored in hdmx for this size wins; a negative result from the
// lookup means there is none, and the advance is scaled instead.
int32_t sfntGetDeviceAdvance(EngineStatus* status, SfntFont* font, uint32_t glyph, uint32_t pixelsPerEm)
{
    int32_t width = hdmxWidth(font->hdmxStream, glyph, pixelsPerEm);
    if (width >= 0)
        return width;
    int32_t advance = int32_t(sfntGetAdvanceWidth(status, font, glyph));
    // All three operands carry 11 fraction bits, so the result does too. An advance of 1024 at 16
    // pixels per em with 2048 units gives 16384, which is 8.0 and rounds to 8.
    int32_t scaled = fixed11MulDiv(advance << 11, int32_t(pixelsPerEm << 11), font->unitsPerEm << 11);
    return fixed11Round(scaled);
}

void sfntGetKerning(EngineStatus* status, SfntFont* font, uint32_t left, uint32_t right, int32_t* x, int32_t* y)
{
    if (!font->kern) {
        *x = 0;
        *y = 0;
        return;
    }
    kernPairValue(font->kern, status, left, right, x, y);
}

// Gives glyph 0 for a character the font does not map. Codes 32 to 127 come from the cache filled
// on opening, so 65 reads entry 33 without touching the subtable.
uint32_t sfntMapCharacter(EngineStatus* status, SfntFont* font, uint32_t code)
{
    const SfntCharacterMap& map = font->characterMap;
    if (!map.subtable)
        return 0;
    if (code >= 32 && code <= 127)
        return map.latinCache[code - 32];
    return map.subtable->map(status, code);
}

// Symbol fonts often place their characters in the private use area, so a byte-sized code with no
// glyph is retried there: 0x41 becomes 0xF041, then 0xF141, then 0xF241. If none maps, the code
// comes back unchanged and still leads to glyph 0.
uint32_t sfntResolveSymbolCode(EngineStatus* status, SfntFont* font, uint32_t code)
{
    if (code > 255 || sfntMapCharacter(status, font, code))
        return code;
    for (uint32_t high : { 0xF000u, 0xF100u, 0xF200u }) {
        if (sfntMapCharacter(status, font, code | high))
            return code | high;
    }
    return code;
}

// Gives the glyph for a character followed by a variation selector, or 0 if the font does not list
// that pair. The callback returns true to go on to the next listing and false to stop at the
// match.
uint32_t sfntMapVariation(EngineStatus* status, SfntFont* font, uint32_t code, uint32_t selector)
{
    const SfntCharacterMap& map = font->characterMap;
    if (!map.variations)
        return 0;
    uint32_t found = 0;
    map.variations->forEachListing(status, code, map.subtable, [&](const CmapVariations::Listing& listing) {
        if (listing.selector != selector)
            return true;
        found = listing.glyph;
        return false;
    });
    return found;
}

bool sfntIsSymbolFont(const SfntFont* font) { return font->characterMap.isSymbol; }
bool sfntHasCffOutlines(const SfntFont* font) { return font->cffStream; }
bool sfntHasGsub(const SfntFont* font) { return font->gsubStream; }
bool sfntHasGpos(const SfntFont* font) { return font->gposStream; }
bool sfntHasKern(const SfntFont* font) { return font->kernStream; }
// The vmtx stream is opened only after vhea passed its version check, so a vmtx table without a
// vhea counts as no vertical metrics.
bool sfntHasVerticalMetrics(const SfntFont* font) { return font->vmtxStream; }
bool sfntIsDeviceFont(const SfntFont* font) { return font->source->deviceFlag(); }

} // namespace fontengine
