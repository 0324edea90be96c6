/*
 * Converts between numbered affix formats and the actual text around a number. In one direction a
 * row is found by kind and number, split at "#" into halves, and each half is expanded with the
 * currency and minus texts. In the other, classifyAffix reduces a real prefix or suffix to pattern
 * characters, and buildAffixPattern joins the two into a pattern that findAffixRowByPattern can
 * look up. The fold and match functions underneath let look-alike spaces, signs and digits compare
 * equal. The tables are constant, and no state is kept between calls.
 */
#include "api/text/globalization/AffixPatterns.h"

#include <algorithm>
#include <cstring>

namespace apitext {

namespace {

// Order matters where a kind repeats a format number: the three parenthesised NegativeNumber rows
// all have number 0, so a lookup by number finds "(#)", while a lookup by pattern also finds the
// two spaced forms.
const AffixPatternRow kAffixPatternTable[] = {
    { "($#)", 0, AffixKind::NegativeCurrency, 0x1 },
    { "-$#", 1, AffixKind::NegativeCurrency, 0x20 },
    { "$-#", 2, AffixKind::NegativeCurrency, 0x40 },
    { "$#-", 3, AffixKind::NegativeCurrency, 0x4 },
    { "(#$)", 4, AffixKind::NegativeCurrency, 0x2 },
    { "-#$", 5, AffixKind::NegativeCurrency, 0x80 },
    { "#-$", 6, AffixKind::NegativeCurrency, 0x10 },
    { "#$-", 7, AffixKind::NegativeCurrency, 0x8 },
    { "-# $", 8, AffixKind::NegativeCurrency, 0x80 },
    { "-$ #", 9, AffixKind::NegativeCurrency, 0x20 },
    { "# $-", 10, AffixKind::NegativeCurrency, 0x8 },
    { "$ #-", 11, AffixKind::NegativeCurrency, 0x4 },
    { "$ -#", 12, AffixKind::NegativeCurrency, 0x40 },
    { "#- $", 13, AffixKind::NegativeCurrency, 0x10 },
    { "($ #)", 14, AffixKind::NegativeCurrency, 0x1 },
    { "(# $)", 15, AffixKind::NegativeCurrency, 0x2 },
    { "$#", 0, AffixKind::PositiveCurrency, 0x100 },
    { "#$", 1, AffixKind::PositiveCurrency, 0x200 },
    { "$ #", 2, AffixKind::PositiveCurrency, 0x100 },
    { "# $", 3, AffixKind::PositiveCurrency, 0x200 },
    { "#", 0, AffixKind::BareNumber, 0x300 },
    { "(#)", 0, AffixKind::NegativeNumber, 0x3 },
    { "(# )", 0, AffixKind::NegativeNumber, 0x3 },
    { "( #)", 0, AffixKind::NegativeNumber, 0x3 },
    { "-#", 1, AffixKind::NegativeNumber, 0xE0 },
    { "- #", 2, AffixKind::NegativeNumber, 0xE0 },
    { "#-", 3, AffixKind::NegativeNumber, 0x1C },
    { "# -", 4, AffixKind::NegativeNumber, 0x1C },
};

// Both ends are included, and the offset is subtracted: U+0665 less 0x0630 is 0x35, the digit "5".
struct FoldRange {
    char32_t low;
    char32_t high;
    char32_t offset;
};

// Full-width forms to ASCII, and the national digits of many scripts to "0"-"9".
const FoldRange kFoldRanges[] = {
    { 0xFF01, 0xFF5E, 0xFEE0 },
    { 0x0660, 0x0669, 0x0630 },
    { 0x06F0, 0x06F9, 0x06C0 },
    { 0x0966, 0x096F, 0x0936 },
    { 0x09E6, 0x09EF, 0x09B6 },
    { 0x0A66, 0x0A6F, 0x0A36 },
    { 0x0AE6, 0x0AEF, 0x0AB6 },
    { 0x0B66, 0x0B6F, 0x0B36 },
    { 0x0C66, 0x0C6F, 0x0C36 },
    { 0x0CE6, 0x0CEF, 0x0CB6 },
    { 0x0D66, 0x0D6F, 0x0D36 },
    { 0x0E50, 0x0E59, 0x0E20 },
    { 0x0ED0, 0x0ED9, 0x0EA0 },
    { 0x17E0, 0x17E9, 0x17B0 },
    { 0x07C0, 0x07C9, 0x0790 },
    { 0x0BE6, 0x0BEF, 0x0BB6 },
    { 0x0F20, 0x0F2F, 0x0EF0 },
    { 0x1040, 0x104F, 0x1010 },
    { 0x1090, 0x109F, 0x1060 },
    { 0x1810, 0x181F, 0x17E0 },
    { 0x1946, 0x194F, 0x1916 },
    { 0x19D0, 0x19D9, 0x19A0 },
    { 0x1B50, 0x1B59, 0x1B20 },
    { 0x1BB0, 0x1BB9, 0x1B80 },
    { 0x1C40, 0x1C49, 0x1C10 },
    { 0x1C50, 0x1C59, 0x1C20 },
    { 0xA620, 0xA629, 0xA5F0 },
    { 0xA8D0, 0xA8D9, 0xA8A0 },
    { 0xA900, 0xA909, 0xA8D0 },
    { 0xAA50, 0xAA59, 0xAA20 },
    { 0x104A0, 0x104A9, 0x10470 },
};

// Longest half of a pattern, without a terminator.
constexpr size_t kMaxHalf = 7;
constexpr size_t kMaxExpansion = 190;

// One code point of the text at i (a surrogate pair is one), and how many units it took.
char32_t codePointOfUnits(const char16_t* text, int32_t length, int32_t i, int32_t* units)
{
    char16_t first = text[i];
    // A surrogate without its partner is returned as it stands and counts as one unit, so a
    // caller's loop still moves on. For the pair D801 DCA0 the sum is 0x10000 + 0x400 + 0xA0 =
    // 0x104A0.
    if (first >= 0xD800 && first <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        *units = 2;
        return 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    }
    *units = 1;
    return first;
}

} // namespace

const AffixPatternRow* findAffixRow(AffixKind kind, int32_t formatNumber)
{
    for (const AffixPatternRow& row : kAffixPatternTable) {
        if (row.kind == kind && row.formatNumber == formatNumber)
            return &row;
    }
    return nullptr;
}

const AffixPatternRow* findAffixRowByPattern(std::string_view pattern)
{
    for (const AffixPatternRow& row : kAffixPatternTable) {
        if (pattern == row.pattern)
            return &row;
    }
    return nullptr;
}

std::string affixPrefixHalf(const AffixPatternRow& row)
{
    std::string_view pattern(row.pattern);
    // With no "#", find gives npos and the minimum falls back to the length limit, so the start of
    // the pattern is taken as the prefix.
    return std::string(pattern.substr(0, std::min(pattern.find('#'), kMaxHalf)));
}

std::string affixSuffixHalf(const AffixPatternRow& row)
{
    std::string_view pattern(row.pattern);
    size_t number = pattern.find('#');
    if (number == std::string_view::npos)
        return {};
    return std::string(pattern.substr(number + 1, kMaxHalf));
}

// With the currency "USD", the half "($ " becomes "(USD ". Characters with no meaning in a pattern
// are dropped.
std::u16string expandAffix(std::string_view half, std::u16string_view currency, std::u16string_view minus)
{
    std::u16string text;
    for (char c : half) {
        switch (c) {
        case '$': text += currency; break;
        case '-': text += minus; break;
        case '(':
        case ')':
        case ' ': text += char16_t(c); break;
        default: break;
        }
        // Tested after each character, as a single currency text may pass the limit. The caller
        // cannot tell this empty result from that of an empty half.
        if (text.size() > kMaxExpansion)
            return {};
    }
    return text;
}

bool isBidiMark(char32_t c)
{
    return c >= 0x202A && c <= 0x202D;
}

// Spaces and signs are settled first, then the ranges; any other character comes back unchanged,
// so letters still differ by case.
char32_t foldForMatching(char32_t c)
{
    switch (c) {
    case 0x00A0:
    case 0x202F:
    case 0x3000: return ' ';
    case 0x2212:
    case 0xFE63:
    case 0xFF0D: return '-';
    case 0xFB29:
    case 0xFE62:
    case 0xFF0B: return '+';
    default: break;
    }
    for (const FoldRange& range : kFoldRanges) {
        if (c >= range.low && c <= range.high)
            return c - range.offset;
    }
    return c;
}

// The count returned is in units of the text, which may differ from the target's: U+104A0 matches
// "0" and returns 2. An empty target also returns 0, the same as no match.
int32_t matchFolded(const char16_t* text, int32_t length, const char16_t* target, int32_t targetLength)
{
    if (!text || !target)
        return 0;
    int32_t i = 0;
    int32_t j = 0;
    // The target may end early at a NUL, while the text is bounded by its length alone.
    while (j < targetLength && target[j]) {
        if (i >= length)
            return 0;
        int32_t textUnits = 0;
        int32_t targetUnits = 0;
        char32_t a = foldForMatching(codePointOfUnits(text, length, i, &textUnits));
        char32_t b = foldForMatching(codePointOfUnits(target, targetLength, j, &targetUnits));
        if (a != b)
            return 0;
        i += textUnits;
        j += targetUnits;
    }
    return i;
}

namespace {

bool foldsToSpace(char16_t unit)
{
    return foldForMatching(unit) == ' ';
}

bool foldsToSignMark(char16_t unit)
{
    char32_t folded = foldForMatching(unit);
    return folded == '(' || folded == ')' || folded == '-';
}

} // namespace

// Scans the affix once, turning each parenthesis, space, minus text or currency run into one
// pattern character. Signs count only at the edges, and a space only at an edge or next to a sign,
// so characters inside a currency text stay part of it. "-USD" gives "-$" with the currency from 1
// to 4.
ClassifiedAffix classifyAffix(std::u16string_view minus, std::u16string_view affix, int32_t capacity)
{
    ClassifiedAffix result;
    auto length = static_cast<int32_t>(affix.size());
    const char16_t* text = affix.data();
    auto minusLength = static_cast<int32_t>(minus.size());
    // One leading direction mark is passed over, and the unit after it then counts as the first
    // edge.
    int32_t start = length > 0 && isBidiMark(text[0]) ? 1 : 0;
    int32_t last = length - 1;
    // True when a sign was just read or is about to follow, which lets a space away from the edges
    // count as a pattern space.
    bool markSeen = false;
    // An empty minus text never matches, which keeps a null data pointer out of the comparison.
    auto minusAt = [&](int32_t position) { return minusLength ? matchFolded(text + position, length - position, minus.data(), minusLength) : 0; };
    int32_t position = start;
    // Each branch consumes at least one unit, so the loop ends even when nothing is recognised.
    // The one place held back from capacity is for a terminator.
    while (position < length && static_cast<int32_t>(result.pattern.size()) < capacity - 1) {
        bool edge = position == start || position == last;
        char16_t unit = text[position];
        if (edge && (unit == '(' || unit == ')')) {
            result.pattern += char(unit);
            markSeen = true;
            ++position;
            continue;
        }
        if ((edge || markSeen) && foldsToSpace(unit)) {
            result.pattern += ' ';
            // One sign vouches for one space; a second space is judged anew.
            markSeen = false;
            ++position;
            continue;
        }
        if (int32_t matched = edge ? minusAt(position) : 0) {
            result.pattern += '-';
            markSeen = true;
            position += matched;
            continue;
        }
        // A currency text: it runs until a sign, a parenthesis or a space would stand.
        int32_t runStart = position++;
        // The first unit was taken unconditionally, so a run is never empty.
        for (; position < length; ++position) {
            // Looks one unit ahead so that a space before a closing sign ends the run: in "USD -"
            // the flag is set at index 3, the run stops there, and the pattern becomes "$ -".
            if (position + 1 == last && foldsToSignMark(text[last]))
                markSeen = true;
            bool atEdge = position == last;
            char16_t next = text[position];
            if (atEdge && (next == '(' || next == ')'))
                break;
            if ((atEdge || markSeen) && foldsToSpace(next))
                break;
            if (atEdge && minusAt(position))
                break;
        }
        result.pattern += '$';
        // A later run overwrites an earlier one, while the pattern gets a "$" for each.
        result.currencyStart = runStart;
        result.currencyEnd = position;
    }
    return result;
}

// The prefix "(USD" and the suffix ")" give "($" and ")", joined as "($#)", the NegativeCurrency
// row with number 0.
std::string buildAffixPattern(std::u16string_view minus, std::u16string_view prefix, std::u16string_view suffix)
{
    // One more than the half length, because classifyAffix fills at most capacity - 1 characters.
    constexpr int32_t kHalfCapacity = kMaxHalf + 1;
    return classifyAffix(minus, prefix, kHalfCapacity).pattern + "#" + classifyAffix(minus, suffix, kHalfCapacity).pattern;
}

} // namespace apitext
