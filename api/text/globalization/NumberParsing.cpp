/*
 * Reads numbers and currency amounts out of text, following a formatter's settings.
 * parseNumberText copies the digits, signs and separators it needs into a ParseContext, then runs
 * attemptNumber from one position after another until an attempt succeeds. parseCurrencyText uses
 * the same scan with sign handling turned off, then judges the text before and after the number
 * against the affix table to find the sign and the currency. Positions are indexes in UTF-16
 * units, and results are handed back only on success.
 */
#include "api/text/globalization/NumberParsing.h"

#include "api/text/globalization/AffixPatterns.h"
#include "api/text/globalization/NumberFormatState.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace apitext {

namespace {

// What one parse reads of the formatter once, rather than at every unit.
struct ParseContext {
    // Borrowed from the caller and bounded by length, not by a NUL; the strings below are copies.
    const char16_t* text;
    int32_t length;
    char32_t zeroDigit;
    int64_t negativeFormat;
    std::u16string minus;
    std::u16string grouping;
    std::u16string decimal;
};

// The values are chosen to be added up: attemptNumber negates when prefix plus suffix is below
// zero. No sign at all gives 1 + 1 = 2, a minus on one side gives -2 + 1 = -1, and a pair of
// parentheses gives -2.
enum Sign : int { kNoSign = 1, kParenthesis = -1, kMinusText = -2 };

char32_t codePointAt(const ParseContext& context, int32_t i, int32_t* units)
{
    char16_t first = context.text[i];
    // A pair is joined only if its second half lies within length; a surrogate on its own is
    // returned as it is, as one unit.
    if (first >= 0xD800 && first <= 0xDBFF && i + 1 < context.length) {
        char16_t second = context.text[i + 1];
        if (second >= 0xDC00 && second <= 0xDFFF) {
            *units = 2;
            return 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00);
        }
    }
    *units = 1;
    return first;
}

// The digit's value at i and the units it took, or -1.
int readDigit(const ParseContext& context, int32_t i, int32_t* units)
{
    char32_t raw = codePointAt(context, i, units);
    char32_t folded = foldForMatching(raw);
    if (folded >= '0' && folded <= '9')
        return int(folded - '0');
    // Digits of the formatter's own script are tried on the raw character, after the folded ASCII
    // test. A zeroDigit of 0 turns this test off.
    if (context.zeroDigit && raw >= context.zeroDigit && raw <= context.zeroDigit + 9)
        return int(raw - context.zeroDigit);
    return -1;
}

int32_t matchAt(const ParseContext& context, int32_t i, const std::u16string& target)
{
    // An empty target counts as no match, so an empty grouping or decimal separator is simply
    // absent and cannot hold the scan in place.
    if (target.empty() || i >= context.length)
        return 0;
    return matchFolded(context.text + i, context.length - i, target.data(), static_cast<int32_t>(target.size()));
}

bool spaceAt(const ParseContext& context, int32_t i)
{
    return i < context.length && foldForMatching(context.text[i]) == ' ';
}

// The position after a sign marker at i (a bidirectional mark before it is passed over
// either way), and the sign found.
int32_t parseSign(const ParseContext& context, int32_t i, int* sign, bool isSuffix)
{
    *sign = kNoSign;
    if (i < context.length && isBidiMark(context.text[i]))
        ++i;
    int64_t format = context.negativeFormat;
    bool parenthesis = format == 0;
    std::u16string marker = parenthesis ? (isSuffix ? u")" : u"(") : context.minus;
    int found = parenthesis ? kParenthesis : kMinusText;
    if (!isSuffix) {
        // Negative formats 0 to 2 look for a marker before the number, and 0, 3 and 4 for one
        // after it, so only the parentheses of format 0 are looked for on both sides.
        if (format > 2)
            return i;
        if (int32_t matched = matchAt(context, i, marker)) {
            *sign = found;
            i += matched;
            if (spaceAt(context, i))
                ++i;
        }
        return i;
    }
    if (format != 0 && format != 3 && format != 4)
        return i;
    if (int32_t matched = matchAt(context, i, marker)) {
        *sign = found;
        return i + matched;
    }
    // The space is used up only if the marker follows it. In format 4 with "-" as the minus sign,
    // "5 -" ends at 3, while in "5 x" the position stays at 1.
    if (spaceAt(context, i)) {
        if (int32_t matched = matchAt(context, i + 1, marker)) {
            *sign = found;
            return i + 1 + matched;
        }
    }
    return i;
}

int32_t skipWhiteSpace(const ParseContext& context, int32_t i)
{
    while (i < context.length) {
        int32_t units = 0;
        if (!isParseWhiteSpace(codePointAt(context, i, &units)))
            break;
        i += units;
    }
    return i;
}

// The value and end count only if succeeded is true; spaceEnd is filled in for failed attempts
// too.
struct Attempt {
    bool succeeded { false };
    double value { 0 };
    int32_t end { 0 };
    // Where a failed attempt's leading white space ended: no attempt starting inside it can
    // do better.
    int32_t spaceEnd { 0 };
};

