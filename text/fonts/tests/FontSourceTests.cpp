// Font sources, table streams and the sfnt font object on fonts assembled byte by byte.

#include "text/fonts/tests/FontTestSupport.h"

#include <gtest/gtest.h>
#include <map>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// A growing buffer written in the big-endian order of sfnt files. The writers return the buffer so
// calls can be chained, and being a vector it can be handed directly to the sources and streams.
struct Bytes : std::vector<uint8_t> {
    // Keeps the low 8 bits, so the wider writers can pass shifted values unmasked: u16(0x1234)
    // appends 0x12, then 0x34.
    Bytes& u8(uint32_t v)
    {
        push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& zeros(size_t n)
    {
        insert(end(), n, 0);
        return *this;
    }
};

// An sfnt file of the given tables, in tag order.
std::vector<uint8_t> sfnt(const std::map<std::string, Bytes>& tables)
{
    // The map sorts tags bytewise, which is the order the directory needs: "OS/2" comes before
    // "cmap" because capitals sort first. The search fields and the checksums are written as zero.
    Bytes file;
    file.u32(0x00010000).u16(uint32_t(tables.size())).u16(0).u16(0).u16(0);
    // Table data starts after the 12-byte header and one 16-byte entry for each table, so at 28
    // for a single table.
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    for (const auto& [tag, data] : tables) {
        file.u8(tag[0]).u8(tag[1]).u8(tag[2]).u8(tag[3]).u32(0).u32(offset).u32(uint32_t(data.size()));
        // The directory holds the true length, while the offset advances by the length rounded up
        // to 4: a 54-byte head table takes 56 bytes.
        offset += uint32_t((data.size() + 3) & ~size_t(3));
    }
    for (const auto& [tag, data] : tables) {
        file.insert(file.end(), data.begin(), data.end());
        // Must pad by the same rounding as the offsets above, or the tables that follow would not
        // lie where the directory says.
        file.zeros(((data.size() + 3) & ~size_t(3)) - data.size());
    }
    return file;
}

// Builds the 54 bytes of a head table. Just the em size and the style bits vary between tests; bit
// 0 of macStyle marks a bold face.
Bytes head(uint32_t unitsPerEm, uint32_t macStyle = 0)
{
    Bytes b;
    b.u32(0x00010000).u32(0).u32(0).u32(0x5F0F3CF5).u16(0).u16(unitsPerEm).zeros(16);
    b.u16(0).u16(0).u16(500).u16(700).u16(macStyle).u16(3).u16(2).u16(0).u16(0);
    return b;
}

// A cmap of format 4 subtables under the given (platform, encoding) records; each subtable
// maps its segments with idDelta.
struct SourceSegment {
    // Both ends are inclusive, and the delta is added to the code modulo 65536: { 0x41, 0x43, -64
    // } gives glyphs 1, 2 and 3.
    uint32_t start, end;
    int32_t delta;
};

// Writes the segments as they come, so callers list them in ascending order and finish with
// 0xFFFF, whose delta of 1 wraps to glyph 0. The length is 14 header bytes, 2 of padding and four
// 2-byte arrays.
Bytes format4(const std::vector<SourceSegment>& segments)
{
    uint32_t count = uint32_t(segments.size());
    Bytes b;
    b.u16(4).u16(16 + 8 * count).u16(0).u16(2 * count).u16(0).u16(0).u16(0);
    for (const SourceSegment& s : segments)
        b.u16(s.end);
    // The format wants this padding word between the end codes and the start codes.
    b.u16(0);
    for (const SourceSegment& s : segments)
        b.u16(s.start);
    // Negative deltas are stored in two's complement: -64 becomes 0xFFC0, and 0x41 + 0xFFC0 wraps
    // to 1.
    for (const SourceSegment& s : segments)
        b.u16(uint32_t(s.delta) & 0xFFFF);
    // Zero range offsets mean the glyph comes from the delta alone, with no glyph array behind the
    // segments.
    for (size_t i = 0; i < segments.size(); ++i)
        b.u16(0);
    return b;
}

// Takes a list rather than a map, so that the same platform and encoding can appear twice.
// Subtable offsets count from the start of this table, the first lying after 4 bytes and 8 for
// each record.
Bytes cmap(const std::vector<std::pair<std::pair<uint32_t, uint32_t>, Bytes>>& records)
{
    Bytes b;
    b.u16(0).u16(uint32_t(records.size()));
    uint32_t offset = 4 + 8 * uint32_t(records.size());
    for (const auto& record : records) {
        b.u16(record.first.first).u16(record.first.second).u32(offset);
        offset += uint32_t(record.second.size());
    }
    for (const auto& record : records)
        b.insert(b.end(), record.second.begin(), record.second.end());
    return b;
}

Bytes simpleCmap() { return cmap({ { { 3, 1 }, format4({ { 0x41, 0x43, -64 }, { 0xFFFF, 0xFFFF, 1 } }) } }); }

} // namespace

