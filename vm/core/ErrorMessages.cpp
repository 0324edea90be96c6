/*
 * Expands one list of errors into a number table and a text table, checks their size and order at
 * compile time, and looks messages up by number.
 */
#include "vm/core/ErrorMessages.h"

namespace pondrak {

namespace {

constexpr int32_t s_numbers[] = {
#define GLIMT_ERROR(number, name, errorClass, message) number,
#include "vm/core/Errors.def"
#undef GLIMT_ERROR
};

constexpr bool numbersAscend()
{
    for (size_t i = 1; i < sizeof(s_numbers) / sizeof(s_numbers[0]); i++) {
        // Equal neighbours fail too, so a number listed twice stops the build.
        if (s_numbers[i - 1] >= s_numbers[i])
            return false;
    }
    return true;
}
static_assert(sizeof(s_numbers) / sizeof(s_numbers[0]) == kErrorMessageCount, "one text per message number");
static_assert(numbersAscend(), "the binary search needs ascending numbers");

// Each number looked up comes from the same list, so the -1 is not reached by the table below.
constexpr int32_t positionOf(int32_t number)
{
    for (int32_t i = 0; i < kErrorMessageCount; i++) {
        if (s_numbers[i] == number)
            return i;
    }
    return -1;
}

} // namespace

const ErrorMessageEntry kErrorMessageNumbers[kErrorMessageCount] = {
#define GLIMT_ERROR(number, name, errorClass, message) { number, positionOf(number) },
#include "vm/core/Errors.def"
#undef GLIMT_ERROR
};

const char* const kErrorMessageTexts[kErrorMessageLanguageCount][kErrorMessageCount] = {
    {
#define GLIMT_ERROR(number, name, errorClass, message) message,
#include "vm/core/Errors.def"
#undef GLIMT_ERROR
    },
};

// The text belongs to the given table, so the caller must not free it. A length of 0 gives null at
// once. With the numbers 10, 20 and 30, a search for 30 tries index 1, moves low to 2 and finds it
// there.
const char* findErrorMessageUTF8(
    int32_t number, const ErrorMessageEntry* numbers, const char* const* texts, int32_t length)
{
    int32_t low = 0;
    int32_t high = length - 1;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        int32_t found = numbers[middle].number;
        if (found == number)
            return texts[numbers[middle].textIndex];
        if (found < number)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

} // namespace pondrak
