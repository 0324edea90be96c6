#pragma once

#include "api/text/globalization/GlobalizationStatus.h"
#include "api/text/globalization/LocaleResolution.h"

#include <cstdint>
#include <memory>

namespace platform {
class LocaleCollation;
}

namespace apitext {

enum CollatorOption : uint32_t {
    kIgnoreCase = 1,
    kIgnoreSymbols = 2,
    kIgnoreKanaType = 4,
    kIgnoreDiacritics = 8,
    kIgnoreCharacterWidth = 16,
    kNumericComparison = 32,
};

enum class CollatorMode { Sorting = 0, Matching = 1 };

// A collator's options and the locale it compares by (resolved for "collation"), and the
// platform comparison options the options come to.
struct CollatorState {
    uint32_t flags { 0 };
    LocalePair pair;
    uint64_t compareOptions { 0 };
    // The platform's collator for the current options, made on first compare.
    std::unique_ptr<platform::LocaleCollation> collation;

    static CollatorState* create(LocaleRecord* requested, GlobalizationStatus* status);
    static void release(CollatorState* state);

    static void setOption(CollatorState* state, uint32_t option, bool on, GlobalizationStatus* status);
    static bool getOption(CollatorState* state, uint32_t option, GlobalizationStatus* status);
    static void setInitialMode(CollatorState* state, int mode, GlobalizationStatus* status);
    // -1, 0 or 1; each text is read up to its first NUL within its length.
    static int compare(CollatorState* state, const char16_t* text1, int32_t length1, const char16_t* text2, int32_t length2,
        GlobalizationStatus* status);

    ~CollatorState();

private:
    void updateCompareOptions();
};

} // namespace apitext