TEST(FontsFontSource, EmptyFileAndCollections)
{
    EngineStatus status = 0;
    Bytes empty;
    empty.u32(0x00010000).u16(0).zeros(6);
    uint32_t faces = 0;
    FontSource* source = memorySourceCreate(plainEngineAllocator(), &status, empty.data(), empty.size(), 0, &faces);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(faces, 1u);
    // A table that is not there gives no stream, but it is not an error: the status stays 0.
    EXPECT_EQ(tableStreamOpen(plainEngineAllocator(), &status, source, 0, makeTag('h', 'e', 'a', 'd')), nullptr);
    EXPECT_EQ(status, 0);
    source->destroy();

    Bytes noFaces;
    noFaces.u32(makeTag('t', 't', 'c', 'f')).u32(0x00010000).u32(0);
    // Unlike a plain file without tables, a collection that counts no faces is refused. The face
    // count is optional, and null is passed for it here.
    EXPECT_EQ(memorySourceCreate(plainEngineAllocator(), &status, noFaces.data(), noFaces.size(), 0, nullptr), nullptr);
    EXPECT_EQ(status, 0x00C80A07);

    // A collection of one face: face 1 has no tables.
    std::vector<uint8_t> face = sfnt({ { "head", head(1000) } });
    Bytes collection;
    // The collection header is 12 bytes plus one 4-byte face offset, so the face starts at byte
    // 16. Its single table then moves from 28 to 44, which the patch below makes by adding 16 to
    // the last byte of the big-endian offset.
    collection.u32(makeTag('t', 't', 'c', 'f')).u32(0x00010000).u32(1).u32(16);
    for (size_t i = 0; i < face.size(); ++i)
        collection.u8(face[i]);
    // The directory's table offsets count from the start of the collection file.
    collection[16 + 12 + 8 + 3] += 16;
    // Clears the error kept from the refused collection, since statuses stick.
    status = 0;
    source = memorySourceCreate(plainEngineAllocator(), &status, collection.data(), collection.size(), 0, &faces);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(faces, 1u);
    EXPECT_TRUE(source->hasTable(&status, 0, makeTag('h', 'e', 'a', 'd')));
    EXPECT_FALSE(source->hasTable(&status, 1, makeTag('h', 'e', 'a', 'd')));
    source->destroy();
}

TEST(FontsTableStream, ReadsAndWindowsStayWithinTheTable)
{
    Bytes table;
    table.zeros(100);
    EngineStatus status = 0;
    TableStream* stream = memoryStreamCreate(plainEngineAllocator(), &status, table.data(), int64_t(table.size()));
    ASSERT_NE(stream, nullptr);
    // Two bytes at 98 are the last that fit in 100; at 99 the second byte would lie outside.
    stream->readU16(&status, 98);
    EXPECT_EQ(status, 0);
    stream->readU16(&status, 99);
    EXPECT_EQ(status, 0x00940206);

    struct Case {
        uint64_t offset;
        uint64_t granted;
        EngineStatus status;
    };
    // With no length asked for, a window takes the rest of the table: 90 bytes from offset 10.
    // Starting exactly at the end gives an empty window without an error, and starting one byte
    // later is an error.
    for (const Case& c : { Case { 10, 90, 0 }, Case { 100, 0, 0 }, Case { 101, 0, 0x01450206 } }) {
        status = 0;
        TableWindow window;
        window.offset = c.offset;
        stream->getBytes(&status, window);
        EXPECT_EQ(window.length, c.granted) << c.offset;
        EXPECT_EQ(status, c.status) << c.offset;
        EXPECT_EQ(window.pointer == nullptr, c.granted == 0);
        stream->releaseBytes(window);
    }
    // Each window was given back, the empty and the failed one included, so none may still be
    // counted.
    EXPECT_EQ(stream->windowsInUse(), 0);
    stream->destroy();
    EXPECT_EQ(memoryStreamCreate(plainEngineAllocator(), &status, table.data(), -1), nullptr);
}

