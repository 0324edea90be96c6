// Number and currency parsing over any text: the first byte picks the locale, the kind of
// formatter and the way of reading; the rest is UTF-16 text (at most 1024 units, so that one
// input stays well under a second).

#include "api/text/globalization/NumberFormatState.h"
#include "api/text/globalization/NumberParsing.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* const kLocales[] = { "en-US", "de-DE", "fr-CA", "ar-EG", "hi-IN", "ja-JP", "ps-AF", "en-IN" };
constexpr size_t kLocaleCount = sizeof(kLocales) / sizeof(kLocales[0]);

apitext::NumberFormatState* formatterFor(size_t locale, bool currency, int32_t negativeFormat)
{
    // One formatter per locale, kind and negative format, made on first use and kept.
    static apitext::NumberFormatState* made[kLocaleCount][2][6] = {};
    apitext::NumberFormatState*& slot = made[locale][currency][negativeFormat + 1];
    if (slot)
        return slot;
    apitext::GlobalizationStatus status = apitext::kNoError;
    apitext::LocaleRecord* requested = apitext::LocaleRecord::create(kLocales[locale], &status);
    apitext::FormatterMode mode = currency ? apitext::FormatterMode::Currency : apitext::FormatterMode::Number;
    slot = apitext::NumberFormatState::create(static_cast<int>(mode), requested, &status);
    apitext::LocaleRecord::release(requested);
    if (slot && negativeFormat >= 0)
        apitext::NumberFormatState::setAttribute(slot, apitext::NumberAttribute::NegativeNumberFormat, negativeFormat, &status);
    return slot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t choice = data[0];
    std::u16string text;
    for (size_t i = 1; i + 1 < size && text.size() < 1024; i += 2)
        text.push_back(char16_t(data[i] | data[i + 1] << 8));
    size_t locale = choice % kLocaleCount;
    bool currency = (choice >> 3) & 1;
    int32_t negativeFormat = static_cast<int32_t>((choice >> 4) % 6) - 1;
    apitext::NumberFormatState* state = formatterFor(locale, currency, negativeFormat);
    if (!state)
        return 0;
    apitext::GlobalizationStatus status = apitext::kNoError;
    if (currency) {
        std::u16string found;
        apitext::parseCurrencyText(state, text.c_str(), static_cast<int32_t>(text.size()), &found, static_cast<int32_t>(text.size()) + 1, &status);
        return 0;
    }
    for (apitext::ParseMode mode : { apitext::ParseMode::WholeText, apitext::ParseMode::Search, apitext::ParseMode::CurrencyAmount }) {
        int32_t start = 0;
        int32_t end = static_cast<int32_t>(text.size());
        apitext::parseNumberText(state, text.c_str(), &start, &end, mode, &status);
        if (status == apitext::kNoError && (start < 0 || end < start || end > static_cast<int32_t>(text.size())))
            __builtin_trap();
    }
    return 0;
}
