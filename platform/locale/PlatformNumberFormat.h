#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class PlatformLocale;

enum class NumberStyle { Decimal, Currency };

// The whole-number properties of a number format.
enum class NumberProperty {
    MaxFractionDigits,
    MinFractionDigits,
    MinIntegerDigits,
    UseGroupingSeparator,
    GroupingSize,
    SecondaryGroupingSize,
};

// The text properties of a number format: its symbols and its sign and currency affixes.
enum class NumberText {
    DecimalSeparator,
    GroupingSeparator,
    CurrencyDecimalSeparator,
    CurrencyGroupingSeparator,
    MinusSign,
    CurrencySymbol,
    CurrencyCode,
    ZeroDigit,
    PositivePrefix,
    PositiveSuffix,
    NegativePrefix,
    NegativeSuffix,
};

// A number formatter of the platform for one locale (null: the root locale) and style.
class NumberFormat {
public:
    static std::unique_ptr<NumberFormat> create(const PlatformLocale* locale, NumberStyle style);
    ~NumberFormat();
    NumberFormat(const NumberFormat&) = delete;
    NumberFormat& operator=(const NumberFormat&) = delete;

    std::optional<int32_t> property(NumberProperty which) const;
    bool setProperty(NumberProperty which, int32_t value);
    std::optional<std::u16string> text(NumberText which) const;
    bool setText(NumberText which, std::u16string_view value);
    bool setRoundingIncrement(double increment);

    std::optional<std::u16string> format(double value) const;
    std::optional<std::u16string> format(int64_t value) const;

private:
    explicit NumberFormat(void* format)
        : m_format(format)
    {
    }
    void* m_format;
};

} // namespace platform
