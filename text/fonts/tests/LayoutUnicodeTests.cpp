// Unicode properties and language tags: the generated Unicode 7.0 tables against the rows their
// generator writes and against Python's unicodedata, and the computed values, compositions,
// UTF-16 decoding and language lookups.

#include "text/fonts/engine/EngineTypes.h"
#include "text/fonts/layout/UnicodeProperties.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace fontengine;

namespace {

// Upper and lower hold up to three code points, of which only the first upperCount or lowerCount
// count; the rest of the array is never compared.
struct PropertyRow {
    uint32_t codePoint;
    int generalCategory;
    int bidiClass;
    int eastAsianWidth;
    int32_t upperCount;
    uint32_t upper[3];
    int32_t lowerCount;
    uint32_t lower[3];
};

const PropertyRow kPythonProperties[] = {
#include "text/fonts/tests/data/UnicodeExpectations.inc"
};

// The generator's own per-code-point values, written beside the range tables: the lookups must
// give them back, computed refinements (case parity, Hangul syllables) included.
struct TableRow {
    uint32_t codePoint;
    int generalCategory;
    int cluster;
    int script;
    int lineBreak;
    int wordBreak;
    int bidiClass;
    int eastAsianWidth;
    int joiningType;
    int whiteSpace;
    int ignorableKind;
};

const TableRow kGeneratorRows[] = {
#include "text/fonts/tests/data/UnicodeTableRows.inc"
};

TEST(FontsUnicode, TablesGiveBackTheGeneratorsRows)
{
    int mismatches = 0;
    for (const TableRow& row : kGeneratorRows) {
        uint32_t c = row.codePoint;
        // Folds two predicates into the single value the generator writes: 1 for default
        // ignorable, 2 for a variation selector, 0 for neither. The ignorable test comes first, so
        // a code point for which both were true would yield 1 and disagree with a row of 2.
        int ignorableKind = unicodeIsDefaultIgnorable(c) ? 1 : unicodeIsVariationSelector(c) ? 2 : 0;
        // This list and the next must name the properties in the same order, because they are
        // matched by index alone. The index is also what a failure prints: property 0 is the
        // general category, property 3 the line break class.
        const int got[] = { unicodeGeneralCategory(c), unicodeClusterClass(c), unicodeScript(c), unicodeLineBreakClass(c),
            unicodeWordBreakClass(c), unicodeBidiClass(c), unicodeEastAsianWidth(c), unicodeJoiningType(c),
            unicodeIsWhiteSpace(c), ignorableKind };
        const int want[] = { row.generalCategory, row.cluster, row.script, row.lineBreak, row.wordBreak, row.bidiClass,
            row.eastAsianWidth, row.joiningType, row.whiteSpace, row.ignorableKind };
        for (size_t k = 0; k < sizeof(got) / sizeof(got[0]); ++k) {
            // The increment sits behind the comparison, so it runs only for a mismatch. The first
            // ten are printed and the rest only counted, which keeps a broken table from flooding
            // the log while the final check still reports the total.
            if (got[k] != want[k] && ++mismatches <= 10)
                ADD_FAILURE() << std::hex << "U+" << c << std::dec << " property " << k << ": " << got[k] << ", generator " << want[k];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Characters whose classes tell a Unicode 7.0 table from a later one.
TEST(FontsUnicode, TablesAreThoseOfUnicode7)
{
    struct Case {
        uint32_t codePoint;
        int generalCategory;
        int lineBreak;
        int cluster;
    };
    const Case cases[] = {
        { 0x1F466, CategorySo, BreakID, ClusterOther }, // boy: an ideograph-like pictograph in 7.0
        { 0x1F3FB, CategoryCn, BreakXX, ClusterOther }, // the first skin-tone modifier came in 8.0
        { 0x1F600, CategorySo, BreakID, ClusterOther },
        { 0x13A0, CategoryLo, BreakAL, ClusterOther }, // Cherokee capitals became upper case in 8.0
        { 0x10D0, CategoryLo, BreakAL, ClusterOther }, // Georgian letters became lower case in 11.0
        { 0x200D, CategoryCf, BreakCM, ClusterExtend }, // ZWJ extends clusters; no ZWJ class yet
        { 0x0600, CategoryCf, BreakAL, ClusterControl }, // no Prepend class yet
        { 0x08A1, CategoryLo, BreakAL, ClusterOther }, // assigned in 7.0
        { 0x08B5, CategoryCn, BreakXX, ClusterOther }, // assigned in 14.0
        { 0x1F6F4, CategoryCn, BreakXX, ClusterOther }, // assigned in 9.0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicodeGeneralCategory(c.codePoint), c.generalCategory) << std::hex << c.codePoint;
        EXPECT_EQ(unicodeLineBreakClass(c.codePoint), c.lineBreak) << std::hex << c.codePoint;
        EXPECT_EQ(unicodeClusterClass(c.codePoint), c.cluster) << std::hex << c.codePoint;
    }
    // A character without a mapping comes back as itself with a count of 1, not as a count of 0.
    // Both checks rely on that: a table of a later Unicode version would return a different
    // letter.
    uint32_t out[3] = {};
    ASSERT_EQ(unicodeCaseMapDown(0x13A0, 0, out), 1);
    EXPECT_EQ(out[0], 0x13A0u); // its small letter U+AB70 is of 8.0
    ASSERT_EQ(unicodeCaseMapUp(0x10D0, 0, out), 1);
    EXPECT_EQ(out[0], 0x10D0u); // its capital U+1C90 is of 11.0
}

TEST(FontsUnicode, PropertiesAgreeWithPythonUnicodedata)
{
    int mismatches = 0;
    for (const PropertyRow& row : kPythonProperties) {
        uint32_t c = row.codePoint;
        // These three properties are the ones the rows share with Python's module; the case
        // mappings in the same rows are checked by the next test.
        bool same = unicodeGeneralCategory(c) == row.generalCategory && unicodeBidiClass(c) == row.bidiClass
            && unicodeEastAsianWidth(c) == row.eastAsianWidth;
        if (!same && ++mismatches <= 10) {
            ADD_FAILURE() << std::hex << "U+" << c << std::dec << " category " << unicodeGeneralCategory(c) << "/" << row.generalCategory
                          << " bidi " << unicodeBidiClass(c) << "/" << row.bidiClass << " width " << unicodeEastAsianWidth(c) << "/"
                          << row.eastAsianWidth;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FontsUnicode, CaseMappingsAgreeWithPython)
{
    int mismatches = 0;
    for (const PropertyRow& row : kPythonProperties) {
        uint32_t upper[3] = {};
        uint32_t lower[3] = {};
        int32_t upperCount = unicodeCaseMapUp(row.codePoint, 0, upper);
        int32_t lowerCount = unicodeCaseMapDown(row.codePoint, 0, lower);
        // The counts are settled first, so the loops below read only entries that both sides
        // filled; after a difference they do not run at all.
        bool same = upperCount == row.upperCount && lowerCount == row.lowerCount;
        for (int32_t k = 0; same && k < upperCount; ++k)
            same = upper[k] == row.upper[k];
        for (int32_t k = 0; same && k < lowerCount; ++k)
            same = lower[k] == row.lower[k];
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "U+" << row.codePoint;
    }
    EXPECT_EQ(mismatches, 0);
    uint32_t out[3] = {};
    // Full mappings can grow: the sharp s becomes two letters and the ffi ligature three, which is
    // why the output array has room for three code points.
    EXPECT_EQ(unicodeCaseMapUp(0x00DF, 0, out), 2);
    EXPECT_EQ(out[0], uint32_t('S'));
    EXPECT_EQ(unicodeCaseMapUp(0xFB03, 0, out), 3);
    EXPECT_EQ(unicodeCaseMapUp('i', CaseTurkic, out), 1);
    EXPECT_EQ(out[0], 0x0130u);
    EXPECT_EQ(unicodeCaseMapDown('I', CaseTurkic, out), 1);
    EXPECT_EQ(out[0], 0x0131u);
    // Without the Turkic flag the dotted capital lowers to i followed by the combining dot above,
    // so the second code point is the one worth checking.
    EXPECT_EQ(unicodeCaseMapDown(0x0130, 0, out), 2);
    EXPECT_EQ(out[1], 0x0307u);
}

TEST(FontsUnicode, ComputedValues)
{
    struct Case {
        uint32_t codePoint;
        int cluster;
        int lineBreak;
        int category;
    };
    // The Hangul class follows from the distance to U+AC00: a multiple of 28 has no trailing
    // consonant, so U+AC00 is LV (distance 0) and U+AC01 is LVT (distance 1). U+0100 and U+0101
    // are neighbours that differ only in case, the even one being the capital.
    const Case cases[] = {
        { 0xAC00, ClusterHangulLV, BreakH2, CategoryLo },
        { 0xAC01, ClusterHangulLVT, BreakH3, CategoryLo },
        { 0x0100, ClusterOther, BreakAL, CategoryLu },
        { 0x0101, ClusterOther, BreakAL, CategoryLl },
        { 0x094D, ClusterVirama, BreakCM, CategoryMn },
        { 0x0915, ClusterViramaConsonant, BreakAL, CategoryLo },
        { 0x0301, ClusterExtend, BreakCM, CategoryMn },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicodeClusterClass(c.codePoint), c.cluster) << std::hex << c.codePoint;
        EXPECT_EQ(unicodeLineBreakClass(c.codePoint), c.lineBreak) << std::hex << c.codePoint;
        EXPECT_EQ(unicodeGeneralCategory(c.codePoint), c.category) << std::hex << c.codePoint;
    }
    EXPECT_EQ(unicodeScript('a'), ScriptLatn);
    EXPECT_EQ(unicodeScript(0x0627), ScriptArab);
    EXPECT_EQ(unicodeScript(' '), ScriptCommon);
    EXPECT_EQ(unicodeScript(0x0301), ScriptCommon);
    EXPECT_EQ(unicodeJoiningType(0x0628), JoiningD);
    EXPECT_EQ(unicodeJoiningType(0x0627), JoiningR);
    EXPECT_EQ(unicodeJoiningType(0x064E), JoiningT);
    EXPECT_EQ(unicodeWordBreakClass('\''), WordSingleQuote);
    EXPECT_TRUE(unicodeIsWhiteSpace(0x3000));
    // The two predicates exclude each other for U+FE0F: it is a variation selector and therefore
    // not reported as ignorable. The generator rows depend on this split when they tell kind 1
    // from kind 2.
    EXPECT_TRUE(unicodeIsDefaultIgnorable(0x200D));
    EXPECT_TRUE(unicodeIsVariationSelector(0xFE0F));
    EXPECT_FALSE(unicodeIsDefaultIgnorable(0xFE0F));
}

TEST(FontsUnicode, MirrorsAndBracketPairs)
{
    EXPECT_EQ(unicodeMirror('('), uint32_t(')'));
    EXPECT_EQ(unicodeMirror(')'), uint32_t('('));
    EXPECT_EQ(unicodeMirror('<'), uint32_t('>'));
    EXPECT_EQ(unicodeMirror(0x2264), 0x2265u);
    // A character without a mirror is returned unchanged, so callers can apply the lookup to any
    // character.
    EXPECT_EQ(unicodeMirror('a'), uint32_t('a'));
    int open = unicodeBracketType('[');
    // Bracket types come in pairs: the opening one is even and its closing partner is the next odd
    // number, so a pair can be matched by arithmetic. Zero means no bracket.
    EXPECT_EQ(open % 2, 0);
    EXPECT_EQ(unicodeBracketType(']'), open + 1);
    // U+2329 is canonically equivalent to U+3008, so both must give the same type for one to be
    // closed by the partner of the other.
    EXPECT_EQ(unicodeBracketType(0x2329), unicodeBracketType(0x3008));
    EXPECT_EQ(unicodeBracketType('a'), 0);
}

TEST(FontsUnicode, Composition)
{
    struct Case {
        std::vector<uint32_t> sequence;
        int32_t composed;
    };
    // Sequences compose from left to right: U and the diaeresis give U+00DC, which with the acute
    // gives U+01D7. Hangul works in the same way, U+1100 and U+1161 giving U+AC00, and a trailing
    // U+11A8 moving it on by one. U+11A7 lies just before the first trailing consonant and must be
    // refused. A result of -1 also covers a lone code point, since there is nothing to compose.
    const Case cases[] = {
        { { 'A', 0x0300 }, 0x00C0 },
        { { 0x0055, 0x0308, 0x0301 }, 0x01D7 },
        { { 0x1100, 0x1161 }, 0xAC00 },
        { { 0x1100, 0x1161, 0x11A8 }, 0xAC01 },
        { { 0xAC00, 0x11A8 }, 0xAC01 },
        { { 0xAC00, 0x11A7 }, -1 },
        { { 'q', 0x0303 }, -1 },
        { { 'a' }, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(unicodeCompose(c.sequence.data(), int32_t(c.sequence.size())), c.composed) << std::hex << c.sequence[0];
}

TEST(FontsUnicode, Utf16Decoding)
{
    // The pair D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The two units after
    // it are low surrogates without a high one, and the last unit is a high surrogate with nothing
    // behind it.
    const uint16_t text[] = { 'a', 0xD83D, 0xDE00, 0xDC00, 0xDC01, 'b', 0xD800 };
    int32_t position = 0;
    EXPECT_EQ(utf16NextCodePoint(text, &position, 7), 'a');
    EXPECT_EQ(utf16NextCodePoint(text, &position, 7), 0x1F600);
    EXPECT_EQ(position, 3);
    // A lone low surrogate is reported once, with the low surrogates after it.
    EXPECT_EQ(utf16NextCodePoint(text, &position, 7), -2);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(utf16NextCodePoint(text, &position, 7), 'b');
    // The high surrogate at the end gives the error value -2, and only the call after it gives -1
    // for the end of the text. A caller must keep the two apart, or a broken last unit would look
    // like a normal end.
    EXPECT_EQ(utf16NextCodePoint(text, &position, 7), -2);
    EXPECT_EQ(utf16NextCodePoint(text, &position, 7), -1);
}

std::string openTypeTag(const LanguageEntry* entry)
{
    // The first letter is in the highest byte. The result always has four characters, so short
    // tags keep their trailing space, as in "ENG ".
    uint32_t tag = languageOpenTypeTag(entry);
    return { char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag) };
}

TEST(FontsUnicode, LanguageTags)
{
    struct Case {
        const char* tag;
        const char* openType;
    };
    // Underscore and hyphen both separate subtags, and an unlisted script or region still leaves
    // the language's own tag, as for sr-Latn. The language is matched with its case, so "EN" falls
    // back to the default, as the empty tag does.
    const Case cases[] = {
        { "en_US", "ENG " }, { "en-Latn-US", "ENG " }, { "en", "ENG " }, { "EN", "dflt" }, { "zh-Hant-TW", "ZHT " },
        { "zh-HK", "ZHS " }, { "zh-SG", "ZHS " }, { "sr-Latn", "SRB " }, { "es-419", "ESP " }, { "", "dflt" }, { "tr", "TRK " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(openTypeTag(languageFromTag(c.tag, strlen(c.tag))), c.openType) << c.tag;
    // Walks the parents from the most specific entry: zh-TW leads to zh with an empty region, that
    // to the root with the default tag, and the root to null, which is what ends a loop over
    // parents.
    const LanguageEntry* taiwan = languageFromTag("zh-TW", 5);
    const LanguageEntry* chinese = languageParent(taiwan);
    EXPECT_EQ(std::string(chinese->language), "zh");
    EXPECT_EQ(chinese->region[0], 0);
    const LanguageEntry* root = languageParent(chinese);
    EXPECT_EQ(openTypeTag(root), "dflt");
    EXPECT_EQ(languageParent(root), nullptr);
    EXPECT_EQ(languageIsTurkic(languageFromTag("az", 2)), 1);
    EXPECT_EQ(languageIsTurkic(languageFromTag("de", 2)), 0);
    EXPECT_TRUE(languageFromTag("he", 2)->flags & LanguageRightToLeft);
    size_t count = 0;
    // Pins the size of the table, so an entry added or lost shows up here and this number has to
    // change with it.
    languageTable(&count);
    EXPECT_EQ(count, 144u);
}

} // namespace