TEST(FontsSfntFont, DefaultsWithoutOs2AndHhea)
{
    struct Case {
        uint32_t unitsPerEm;
        int32_t ascender, descender, lineGap, xHeight, capHeight;
    };
    // The second row is the first scaled to its em and rounded to nearest: 1333 * 1000 / 2048 is
    // 650.9, hence 651, and -558 becomes -272.
    for (const Case& c : { Case { 2048, 1481, -558, 410, 897, 1333 }, Case { 1000, 723, -272, 200, 438, 651 } }) {
        OpenedFont opened(sfnt({ { "head", head(c.unitsPerEm) }, { "cmap", simpleCmap() } }));
        ASSERT_NE(opened.font, nullptr) << std::hex << opened.status;
        SfntFont* font = opened.font;
        int32_t a, d, g;
        sfntGetLineMetrics(font, &a, &d, &g);
        EXPECT_EQ(a, c.ascender);
        EXPECT_EQ(d, c.descender);
        EXPECT_EQ(g, c.lineGap);
        EXPECT_EQ(font->xHeight, c.xHeight);
        EXPECT_EQ(font->capHeight, c.capHeight);
        // Without an OS/2 table the weight is reported as unknown by -1.
        EXPECT_EQ(sfntGetWeightClass(font), -1);
        if (c.unitsPerEm == 2048) {
            int32_t xs, ys, xo, yo;
            sfntGetSubscript(font, &xs, &ys, &xo, &yo);
            EXPECT_EQ(std::vector<int32_t>({ xs, ys, xo, yo }), std::vector<int32_t>({ 1229, 1331, 0, 154 }));
            sfntGetSuperscript(font, &xs, &ys, &xo, &yo);
            EXPECT_EQ(std::vector<int32_t>({ xs, ys, xo, yo }), std::vector<int32_t>({ 1229, 1331, 0, 717 }));
            int32_t position, size;
            sfntGetStrikeout(font, &position, &size);
            EXPECT_EQ(position, 537);
            EXPECT_EQ(size, 102);
            sfntGetUnderline(font, &position, &size);
            EXPECT_EQ(position, -153);
            EXPECT_EQ(size, 102);
        }
        // Without BASE: ascender, centre (rounded toward zero), descender, 0, ascender, descender;
        // the vertical axis the same minus the descender.
        EngineStatus status = 0;
        std::vector<int32_t> horizontal, vertical;
        // For the 2048 em the horizontal centre is (1481 - 558) / 2 = 461 and the vertical one
        // 2039 / 2 = 1019, both cut toward zero.
        for (uint32_t i = 0; i < 6; ++i) {
            horizontal.push_back(sfntGetBaseline(&status, font, i, false));
            vertical.push_back(sfntGetBaseline(&status, font, i, true));
        }
        EXPECT_EQ(horizontal, std::vector<int32_t>({ a, (a + d) / 2, d, 0, a, d }));
        EXPECT_EQ(vertical, std::vector<int32_t>({ a - d, (a - d + 0) / 2, 0, -d, a - d, 0 }));
        // Indexes run from 0 to 5. The status was still 0 before this call, or the first error
        // would have hidden the one expected here.
        sfntGetBaseline(&status, font, 6, false);
        EXPECT_EQ(status, 0x05AC0603);
    }
}

TEST(FontsSfntFont, TypographicDescenderStoredPositive)
{
    Bytes os2;
    // The 66 zeros after the version put the typographic ascender at byte 68, followed by the
    // descender and the line gap. The descender is written as +200, and the font must turn it into
    // -200.
    os2.u16(1).zeros(66).u16(800).u16(200).u16(90).zeros(14);
    Bytes hhea;
    // Its ascender and descender differ from the OS/2 values, so the expected 800 and -200 show
    // which table wins.
    hhea.u32(0x00010000).u16(900).u16(uint32_t(-250) & 0xFFFF).u16(0).zeros(24).u16(0);
    OpenedFont opened(sfnt({ { "head", head(1000) }, { "cmap", simpleCmap() }, { "OS/2", os2 }, { "hhea", hhea } }));
    ASSERT_NE(opened.font, nullptr) << std::hex << opened.status;
    int32_t a, d, g;
    sfntGetLineMetrics(opened.font, &a, &d, &g);
    EXPECT_EQ(a, 800);
    EXPECT_EQ(d, -200);
    // A version 1 table keeps the default x-height.
    EXPECT_EQ(opened.font->xHeight, 438);
}

