/*
 * Checks the VM's error message table against a separate list of number ranges, then checks the
 * lookup that reads it. The first test expands the ranges and compares them with the table entry
 * by entry; the second searches for numbers that are present, missing or out of range.
 */
#include "vm/core/ErrorMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pondrak {
namespace {

// The numbers the VM's table must hold, as ranges (first, last).
const std::vector<std::pair<int32_t, int32_t>> kExpectedRanges = {
    { 1000, 1035 },
    { 1037, 1047 },
    { 1049, 1054 },
    { 1056, 1061 },
    { 1063, 1098 },
    { 1100, 1104 },
    { 1107, 1129 },
    { 1131, 1132 },
    { 1500, 1508 },
    { 1510, 1521 },
    { 2004, 2008 },
    { 2012, 2012 },
    { 2015, 2015 },
    { 2030, 2030 },
    { 2058, 2058 },
    { 2085, 2085 },
    { 2088, 2093 },
    { 2105, 2108 },
    { 2173, 2173 },
    { 3732, 3732 },
    { 3735, 3738 },
    { 3806, 3807 },
};

// Looks a number up in the first set of texts and gives null when the table does not hold it.
const char* englishText(int32_t number)
{
    return findErrorMessageUTF8(number, kErrorMessageNumbers, kErrorMessageTexts[0], kErrorMessageCount);
}

TEST(ErrorMessages, TableHoldsExactlyTheVMNumbersInOrder)
{
    std::vector<int32_t> expected;
    for (auto [first, last] : kExpectedRanges) {
        for (int32_t n = first; n <= last; n++)
            expected.push_back(n);
    }
    // Has to stop the test on a mismatch, because the loop below indexes both sequences with the
    // same i. Positions do not follow the numbers: 1000 to 1035 fill indexes 0 to 35, and index 36
    // holds 1037.
    ASSERT_EQ(expected.size(), size_t(kErrorMessageCount));
    for (int32_t i = 0; i < kErrorMessageCount; i++) {
        EXPECT_EQ(kErrorMessageNumbers[i].number, expected[i]) << i;
        EXPECT_EQ(kErrorMessageNumbers[i].textIndex, i);
        const char* text = kErrorMessageTexts[0][i];
        // Must come before the std::string below, which cannot be built from a null pointer.
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::string(text).size(), 5u) << expected[i];
    }
}

TEST(ErrorMessages, SearchFindsEveryNumberAndNothingBetween)
{
    struct Case {
        int32_t number;
        const char* text;
    };
    // 1036 and 1130 fall in gaps between ranges, while 999, 9999 and -1 lie outside the table.
    static const Case cases[] = {
        { 1000, "The system is out of memory." },
        { 1001, "The method %1 is not implemented." },
        { 1006, "%1 is not a function." },
        { 1009, "Cannot access a property or method of a null object reference." },
        { 1023, "Stack overflow occurred." },
        { 1034, "Type Coercion failed: cannot convert %1 to %2." },
        { 1063, "Argument count mismatch on %1. Expected %2, got %3." },
        { 1069, "Property %1 not found on %2 and there is no default value." },
        { 1502, "A script has executed for longer than the default timeout period of 15 seconds." },
        { 1503, "A script failed to exit after 30 seconds and was terminated." },
        { 1513, "Worker has terminated.\"" },
        { 2007, "Parameter %1 must be non-null." },
        { 1036, nullptr },
        { 1130, nullptr },
        { 999, nullptr },
        { 9999, nullptr },
        { -1, nullptr },
    };
    for (const Case& c : cases) {
        const char* text = englishText(c.number);
        if (c.text)
            EXPECT_STREQ(text, c.text) << c.number;
        else
            EXPECT_EQ(text, nullptr) << c.number;
    }
    // Compares pointers, not characters, so each number has to lead to its own table slot.
    for (int32_t i = 0; i < kErrorMessageCount; i++)
        EXPECT_EQ(englishText(kErrorMessageNumbers[i].number), kErrorMessageTexts[0][i]);
    // With a count of 0 even the table's first number is not found.
    EXPECT_EQ(findErrorMessageUTF8(1000, kErrorMessageNumbers, kErrorMessageTexts[0], 0), nullptr);
}

} // namespace
} // namespace pondrak
