#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where the sign and the currency text stand around a number, as small numbered formats
// ("#" the number, "$" the currency text, "-" the minus sign, "(", ")" and " " themselves),
// their expansion into prefix and suffix texts and back, and the folding by which parsing
// treats look-alike characters as one.

namespace apitext {

enum class AffixKind { NegativeCurrency = 1, PositiveCurrency = 2, NegativeNumber = 3, BareNumber = 4 };

struct AffixPatternRow {
    const char* pattern;
    int32_t formatNumber;
    AffixKind kind;
    uint32_t mask;
};

// The first row of the kind and format number; null when none.
const AffixPatternRow* findAffixRow(AffixKind kind, int32_t formatNumber);
// The first row whose pattern is the text, whatever its kind; null when none.
const AffixPatternRow* findAffixRowByPattern(std::string_view pattern);

// The parts of a row's pattern before and after "#", at most 7 characters each.
std::string affixPrefixHalf(const AffixPatternRow& row);
std::string affixSuffixHalf(const AffixPatternRow& row);

// The text of one half: "$" the currency text, "-" the minus text; empty when it would pass
// 190 units.
std::u16string expandAffix(std::string_view half, std::u16string_view currency, std::u16string_view minus);

// The pattern characters of one affix, at most capacity - 1 of them, and where its (last)
// currency text lies.
struct ClassifiedAffix {
    std::string pattern;
    int32_t currencyStart { 0 };
    int32_t currencyEnd { 0 };
};
ClassifiedAffix classifyAffix(std::u16string_view minus, std::u16string_view affix, int32_t capacity);
// The prefix's pattern, "#", then the suffix's.
std::string buildAffixPattern(std::u16string_view minus, std::u16string_view prefix, std::u16string_view suffix);

bool isBidiMark(char32_t c);
char32_t foldForMatching(char32_t c);
// Whether the text starts with the target, code point by code point after folding; the
// target ends at its length or at a NUL unit. Returns the units of the text matched, 0 when
// it does not match.
int32_t matchFolded(const char16_t* text, int32_t length, const char16_t* target, int32_t targetLength);

} // namespace apitext
