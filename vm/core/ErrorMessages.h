#pragma once

#include <cstddef>
#include <cstdint>

// The VM's table of error messages: numbers sorted ascending, each with the index of its
// text in the text table of every language. Texts are UTF-8 and carry %1, %2 and %3 where
// the arguments of the error go.

namespace pondrak {

struct ErrorMessageEntry {
    int32_t number;
    int32_t textIndex;
};

constexpr int32_t kErrorMessageCount = 174;
constexpr int32_t kErrorMessageLanguageCount = 1;

extern const ErrorMessageEntry kErrorMessageNumbers[kErrorMessageCount];
// One table of texts per language; language 0 is English.
extern const char* const kErrorMessageTexts[kErrorMessageLanguageCount][kErrorMessageCount];

// Binary search of number in a sorted number table; the text of the found entry from the
// given text table, or null.
const char* findErrorMessageUTF8(
    int32_t number, const ErrorMessageEntry* numbers, const char* const* texts, int32_t length);

} // namespace pondrak
