/*
 * Checks string comparison under a locale's rules and the options that change it. A collator is
 * built from a locale record, its flags are set one by one or through an initial mode, and later
 * comparisons on the same collator follow them. Options stay set between calls, so the order of
 * the statements in a test decides what each comparison sees.
 */
#include "api/text/globalization/CollatorState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace apitext {
namespace {

// Lets a unique_ptr give the state back through release when a test ends, also when an ASSERT
// leaves early.
struct CollatorDeleter {
    void operator()(CollatorState* state) const { CollatorState::release(state); }
};
using CollatorPtr = std::unique_ptr<CollatorState, CollatorDeleter>;

// The caller's record is released as soon as create returns, so the collator has to work without
// that reference. Both create calls report into one status, which is checked once at the end.
CollatorPtr makeCollator(const char* locale)
{
    GlobalizationStatus status = kNoError;
    LocaleRecord* requested = LocaleRecord::create(locale, &status);
    CollatorPtr state(CollatorState::create(requested, &status));
    LocaleRecord::release(requested);
    EXPECT_FALSE(isFailure(status)) << locale;
    return state;
}

// Passes explicit lengths, so a text with a NUL inside reaches the collator whole and the collator
// itself decides where to stop.
int compare(CollatorState* state, std::u16string_view a, std::u16string_view b, GlobalizationStatus* status)
{
    return CollatorState::compare(state, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
}

// The fields are in the order of the initialisers in CollatorCases.inc; a change here has to be
// made there too.
struct SortCase {
    const char* locale;
    // Names the case in a failure message; the four flags below are what set up the collator.
    const char* mode;
    bool ignoreCase;
    bool ignoreDiacritics;
    bool ignoreCharacterWidth;
    bool numericComparison;
    // Holds the same 22 words as the list in the test, in the expected order.
    std::vector<std::u16string> sorted;
};

const SortCase kSortCases[] = {
#include "api/text/globalization/tests/CollatorCases.inc"
};

TEST(CollatorState, SortsWordListsAsTheReference)
{
    for (const SortCase& c : kSortCases) {
        CollatorPtr state = makeCollator(c.locale);
        GlobalizationStatus status = kNoError;
        CollatorState::setOption(state.get(), kIgnoreCase, c.ignoreCase, &status);
        CollatorState::setOption(state.get(), kIgnoreDiacritics, c.ignoreDiacritics, &status);
        CollatorState::setOption(state.get(), kIgnoreCharacterWidth, c.ignoreCharacterWidth, &status);
        CollatorState::setOption(state.get(), kNumericComparison, c.numericComparison, &status);
        // The order of this list matters: the sort is stable, so words that compare equal, such as
        // resume and Resume when case is ignored, keep the order they have here.
        std::vector<std::u16string> original = { u"file10", u"file9", u"File2", u"apple", u"\u00C4pfel", u"zebra", u"\u00F6l",
            u"Ol", u"\u00E5ngstr\u00F6m", u"ant", u"r\u00E9sum\u00E9", u"resume", u"Resume", u"\u30AB\u30BF\u30AB\u30CA",
            u"\u304B\u305F\u304B\u306A", u"\uFF76\uFF80\uFF76\uFF85", u"\uFF21\uFF22\uFF23", u"abc", u"Z\u00FCrich", u"zoo",
            u"\u00E4", u"a" };
        std::stable_sort(original.begin(), original.end(),
            [&](const std::u16string& a, const std::u16string& b) { return compare(state.get(), a, b, &status) < 0; });
        EXPECT_EQ(original, c.sorted) << c.locale << " " << c.mode;
    }
}

TEST(CollatorState, ComparesEdgeCases)
{
    CollatorPtr state = makeCollator("en-US");
    GlobalizationStatus status = kNoError;
    EXPECT_EQ(compare(state.get(), u"", u"", &status), 0);
    EXPECT_EQ(compare(state.get(), u"", u"a", &status), -1);
    EXPECT_EQ(compare(state.get(), u"a", u"", &status), 1);
    // Only up to a NUL.
    EXPECT_EQ(compare(state.get(), std::u16string_view(u"ab\0c", 4), u"ab", &status), 0);
    // The NUL comes first, so the text counts as empty. The view needs its length of 2, as a view
    // made from the pointer alone would already stop there.
    EXPECT_EQ(compare(state.get(), std::u16string_view(u"\0x", 2), u"", &status), 0);
    EXPECT_EQ(compare(state.get(), u"a", u"A", &status), -1);
    CollatorState::setOption(state.get(), kIgnoreCase, true, &status);
    EXPECT_EQ(compare(state.get(), u"a", u"A", &status), 0);
    // Without numeric comparison the digits are compared one at a time, and 1 sorts before 9; with
    // it, below, 9 sorts before 10.
    EXPECT_EQ(compare(state.get(), u"file10", u"file9", &status), -1);
    CollatorState::setOption(state.get(), kNumericComparison, true, &status);
    EXPECT_EQ(compare(state.get(), u"file9", u"file10", &status), -1);
    // A null text also returns 0, so the result means equality only together with the status.
    EXPECT_EQ(CollatorState::compare(state.get(), nullptr, 0, u"a", 1, &status), 0);
    EXPECT_EQ(status, kIllegalArgumentError);
}

TEST(CollatorState, OptionsAndModes)
{
    CollatorPtr state = makeCollator("ja-JP");
    GlobalizationStatus status = kNoError;
    CollatorState::setOption(state.get(), kIgnoreKanaType, true, &status);
    EXPECT_EQ(status, kUnsupportedError);
    // The option reads as set although setOption has reported kUnsupportedError.
    EXPECT_TRUE(CollatorState::getOption(state.get(), kIgnoreKanaType, &status));
    CollatorState::setOption(state.get(), kIgnoreSymbols, false, &status);
    EXPECT_EQ(status, kUnsupportedError);
    CollatorState::setOption(state.get(), 3, true, &status);
    EXPECT_EQ(status, kIllegalArgumentError);
    CollatorState::setOption(state.get(), 64, true, &status);
    EXPECT_EQ(status, kIllegalArgumentError);

    // The mode turns on the kana and symbol options as well, without the error that setOption
    // gives for them, and puts the status back from kIllegalArgumentError to kNoError.
    CollatorState::setInitialMode(state.get(), static_cast<int>(CollatorMode::Matching), &status);
    EXPECT_EQ(status, kNoError);
    for (uint32_t option : { kIgnoreCase, kIgnoreDiacritics, kIgnoreKanaType, kIgnoreSymbols, kIgnoreCharacterWidth })
        EXPECT_TRUE(CollatorState::getOption(state.get(), option, &status)) << option;
    EXPECT_FALSE(CollatorState::getOption(state.get(), kNumericComparison, &status));
    // A full-width capital equals a plain small letter because width and case are both ignored in
    // this mode.
    EXPECT_EQ(compare(state.get(), u"\uFF21", u"a", &status), 0);
    CollatorState::setInitialMode(state.get(), static_cast<int>(CollatorMode::Sorting), &status);
    // Sorting replaces the flags instead of adding to them: the five set by Matching are gone.
    EXPECT_EQ(state->flags, 0u);
    CollatorState::setInitialMode(state.get(), 7, &status);
    EXPECT_EQ(status, kIllegalArgumentError);
}

} // namespace
} // namespace apitext
