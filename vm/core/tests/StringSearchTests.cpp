/*
 * Runs searching, range, character, comparison and case-mapping calls against table rows and
 * hand-written cases. The tests that read search, range, character and comparison rows pass their
 * texts through bothWidths, so one expected answer has to come from the 16-bit form and, where the
 * text fits, from the 8-bit form too. The integer natives are held to the results of the number
 * versions instead of a table. The last test bypasses strings and compares the foundation's case
 * tables with the Node.js rows, unit by unit.
 */
#include "StringFixture.h"

#include "foundation/text/UnicodeCase.h"
#include "vm/core/MathUtils.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace pondrak::testing {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

#include "StringTables.inc"

using Str = std::u16string;

// The forms of one text, returned onto the caller's stack, where the collector sees them while
// the searches allocate.
struct Forms {
    // Filled from the front: the 16-bit form always comes first, and count stays 1 when there is
    // no 8-bit form.
    String* strings[2] {};
    size_t count { 0 };
    String* const* begin() const { return strings; }
    String* const* end() const { return strings + count; }
};

class StringSearchTest : public StringTest {
protected:
    // The text in both widths where it fits 8 bits, else 16-bit only.
    Forms bothWidths(const char16_t* text, int32_t length = -1)
    {
        // A negative length means the text ends at its terminator; an explicit one lets a row
        // contain zero units.
        Str units = length < 0 ? Str(text) : Str(text, size_t(length));
        Forms forms;
        forms.strings[forms.count++] = wide(units);
        // Asking for 8 bits yields null when a unit does not fit, and that is how texts with wider
        // characters end up with one form.
        String* narrow = String::createUTF16(core.get(), units.data(), int32_t(units.size()), String::k8Bit);
        if (narrow)
            forms.strings[forms.count++] = narrow;
        return forms;
    }
};

} // namespace

TEST_F(StringSearchTest, IndexOfAndLastIndexOfMatchNode)
{
    for (const SearchRow& row : kSearchRows) {
        for (String* text : bothWidths(row.text)) {
            // Text and pattern vary independently, so a row whose two texts both fit 8 bits runs
            // in four combinations, including a 16-bit pattern in an 8-bit text.
            for (String* pattern : bothWidths(row.pattern)) {
                EXPECT_EQ(text->indexOf(pattern, row.position), row.indexOf)
                    << textOf(text) << " / " << textOf(pattern) << " @ " << row.position;
                EXPECT_EQ(text->lastIndexOf(pattern, row.position), row.lastIndexOf)
                    << textOf(text) << " / " << textOf(pattern) << " @ " << row.position;
            }
        }
    }
}

TEST_F(StringSearchTest, RangesMatchNode)
{
    for (const RangeRow& row : kRangeRows) {
        for (String* text : bothWidths(row.text)) {
            EXPECT_EQ(unitsOf(text->slice(row.start, row.end)), Str(row.slice)) << row.start << "," << row.end;
            EXPECT_EQ(unitsOf(text->substring(row.start, row.end)), Str(row.substring)) << row.start << "," << row.end;
            // The same two numbers feed all three calls, but substr reads the second as a length
            // and not as an end.
            EXPECT_EQ(unitsOf(text->substr(row.start, row.end)), Str(row.substr)) << row.start << "," << row.end;
        }
    }
}

TEST_F(StringSearchTest, IntegerRangeNativesAgreeWithTheNumberOnes)
{
    String* text = latin1("abcdef");
    // The values lie before, inside, at the end of and beyond the six characters, with both
    // integer limits to expose overflow when a start and a length are added.
    const int32_t values[] = { INT32_MIN, -7, -2, 0, 1, 3, 6, 100, INT32_MAX };
    for (int32_t a : values) {
        for (int32_t b : values) {
            EXPECT_EQ(unitsOf(text->_slice(a, b)), unitsOf(text->slice(double(a), double(b)))) << a << "," << b;
            EXPECT_EQ(unitsOf(text->_substring(a, b)), unitsOf(text->substring(double(a), double(b)))) << a << "," << b;
            // The largest integer as a length is left out of the comparison; the check after the
            // loops shows it taking everything up to the end of the text.
            if (b != INT32_MAX) {
                EXPECT_EQ(unitsOf(text->_substr(a, b)), unitsOf(text->substr(double(a), double(b)))) << a << "," << b;
            }
        }
    }
    EXPECT_EQ(textOf(text->_substr(2, INT32_MAX)), "cdef");
    // A negative start searches from the beginning. In the next check the match at 2 lies after
    // the last allowed start, 1, so it is not found.
    EXPECT_EQ(text->_indexOf(latin1("cd"), -3), 2);
    EXPECT_EQ(text->_lastIndexOf(latin1("cd"), 1), -1);
}

