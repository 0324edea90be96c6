// Date patterns of any UTF-16 text (past the 256-unit limit): the formatter checks and repairs
// them (runs too long, an open quote), and the repaired pattern must read back within the
// limit and format a fixed moment. The first byte picks the locale.

#include "api/text/globalization/DateFormatState.h"
#include "api/text/globalization/LocaleRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* const kLocales[] = { "en-US", "de-DE", "ja-JP", "ar-EG" };
constexpr size_t kLocaleCount = sizeof(kLocales) / sizeof(kLocales[0]);

apitext::DateFormatState* formatterFor(size_t locale)
{
    // One formatter per locale, made on first use and kept: each input replaces its pattern.
    static apitext::DateFormatState* made[kLocaleCount] = {};
    if (!made[locale]) {
        apitext::GlobalizationStatus status = apitext::kNoError;
        apitext::LocaleRecord* requested = apitext::LocaleRecord::create(kLocales[locale], &status);
        made[locale] = apitext::DateFormatState::create(apitext::kLongStyle, apitext::kLongStyle, requested, &status);
        apitext::LocaleRecord::release(requested);
    }
    return made[locale];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    apitext::DateFormatState* state = formatterFor(data[0] % kLocaleCount);
    if (!state)
        return 0;
    std::u16string pattern;
    for (size_t i = 1; i + 1 < size && pattern.size() < 400; i += 2)
        pattern.push_back(char16_t(data[i] | data[i + 1] << 8));
    apitext::GlobalizationStatus status = apitext::kNoError;
    apitext::DateFormatState::setPattern(state, pattern.c_str(), int32_t(pattern.size()), &status);
    status = apitext::kNoError;
    std::u16string repaired = apitext::DateFormatState::getPattern(state, &status);
    if (repaired.size() > size_t(apitext::DateFormatState::kPatternCapacity))
        __builtin_trap();
    status = apitext::kNoError;
    apitext::DateFormatState::format(state, apitext::DateRecord { 2026, 12, 15, 9, 41, 7, true }, &status);
    return 0;
}
