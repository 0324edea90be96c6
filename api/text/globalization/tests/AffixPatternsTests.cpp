/*
 * Checks affix patterns in both directions. A row is found by kind and format number, and its
 * prefix and suffix halves are expanded with a currency text and a minus sign; going back, a
 * prefix and suffix are reduced to a pattern, which is then looked up as a row. The last test
 * covers the folding of look-alike signs, spaces, digits and letters, and the matching that
 * applies it.
 */
#include "api/text/globalization/AffixPatterns.h"

#include <gtest/gtest.h>

namespace apitext {
namespace {

TEST(AffixPatterns, ExpandsRowsIntoPrefixesAndSuffixes)
{
    struct Case {
        AffixKind kind;
        int32_t format;
        std::u16string prefix;
        std::u16string suffix;
    };
    static const Case cases[] = {
        { AffixKind::NegativeNumber, 0, u"(", u")" },
        { AffixKind::NegativeCurrency, 9, u"-\u20AC ", u"" },
        { AffixKind::NegativeCurrency, 15, u"(", u" \u20AC)" },
        { AffixKind::PositiveCurrency, 3, u"", u" \u20AC" },
        { AffixKind::NegativeNumber, 4, u"", u" -" },
    };
    for (const Case& c : cases) {
        const AffixPatternRow* row = findAffixRow(c.kind, c.format);
        ASSERT_NE(row, nullptr) << c.format;
        EXPECT_EQ(expandAffix(affixPrefixHalf(*row), u"\u20AC", u"-"), c.prefix) << row->pattern;
        EXPECT_EQ(expandAffix(affixSuffixHalf(*row), u"\u20AC", u"-"), c.suffix) << row->pattern;
    }
    EXPECT_EQ(findAffixRow(AffixKind::NegativeNumber, 5), nullptr);
    EXPECT_EQ(findAffixRow(AffixKind::PositiveCurrency, 4), nullptr);
    // An expansion past 190 units is dropped.
    EXPECT_EQ(expandAffix("$$", std::u16string(100, u'x'), u"-"), u"");
    // One currency text of 100 units fits the limit; the two that $$ asks for above would make
    // 200.
    EXPECT_EQ(expandAffix("$", std::u16string(100, u'x'), u"-").size(), 100u);
}

TEST(AffixPatterns, ClassifiesAffixesBackIntoPatterns)
{
    struct Case {
        std::u16string minus;
        std::u16string prefix;
        std::u16string suffix;
        const char* pattern;
        // Distance in rows from the ($#) row, which stands at 0; -1 marks a pattern that has no
        // row, such as "#$ -".
        int32_t row;
    };
    // The generic sign U+00A4, the euro sign and US$ each reduce to $, a no-break space to a plain
    // space, and the direction mark U+202B leaves no trace.
    static const Case cases[] = {
        { u"-", u"-\u00A4", u"", "-$#", 1 },
        { u"-", u"\u202B-\u00A4", u"", "-$#", 1 },
        { u"-", u"-", u"", "-#", 24 },
        { u"-", u"", u"\u00A0\u20AC", "# $", 19 },
        { u"-", u"-", u"\u00A0\u20AC", "-# $", 8 },
        { u"-", u"(", u")", "(#)", 21 },
        { u"-", u"($", u")", "($#)", 0 },
        { u"-", u"", u" \u20AC-", "# $-", 10 },
        { u"-", u"", u"\u20AC -", "#$ -", -1 },
        { u"-", u"US$", u"", "$#", 16 },
        { u"-", u"\uFF0DUS$", u"", "-$#", 1 },
        { u"\u061C-", u"\u061C-", u"", "-#", 24 },
        { u"-", u"", u"", "#", 20 },
    };
    for (const Case& c : cases) {
        std::string pattern = buildAffixPattern(c.minus, c.prefix, c.suffix);
        EXPECT_EQ(pattern, c.pattern);
        // The row subtraction needs both pointers to lie in one array. A missing row gives -1
        // instead, which fails against an expected index of 0 or more.
        const AffixPatternRow* row = findAffixRowByPattern(pattern);
        if (c.row < 0)
            EXPECT_EQ(row, nullptr) << pattern;
        else
            EXPECT_EQ(row ? row - findAffixRowByPattern("($#)") : -1, c.row) << pattern;
    }
    ClassifiedAffix prefix = classifyAffix(u"-", u"-US$", 8);
    EXPECT_EQ(prefix.pattern, "-$");
    // The currency span is half-open: in -US$ it covers the units 1 to 3.
    EXPECT_EQ(prefix.currencyStart, 1);
    EXPECT_EQ(prefix.currencyEnd, 4);
}

TEST(AffixPatterns, FoldsLookAlikeCharacters)
{
    struct Case {
        char32_t from;
        char32_t to;
    };
    static const Case cases[] = {
        { 0xFF0D, '-' }, { 0x2212, '-' }, { 0xFE63, '-' }, { 0x00A0, ' ' }, { 0x202F, ' ' }, { 0x3000, ' ' },
        { 0xFB29, '+' }, { 0xFF0B, '+' }, { 0x0663, '3' }, { 0x06F9, '9' }, { 0x0966, '0' }, { 0xFF21, 'A' },
        { 0x104A5, '5' }, { 0x0BEF, '9' }, { 0x0F29, '9' }, { 'a', 'a' }, { 0x0670, 0x0670 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldForMatching(c.from), c.to) << std::hex << uint32_t(c.from);

    EXPECT_EQ(matchFolded(u"\uFF0D5", 2, u"-", 1), 1);
    EXPECT_EQ(matchFolded(u"\u00A0x", 2, u" ", 1), 1);
    EXPECT_EQ(matchFolded(u"ab", 2, u"abc", 3), 0);
    // The second text ends at its NUL, so ab matches in full and zz is not looked at.
    EXPECT_EQ(matchFolded(u"abc", 3, u"ab\0zz", 5), 2);
    // The result counts UTF-16 units consumed from the first text, so a digit stored as a
    // surrogate pair gives 2.
    EXPECT_EQ(matchFolded(u"\U000104A5x", 3, u"5", 1), 2);
    EXPECT_EQ(matchFolded(nullptr, 0, u"-", 1), 0);
    EXPECT_EQ(matchFolded(u"-", 1, nullptr, 0), 0);
}

} // namespace
} // namespace apitext
