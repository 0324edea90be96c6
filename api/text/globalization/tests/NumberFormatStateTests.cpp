/*
 * Exercises the number formatting state: its locale defaults, the checks on new settings, and the
 * text it makes for numbers and currency amounts. makeFormatter() builds a state, setAttribute()
 * and setText() change it, and format() and text() read back the outcome. Settings stay in the
 * state from call to call, so table rows build new ones, while the settings test reuses a state
 * and depends on the order of its steps. A smart pointer releases each state.
 */
#include "api/text/globalization/NumberFormatState.h"
#include "api/text/globalization/NumberParsing.h"
#include "platform/locale/PlatformLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace apitext {
namespace {

struct StateDeleter {
    void operator()(NumberFormatState* state) const { NumberFormatState::release(state); }
};
using StatePtr = std::unique_ptr<NumberFormatState, StateDeleter>;

// The mode is passed as a plain int, since create() takes one and checks it. The locale record is
// released as soon as the state exists, so the state must not rely on the caller's reference.
StatePtr makeFormatter(const char* locale, FormatterMode mode, GlobalizationStatus* created = nullptr)
{
    GlobalizationStatus status = kNoError;
    LocaleRecord* requested = LocaleRecord::create(locale, &status);
    StatePtr state(NumberFormatState::create(static_cast<int>(mode), requested, &status));
    LocaleRecord::release(requested);
    if (created)
        *created = status;
    EXPECT_FALSE(isFailure(status)) << locale;
    return state;
}

// Formats in two calls, first with a null buffer to learn the size and then into a string of that
// size. A failed measuring call gives a marker text, so the test's comparison fails readably and
// no bad size is used.
std::u16string format(NumberFormatState* state, double value, bool isDouble = true, SymbolMode symbol = SymbolMode::Code,
    GlobalizationStatus* status = nullptr)
{
    GlobalizationStatus local = kNoError;
    GlobalizationStatus* into = status ? status : &local;
    int32_t needed = NumberFormatState::formatValue(state, nullptr, 0, isDouble, symbol, into, value);
    if (isFailure(*into))
        return u"<failed>";
    std::u16string text(needed, u'\0');
    NumberFormatState::formatValue(state, text.data(), needed, isDouble, symbol, into, value);
    // needed counts the terminator, which is not part of the text: 1,234.5 measures 8 and is cut
    // to 7.
    text.resize(needed - 1);
    return text;
}

std::u16string text(NumberFormatState* state, NumberTextAttribute which)
{
    char16_t buffer[256];
    GlobalizationStatus status = kNoError;
    NumberFormatState::getText(state, which, buffer, 256, &status);
    return isFailure(status) ? u"<failed>" : buffer;
}

// Rows are filled by position from the included case list, so the order of these fields has to
// match it.
struct FormatCase {
    const char* locale;
    double value;
    std::u16string number;
    std::u16string currencyWithCode;
    std::u16string currencyWithSymbol;
};

const FormatCase kFormatCases[] = {
#include "api/text/globalization/tests/NumberFormatCases.inc"
};

TEST(NumberFormatState, FormatsAsTheReference)
{
    for (const FormatCase& c : kFormatCases) {
        StatePtr number = makeFormatter(c.locale, FormatterMode::Number);
        StatePtr currency = makeFormatter(c.locale, FormatterMode::Currency);
        EXPECT_EQ(format(number.get(), c.value), c.number) << c.locale << " " << c.value;
        EXPECT_EQ(format(currency.get(), c.value), c.currencyWithCode) << c.locale << " " << c.value;
        // Asking for the symbol on a state that has just written the code checks that the choice
        // is made per call and does not stick.
        EXPECT_EQ(format(currency.get(), c.value, true, SymbolMode::Symbol), c.currencyWithSymbol) << c.locale << " " << c.value;
        // The code comes back after the symbol.
        EXPECT_EQ(format(currency.get(), c.value), c.currencyWithCode) << c.locale << " " << c.value;
    }
}

TEST(NumberFormatState, AnswersTheLocaleDefaults)
{
    StatePtr enUS = makeFormatter("en-US", FormatterMode::Number);
    GlobalizationStatus status = kNoError;
    // Three fractional digits with trailing zeros off is an upper limit, not a fixed width, so
    // 1234.5 shows one digit.
    EXPECT_EQ(NumberFormatState::getAttribute(enUS.get(), NumberAttribute::FractionalDigits, &status), 3);
    EXPECT_EQ(NumberFormatState::getAttribute(enUS.get(), NumberAttribute::NegativeNumberFormat, &status), 1);
    EXPECT_EQ(NumberFormatState::getAttribute(enUS.get(), NumberAttribute::UseGrouping, &status), 1);
    EXPECT_EQ(NumberFormatState::getAttribute(enUS.get(), NumberAttribute::LeadingZero, &status), 1);
    EXPECT_EQ(NumberFormatState::getAttribute(enUS.get(), NumberAttribute::TrailingZeros, &status), 0);
    // The digit set is named by the code point of its zero: '0' here, 0x660 for ar-EG below.
    EXPECT_EQ(NumberFormatState::getAttribute(enUS.get(), NumberAttribute::DigitsType, &status), '0');
    EXPECT_EQ(status, kNoError);
    EXPECT_EQ(text(enUS.get(), NumberTextAttribute::GroupingPattern), u"3;*");
    EXPECT_EQ(text(enUS.get(), NumberTextAttribute::DecimalSeparator), u".");

    struct Case {
        const char* locale;
        int64_t negativeCurrency;
        int64_t positiveCurrency;
        std::u16string code;
        std::u16string symbol;
        std::u16string groupingPattern;
    };
    // Group sizes run from the right and the star repeats the last one, so hi-IN has one group of
    // three and then twos. Positive format 3, used by de-DE, puts the unit after the amount.
    static const Case cases[] = {
        { "en-US", 1, 0, u"USD", u"$", u"3;*" },
        { "de-DE", 8, 3, u"EUR", u"\u20AC", u"3;*" },
        { "ja-JP", 1, 0, u"JPY", u"\uFFE5", u"3;*" },
        { "hi-IN", 1, 0, u"INR", u"\u20B9", u"3;2;*" },
    };
    for (const Case& c : cases) {
        StatePtr currency = makeFormatter(c.locale, FormatterMode::Currency);
        EXPECT_EQ(NumberFormatState::getAttribute(currency.get(), NumberAttribute::NegativeCurrencyFormat, &status), c.negativeCurrency) << c.locale;
        EXPECT_EQ(NumberFormatState::getAttribute(currency.get(), NumberAttribute::PositiveCurrencyFormat, &status), c.positiveCurrency) << c.locale;
        EXPECT_EQ(text(currency.get(), NumberTextAttribute::CurrencyCode), c.code) << c.locale;
        EXPECT_EQ(text(currency.get(), NumberTextAttribute::CurrencySymbol), c.symbol) << c.locale;
        EXPECT_EQ(text(currency.get(), NumberTextAttribute::GroupingPattern), c.groupingPattern) << c.locale;
    }
    StatePtr arabic = makeFormatter("ar-EG", FormatterMode::Number);
    EXPECT_EQ(NumberFormatState::getAttribute(arabic.get(), NumberAttribute::DigitsType, &status), 0x660);
}

TEST(NumberFormatState, RefusesValuesOutOfRange)
{
    struct Case {
        NumberAttribute attribute;
        int64_t value;
        GlobalizationStatus status;
    };
    // The value 1 << 32 would become 0 if cut to 32 bits, so the check has to see all 64. A digit
    // type must leave room for ten digits: 0x10FFF6 plus 9 is 0x10FFFF, the last code point. A
    // surrogate, a noncharacter and a value past the end are refused.
    static const Case cases[] = {
        { NumberAttribute::FractionalDigits, -1, kIllegalArgumentError },
        { NumberAttribute::FractionalDigits, int64_t(1) << 32, kIllegalArgumentError },
        { NumberAttribute::NegativeNumberFormat, 5, kInvalidAttrValue },
        { NumberAttribute::NegativeNumberFormat, 4, kNoError },
        { NumberAttribute::DigitsType, 0x110000, kInvalidAttrValue },
        { NumberAttribute::DigitsType, 0xD800, kInvalidAttrValue },
        { NumberAttribute::DigitsType, 0xFFFE, kInvalidAttrValue },
        { NumberAttribute::DigitsType, 0x10FFF6, kNoError },
        { NumberAttribute::UseGrouping, 2, kInvalidAttrValue },
    };
    for (const Case& c : cases) {
        StatePtr state = makeFormatter("en-US", FormatterMode::Number);
        GlobalizationStatus status = kNoError;
        int64_t before = NumberFormatState::getAttribute(state.get(), c.attribute, &status);
        NumberFormatState::setAttribute(state.get(), c.attribute, c.value, &status);
        EXPECT_EQ(status, c.status) << c.value;
        // A refused value must leave the old one in place. getAttribute() gets a status that
        // already holds the error and still has to answer.
        if (c.status != kNoError)
            EXPECT_EQ(NumberFormatState::getAttribute(state.get(), c.attribute, &status), before) << c.value;
    }
    StatePtr india = makeFormatter("en-IN", FormatterMode::Number);
    GlobalizationStatus status = kNoError;
    // en-US has 1 as its default format, yet en-IN refuses it with another error, so the answer
    // depends on the locale and not on the range alone.
    NumberFormatState::setAttribute(india.get(), NumberAttribute::NegativeNumberFormat, 1, &status);
    EXPECT_EQ(status, kUnsupportedError);
}

TEST(NumberFormatState, ChecksTexts)
{
    struct Case {
        NumberTextAttribute text;
        std::u16string value;
        GlobalizationStatus status;
    };
    // A grouping pattern is single digits from 1 up, joined by semicolons, with a star allowed
    // only as a last part after a digit. So 33, 0 and a trailing semicolon fail, while five parts
    // pass. The decimal separator cannot be empty, but the grouping separator can. Small letters
    // and a fourth letter are refused in a currency code.
    static const Case cases[] = {
        { NumberTextAttribute::DecimalSeparator, u"", kIllegalArgumentError },
        { NumberTextAttribute::DecimalSeparator, u"abcd", kIllegalArgumentError },
        { NumberTextAttribute::DecimalSeparator, u"::", kNoError },
        { NumberTextAttribute::GroupingSeparator, u"", kNoError },
        { NumberTextAttribute::CurrencyCode, u"eur", kIllegalArgumentError },
        { NumberTextAttribute::CurrencyCode, u"EURO", kIllegalArgumentError },
        { NumberTextAttribute::CurrencyCode, u"EUR", kNoError },
        { NumberTextAttribute::CurrencySymbol, std::u16string(128, u'x'), kIllegalArgumentError },
        { NumberTextAttribute::GroupingPattern, u"3", kNoError },
        { NumberTextAttribute::GroupingPattern, u"3;*", kNoError },
        { NumberTextAttribute::GroupingPattern, u"3;2;*", kNoError },
        { NumberTextAttribute::GroupingPattern, u"*", kIllegalArgumentError },
        { NumberTextAttribute::GroupingPattern, u"33", kIllegalArgumentError },
        { NumberTextAttribute::GroupingPattern, u"3;", kIllegalArgumentError },
        { NumberTextAttribute::GroupingPattern, u"3;2*", kIllegalArgumentError },
        { NumberTextAttribute::GroupingPattern, u";3", kIllegalArgumentError },
        { NumberTextAttribute::GroupingPattern, u"0", kIllegalArgumentError },
        { NumberTextAttribute::GroupingPattern, u"1;1;1;1;1", kNoError },
        { NumberTextAttribute::GroupingPattern, u"1;1;1;1;1;", kIllegalArgumentError },
    };
    for (const Case& c : cases) {
        StatePtr state = makeFormatter("en-US", FormatterMode::Currency);
        std::u16string before = text(state.get(), c.text);
        GlobalizationStatus status = kNoError;
        NumberFormatState::setText(state.get(), c.text, c.value.data(), static_cast<int32_t>(c.value.size()), &status);
        EXPECT_EQ(status, c.status) << static_cast<int>(c.text);
        EXPECT_EQ(text(state.get(), c.text), c.status == kNoError ? c.value : before) << static_cast<int>(c.text);
    }
}

TEST(NumberFormatState, AppliesSettingsToFormatting)
{
    StatePtr state = makeFormatter("en-US", FormatterMode::Number);
    GlobalizationStatus status = kNoError;
    auto setPattern = [&](const std::u16string& pattern) {
        NumberFormatState::setText(state.get(), NumberTextAttribute::GroupingPattern, pattern.data(), int32_t(pattern.size()), &status);
    };
    // 123456789 is cut from the right into 789, 56, 34 and 12. Without the star, as in the next
    // pattern, one group is split off and 123456 stays whole.
    setPattern(u"3;2;*");
    EXPECT_EQ(format(state.get(), 123456789, false), u"12,34,56,789");
    setPattern(u"3");
    EXPECT_EQ(format(state.get(), 123456789, false), u"123456,789");
    setPattern(u"3;*");
    NumberFormatState::setAttribute(state.get(), NumberAttribute::DigitsType, 0x660, &status);
    EXPECT_EQ(format(state.get(), 123, false), u"\u0661\u0662\u0663");
    // This zero lies above 0xFFFF, so each digit takes two UTF-16 units and 10 fills four; sizes
    // have to count units, not digits.
    NumberFormatState::setAttribute(state.get(), NumberAttribute::DigitsType, 0x1D7CE, &status);
    EXPECT_EQ(format(state.get(), 10, false), u"\U0001D7CF\U0001D7CE");
    NumberFormatState::setAttribute(state.get(), NumberAttribute::DigitsType, '0', &status);
    NumberFormatState::setAttribute(state.get(), NumberAttribute::NegativeNumberFormat, 0, &status);
    EXPECT_EQ(format(state.get(), -5), u"(5)");
    NumberFormatState::setAttribute(state.get(), NumberAttribute::NegativeNumberFormat, 4, &status);
    EXPECT_EQ(format(state.get(), -5), u"5 -");
    NumberFormatState::setAttribute(state.get(), NumberAttribute::FractionalDigits, 2, &status);
    NumberFormatState::setAttribute(state.get(), NumberAttribute::TrailingZeros, 1, &status);
    EXPECT_EQ(format(state.get(), 0.5), u"0.50");
    NumberFormatState::setAttribute(state.get(), NumberAttribute::LeadingZero, 0, &status);
    EXPECT_EQ(format(state.get(), 0.5), u".50");
    // Grouping goes off before the decimal separator becomes a comma, so the comma in 1234,50 can
    // only be the decimal one.
    NumberFormatState::setAttribute(state.get(), NumberAttribute::UseGrouping, 0, &status);
    EXPECT_EQ(format(state.get(), 1234.5), u"1234.50");
    std::u16string comma = u",";
    // Zero then gives ,00 because the leading zero is still off and both fraction digits are
    // forced.
    NumberFormatState::setText(state.get(), NumberTextAttribute::DecimalSeparator, comma.data(), 1, &status);
    EXPECT_EQ(format(state.get(), 1234.5), u"1234,50");
    // Formatting the value zero shows the digits, not a word for zero.
    EXPECT_EQ(format(state.get(), 0), u",00");

    StatePtr currency = makeFormatter("en-US", FormatterMode::Currency);
    // Positive and negative amounts have separate formats: -12.5 follows 15 and is put in
    // brackets, while 12.5 follows 3.
    NumberFormatState::setAttribute(currency.get(), NumberAttribute::NegativeCurrencyFormat, 15, &status);
    NumberFormatState::setAttribute(currency.get(), NumberAttribute::PositiveCurrencyFormat, 3, &status);
    EXPECT_EQ(format(currency.get(), -12.5, true, SymbolMode::Symbol), u"(12.50 $)");
    EXPECT_EQ(format(currency.get(), 12.5, true, SymbolMode::Code), u"12.50 USD");
    std::u16string code = u"EUR";
    std::u16string euro = u"\u20AC";
    // Code and symbol are stored apart and SymbolMode picks one for each call, so both have to be
    // changed for the euro to show in both outputs.
    NumberFormatState::setText(currency.get(), NumberTextAttribute::CurrencyCode, code.data(), 3, &status);
    NumberFormatState::setText(currency.get(), NumberTextAttribute::CurrencySymbol, euro.data(), 1, &status);
    EXPECT_EQ(format(currency.get(), 12.5, true, SymbolMode::Symbol), u"12.50 \u20AC");
    EXPECT_EQ(format(currency.get(), 12.5, true, SymbolMode::Code), u"12.50 EUR");
}

TEST(NumberFormatState, MeasuresAndOverflows)
{
    StatePtr state = makeFormatter("en-US", FormatterMode::Number);
    GlobalizationStatus status = kNoError;
    // Seven units of text and the terminator make 8.
    EXPECT_EQ(NumberFormatState::formatValue(state.get(), nullptr, 0, true, SymbolMode::Code, &status, 1234.5), 8);
    char16_t small[4];
    EXPECT_EQ(NumberFormatState::formatValue(state.get(), small, 4, true, SymbolMode::Code, &status, 1234.5), 0);
    EXPECT_EQ(status, kBufferOverflowError);
    // Null with a capacity other than 0 is not a measuring call. The status still holds the
    // overflow from before and has to be replaced.
    EXPECT_EQ(NumberFormatState::formatValue(state.get(), nullptr, 4, true, SymbolMode::Code, &status, 1), 0);
    EXPECT_EQ(status, kIllegalArgumentError);
    GlobalizationStatus created = kNoError;
    LocaleRecord* requested = LocaleRecord::create("en", &created);
    // 3 is not a mode create() accepts. It returns null, and the locale record stays with the
    // caller to release.
    EXPECT_EQ(NumberFormatState::create(3, requested, &created), nullptr);
    EXPECT_EQ(created, kIllegalArgumentError);
    LocaleRecord::release(requested);
}

} // namespace
} // namespace apitext
