/*
 * Holds a collator's locale pair and option flags, and compares texts through a platform collation
 * built from them. The flags are what callers set and read; updateCompareOptions translates them
 * into platform options after each change and drops the collation when those differ. compare then
 * builds a new one on first need and reuses it for later calls. A state made by create is handed
 * back through release, which frees the locale pair as well.
 */
#include "api/text/globalization/CollatorState.h"

#include "api/text/globalization/internal/TextUnits.h"
#include "platform/locale/PlatformLocale.h"

#include <new>
#include <string_view>

namespace apitext {

namespace {

constexpr uint32_t kAllOptions
    = kIgnoreCase | kIgnoreSymbols | kIgnoreKanaType | kIgnoreDiacritics | kIgnoreCharacterWidth | kNumericComparison;

// Accepts exactly one known bit. Clearing the lowest set bit must leave zero: 4 & 3 is 0, but 6 &
// 5 is 4, so a combination is rejected.
bool isOption(uint32_t option)
{
    return option && (option & kAllOptions) == option && (option & (option - 1)) == 0;
}

} // namespace

CollatorState::~CollatorState() = default;

CollatorState* CollatorState::create(LocaleRecord* requested, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = kNoError;
    auto* state = new (std::nothrow) CollatorState;
    if (!state) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    // Brings the platform options in line with the initial flags before the first comparison.
    state->updateCompareOptions();
    if (!LocalePair::resolve(&state->pair, requested, kCollationKeyword, status)) {
        delete state;
        return nullptr;
    }
    return state;
}

// The pair is released first because it lives inside the state being deleted.
void CollatorState::release(CollatorState* state)
{
    if (!state)
        return;
    LocalePair::release(&state->pair);
    delete state;
}

void CollatorState::updateCompareOptions()
{
    uint64_t options = platform::CompareLocalized;
    if (flags & kIgnoreCase)
        options |= platform::CompareCaseInsensitive;
    if (flags & kNumericComparison)
        options |= platform::CompareNumerically;
    if (flags & kIgnoreDiacritics)
        options |= platform::CompareDiacriticInsensitive;
    if (flags & kIgnoreCharacterWidth)
        options |= platform::CompareWidthInsensitive;
    // The collation was built with the old options, so it must go when they change; an unchanged
    // set keeps it and spares a rebuild. The two options with no platform counterpart never cause
    // a rebuild.
    if (options != compareOptions)
        collation.reset();
    compareOptions = options;
}

// An unsupported option still changes the flags, so getOption reports it as set even though this
// call ends with kUnsupportedError.
void CollatorState::setOption(CollatorState* state, uint32_t option, bool on, GlobalizationStatus* status)
{
    if (!status)
        return;
    *status = kNoError;
    if (!state || !isOption(option)) {
        *status = kIllegalArgumentError;
        return;
    }
    if (on)
        state->flags |= option;
    else
        state->flags &= ~option;
    // The platform cannot ignore symbols or kana type: the option is kept but not honoured.
    if (option == kIgnoreSymbols || option == kIgnoreKanaType)
        *status = kUnsupportedError;
    state->updateCompareOptions();
}

bool CollatorState::getOption(CollatorState* state, uint32_t option, GlobalizationStatus* status)
{
    if (!status)
        return false;
    *status = kNoError;
    if (!state || !isOption(option)) {
        *status = kIllegalArgumentError;
        return false;
    }
    return state->flags & option;
}

void CollatorState::setInitialMode(CollatorState* state, int mode, GlobalizationStatus* status)
{
    if (!status)
        return;
    *status = kNoError;
    if (!state || (mode != static_cast<int>(CollatorMode::Sorting) && mode != static_cast<int>(CollatorMode::Matching))) {
        *status = kIllegalArgumentError;
        return;
    }
    // Replaces all flags, including any set one by one before. Matching leaves numeric comparison
    // off, and sorting starts with no options.
    state->flags = mode == static_cast<int>(CollatorMode::Matching)
        ? kIgnoreCase | kIgnoreSymbols | kIgnoreKanaType | kIgnoreDiacritics | kIgnoreCharacterWidth
        : 0;
    state->updateCompareOptions();
}

int CollatorState::compare(CollatorState* state, const char16_t* text1, int32_t length1, const char16_t* text2, int32_t length2,
    GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!state || !text1 || !text2 || !state->pair.actual) {
        *status = kIllegalArgumentError;
        return 0;
    }
    int32_t used1 = unitsBeforeNul(text1, length1);
    int32_t used2 = unitsBeforeNul(text2, length2);
    // Empty text sorts before any other and two empty texts are equal, settled without a
    // collation: "" against "a" gives -1.
    if (!used1 || !used2)
        return used1 == used2 ? 0 : used1 == 0 ? -1 : 1;
    if (!state->collation) {
        state->collation = platform::LocaleCollation::create(state->pair.actual->platformLocale.get(), state->compareOptions);
        // A failed creation leaves the pointer empty, so the next call tries again. The 0 returned
        // here also means equal, so callers must look at the status.
        if (!state->collation) {
            *status = kPlatformAPIFailed;
            return 0;
        }
    }
    return state->collation->compare(std::u16string_view(text1, used1), std::u16string_view(text2, used2));
}

} // namespace apitext
