#pragma once

#include "api/text/globalization/GlobalizationStatus.h"
#include "api/text/globalization/LocaleResolution.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class NumberFormat;
}

namespace apitext {

enum class FormatterMode { Number = 1, Currency = 2 };
// Whether a currency amount shows the currency's symbol or its code.
enum class SymbolMode { Symbol = 0, Code = 1 };

enum class NumberAttribute {
    FractionalDigits,
    UseGrouping,
    DigitsType,
    LeadingZero,
    TrailingZeros,
    NegativeNumberFormat,
    NegativeCurrencyFormat,
    PositiveCurrencyFormat,
};

enum class NumberTextAttribute {
    DecimalSeparator,
    GroupingSeparator,
    CurrencyDecimalSeparator,
    CurrencyGroupingSeparator,
    MinusSign,
    CurrencySymbol,
    CurrencyCode,
    GroupingPattern,
};

// What a number or currency formatter's script has set, the locale it works for (resolved
// for "numberformat") and the platform formatter every setting is pushed to. Whatever the
// script has not set is answered from the locale's defaults.
struct NumberFormatState {
    static constexpr int kTextCount = 8;

    uint32_t flags { 0 };
    uint32_t userSet { 0 };
    int32_t fractionalDigits { -1 };
    uint32_t digitsType { 0 };
    int32_t negativeNumberFormat { -1 };
    int32_t negativeCurrencyFormat { -1 };
    int32_t positiveCurrencyFormat { -1 };
    LocalePair pair;
    FormatterMode mode { FormatterMode::Number };
    std::unique_ptr<platform::NumberFormat> formatter;
    SymbolMode appliedSymbolMode { SymbolMode::Code };
    std::u16string texts[kTextCount];
    // A formatter left as the locale made it, which answers the defaults.
    std::unique_ptr<platform::NumberFormat> defaults;

    static NumberFormatState* create(int mode, LocaleRecord* requested, GlobalizationStatus* status);
    static void release(NumberFormatState* state);

    static int64_t getAttribute(NumberFormatState* state, NumberAttribute attribute, GlobalizationStatus* status);
    static void setAttribute(NumberFormatState* state, NumberAttribute attribute, int64_t value, GlobalizationStatus* status);
    // The text, NUL-terminated; returns its length plus one. Capacity 0 only measures.
    static int32_t getText(NumberFormatState* state, NumberTextAttribute text, char16_t* buffer, int32_t capacity, GlobalizationStatus* status);
    static void setText(NumberFormatState* state, NumberTextAttribute text, const char16_t* value, int32_t length, GlobalizationStatus* status);
    // The value as text (as a double, or as a 64-bit integer), NUL-terminated; returns its
    // length plus one. Capacity 0 only measures.
    static int32_t formatValue(NumberFormatState* state, char16_t* buffer, int32_t capacity, bool isDouble, SymbolMode symbolMode,
        GlobalizationStatus* status, double value);

    ~NumberFormatState();

    // The text as the getters answer it, or nothing (the status says why).
    std::u16string textOf(NumberTextAttribute text, GlobalizationStatus* status);

private:
    int64_t defaultAttribute(NumberAttribute attribute, GlobalizationStatus* status);
    bool defaultText(NumberTextAttribute text, std::u16string& value, GlobalizationStatus* status);
    void pushSettings(GlobalizationStatus* status);
    void applyCurrencySettings(SymbolMode symbolMode, GlobalizationStatus* status);
    void applyAffixPattern(int kind, int32_t formatNumber, SymbolMode symbolMode, GlobalizationStatus* status);
    void applyCommonSettings(GlobalizationStatus* status);
    int32_t detectAffixFormat(NumberAttribute attribute, GlobalizationStatus* status);
};

} // namespace apitext