TEST(FontsSfntFont, CharacterMapSelection)
{
    // The second (3, 1) record wins; format 4 Latin ranges and a wrapping delta.
    Bytes first = format4({ { 0x41, 0x41, 1 }, { 0xFFFF, 0xFFFF, 1 } });
    // Glyphs tell the two records apart: 0x41 gives 65 - 29 = 36 here, but 66 through the first
    // record. At 0xFFF0 the delta of 100 wraps past 65536 to 0x54.
    Bytes second = format4({ { 0x0D, 0x0D, 1 }, { 0x20, 0xFF, -29 }, { 0x100, 0x17F, 5 }, { 0xFFF0, 0xFFF0, 100 }, { 0xFFFF, 0xFFFF, 1 } });
    OpenedFont opened(sfnt({ { "head", head(1000) }, { "cmap", cmap({ { { 3, 1 }, first }, { { 3, 1 }, second } }) } }));
    ASSERT_NE(opened.font, nullptr);
    EngineStatus status = 0;
    EXPECT_EQ(sfntMapCharacter(&status, opened.font, 0x41), 36u);
    EXPECT_EQ(sfntMapCharacter(&status, opened.font, 0xE9), 0xE9u - 29);
    EXPECT_EQ(sfntMapCharacter(&status, opened.font, 0x120), 0x125u);
    EXPECT_EQ(sfntMapCharacter(&status, opened.font, 0xFFF0), 0x54u);
    // 0x1F falls in the gap between two segments, so it has no glyph.
    EXPECT_EQ(sfntMapCharacter(&status, opened.font, 0x1F), 0u);
    EXPECT_FALSE(sfntIsSymbolFont(opened.font));

    // A symbol font maps its codes from 0xF000 up.
    OpenedFont symbol(sfnt({ { "head", head(1000) }, { "cmap", cmap({ { { 3, 0 }, format4({ { 0xF041, 0xF041, 5 }, { 0xFFFF, 0xFFFF, 1 } }) } }) } }));
    ASSERT_NE(symbol.font, nullptr);
    EXPECT_TRUE(sfntIsSymbolFont(symbol.font));
    // 0x41 is moved to 0xF041 because that code has a glyph. A code with no glyph in the symbol
    // range, such as 0x42, comes back unchanged.
    EXPECT_EQ(sfntResolveSymbolCode(&status, symbol.font, 0x41), 0xF041u);
    EXPECT_EQ(sfntResolveSymbolCode(&status, symbol.font, 0x42), 0x42u);
    EXPECT_EQ(sfntResolveSymbolCode(&status, symbol.font, 0x141), 0x141u);

    // A preferred record of a format the engine does not read fails the open.
    Bytes format13;
    // The subtable is well formed, 16 header bytes and one 12-byte group making its length of 28,
    // so the failure comes from the format number.
    format13.u16(13).u16(0).u32(28).u32(0).u32(1).u32(0x41).u32(0x41).u32(3);
    OpenedFont unreadable(sfnt({ { "head", head(1000) }, { "cmap", cmap({ { { 3, 10 }, format13 } }) } }));
    EXPECT_EQ(unreadable.font, nullptr);
    EXPECT_EQ(unreadable.status, 0x023B0504);
}

TEST(FontsSfntFont, MetricsAndKernTables)
{
    Bytes hhea;
    // The final 3 is the number of full advance and bearing pairs in hmtx.
    hhea.u32(0x00010000).u16(800).u16(uint32_t(-200) & 0xFFFF).u16(0).zeros(24).u16(3);
    Bytes hmtx;
    // Three pairs for glyphs 0 to 2, then bare bearings from glyph 3 on. Glyph 10 therefore
    // repeats the last advance, 700, and has bearing 100 + (10 - 3) = 107.
    hmtx.u16(500).u16(10).u16(600).u16(20).u16(700).u16(30);
    for (int i = 0; i < 10; ++i)
        hmtx.u16(100 + i);
    // Two format 0 subtables listing the pair (4, 5), and one of minimum values (coverage 3).
    Bytes kern;
    kern.u16(0).u16(3);
    // Each subtable is 20 bytes: a 6-byte header, 8 bytes of counts and one 6-byte pair.
    for (int32_t value : { -30, -12 })
        kern.u16(0).u16(6 + 8 + 6).u16(0x0001).u16(1).u16(12).u16(0).u16(0).u16(4).u16(5).u16(uint32_t(value) & 0xFFFF);
    kern.u16(0).u16(6 + 8 + 6).u16(0x0003).u16(1).u16(12).u16(0).u16(0).u16(4).u16(6).u16(99);
    OpenedFont opened(sfnt({ { "head", head(1000) }, { "cmap", simpleCmap() }, { "hhea", hhea }, { "hmtx", hmtx }, { "kern", kern } }));
    ASSERT_NE(opened.font, nullptr) << std::hex << opened.status;
    EngineStatus status = 0;
    EXPECT_EQ(sfntGetAdvanceWidth(&status, opened.font, 1), 600u);
    EXPECT_EQ(sfntGetAdvanceWidth(&status, opened.font, 10), 700u);
    EXPECT_EQ(sfntGetLeftSideBearing(&status, opened.font, 10), 107);
    EXPECT_EQ(sfntGetAdvanceHeight(&status, opened.font, 10), 1000u);
    // At 12 pixels per em, 700 * 12 / 1000 is 8.4, which rounds to 8.
    EXPECT_EQ(sfntGetDeviceAdvance(&status, opened.font, 2, 12), 8);
    int32_t x, y;
    sfntGetKerning(&status, opened.font, 4, 5, &x, &y);
    // Values from both ordinary subtables add up: -30 - 12 = -42.
    EXPECT_EQ(x, -42);
    sfntGetKerning(&status, opened.font, 4, 6, &x, &y);
    // The pair (4, 6) is listed in the minimum subtable alone, and its 99 must not be taken as
    // kerning.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(status, 0);
}

