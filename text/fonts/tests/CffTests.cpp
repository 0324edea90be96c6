// The CFF parser and the charstring interpreter on CFF tables assembled byte by byte.

#include "text/fonts/scaler/CffCharstring.h"
#include "text/fonts/scaler/PathSink.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace fontengine;

namespace {

using Data = std::vector<uint8_t>;

Data index(const std::vector<Data>& elements)
{
    Data b;
    b.push_back(uint8_t(elements.size() >> 8));
    b.push_back(uint8_t(elements.size()));
    if (elements.empty())
        return b;
    b.push_back(2); // offSize
    uint32_t offset = 1;
    auto offset16 = [&](uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    offset16(offset);
    for (const Data& e : elements) {
        offset += uint32_t(e.size());
        offset16(offset);
    }
    for (const Data& e : elements)
        b.insert(b.end(), e.begin(), e.end());
    return b;
}

// A DICT operand of 16 bits (28 xx xx).
Data shortInt(int32_t v) { return { 28, uint8_t(uint16_t(v) >> 8), uint8_t(v) }; }

Data concat(std::initializer_list<Data> parts)
{
    Data out;
    for (const Data& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A name-keyed CFF of the given glyph charstrings, local subroutines and extra Top DICT bytes.
Data buildCff(const std::vector<Data>& charStrings, const std::vector<Data>& subrs = {}, const Data& topExtra = {},
    const Data& privateExtra = {}, uint8_t major = 1, int names = 1)
{
    Data header = { major, 0, 4, 2 };
    std::vector<Data> nameList(size_t(names), Data { 'T' });
    Data nameIndex = index(nameList);
    Data stringIndex = index({});
    Data globalSubrs = index({});
    Data privateDict = concat({ privateExtra, subrs.empty() ? Data {} : concat({ shortInt(0), { 19 } }) });
    // Offsets depend on the Top DICT's size, which uses fixed-size operands.
    auto topDict = [&](uint32_t charStringsOffset, uint32_t privateOffset) {
        return concat({ topExtra, shortInt(int32_t(charStringsOffset)), { 17 }, shortInt(int32_t(privateDict.size())),
            shortInt(int32_t(privateOffset)), { 18 } });
    };
    Data provisional = index({ topDict(0, 0) });
    uint32_t charStringsOffset = uint32_t(header.size() + nameIndex.size() + provisional.size() + stringIndex.size() + globalSubrs.size());
    Data charStringIndex = index(charStrings);
    uint32_t privateOffset = charStringsOffset + uint32_t(charStringIndex.size());
    if (!subrs.empty()) {
        // The Subrs operand counts from the Private DICT's start: right after it.
        privateDict = concat({ privateExtra, shortInt(int32_t(privateExtra.size() + 4)), { 19 } });
    }
    Data top = index({ topDict(charStringsOffset, privateOffset) });
    return concat({ header, nameIndex, top, stringIndex, globalSubrs, charStringIndex, privateDict, index(subrs) });
}

struct OpenedCff {
    Data bytes;
    EngineStatus status { 0 };
    TableStream* stream { nullptr };
    CffFont* font { nullptr };
    explicit OpenedCff(Data data)
        : bytes(std::move(data))
    {
        stream = memoryStreamCreate(plainEngineAllocator(), &status, bytes.data(), int64_t(bytes.size()));
        font = cffFontOpen(plainEngineAllocator(), &status, stream);
    }
    ~OpenedCff()
    {
        cffFontClose(font);
        stream->destroy();
    }
    // Runs glyph g into a path sink of cubics; gives the status.
    EngineStatus run(uint32_t glyph, GlyphOutline& outline, Fixed16_16* width)
    {
        status = 0;
        PathSink sink;
        sink.init(plainEngineAllocator(), &status);
        sink.reset(&outline, CurveCubics);
        CffOutlineBuilder builder;
        CffDeviceMapping mapping { { 0x40000000, 0, 0, 0x40000000 }, 0, 0x10000, 0, 0x10000, 0x10000, 0, 0, 0x10000, nullptr, 0, 0, false };
        builder.begin(&sink, PathPoint { 0, 0 }, mapping);
        uint64_t start, length;
        cffIndexElement(font, font->charStrings, glyph, &start, &length);
        cffRunCharstring(font, start, length, builder, width);
        sink.finish(plainEngineAllocator());
        sink.release();
        return status;
    }
};

const Data square = { 139 + 10, 139 + 20, 21, 139 + 50, 6, 139 + 50, 7, 0xFB, 0x1E /* -158 */, 6, 14 };

} // namespace

TEST(FontsCff, HeaderAndNameIndexAreChecked)
{
    EXPECT_EQ(OpenedCff(buildCff({ square })).status, 0);
    EXPECT_EQ(OpenedCff(buildCff({ square }, {}, {}, {}, 2)).status, 0x00D02D07);
    EXPECT_EQ(OpenedCff(buildCff({ square }, {}, {}, {}, 1, 2)).status, 0x00D92D07);
}

TEST(FontsCff, DictNumbers)
{
    // UniqueID (13) takes an integer; ItalicAngle (12 2) a 16.16; FontMatrix (12 7) six 2.30.
    OpenedCff shortValue(buildCff({ square }, {}, { 28, 0xFF, 0x38, 13 }));
    ASSERT_NE(shortValue.font, nullptr);
    EXPECT_EQ(shortValue.font->uniqueId, -200);
    OpenedCff exponent(buildCff({ square }, {}, { 30, 0x1B, 0x3F, 12, 2 }));
    ASSERT_NE(exponent.font, nullptr);
    EXPECT_EQ(exponent.font->italicAngle, 1000 << 16);
    // 0.001 0 0 0.001 0 0 FontMatrix: the real 0.001 is a 2.30 number.
    Data matrix = { 30, 0x0A, 0x00, 0x1F, 139, 139, 30, 0x0A, 0x00, 0x1F, 139, 139, 12, 7 };
    OpenedCff small(buildCff({ square }, {}, matrix));
    ASSERT_NE(small.font, nullptr);
    EXPECT_EQ(small.font->fontMatrix[0], 1073742);
    OpenedCff large(buildCff({ square }, {}, { 30, 0x40, 0x00, 0x0A, 0x5F, 13 }));
    ASSERT_NE(large.font, nullptr);
    EXPECT_EQ(large.font->uniqueId, 40001);
    OpenedCff misplacedMinus(buildCff({ square }, {}, { 30, 0x1E, 0x3F, 12, 2 }));
    EXPECT_EQ(misplacedMinus.status, 0x02DF2D07);
}

TEST(FontsCff, BlueArraysKeepTheirFirstOperands)
{
    Data fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.push_back(139 + 2);
    fifteen.push_back(6);
    OpenedCff many(buildCff({ square }, {}, {}, fifteen));
    ASSERT_NE(many.font, nullptr);
    EXPECT_EQ(many.font->blueValues.count, 14);
    EXPECT_EQ(many.font->blueValues.values[13], 28 << 16);
    Data thirteen(fifteen.begin() + 2, fifteen.end());
    OpenedCff odd(buildCff({ square }, {}, {}, thirteen));
    ASSERT_NE(odd.font, nullptr);
    EXPECT_EQ(odd.font->blueValues.count, 12);
}

TEST(FontsCff, CharstringsRunIntoOutlines)
{
    OpenedCff cff(buildCff({ square, { 139 + 10, 139 + 20, 21, 139 + 50, 6 }, { 139 + 1, 139 + 2, 139 + 3, 139 + 4, 14 }, { 139 + 44, 14 } }));
    ASSERT_NE(cff.font, nullptr);
    GlyphOutline outline {};
    Fixed16_16 width = 0;
    ASSERT_EQ(cff.run(0, outline, &width), 0);
    EXPECT_EQ(outline.moveCount, 1u);
    EXPECT_EQ(outline.lineCount, 4u); // three lines and the closing one
    // A charstring without endchar ends as if it had one.
    EXPECT_EQ(cff.run(1, outline, &width), 0);
    EXPECT_EQ(outline.lineCount, 2u);
    // endchar with four operands (the accented-character form) is refused.
    EXPECT_EQ(cff.run(2, outline, &width), 0x054B2C0F);
    // endchar with one operand sets the width only.
    EXPECT_EQ(cff.run(3, outline, &width), 0);
    EXPECT_EQ(width, 44 << 16);
    EXPECT_EQ(outline.wordCount, 0u);
    std::free(outline.path);
}

TEST(FontsCff, SubroutineNestingAndHintMasks)
{
    // Subroutine 0 (number -107 with the bias) calls itself: the call at depth 10 fails.
    Data recursive = { 139 - 107, 10 };
    // Two stems, then a hintmask with one mask byte, a second hintmask with stray operands
    // that still consumes its byte, then a move and a line.
    Data masked = { 139, 139 + 10, 139 + 50, 139 + 10, 1, 19, 0xC0, 139 + 5, 19, 0x80, 139 + 10, 139 + 10, 21, 139 + 20, 6, 14 };
    OpenedCff cff(buildCff({ { 139 - 107, 10, 14 }, masked }, { recursive }));
    ASSERT_NE(cff.font, nullptr) << std::hex << cff.status;
    GlyphOutline outline {};
    Fixed16_16 width = 0;
    EXPECT_EQ(cff.run(0, outline, &width), 0x031F2C0F);
    EXPECT_EQ(cff.run(1, outline, &width), 0);
    EXPECT_EQ(outline.moveCount, 1u);
    EXPECT_EQ(outline.lineCount, 2u);
    // The stem operator had an even count of operands: no width, the default stays.
    EXPECT_EQ(width, 0);
    std::free(outline.path);
}

namespace {

// A CID-keyed CFF: ROS, an FDArray of one or two font DICTs with their Private DICTs, and an
// FDSelect of the given bytes (its format first). cidFontType is written as given.
Data buildCidCff(const std::vector<Data>& charStrings, const Data& fdSelect, int fontDicts, int cidFontType = 0)
{
    Data header = { 1, 0, 4, 2 };
    Data nameIndex = index({ Data { 'C' } });
    Data stringIndex = index({ Data { 'A', 'd', 'o', 'b', 'e' }, Data { 'I', 'd' } });
    Data globalSubrs = index({});
    Data charStringIndex = index(charStrings);
    // Private DICTs: defaultWidthX 300 or 600, so the selected font DICT shows in the width.
    std::vector<Data> privates;
    for (int i = 0; i < fontDicts; ++i)
        privates.push_back(concat({ shortInt(300 * (i + 1)), { 20 } }));
    auto fontDict = [&](uint32_t privateOffset, size_t size) { return concat({ shortInt(int32_t(size)), shortInt(int32_t(privateOffset)), { 18 } }); };
    auto fdArrayFor = [&](uint32_t privateBase) {
        std::vector<Data> dicts;
        uint32_t offset = privateBase;
        for (int i = 0; i < fontDicts; ++i) {
            dicts.push_back(fontDict(offset, privates[size_t(i)].size()));
            offset += uint32_t(privates[size_t(i)].size());
        }
        return index(dicts);
    };
    auto topDict = [&](uint32_t charStringsOffset, uint32_t fdSelectOffset, uint32_t fdArrayOffset) {
        return concat({ shortInt(391), shortInt(392), shortInt(0), { 12, 30 }, shortInt(cidFontType), { 12, 33 },
            shortInt(int32_t(charStringsOffset)), { 17 }, shortInt(int32_t(fdSelectOffset)), { 12, 37 },
            shortInt(int32_t(fdArrayOffset)), { 12, 36 } });
    };
    size_t topSize = index({ topDict(0, 0, 0) }).size();
    uint32_t charStringsOffset = uint32_t(header.size() + nameIndex.size() + topSize + stringIndex.size() + globalSubrs.size());
    uint32_t fdSelectOffset = charStringsOffset + uint32_t(charStringIndex.size());
    uint32_t fdArrayOffset = fdSelectOffset + uint32_t(fdSelect.size());
    uint32_t privateBase = fdArrayOffset + uint32_t(fdArrayFor(0).size());
    Data out = concat({ header, nameIndex, index({ topDict(charStringsOffset, fdSelectOffset, fdArrayOffset) }), stringIndex, globalSubrs,
        charStringIndex, fdSelect, fdArrayFor(privateBase) });
    for (const Data& p : privates)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(FontsCff, CidKeyedFontsSelectTheirFontDicts)
{
    // Glyphs 0 and 1 in font DICT 0, glyph 2 in font DICT 1 (format 3: two ranges and a sentinel).
    Data ranges = { 3, 0, 2, 0, 0, 0, 0, 2, 1, 0, 3 };
    OpenedCff cff(buildCidCff({ square, square, square }, ranges, 2));
    ASSERT_NE(cff.font, nullptr) << std::hex << cff.status;
    EXPECT_TRUE(cff.font->isCidKeyed);
    EXPECT_EQ(cff.font->fdArray.count, 2u);
    GlyphOutline outline {};
    Fixed16_16 width = 0;
    for (uint32_t glyph : { 0u, 2u, 1u }) {
        cff.status = 0;
        EXPECT_EQ(cffSelectFontDict(cff.font, glyph), 1) << glyph;
        EXPECT_EQ(cff.run(glyph, outline, &width), 0);
        EXPECT_EQ(width, (glyph == 2 ? 600 : 300) << 16) << glyph;
    }
    // The same font DICT again: nothing to change.
    EXPECT_EQ(cffSelectFontDict(cff.font, 0), 0);
    std::free(outline.path);

    // Format 0: one byte per glyph.
    OpenedCff byteFormat(buildCidCff({ square, square }, { 0, 1, 0 }, 2));
    ASSERT_NE(byteFormat.font, nullptr);
    cffSelectFontDict(byteFormat.font, 0);
    EXPECT_EQ(byteFormat.font->defaultWidthX, 600 << 16);

    struct Case {
        Data fdSelect;
        int fontDicts;
        int cidFontType;
        EngineStatus openStatus;
        EngineStatus selectStatus;
    };
    const Case cases[] = {
        { ranges, 0, 0, 0x00FF2D07, 0 }, // an empty FDArray
        { ranges, 2, 1, 0x03A52D07, 0 }, // CIDFontType other than 0
        { { 4, 0, 0 }, 2, 0, 0, 0x016D2D07 }, // an FDSelect format the engine does not read
        { { 3, 0, 1, 0, 1, 0, 0, 2 }, 2, 0, 0, 0x01662D07 }, // glyph 0 before the first range
    };
    for (const Case& c : cases) {
        OpenedCff bad(buildCidCff({ square, square, square }, c.fdSelect, c.fontDicts, c.cidFontType));
        EXPECT_EQ(bad.status, c.openStatus);
        if (!bad.font)
            continue;
        bad.status = 0;
        cffSelectFontDict(bad.font, 0);
        EXPECT_EQ(bad.status, c.selectStatus);
    }
}

#include "text/fonts/scaler/GlyphScaler.h"
#include "text/fonts/tests/FontTestSupport.h"

TEST(FontsCffHinting, BaselineAndXHeightLandOnPixels)
{
    using namespace fontengine::testing;
    GLIMT_REQUIRE_FONT(latinModernPath);
    OpenedFont opened(readFile(latinModernPath));
    ASSERT_NE(opened.font, nullptr);
    EngineStatus status = 0;
    GlyphScaler* hinted = scalerOpen(plainEngineAllocator(), &status, opened.font, plainEngineAllocator(), AntialiasGray, ScalerHinting);
    GlyphScaler* plain = scalerOpen(plainEngineAllocator(), &status, opened.font, plainEngineAllocator(), AntialiasGray, 0);
    ASSERT_NE(hinted, nullptr);
    GlyphOutline outline {};
    int unhintedOnGrid = 0, hintedOnGrid = 0, edges = 0;
    for (int ppem : { 11, 12, 13, 15, 17, 19 }) {
        GlyphTransform transform { ppem << 16, 0, 0, ppem << 16, 0, 0 };
        for (char c : std::string("xzvwuncrsmo")) {
            uint32_t glyph = sfntMapCharacter(&status, opened.font, uint32_t(c));
            for (GlyphScaler* scaler : { hinted, plain }) {
                scalerGetOutline(scaler, &status, glyph, transform, outline);
                ASSERT_EQ(status, 0);
                bool onGrid = (outline.yMin & 0xFFFF) == 0 && (outline.yMax & 0xFFFF) == 0;
                (scaler == hinted ? hintedOnGrid : unhintedOnGrid) += onGrid;
            }
            ++edges;
        }
    }
    // Hinted, the baseline and the x-height (overshoots suppressed at these sizes) are whole
    // pixels; unhinted they rarely are.
    EXPECT_EQ(hintedOnGrid, edges);
    EXPECT_LT(unhintedOnGrid, edges / 4);
    std::free(outline.path);
    scalerClose(hinted);
    scalerClose(plain);
}