TEST_F(StringSearchTest, CharAtAndCharCodeAtMatchNode)
{
    for (const CharRow& row : kCharRows) {
        for (String* text : bothWidths(row.text)) {
            EXPECT_EQ(unitsOf(text->charAt(row.position)), Str(row.charAt)) << row.position;
            double code = text->charCodeAt(row.position);
            // NaN is not equal to itself, so a row that expects it needs its own check.
            if (std::isnan(row.charCodeAt)) {
                EXPECT_TRUE(std::isnan(code)) << row.position;
            } else
                EXPECT_EQ(code, row.charCodeAt) << row.position;
        }
    }
    String* text = latin1("ab");
    // A NaN position counts as 0. The pointers are compared, so the result must be the core's
    // shared one-character string and not a new one; the same holds for the empty string past the
    // end.
    EXPECT_EQ(text->charAt(kNaN), core->cachedChar('a'));
    EXPECT_EQ(text->charAt(5.0), core->emptyString());
}

TEST_F(StringSearchTest, ComparisonFollowsCodeUnitOrderAsNodeDoes)
{
    for (const CompareRow& row : kCompareRows) {
        for (String* left : bothWidths(row.left, row.leftLength)) {
            for (String* right : bothWidths(row.right, row.rightLength)) {
                int32_t order = left->localeCompare(right->toAtom());
                // Only the sign is specified by the rows, so the result is reduced to -1, 0 or 1
                // before comparing.
                EXPECT_EQ((order > 0) - (order < 0), row.order) << textOf(left) << " ? " << textOf(right);
                EXPECT_EQ(left->equals(right), row.order == 0);
            }
        }
    }
}

TEST_F(StringSearchTest, CompareWindows)
{
    String* text = latin1("abcdef");
    struct Case {
        const char* receiver;
        int32_t start;
        int32_t length;
        int sign;
    };
    // The window of text minus the receiver.
    const Case cases[] = {
        { "cde", 2, 3, 0 },
        { "cd", 2, 3, 1 },
        { "cdef", 2, 0, 0 },
        { "cdef", 2, 99, 0 },
        { "bbb", -4, 2, -1 },
        { "", 6, 0, 0 },
        { "x", 6, 0, -1 },
        { "a", 0, 1, 0 },
    };
    for (const Case& c : cases) {
        // The window is taken from the argument, and a length of 0 or one past the end means the
        // rest of the text: start 2 with length 0 compares "cdef". A start of -4 is not counted
        // from the end, which would give "cd" and sort after "bbb".
        int32_t result = latin1(c.receiver)->compare(text, c.start, c.length);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.receiver << " " << c.start << " " << c.length;
    }
    // The result is the difference of the first unequal characters, the argument's minus the
    // receiver's.
    EXPECT_EQ(latin1("abd")->compare(latin1("abc")), 'c' - 'd');
    // Two distinct empty strings are equal.
    String* emptyWide = String::createUTF16(core.get(), u"", 0, String::k16Bit);
    EXPECT_EQ(emptyWide->compare(core->emptyString()), 0);
    EXPECT_TRUE(String::equalsNullSafe(nullptr, nullptr));
    EXPECT_FALSE(String::equalsNullSafe(text, nullptr));
    EXPECT_TRUE(String::equalsNullSafe(text, wide(u"abcdef")));
    EXPECT_TRUE(text->equalsLatin1("abcdef"));
    EXPECT_FALSE(text->equalsLatin1("abcde"));
    EXPECT_TRUE(wide(u"abc")->equalsUTF16(u"abc", 3));
}