// Reads in a fixed order: white space, sign, grouped integer digits, fraction, closing sign, white
// space. White space is skipped only in WholeText mode, and signs are left alone in CurrencyAmount
// mode, where the caller needs them as part of the affixes.
Attempt attemptNumber(const ParseContext& context, int32_t begin, ParseMode mode)
{
    Attempt attempt;
    int32_t i = begin;
    if (mode == ParseMode::WholeText)
        i = skipWhiteSpace(context, i);
    attempt.spaceEnd = i;
    int prefixSign = kNoSign;
    if (mode != ParseMode::CurrencyAmount)
        i = parseSign(context, i, &prefixSign, false);

    // Digits are gathered as ASCII whatever script they came from, so strtod can read them. Group
    // sizes are not checked: with a comma as separator, "1,23" gives 123.
    std::string digits;
    bool afterDigit = false;
    bool afterSeparator = false;
    int32_t beforeSeparator = i;
    while (i < context.length) {
        int32_t units = 0;
        int digit = readDigit(context, i, &units);
        if (digit >= 0) {
            digits.push_back(char('0' + digit));
            i += units;
            afterDigit = true;
            afterSeparator = false;
            continue;
        }
        int32_t separator = afterDigit ? matchAt(context, i, context.grouping) : 0;
        if (!separator)
            break;
        beforeSeparator = i;
        i += separator;
        afterDigit = false;
        afterSeparator = true;
    }
    // A separator belongs to the number only if a digit follows. For "12," the position goes back
    // to 2, so the comma stays outside; for "1,,2" the number ends after the 1.
    if (afterSeparator) {
        i = beforeSeparator;
        afterDigit = true;
    }
    bool integerDigits = !digits.empty();
    bool fractionDigits = false;
    if (afterDigit || !integerDigits) {
        if (int32_t separator = matchAt(context, i, context.decimal)) {
            std::string fraction;
            int32_t j = i + separator;
            while (j < context.length) {
                int32_t units = 0;
                int digit = readDigit(context, j, &units);
                if (digit < 0)
                    break;
                fraction.push_back(char('0' + digit));
                j += units;
            }
            // The separator counts only with a digit after it: "12." ends at 2 with the value 12,
            // while ".5" is accepted without integer digits. A plain "." is written for strtod
            // whatever the separator was.
            if (!fraction.empty()) {
                digits += "." + fraction;
                fractionDigits = true;
                i = j;
            }
        }
    }
    if (!fractionDigits && !integerDigits)
        return attempt;

    int suffixSign = kNoSign;
    if (mode != ParseMode::CurrencyAmount) {
        int32_t afterSuffix = parseSign(context, i, &suffixSign, true);
        // An unclosed parenthesis fails the whole attempt. For "(5" the caller then tries again
        // from position 1 and finds a plain 5.
        if (prefixSign == kParenthesis && suffixSign != kParenthesis)
            return attempt;
        // A closing parenthesis without an opening one is not part of the number, nor is a
        // second minus sign.
        bool cancels = (prefixSign == kNoSign && suffixSign == kParenthesis) || (prefixSign == kMinusText && suffixSign == kMinusText);
        if (suffixSign != kNoSign && !cancels)
            i = afterSuffix;
        else
            suffixSign = kNoSign;
    }
    if (mode == ParseMode::WholeText)
        i = skipWhiteSpace(context, i);
    attempt.succeeded = true;
    attempt.value = std::strtod(digits.c_str(), nullptr);
    if (prefixSign + suffixSign < 0)
        attempt.value = -attempt.value;
    attempt.end = i;
    return attempt;
}

// The guards between the steps are needed because getAttribute resets the status, so going on
// after a failure would lose it.
bool makeContext(NumberFormatState* state, const char16_t* text, int32_t length, ParseContext& context, GlobalizationStatus* status)
{
    bool currency = state->mode == FormatterMode::Currency;
    context.text = text;
    context.length = length;
    context.zeroDigit = static_cast<char32_t>(NumberFormatState::getAttribute(state, NumberAttribute::DigitsType, status));
    if (!isFailure(*status))
        context.negativeFormat = NumberFormatState::getAttribute(state, NumberAttribute::NegativeNumberFormat, status);
    if (!isFailure(*status))
        context.minus = state->textOf(NumberTextAttribute::MinusSign, status);
    if (!isFailure(*status))
        context.grouping = state->textOf(currency ? NumberTextAttribute::CurrencyGroupingSeparator : NumberTextAttribute::GroupingSeparator, status);
    if (!isFailure(*status))
        context.decimal = state->textOf(currency ? NumberTextAttribute::CurrencyDecimalSeparator : NumberTextAttribute::DecimalSeparator, status);
    if (isFailure(*status))
        return false;
    *status = kNoError;
    return true;
}

int32_t unitsToNul(const char16_t* text)
{
    int32_t length = 0;
    while (text[length])
        ++length;
    return length;
}

} // namespace

