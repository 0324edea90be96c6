/*
 * Wraps an ICU number formatter, whose settings can be read and changed and which turns doubles
 * and 64-bit integers into text. Small mapping functions translate the header's enums into ICU's
 * constants, so callers need no ICU headers. Setters change the formatter in place and affect
 * later format calls on the same object. Texts are read through readIcuText, which calls ICU once
 * to measure and once to fill, and gives nothing on failure.
 */
#include "platform/locale/PlatformNumberFormat.h"

#include "platform/locale/PlatformLocale.h"
#include "platform/locale/internal/IcuText.h"

#include <unicode/unum.h>

namespace platform {

namespace {

UNumberFormat* formatOf(void* format)
{
    return static_cast<UNumberFormat*>(format);
}

UNumberFormatAttribute attributeOf(NumberProperty which)
{
    switch (which) {
    case NumberProperty::MaxFractionDigits: return UNUM_MAX_FRACTION_DIGITS;
    case NumberProperty::MinFractionDigits: return UNUM_MIN_FRACTION_DIGITS;
    case NumberProperty::MinIntegerDigits: return UNUM_MIN_INTEGER_DIGITS;
    case NumberProperty::UseGroupingSeparator: return UNUM_GROUPING_USED;
    case NumberProperty::GroupingSize: return UNUM_GROUPING_SIZE;
    case NumberProperty::SecondaryGroupingSize: return UNUM_SECONDARY_GROUPING_SIZE;
    }
    // Reached just for a value outside the enumerators, since the switch covers each of them.
    return UNUM_GROUPING_USED;
}

// ICU keeps a format's texts in two groups, symbols and text attributes, each with its own enum
// and its own calls. Both enums count from 0, so kind means nothing without isSymbol: 0 is the
// decimal separator in one and the positive prefix in the other.
struct TextSource {
    bool isSymbol;
    int kind;
};

TextSource sourceOf(NumberText which)
{
    switch (which) {
    case NumberText::DecimalSeparator: return { true, UNUM_DECIMAL_SEPARATOR_SYMBOL };
    case NumberText::GroupingSeparator: return { true, UNUM_GROUPING_SEPARATOR_SYMBOL };
    case NumberText::CurrencyDecimalSeparator: return { true, UNUM_MONETARY_SEPARATOR_SYMBOL };
    case NumberText::CurrencyGroupingSeparator: return { true, UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL };
    case NumberText::MinusSign: return { true, UNUM_MINUS_SIGN_SYMBOL };
    case NumberText::CurrencySymbol: return { true, UNUM_CURRENCY_SYMBOL };
    // The currency code is a text attribute, although the currency symbol above is a symbol.
    case NumberText::CurrencyCode: return { false, UNUM_CURRENCY_CODE };
    case NumberText::ZeroDigit: return { true, UNUM_ZERO_DIGIT_SYMBOL };
    case NumberText::PositivePrefix: return { false, UNUM_POSITIVE_PREFIX };
    case NumberText::PositiveSuffix: return { false, UNUM_POSITIVE_SUFFIX };
    case NumberText::NegativePrefix: return { false, UNUM_NEGATIVE_PREFIX };
    case NumberText::NegativeSuffix: return { false, UNUM_NEGATIVE_SUFFIX };
    }
    return { true, UNUM_DECIMAL_SEPARATOR_SYMBOL };
}

} // namespace

std::unique_ptr<NumberFormat> NumberFormat::create(const PlatformLocale* locale, NumberStyle style)
{
    UErrorCode error = U_ZERO_ERROR;
    // The pattern is null with length 0 because ICU uses one only for its pattern styles. The null
    // before the error skips the details of a parse error.
    UNumberFormat* format = unum_open(style == NumberStyle::Currency ? UNUM_CURRENCY : UNUM_DECIMAL, nullptr, 0,
        locale ? locale->identifier().c_str() : "", nullptr, &error);
    if (U_FAILURE(error))
        return nullptr;
    return std::unique_ptr<NumberFormat>(new NumberFormat(format));
}

// Copying is deleted in the header, so one object owns the formatter and closes it once.
NumberFormat::~NumberFormat()
{
    unum_close(formatOf(m_format));
}

std::optional<int32_t> NumberFormat::property(NumberProperty which) const
{
    int32_t value = unum_getAttribute(formatOf(m_format), attributeOf(which));
    // Zero is a real setting, such as no minimum fraction digits, and is returned. A negative
    // reading stands for no value and becomes nullopt.
    if (value < 0)
        return std::nullopt;
    return value;
}

bool NumberFormat::setProperty(NumberProperty which, int32_t value)
{
    // UseGroupingSeparator travels as a number too, 0 for off and 1 for on. ICU's call has no
    // error argument, so the result carries no verdict on the value.
    unum_setAttribute(formatOf(m_format), attributeOf(which), value);
    return true;
}

std::optional<std::u16string> NumberFormat::text(NumberText which) const
{
    TextSource source = sourceOf(which);
    const UNumberFormat* format = formatOf(m_format);
    return readIcuText([&](UChar* into, int32_t capacity, UErrorCode* error) {
        // The cast back to ICU's enum is valid because sourceOf set isSymbol and kind together; a
        // new NumberText entry must keep the two in step.
        return source.isSymbol ? unum_getSymbol(format, static_cast<UNumberFormatSymbol>(source.kind), into, capacity, error)
                               : unum_getTextAttribute(format, static_cast<UNumberFormatTextAttribute>(source.kind), into, capacity, error);
    });
}

bool NumberFormat::setText(NumberText which, std::u16string_view value)
{
    TextSource source = sourceOf(which);
    UErrorCode error = U_ZERO_ERROR;
    auto* units = reinterpret_cast<const UChar*>(value.data());
    auto length = static_cast<int32_t>(value.size());
    if (source.isSymbol)
        unum_setSymbol(formatOf(m_format), static_cast<UNumberFormatSymbol>(source.kind), units, length, &error);
    else
        unum_setTextAttribute(formatOf(m_format), static_cast<UNumberFormatTextAttribute>(source.kind), units, length, &error);
    return U_SUCCESS(error);
}

bool NumberFormat::setRoundingIncrement(double increment)
{
    // Results are rounded to a multiple of the increment: with 0.5, 1.3 becomes 1.5 if the format
    // allows a fraction digit. An increment of 0 turns this off.
    unum_setDoubleAttribute(formatOf(m_format), UNUM_ROUNDING_INCREMENT, increment);
    return true;
}

std::optional<std::u16string> NumberFormat::format(double value) const
{
    const UNumberFormat* format = formatOf(m_format);
    return readIcuText([&](UChar* into, int32_t capacity, UErrorCode* error) {
        return unum_formatDouble(format, value, into, capacity, nullptr, error);
    });
}

// Kept apart from the double overload because a double holds whole numbers exactly only up to
// 2^53: 9007199254740993 would turn into 9007199254740992. A plain int argument is ambiguous
// between the two, so callers must pass one of the exact types.
std::optional<std::u16string> NumberFormat::format(int64_t value) const
{
    const UNumberFormat* format = formatOf(m_format);
    return readIcuText([&](UChar* into, int32_t capacity, UErrorCode* error) {
        return unum_formatInt64(format, value, into, capacity, nullptr, error);
    });
}

} // namespace platform
