#pragma once

#include "api/text/globalization/GlobalizationStatus.h"

#include <cstdint>
#include <string>

// Numbers and currency amounts read back from text written for a formatter's locale: its
// separators, minus sign and negative format, national digits, full-width forms and
// look-alike spaces and signs, and for currency amounts the currency text around the number,
// whose placement must agree with the formatter's currency formats.

namespace apitext {

struct NumberFormatState;

enum class ParseMode {
    WholeText = 0, // the number and white space around it
    Search = 1, // the first number in the text
    CurrencyAmount = 2, // a number without signs
};

// The value of the number found from start on. On success start and end are the indexes of
// its text; end -1 on entry means the text runs to its first NUL.
double parseNumberText(NumberFormatState* state, const char16_t* text, int32_t* start, int32_t* end, ParseMode mode,
    GlobalizationStatus* status);

// The amount of the currency text, negative for a negative amount, and the currency text found
// around it (at most capacity - 1 units). Length -1 means the text runs to its first NUL.
double parseCurrencyText(NumberFormatState* state, const char16_t* text, int32_t length, std::u16string* currency, int32_t capacity,
    GlobalizationStatus* status);

bool isParseWhiteSpace(char32_t c);

} // namespace apitext