TEST(FontsSfntFont, StyleRequestAndSyntheticBold)
{
    // Asks for bold and italic together; whatever the face lacks is to be synthesised.
    SfntStyleRequest bold { nullptr, 0, 1, 1 };
    std::vector<uint8_t> bytes = sfnt({ { "head", head(1000, 1) }, { "cmap", simpleCmap() } });
    EngineStatus status = 0;
    FontSource* source = memorySourceCreate(plainEngineAllocator(), &status, bytes.data(), bytes.size(), 0, nullptr);
    SfntFont* font = sfntOpenStyled(plainEngineAllocator(), &status, source, 0, &bold);
    ASSERT_NE(font, nullptr);
    // The face is bold already: no synthetic bold, but synthetic italic.
    EXPECT_FALSE(sfntNeedsSyntheticBold(font));
    EXPECT_TRUE(sfntNeedsSyntheticItalic(font));
    EXPECT_EQ(sfntSyntheticBoldWidth(font), 0);
    sfntClose(font);
    std::vector<uint8_t> regular = sfnt({ { "head", head(1000, 0) }, { "cmap", simpleCmap() } });
    FontSource* regularSource = memorySourceCreate(plainEngineAllocator(), &status, regular.data(), regular.size(), 0, nullptr);
    font = sfntOpenStyled(plainEngineAllocator(), &status, regularSource, 0, &bold);
    ASSERT_NE(font, nullptr);
    // For a regular face of 1000 units, the emboldening is 30 units across and 20 down.
    EXPECT_EQ(sfntSyntheticBoldWidth(font), 30);
    EXPECT_EQ(sfntSyntheticBoldHeight(font), 20);
    sfntClose(font);
    // Closing a font leaves its source alive, so the sources are destroyed separately, after the
    // fonts that read from them.
    regularSource->destroy();
    source->destroy();
}

TEST(FontsBuiltinNotdefFont, OpensAsACffFontOfOneGlyphThatMapsNothing)
{
    const std::vector<uint8_t>& data = builtinNotdefFontData();
    // The exact sizes here and for the CFF table catch any accidental change to the built-in
    // bytes.
    EXPECT_EQ(data.size(), 724u);
    EngineStatus status = 0;
    FontSource* source = builtinNotdefSourceCreate(plainEngineAllocator(), &status);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->tableLength(&status, 0, makeTag('C', 'F', 'F', ' ')), 217u);
    SfntFont* font = sfntOpen(plainEngineAllocator(), &status, source, 0);
    ASSERT_NE(font, nullptr) << std::hex << status;
    EXPECT_TRUE(sfntHasCffOutlines(font));
    EXPECT_EQ(sfntGetUnitsPerEm(font), 1000);
    EXPECT_TRUE(sfntHasVerticalMetrics(font));
    // Latin, Japanese and the last 16-bit code all fall back to glyph 0, with no error in the
    // status.
    for (uint32_t code : { 0x20u, 0x41u, 0x3042u, 0xFFFFu })
        EXPECT_EQ(sfntMapCharacter(&status, font, code), 0u);
    EXPECT_EQ(sfntGetAdvanceWidth(&status, font, 0), 500u);
    EXPECT_EQ(sfntGetVerticalOrigin(&status, font, 0), 700);
    // These differ from the 438 and 651 that another 1000-unit font gets by default, so the em
    // size alone does not settle them.
    EXPECT_EQ(font->xHeight, 395);
    EXPECT_EQ(font->capHeight, 615);
    EXPECT_EQ(status, 0);
    sfntClose(font);
    source->destroy();

    // With an error already in the status, creation does nothing and returns null, so a chain of
    // calls can be checked once at its end.
    status = 0x00480507;
    EXPECT_EQ(builtinNotdefSourceCreate(plainEngineAllocator(), &status), nullptr);
}
