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

constexpr int32_t kErrorMessageCount = 168;
constexpr int32_t kErrorMessageLanguageCount = 1;

extern const ErrorMessageEntry kErrorMessageNumbers[kErrorMessageCount];
// One table of texts per language; language 0 is English.
extern const char* const kErrorMessageTexts[kErrorMessageLanguageCount][kErrorMessageCount];

// Binary search of number in a sorted number table; the text of the found entry from the
// given text table, or null.
const char* findErrorMessageUTF8(
    int32_t number, const ErrorMessageEntry* numbers, const char* const* texts, int32_t length);

// Receives the pieces of an expanded message template.
class MessageTemplateSink {
public:
    virtual void appendText(const char* bytes, size_t length) = 0;
    // Argument 0, 1 or 2 (for %1, %2 and %3).
    virtual void appendArgument(int index) = 0;

protected:
    ~MessageTemplateSink() = default;
};

// Walks a NUL-terminated template: "%1" to "%3" become arguments; a percent sign followed
// by any other character writes neither of the two, and one at the very end ends the text.
void expandMessageTemplate(const char* text, MessageTemplateSink& sink);

} // namespace pondrak