TEST_F(StringSearchTest, LocaleCompareWithNullAndUndefined)
{
    String* empty = core->emptyString();
    String* text = latin1("text");
    // With the flags at 0, an empty receiver gives 1 against undefined and a receiver with text
    // gives 0, whatever that text is.
    EXPECT_EQ(empty->localeCompare(undefinedAtom), 1);
    EXPECT_EQ(text->localeCompare(undefinedAtom), 0);
    EXPECT_EQ(text->localeCompare(nullObjectAtom), 0);
    // The flag is changed on the live core, so it takes effect for strings that already exist.
    core->compatibilityFlags = 0x2000;
    // Now the texts undefined and null are compared.
    EXPECT_LT(text->localeCompare(undefinedAtom), 0);
    EXPECT_GT(latin1("zz")->localeCompare(nullObjectAtom), 0);
    EXPECT_EQ(latin1("undefined")->localeCompare(undefinedAtom), 0);
}

TEST_F(StringSearchTest, LatinSearchesAndMatches)
{
    String* text = latin1("NaN or Infinity");
    // The arguments are the pattern, its length with -1 for a terminated one, the start and the
    // end. "Inf" occupies positions 7 to 9 and the end is exclusive: 9 is too early, 10 is enough,
    // and 99 is cut to the text.
    EXPECT_EQ(text->indexOfLatin1("Inf", -1, 0, 99), 7);
    EXPECT_EQ(text->indexOfLatin1("Inf", 3, 0, 9), -1);
    EXPECT_EQ(text->indexOfLatin1("Inf", 3, 0, 10), 7);
    // An empty pattern is found at the start position as long as the start is not past the end.
    EXPECT_EQ(text->indexOfLatin1("", 0, 4, 10), 4);
    EXPECT_EQ(text->indexOfLatin1("", 0, 10, 4), -1);
    EXPECT_EQ(text->indexOfLatin1(nullptr, 0, 0, 10), -1);
    EXPECT_EQ(wide(u"\u03A9Inf")->indexOfLatin1("Inf", -1, 0, 4), 1);
    EXPECT_EQ(text->indexOfCharCode('o', 0, 99), 4);
    EXPECT_EQ(text->indexOfCharCode('N', 1, 99), 2);
    EXPECT_EQ(text->indexOfCharCode('N', 3, 2), -1);

    // Here the last argument is the one position where the pattern must begin; there is no search,
    // so 8 fails although the match is one character away.
    EXPECT_TRUE(text->matchesLatin1("Infinity", -1, 7));
    EXPECT_TRUE(text->matchesLatin1IgnoreCase("INFINITY", -1, 7));
    EXPECT_FALSE(text->matchesLatin1("Infinity", -1, 8));
    EXPECT_TRUE(text->matchesLatin1("", 0, 3));
    EXPECT_FALSE(text->matchesLatin1("N", 1, 99));
    EXPECT_TRUE(wide(u"\u00E9t\u00E9")->matchesLatin1IgnoreCase("\xC9T\xC9", 3, 0));
    // A short window over a longer buffer does not match past its own end.
    String* in = latin1("Infinity")->substring(0, 2);
    EXPECT_FALSE(in->matchesLatin1("Infinity", -1, 0));
    EXPECT_TRUE(in->matchesLatin1("In", -1, 0));

    EXPECT_TRUE(latin1(" \t\r\n")->isWhitespace());
    EXPECT_TRUE(core->emptyString()->isWhitespace());
    // The no-break space does not count as whitespace here.
    EXPECT_FALSE(wide(u" \u00A0")->isWhitespace());
}