// Tabs and line breaks are not in this set, so they end a number instead of being skipped around
// it.
bool isParseWhiteSpace(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

double parseNumberText(NumberFormatState* state, const char16_t* text, int32_t* start, int32_t* end, ParseMode mode,
    GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!state || !text || !start || !end) {
        *status = kIllegalArgumentError;
        return 0;
    }
    // On entry end is the length of the text, or -1 if it is NUL-terminated; on success it becomes
    // the position after the number. A failed call leaves both start and end unchanged.
    int32_t length = *end == -1 ? unitsToNul(text) : *end;
    if (length <= 0 || *start < 0 || *start >= length) {
        *status = kIllegalArgumentError;
        return 0;
    }
    ParseContext context;
    if (!makeContext(state, text, length, context, status))
        return 0;
    for (int32_t begin = *start; begin < length;) {
        Attempt attempt = attemptNumber(context, begin, mode);
        // In WholeText mode the range includes the white space around the number: for "  12 "
        // start stays 0 and end becomes 5.
        if (attempt.succeeded) {
            *start = begin;
            *end = attempt.end;
            return attempt.value;
        }
        // begin + 1 guarantees progress, and spaceEnd jumps over a run of white space that was
        // already skipped in vain, which would otherwise be scanned again from each of its
        // positions.
        begin = std::max(begin + 1, attempt.spaceEnd);
    }
    *status = kParseError;
    return 0;
}

double parseCurrencyText(NumberFormatState* state, const char16_t* text, int32_t length, std::u16string* currency, int32_t capacity,
    GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!state || !text || !currency || capacity <= 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    if (length == -1)
        length = unitsToNul(text);
    if (length <= 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    int32_t first = 0;
    int32_t last = length;
    // Going unit by unit is enough, since each character isParseWhiteSpace knows fits in one
    // UTF-16 unit.
    while (first < last && isParseWhiteSpace(text[first]))
        ++first;
    while (last > first && isParseWhiteSpace(text[last - 1]))
        --last;
    std::u16string_view trimmed(text + first, last - first);
    if (trimmed.empty()) {
        *status = kParseError;
        return 0;
    }
    int32_t start = 0;
    int32_t end = static_cast<int32_t>(trimmed.size());
    // The value comes back without a sign. For "-$12.50" start becomes 2 and end 7, which leaves
    // "-$" as the prefix and an empty suffix.
    double value = parseNumberText(state, trimmed.data(), &start, &end, ParseMode::CurrencyAmount, status);
    if (isFailure(*status))
        return 0;

    std::u16string minus = state->textOf(NumberTextAttribute::MinusSign, status);
    if (isFailure(*status))
        return 0;
    std::u16string_view prefix = trimmed.substr(0, start);
    std::u16string_view suffix = trimmed.substr(end);
    const AffixPatternRow* parsed = findAffixRowByPattern(buildAffixPattern(minus, prefix, suffix));
    if (!parsed) {
        *status = kParseError;
        return 0;
    }
    bool negative = parsed->kind == AffixKind::NegativeCurrency || parsed->kind == AffixKind::NegativeNumber;
    int64_t expected = NumberFormatState::getAttribute(
        state, negative ? NumberAttribute::NegativeCurrencyFormat : NumberAttribute::PositiveCurrencyFormat, status);
    if (isFailure(*status))
        return 0;
    *status = kNoError;
    const AffixPatternRow* allowed
        = findAffixRow(negative ? AffixKind::NegativeCurrency : AffixKind::PositiveCurrency, static_cast<int32_t>(expected));
    // The text need not have exactly the placement the formatter uses; one mask bit shared by the
    // two rows is enough.
    if (!allowed || !(allowed->mask & parsed->mask)) {
        *status = kParseError;
        return 0;
    }
    constexpr int32_t kHalfCapacity = 8;
    ClassifiedAffix inPrefix = classifyAffix(minus, prefix, kHalfCapacity);
    std::u16string_view found;
    // A "$" in the classified pattern marks where the currency stands. The prefix is tried first,
    // then the suffix; if neither has one, found stays empty and the amount is still accepted.
    if (inPrefix.pattern.find('$') != std::string::npos)
        found = prefix.substr(inPrefix.currencyStart, inPrefix.currencyEnd - inPrefix.currencyStart);
    else {
        ClassifiedAffix inSuffix = classifyAffix(minus, suffix, kHalfCapacity);
        if (inSuffix.pattern.find('$') != std::string::npos)
            found = suffix.substr(inSuffix.currencyStart, inSuffix.currencyEnd - inSuffix.currencyStart);
    }
    // One place of the capacity is kept for a closing NUL, so "EUR" needs 4. The test comes before
    // the assignment, so currency is untouched on failure.
    if (static_cast<int32_t>(found.size()) > capacity - 1) {
        *status = kBufferOverflowError;
        return 0;
    }
    currency->assign(found);
    return negative ? -value : value;
}

} // namespace apitext
