/*
 * Reads numbers and currency amounts out of text with the same state type that formats them, and
 * compares the value, the status, and the range or currency found. Each table row builds its own
 * parser, since the locale and the negative format decide what counts as a number. parse() wraps
 * the number call and offers the whole text as the range to look in; currency text goes straight
 * to parseCurrencyText().
 */
#include "api/text/globalization/NumberFormatState.h"
#include "api/text/globalization/NumberParsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace apitext {
namespace {

struct ParserDeleter {
    void operator()(NumberFormatState* state) const { NumberFormatState::release(state); }
};
using ParserPtr = std::unique_ptr<NumberFormatState, ParserDeleter>;

// The default of -1 keeps the locale's own negative format. It cannot be 0, because 0 is itself a
// real format, the one with brackets.
ParserPtr makeParser(const char* locale, FormatterMode mode, int32_t negativeNumberFormat = -1)
{
    GlobalizationStatus status = kNoError;
    LocaleRecord* requested = LocaleRecord::create(locale, &status);
    ParserPtr state(NumberFormatState::create(static_cast<int>(mode), requested, &status));
    LocaleRecord::release(requested);
    if (negativeNumberFormat >= 0)
        NumberFormatState::setAttribute(state.get(), NumberAttribute::NegativeNumberFormat, negativeNumberFormat, &status);
    return state;
}

struct Parsed {
    double value;
    // start and end go in as the range to read and come out as the range used, with end one past
    // the last unit.
    int32_t start;
    int32_t end;
    GlobalizationStatus status;
};

Parsed parse(NumberFormatState* state, const std::u16string& text, ParseMode mode)
{
    Parsed parsed { 0, 0, static_cast<int32_t>(text.size()), kNoError };
    parsed.value = parseNumberText(state, text.c_str(), &parsed.start, &parsed.end, mode, &parsed.status);
    return parsed;
}

TEST(NumberParsing, FindsNumbersInText)
{
    struct Case {
        int32_t negativeFormat;
        ParseMode mode;
        std::u16string text;
        double value;
        int32_t start;
        int32_t end;
        GlobalizationStatus status;
    };
    // The first row gives 4 to 11, the seven units of 1,234.5. Whole text mode counts white space
    // around a number, but 42abc ends at 2 without an error, so a caller that wants all the text
    // must compare end with the length. Format 1 looks for the sign in front, so in 5- it is left
    // over. A second comma in a row ends the number. CurrencyAmount leaves the minus out and
    // starts at 1.
    static const Case cases[] = {
        { -1, ParseMode::Search, u"abc 1,234.5 def", 1234.5, 4, 11, kNoError },
        { -1, ParseMode::WholeText, u"  42  ", 42, 0, 6, kNoError },
        { -1, ParseMode::WholeText, u"42abc", 42, 0, 2, kNoError },
        { 0, ParseMode::WholeText, u"(5)", -5, 0, 3, kNoError },
        // The next attempt finds the 5 alone; parseNumber refuses it as it does not start at 0.
        { 0, ParseMode::WholeText, u"(5", 5, 1, 2, kNoError },
        { 0, ParseMode::WholeText, u"5)", 5, 0, 1, kNoError },
        { 1, ParseMode::WholeText, u"- 5", -5, 0, 3, kNoError },
        { 1, ParseMode::WholeText, u"\u22125", -5, 0, 2, kNoError },
        { 1, ParseMode::WholeText, u"\uFF0D5", -5, 0, 2, kNoError },
        { 3, ParseMode::WholeText, u"5-", -5, 0, 2, kNoError },
        { 4, ParseMode::WholeText, u"5 -", -5, 0, 3, kNoError },
        { 1, ParseMode::WholeText, u"5-", 5, 0, 1, kNoError },
        { -1, ParseMode::Search, u"1,,234", 1, 0, 1, kNoError },
        { -1, ParseMode::Search, u"1,234,", 1234, 0, 5, kNoError },
        { -1, ParseMode::WholeText, u".5", 0.5, 0, 2, kNoError },
        { -1, ParseMode::WholeText, u".", 0, 0, 0, kParseError },
        { -1, ParseMode::WholeText, u"", 0, 0, 0, kIllegalArgumentError },
        { -1, ParseMode::WholeText, u"\uFF11\uFF12", 12, 0, 2, kNoError },
        { -1, ParseMode::WholeText, u"\u0661\u0662.\u0663", 12.3, 0, 4, kNoError },
        { -1, ParseMode::WholeText, u"\u00A0\u30007\u2003", 7, 0, 4, kNoError },
        { -1, ParseMode::Search, u"no number here", 0, 0, 0, kParseError },
        { -1, ParseMode::Search, std::u16string(2000, u' ') + u"x", 0, 0, 0, kParseError },
        { -1, ParseMode::WholeText, std::u16string(2000, u' '), 0, 0, 0, kParseError },
        { -1, ParseMode::CurrencyAmount, u"-5", 5, 1, 2, kNoError },
    };
    for (const Case& c : cases) {
        ParserPtr state = makeParser("en-US", FormatterMode::Number, c.negativeFormat);
        Parsed parsed = parse(state.get(), c.text, c.mode);
        EXPECT_EQ(parsed.status, c.status) << c.text.size() << " units, format " << c.negativeFormat;
        // After a failure the value and range are not compared, so the zeros in those rows are
        // only fillers.
        if (c.status != kNoError)
            continue;
        EXPECT_DOUBLE_EQ(parsed.value, c.value) << c.text.size();
        EXPECT_EQ(parsed.start, c.start) << c.value;
        EXPECT_EQ(parsed.end, c.end) << c.value;
    }
}

TEST(NumberParsing, ReadsTheLocalesSeparatorsAndDigits)
{
    struct Case {
        const char* locale;
        std::u16string text;
        double value;
    };
    // fr-CA has to take both a no-break space and a plain one between groups.
    static const Case cases[] = {
        { "de-DE", u"1.234.567,891", 1234567.891 },
        { "fr-CA", u"1\u00A0234,5", 1234.5 },
        { "fr-CA", u"1 234,5", 1234.5 },
        { "ar-EG", u"\u0661\u066C\u0662\u0663\u0664\u066B\u0665", 1234.5 },
        { "hi-IN", u"12,34,567.5", 1234567.5 },
    };
    for (const Case& c : cases) {
        ParserPtr state = makeParser(c.locale, FormatterMode::Number);
        Parsed parsed = parse(state.get(), c.text, ParseMode::WholeText);
        EXPECT_EQ(parsed.status, kNoError) << c.locale;
        EXPECT_DOUBLE_EQ(parsed.value, c.value) << c.locale;
        // Reaching the end shows that no separator or digit was left over.
        EXPECT_EQ(parsed.end, static_cast<int32_t>(c.text.size())) << c.locale;
    }
}

TEST(NumberParsing, ReadsCurrencyAmounts)
{
    struct Case {
        const char* locale;
        std::u16string text;
        double value;
        std::u16string currency;
        GlobalizationStatus status;
    };
    // The currency comes back as written, $ or USD. The locale fixes its side: en-US wants it in
    // front, de-DE behind, after a plain or a no-break space. In both, the minus comes before
    // everything else. Blank text is a parse error, not an illegal argument.
    static const Case cases[] = {
        { "en-US", u"$12.50", 12.5, u"$", kNoError },
        { "en-US", u"-$12.50", -12.5, u"$", kNoError },
        { "en-US", u"  USD 1,234.5 ", 1234.5, u"USD", kNoError },
        // The sign after the symbol is not where this locale puts it.
        { "en-US", u"$-12.50", 0, u"", kParseError },
        { "en-US", u"12.50$", 0, u"", kParseError },
        { "en-US", u"$", 0, u"", kParseError },
        { "en-US", u"   ", 0, u"", kParseError },
        { "de-DE", u"1.234,50\u00A0\u20AC", 1234.5, u"\u20AC", kNoError },
        { "de-DE", u"-1.234,50 EUR", -1234.5, u"EUR", kNoError },
        { "ja-JP", u"\uFFE51,234", 1234, u"\uFFE5", kNoError },
    };
    for (const Case& c : cases) {
        ParserPtr state = makeParser(c.locale, FormatterMode::Currency);
        std::u16string currency;
        GlobalizationStatus status = kNoError;
        double value = parseCurrencyText(state.get(), c.text.c_str(), static_cast<int32_t>(c.text.size()), &currency, 64, &status);
        EXPECT_EQ(status, c.status) << c.locale << " " << c.text.size();
        if (status != kNoError)
            continue;
        EXPECT_DOUBLE_EQ(value, c.value) << c.locale;
        EXPECT_EQ(currency, c.currency) << c.locale;
    }
    ParserPtr state = makeParser("en-US", FormatterMode::Currency);
    std::u16string currency;
    GlobalizationStatus status = kNoError;
    std::u16string text = u"USD 5";
    // USD is three units and a capacity of 3 overflows, so room for the terminator has to be
    // counted.
    parseCurrencyText(state.get(), text.c_str(), 5, &currency, 3, &status);
    EXPECT_EQ(status, kBufferOverflowError);
    // A length of 0 is refused as an argument, unlike the blank text above, and the new error
    // replaces the overflow still held in status.
    parseCurrencyText(state.get(), text.c_str(), 0, &currency, 3, &status);
    EXPECT_EQ(status, kIllegalArgumentError);
    parseCurrencyText(state.get(), nullptr, 5, &currency, 3, &status);
    EXPECT_EQ(status, kIllegalArgumentError);
}

} // namespace
} // namespace apitext