TEST_F(StringSearchTest, CaseMappingOfStrings)
{
    String* text = latin1("Hello \xE9\xB5\xDF");
    // The micro sign and the sharp s keep their form in both directions.
    EXPECT_EQ(unitsOf(text->toUpperCase()), Str(u"HELLO \u00C9\u00B5\u00DF"));
    EXPECT_EQ(unitsOf(text->toLowerCase()), Str(u"hello \u00E9\u00B5\u00DF"));
    String* withFF = latin1("a\xFF");
    String* upper = withFF->toUpperCase();
    // The capital of U+00FF is U+0178, which does not fit 8 bits, so an 8-bit string has to
    // produce a 16-bit result.
    EXPECT_TRUE(upper->is16Bit());
    EXPECT_EQ(unitsOf(upper), Str(u"A\u0178"));
    EXPECT_EQ(unitsOf(upper->toLowerCase()), Str(u"a\u00FF"));
    String* already = latin1("UPPER 1");
    // When no character changes, the same string object is returned and no copy is made.
    EXPECT_EQ(already->toUpperCase(), already);
    EXPECT_EQ(core->emptyString()->toLowerCase(), core->emptyString());
    EXPECT_EQ(unitsOf(wide(u"\u03A3\u0391\u0130")->toLowerCase()), Str(u"\u03C3\u03B1i"));
    // Supplementary characters stay as they are.
    EXPECT_EQ(unitsOf(utf16(u"\U00010428x")->toUpperCase()), Str(u"\U00010428X"));
}

// The VM maps single units by its own tables. Every mapping it makes must be the one
// Node.js makes, apart from the listed ones where Unicode has since changed; within
// Latin-1 it must agree with Node.js wherever Node.js keeps the length.
TEST_F(StringSearchTest, SingleUnitCaseMappingAgreesWithNode)
{
    std::map<uint16_t, std::pair<uint16_t, uint16_t>> node;
    for (const CaseRow& row : kNodeCaseRows)
        node[row.unit] = { row.upper, row.lower };
    std::set<uint16_t> lengthChanging(std::begin(kLengthChangingUnits), std::end(kLengthChangingUnits));
    // Where the VM's tables differ: lunate sigma upper-cases to sigma and Georgian capitals
    // lower-case to Mkhedruli, as Unicode had it before versions 4.0 and 4.1. Those mappings
    // live in the foundation's tables.
    std::set<uint16_t> olderUpper = { 0x03F2 };
    std::set<uint16_t> olderLower;
    for (uint16_t unit = 0x10A0; unit <= 0x10C5; unit++)
        olderLower.insert(unit);
    int agreed = 0;
    for (uint32_t u = 0; u < 0x10000; u++) {
        // Surrogates are halves of characters and have no case mapping of their own.
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        auto unit = uint16_t(u);
        auto found = node.find(unit);
        // A unit without a row is one that Node.js leaves unchanged, so it stands for itself.
        uint16_t nodeUpper = found == node.end() ? unit : found->second.first;
        uint16_t nodeLower = found == node.end() ? unit : found->second.second;
        uint16_t upper = foundation::unicodeToUpperCase(unit);
        uint16_t lower = foundation::unicodeToLowerCase(unit);
        // Node.js maps these to several units; the VM maps single units only.
        if (lengthChanging.count(unit))
            continue;
        // This looks only at mappings the VM makes; a unit it leaves alone while Node.js maps it
        // passes here.
        if (upper != unit && !olderUpper.count(unit)) {
            EXPECT_EQ(upper, nodeUpper) << "upper " << std::hex << u;
        }
        if (lower != unit && !olderLower.count(unit)) {
            EXPECT_EQ(lower, nodeLower) << "lower " << std::hex << u;
        }
        // Within Latin-1 the check runs in both directions, so a mapping the VM lacks fails too.
        // 0xB5 is exempt, since the VM keeps it as it is.
        if (u <= 0xFF && u != 0xB5) {
            EXPECT_EQ(upper, nodeUpper) << "Latin-1 upper " << std::hex << u;
            EXPECT_EQ(lower, nodeLower) << "Latin-1 lower " << std::hex << u;
        }
        // Counts the units that the VM really changes and Node.js changes in the same way; units
        // that stay the same add nothing.
        agreed += upper != unit && upper == nodeUpper;
    }
    // The comparison is not vacuous: the VM's tables cover Latin, Greek, Cyrillic,
    // Armenian and more.
    EXPECT_GT(agreed, 600);
}

} // namespace pondrak::testing
