/*
 * Keeps the settings of one number or currency formatter and turns values into text with them. A
 * setter checks its value, stores it, marks its bit in userSet and pushes the settings to the
 * platform formatter. A getter answers from the stored value if that bit is set and otherwise asks
 * defaults, a second platform formatter that is read here but not changed. Affixes contain the
 * currency text and the minus sign, so a change to either must go through pushSettings again.
 * formatValue relies on settings already pushed and re-applies them only when the symbol mode
 * differs.
 */
#include "api/text/globalization/NumberFormatState.h"

#include "api/text/globalization/AffixPatterns.h"
#include "api/text/globalization/internal/TextUnits.h"
#include "platform/locale/PlatformLocale.h"
#include "platform/locale/PlatformNumberFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>

namespace apitext {

namespace {

using platform::NumberProperty;
using platform::NumberText;

// These bits and those of textBit share the one userSet word, so a new value must be free in both
// functions. For example, 0x10 to 0x400 belong to texts, while 0x800 is an attribute again.
uint32_t attributeBit(NumberAttribute attribute)
{
    switch (attribute) {
    case NumberAttribute::FractionalDigits: return 0x1;
    case NumberAttribute::UseGrouping: return 0x2;
    case NumberAttribute::DigitsType: return 0x4;
    case NumberAttribute::NegativeNumberFormat: return 0x8;
    case NumberAttribute::NegativeCurrencyFormat: return 0x800;
    case NumberAttribute::PositiveCurrencyFormat: return 0x1000;
    case NumberAttribute::LeadingZero: return 0x2000;
    case NumberAttribute::TrailingZeros: return 0x4000;
    }
    return 0;
}

uint32_t textBit(NumberTextAttribute text)
{
    switch (text) {
    case NumberTextAttribute::DecimalSeparator: return 0x10;
    case NumberTextAttribute::GroupingSeparator: return 0x20;
    case NumberTextAttribute::CurrencySymbol: return 0x40;
    case NumberTextAttribute::GroupingPattern: return 0x80;
    case NumberTextAttribute::CurrencyDecimalSeparator: return 0x100;
    case NumberTextAttribute::CurrencyGroupingSeparator: return 0x200;
    case NumberTextAttribute::MinusSign: return 0x400;
    case NumberTextAttribute::CurrencyCode: return 0x8000;
    }
    // Zero marks nothing in userSet, so a value outside the enum is treated as a text the script
    // has not set.
    return 0;
}

// These bits hold the boolean values themselves, in flags; whether the script set them is recorded
// apart, in userSet. The two numberings differ: grouping is 1 here but 0x2 in attributeBit, so the
// masks cannot be swapped.
enum BooleanFlag : uint32_t { kUseGroupingFlag = 1, kLeadingZeroFlag = 2, kTrailingZerosFlag = 4 };

// The locales whose sign and currency placement the platform cannot honour.
const char* const kFixedFormatLocales[] = { "or-IN", "en-IN", "ml-IN", "kn-IN", "ur-IN" };

bool isGroupingDigit(char16_t c)
{
    return c >= '1' && c <= '9';
}

// "3", "3;*", "3;2;*": sizes from the last digit, each a digit 1-9 followed by ";", the last
// one repeated when the pattern ends in "*". A lone "*" names no size and is refused.
bool isGroupingPattern(std::u16string_view pattern)
{
    // Nine units hold at most five entries, such as "1;2;3;4;*". With the empty pattern and the
    // lone star refused, an accepted pattern starts with a digit, which applyCommonSettings relies
    // on when it reads pattern[0].
    if (pattern.empty() || pattern.size() > 9 || pattern.back() == ';' || pattern == u"*")
        return false;
    // Makes digits and semicolons take turns. In "3;2;*" it is true after 3, false after the
    // semicolon, true after 2 and false again, so the star is accepted; "32", "3;;2" and "3*" fail
    // on the unit that breaks the turn.
    bool afterDigit = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (isGroupingDigit(c)) {
            if (afterDigit)
                return false;
            afterDigit = true;
        } else if (c == ';') {
            if (!afterDigit)
                return false;
            afterDigit = false;
        } else if (c == '*') {
            if (afterDigit || i + 1 != pattern.size())
                return false;
        } else
            return false;
    }
    return true;
}

// Lengths are counted in UTF-16 units. A grouping separator or a currency symbol may be empty,
// while a decimal separator or a minus sign needs at least one unit.
bool isTextAccepted(NumberTextAttribute text, std::u16string_view value)
{
    size_t length = value.size();
    switch (text) {
    case NumberTextAttribute::DecimalSeparator:
    case NumberTextAttribute::CurrencyDecimalSeparator:
    case NumberTextAttribute::MinusSign: return length >= 1 && length <= 3;
    case NumberTextAttribute::GroupingSeparator:
    case NumberTextAttribute::CurrencyGroupingSeparator: return length <= 3;
    case NumberTextAttribute::CurrencySymbol: return length <= 127;
    case NumberTextAttribute::CurrencyCode:
        return length == 3 && std::all_of(value.begin(), value.end(), [](char16_t c) { return c >= 'A' && c <= 'Z'; });
    case NumberTextAttribute::GroupingPattern: return isGroupingPattern(value);
    }
    return false;
}

NumberText platformTextOf(NumberTextAttribute text)
{
    switch (text) {
    case NumberTextAttribute::DecimalSeparator: return NumberText::DecimalSeparator;
    case NumberTextAttribute::GroupingSeparator: return NumberText::GroupingSeparator;
    case NumberTextAttribute::CurrencyDecimalSeparator: return NumberText::CurrencyDecimalSeparator;
    case NumberTextAttribute::CurrencyGroupingSeparator: return NumberText::CurrencyGroupingSeparator;
    case NumberTextAttribute::MinusSign: return NumberText::MinusSign;
    case NumberTextAttribute::CurrencySymbol: return NumberText::CurrencySymbol;
    case NumberTextAttribute::CurrencyCode: return NumberText::CurrencyCode;
    // defaultText answers the grouping pattern from numeric properties before it gets as far as
    // calling this function, so the fallback below does not serve it.
    case NumberTextAttribute::GroupingPattern: break;
    }
    return NumberText::DecimalSeparator;
}

// The value is a zero digit from which the other nine are counted up, so the highest one allowed
// leaves room for them: 0x10FFF6 + 9 is 0x10FFFF, the last Unicode code point. Surrogates are
// refused because they are not characters on their own.
bool isScalarValue(int64_t value)
{
    return value >= 0 && value <= 0x10FFF6 && !(value >= 0xD800 && value <= 0xDFFF) && value != 0xFFFE && value != 0xFFFF;
}

void appendCodePoint(std::u16string& text, char32_t c)
{
    if (c > 0xFFFF) {
        // Splits the code point into a surrogate pair. 0x1D7CE becomes 0xD7CE here; its upper
        // bits, 0x35, give D835 and its lower ten bits, 0x3CE, give DFCE.
        c -= 0x10000;
        text.push_back(char16_t(0xD800 + (c >> 10)));
        text.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else
        text.push_back(char16_t(c));
}

// The count returned includes the closing NUL, so "USD" needs 4. Capacity 0 returns that count
// without touching the buffer, which may then be null. A capacity of 1 to 3 would store an empty
// string, set kBufferOverflowError and return 0. The caller must already have refused negative
// capacities.
int32_t copyUnitsOut(const std::u16string& text, char16_t* buffer, int32_t capacity, GlobalizationStatus* status)
{
    auto needed = static_cast<int32_t>(text.size()) + 1;
    if (capacity == 0)
        return needed;
    if (capacity < needed) {
        buffer[0] = u'\0';
        *status = kBufferOverflowError;
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return needed;
}

} // namespace

// Defined here because the header only forward-declares platform::NumberFormat, and the unique_ptr
// members need the complete type to delete it.
NumberFormatState::~NumberFormatState() = default;

// The caller owns the result and gives it back through release. After a null return nothing is
// left to free. A state is also returned when the first push of settings fails, so the status
// matters even when the pointer is not null.
NumberFormatState* NumberFormatState::create(int mode, LocaleRecord* requested, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = kNoError;
    if (mode != static_cast<int>(FormatterMode::Number) && mode != static_cast<int>(FormatterMode::Currency)) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    auto* state = new (std::nothrow) NumberFormatState;
    if (!state) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    state->mode = static_cast<FormatterMode>(mode);
    // Once the pair is resolved, cleanup has to go through release, which lets go of the pair as
    // well; before that, deleting the state is all that is done.
    if (!LocalePair::resolve(&state->pair, requested, kNumberFormatKeyword, status)) {
        delete state;
        return nullptr;
    }
    platform::NumberStyle style = mode == static_cast<int>(FormatterMode::Currency) ? platform::NumberStyle::Currency : platform::NumberStyle::Decimal;
    const platform::PlatformLocale* locale = state->pair.actual->platformLocale.get();
    // Two formatters are made from the same locale and style. Setters overwrite values in the
    // first, so the second is what still knows the locale's own values afterwards.
    state->formatter = platform::NumberFormat::create(locale, style);
    state->defaults = platform::NumberFormat::create(locale, style);
    if (!state->formatter || !state->defaults) {
        release(state);
        *status = kPlatformAPIFailed;
        return nullptr;
    }
    if (state->mode == FormatterMode::Currency)
        state->formatter->setRoundingIncrement(0);
    // The push gets a status of its own because getAttribute, which it calls, resets the status it
    // is given. Passing the caller's would wipe out whatever resolve had reported there.
    GlobalizationStatus pushed = kNoError;
    state->appliedSymbolMode = SymbolMode::Code;
    state->pushSettings(&pushed);
    setStatusIfHigher(status, pushed);
    return state;
}

void NumberFormatState::release(NumberFormatState* state)
{
    // Null is accepted and ignored. The pair is a member of the state, so it must be released
    // before the delete.
    if (!state)
        return;
    LocalePair::release(&state->pair);
    delete state;
}

// Finds the locale's format number backwards: its prefix and suffix are turned into a pattern,
// which is looked up in the affix table. Only PositiveCurrencyFormat reads the positive affixes;
// both negative attributes read the negative ones. A pattern the table lacks answers 1 with
// kUnsupportedError, while a text the platform does not give answers 0 with kPlatformAPIFailed.
int32_t NumberFormatState::detectAffixFormat(NumberAttribute attribute, GlobalizationStatus* status)
{
    bool positive = attribute == NumberAttribute::PositiveCurrencyFormat;
    std::optional<std::u16string> prefix = defaults->text(positive ? NumberText::PositivePrefix : NumberText::NegativePrefix);
    std::optional<std::u16string> suffix = defaults->text(positive ? NumberText::PositiveSuffix : NumberText::NegativeSuffix);
    std::optional<std::u16string> minus = defaults->text(NumberText::MinusSign);
    if (!prefix || !suffix || !minus) {
        *status = kPlatformAPIFailed;
        return 0;
    }
    const AffixPatternRow* row = findAffixRowByPattern(buildAffixPattern(*minus, *prefix, *suffix));
    if (!row) {
        *status = kUnsupportedError;
        return 1;
    }
    return row->formatNumber;
}

int64_t NumberFormatState::defaultAttribute(NumberAttribute attribute, GlobalizationStatus* status)
{
    // A missing property becomes 0 with a failing status, so the expressions in the switch still
    // produce a number. The result means something only if the status is good.
    auto property = [&](NumberProperty which) -> int64_t {
        std::optional<int32_t> value = defaults->property(which);
        if (!value) {
            *status = kPlatformAPIFailed;
            return 0;
        }
        return *value;
    };
    switch (attribute) {
    case NumberAttribute::FractionalDigits: return property(NumberProperty::MaxFractionDigits);
    case NumberAttribute::UseGrouping: return property(NumberProperty::UseGroupingSeparator) != 0;
    case NumberAttribute::LeadingZero: return property(NumberProperty::MinIntegerDigits) != 0;
    // Trailing zeros count as shown when the two limits agree: 2 and 2 answer 1, while 3 and 0
    // answer 0.
    case NumberAttribute::TrailingZeros: return property(NumberProperty::MaxFractionDigits) == property(NumberProperty::MinFractionDigits);
    case NumberAttribute::DigitsType: {
        std::optional<std::u16string> zero = defaults->text(NumberText::ZeroDigit);
        // If the platform names no zero digit, the number 0 is formatted and the result is read as
        // that digit. Text that is neither one nor two units long answers 0.
        if (!zero) {
            std::optional<std::u16string> formatted = defaults->format(int64_t(0));
            zero = formatted ? *formatted : std::u16string();
        }
        if (zero->size() == 1)
            return (*zero)[0];
        if (zero->size() == 2) {
            char16_t high = (*zero)[0];
            char16_t low = (*zero)[1];
            // Joins a surrogate pair into one code point: D835 DFCE gives 0x10000 + (0x35 << 10) +
            // 0x3CE, which is 0x1D7CE.
            if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF)
                return 0x10000 + ((int64_t(high) - 0xD800) << 10) + (low - 0xDC00);
            return high;
        }
        return 0;
    }
    case NumberAttribute::NegativeNumberFormat:
    case NumberAttribute::NegativeCurrencyFormat:
    case NumberAttribute::PositiveCurrencyFormat: return detectAffixFormat(attribute, status);
    }
    *status = kIllegalArgumentError;
    return 0;
}

// The status is reset on entry, so a caller that chains several calls must test it after each one,
// or a later call hides an earlier failure.
int64_t NumberFormatState::getAttribute(NumberFormatState* state, NumberAttribute attribute, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!state) {
        *status = kIllegalArgumentError;
        return 0;
    }
    // Several fields start at -1, which is no real setting, so they may be read only when this
    // test says the script has set them.
    if (!(state->userSet & attributeBit(attribute)))
        return state->defaultAttribute(attribute, status);
    switch (attribute) {
    case NumberAttribute::FractionalDigits: return state->fractionalDigits;
    case NumberAttribute::UseGrouping: return (state->flags & kUseGroupingFlag) != 0;
    case NumberAttribute::LeadingZero: return (state->flags & kLeadingZeroFlag) != 0;
    case NumberAttribute::TrailingZeros: return (state->flags & kTrailingZerosFlag) != 0;
    case NumberAttribute::DigitsType: return state->digitsType;
    case NumberAttribute::NegativeNumberFormat: return state->negativeNumberFormat;
    case NumberAttribute::NegativeCurrencyFormat: return state->negativeCurrencyFormat;
    case NumberAttribute::PositiveCurrencyFormat: return state->positiveCurrencyFormat;
    }
    return 0;
}

void NumberFormatState::setAttribute(NumberFormatState* state, NumberAttribute attribute, int64_t value, GlobalizationStatus* status)
{
    if (!status)
        return;
    *status = kNoError;
    // Limiting the value to 0 through INT32_MAX here is what lets the casts to int32_t further
    // down keep it unchanged.
    if (!state || value < 0 || value > INT32_MAX) {
        *status = kIllegalArgumentError;
        return;
    }
    bool isPlacement = attribute == NumberAttribute::NegativeNumberFormat || attribute == NumberAttribute::NegativeCurrencyFormat
        || attribute == NumberAttribute::PositiveCurrencyFormat;
    // The exact name of the resolved locale decides, not the one requested, and the refusal comes
    // before anything is stored.
    if (isPlacement) {
        for (const char* name : kFixedFormatLocales) {
            if (std::strcmp(state->pair.actual->name, name) == 0) {
                *status = kUnsupportedError;
                return;
            }
        }
    }
    // Takes only 0 and 1 and leaves flags alone otherwise. Clearing a bit is a setting too:
    // userSet is marked below either way, so a false chosen by the script overrides a true from
    // the locale.
    auto setFlag = [&](uint32_t flag) {
        if (value > 1)
            return false;
        state->flags = value ? state->flags | flag : state->flags & ~flag;
        return true;
    };
    bool accepted = true;
    switch (attribute) {
    case NumberAttribute::FractionalDigits: state->fractionalDigits = static_cast<int32_t>(value); break;
    case NumberAttribute::UseGrouping: accepted = setFlag(kUseGroupingFlag); break;
    case NumberAttribute::LeadingZero: accepted = setFlag(kLeadingZeroFlag); break;
    case NumberAttribute::TrailingZeros: accepted = setFlag(kTrailingZerosFlag); break;
    case NumberAttribute::DigitsType:
        accepted = isScalarValue(value);
        if (accepted)
            state->digitsType = static_cast<uint32_t>(value);
        break;
    case NumberAttribute::NegativeNumberFormat:
        accepted = value <= 4;
        if (accepted)
            state->negativeNumberFormat = static_cast<int32_t>(value);
        break;
    case NumberAttribute::NegativeCurrencyFormat:
        accepted = value <= 15;
        if (accepted)
            state->negativeCurrencyFormat = static_cast<int32_t>(value);
        break;
    case NumberAttribute::PositiveCurrencyFormat:
        accepted = value <= 3;
        if (accepted)
            state->positiveCurrencyFormat = static_cast<int32_t>(value);
        break;
    }
    // A refused value leaves both the stored field and userSet as they were, so the earlier
    // setting or the locale's default stays in force.
    if (!accepted) {
        *status = kInvalidAttrValue;
        return;
    }
    // The bit must be set before the push, because pushSettings consults it to decide what to
    // send.
    state->userSet |= attributeBit(attribute);
    state->pushSettings(status);
}

bool NumberFormatState::defaultText(NumberTextAttribute text, std::u16string& value, GlobalizationStatus* status)
{
    if (text == NumberTextAttribute::GroupingPattern) {
        std::optional<int32_t> primary = defaults->property(NumberProperty::GroupingSize);
        std::optional<int32_t> secondary = defaults->property(NumberProperty::SecondaryGroupingSize);
        if (!primary || !secondary) {
            *status = kPlatformAPIFailed;
            return false;
        }
        // Writes the sizes in the form setText accepts: 3 with no secondary size gives "3;*", and
        // 3 with 2 gives "3;2;*".
        value.assign(1, char16_t('0' + *primary));
        if (*secondary != 0) {
            value += u';';
            value += char16_t('0' + *secondary);
        }
        value += u";*";
        return true;
    }
    std::optional<std::u16string> platformText = defaults->text(platformTextOf(text));
    // For the currency symbol and code an empty text counts as missing, and they fall back to the
    // generic sign U+00A4 and to XXX without an error. Other texts may be empty and fail only when
    // the platform gives none.
    if (platformText && !platformText->empty()) {
        value = *platformText;
        return true;
    }
    if (text == NumberTextAttribute::CurrencySymbol) {
        value = u"\u00A4";
        return true;
    }
    if (text == NumberTextAttribute::CurrencyCode) {
        value = u"XXX";
        return true;
    }
    if (!platformText) {
        *status = kPlatformAPIFailed;
        return false;
    }
    value.clear();
    return true;
}

// Writes the status only on failure, so the caller sets it beforehand. The bit in userSet decides,
// not the string's content: an empty grouping separator given by the script is answered as empty,
// not replaced by the locale's.
std::u16string NumberFormatState::textOf(NumberTextAttribute text, GlobalizationStatus* status)
{
    if (userSet & textBit(text))
        return texts[static_cast<int>(text)];
    std::u16string value;
    defaultText(text, value, status);
    return value;
}

int32_t NumberFormatState::getText(NumberFormatState* state, NumberTextAttribute text, char16_t* buffer, int32_t capacity, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!state || (!buffer && capacity != 0) || capacity < 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    std::u16string value = state->textOf(text, status);
    if (isFailure(*status))
        return 0;
    return copyUnitsOut(value, buffer, capacity, status);
}

void NumberFormatState::setText(NumberFormatState* state, NumberTextAttribute text, const char16_t* value, int32_t length, GlobalizationStatus* status)
{
    if (!status)
        return;
    *status = kNoError;
    if (!state || !value || length < 0) {
        *status = kIllegalArgumentError;
        return;
    }
    std::u16string_view given(value, unitsBeforeNul(value, length));
    if (!isTextAccepted(text, given)) {
        *status = kIllegalArgumentError;
        return;
    }
    // The view points into the caller's buffer, so the state keeps a string of its own. It has to
    // be in place before the push, which reads it.
    state->texts[static_cast<int>(text)] = std::u16string(given);
    state->userSet |= textBit(text);
    state->pushSettings(status);
}

// Looks up the row for a format number and fills its two halves with the current currency text and
// minus sign. The platform receives finished strings, not placeholders, so they go stale when
// either text changes and must be expanded again. The kind is passed as an int and cast back to
// AffixKind here.
void NumberFormatState::applyAffixPattern(int kind, int32_t formatNumber, SymbolMode symbolMode, GlobalizationStatus* status)
{
    const AffixPatternRow* row = findAffixRow(static_cast<AffixKind>(kind), formatNumber);
    if (!row) {
        *status = kIllegalArgumentError;
        return;
    }
    std::u16string currency
        = textOf(symbolMode == SymbolMode::Code ? NumberTextAttribute::CurrencyCode : NumberTextAttribute::CurrencySymbol, status);
    std::u16string minus = textOf(NumberTextAttribute::MinusSign, status);
    if (isFailure(*status))
        return;
    std::u16string prefix = expandAffix(affixPrefixHalf(*row), currency, minus);
    std::u16string suffix = expandAffix(affixSuffixHalf(*row), currency, minus);
    bool positive = row->kind == AffixKind::PositiveCurrency;
    if (!formatter->setText(positive ? NumberText::PositivePrefix : NumberText::NegativePrefix, prefix)
        || !formatter->setText(positive ? NumberText::PositiveSuffix : NumberText::NegativeSuffix, suffix))
        *status = kPlatformAPIFailed;
}

void NumberFormatState::applyCommonSettings(GlobalizationStatus* status)
{
    int64_t grouping = getAttribute(this, NumberAttribute::UseGrouping, status);
    if (isFailure(*status))
        return;
    formatter->setProperty(NumberProperty::UseGroupingSeparator, grouping ? 1 : 0);
    if (userSet & textBit(NumberTextAttribute::MinusSign))
        formatter->setText(NumberText::MinusSign, texts[static_cast<int>(NumberTextAttribute::MinusSign)]);
    int64_t fraction = getAttribute(this, NumberAttribute::FractionalDigits, status);
    // getAttribute resets the status, so the next call is made only if the last one succeeded;
    // otherwise its reset would hide the failure from the test below.
    int64_t leadingZero = isFailure(*status) ? 0 : getAttribute(this, NumberAttribute::LeadingZero, status);
    int64_t trailingZeros = isFailure(*status) ? 0 : getAttribute(this, NumberAttribute::TrailingZeros, status);
    if (isFailure(*status))
        return;
    formatter->setProperty(NumberProperty::MaxFractionDigits, static_cast<int32_t>(fraction));
    formatter->setProperty(NumberProperty::MinIntegerDigits, leadingZero ? 1 : 0);
    // With 2 fractional digits and trailing zeros both limits are 2, so 1.5 keeps two decimals;
    // without trailing zeros the minimum is 0.
    formatter->setProperty(NumberProperty::MinFractionDigits, trailingZeros ? static_cast<int32_t>(fraction) : 0);
    std::u16string pattern = textOf(NumberTextAttribute::GroupingPattern, status);
    if (isFailure(*status) || pattern.empty())
        return;
    formatter->setProperty(NumberProperty::GroupingSize, pattern[0] - '0');
    // "3" has no second entry and keeps 1024, "3;*" repeats the first size and gives 3, and
    // "3;2;*" gives 2.
    int32_t secondary = 1024;
    if (pattern.size() >= 3)
        secondary = (pattern[2] == '*' ? pattern[0] : pattern[2]) - '0';
    formatter->setProperty(NumberProperty::SecondaryGroupingSize, secondary);
}

void NumberFormatState::applyCurrencySettings(SymbolMode symbolMode, GlobalizationStatus* status)
{
    // Affixes are sent only for formats the script has set; otherwise the formatter keeps the ones
    // it has. Failures must be caught before applyCommonSettings, whose first getAttribute resets
    // the status.
    if (userSet & attributeBit(NumberAttribute::NegativeCurrencyFormat))
        applyAffixPattern(static_cast<int>(AffixKind::NegativeCurrency), negativeCurrencyFormat, symbolMode, status);
    if (!isFailure(*status) && (userSet & attributeBit(NumberAttribute::PositiveCurrencyFormat)))
        applyAffixPattern(static_cast<int>(AffixKind::PositiveCurrency), positiveCurrencyFormat, symbolMode, status);
    if (isFailure(*status))
        return;
    // Recorded once the affixes are in place. Later pushes from the setters reuse this mode, and
    // formatValue skips this method for as long as the caller asks for the same one.
    appliedSymbolMode = symbolMode;
    std::u16string currency
        = textOf(symbolMode == SymbolMode::Code ? NumberTextAttribute::CurrencyCode : NumberTextAttribute::CurrencySymbol, status);
    if (isFailure(*status))
        return;
    // The platform's symbol slot takes the code or the symbol, whichever the mode selects. It is
    // written even if the script set neither, since the previous mode may have left the other text
    // there.
    formatter->setText(NumberText::CurrencySymbol, currency);
    if (userSet & textBit(NumberTextAttribute::CurrencyDecimalSeparator))
        formatter->setText(NumberText::CurrencyDecimalSeparator, texts[static_cast<int>(NumberTextAttribute::CurrencyDecimalSeparator)]);
    if (userSet & textBit(NumberTextAttribute::CurrencyGroupingSeparator))
        formatter->setText(NumberText::CurrencyGroupingSeparator, texts[static_cast<int>(NumberTextAttribute::CurrencyGroupingSeparator)]);
    applyCommonSettings(status);
    formatter->setRoundingIncrement(0);
}

// Runs after each accepted setter call and sends the settings as a whole, because one text can
// affect several platform values. Currency mode uses its own pair of separators and does not send
// the plain ones.
void NumberFormatState::pushSettings(GlobalizationStatus* status)
{
    if (mode == FormatterMode::Currency) {
        applyCurrencySettings(appliedSymbolMode, status);
        return;
    }
    if (userSet & attributeBit(NumberAttribute::NegativeNumberFormat))
        applyAffixPattern(static_cast<int>(AffixKind::NegativeNumber), negativeNumberFormat, SymbolMode::Symbol, status);
    if (isFailure(*status))
        return;
    if (userSet & textBit(NumberTextAttribute::DecimalSeparator))
        formatter->setText(NumberText::DecimalSeparator, texts[static_cast<int>(NumberTextAttribute::DecimalSeparator)]);
    if (userSet & textBit(NumberTextAttribute::GroupingSeparator))
        formatter->setText(NumberText::GroupingSeparator, texts[static_cast<int>(NumberTextAttribute::GroupingSeparator)]);
    applyCommonSettings(status);
}

int32_t NumberFormatState::formatValue(NumberFormatState* state, char16_t* buffer, int32_t capacity, bool isDouble, SymbolMode symbolMode,
    GlobalizationStatus* status, double value)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!state || (!buffer && capacity != 0) || capacity < 0) {
        *status = kIllegalArgumentError;
        return 0;
    }
    // The affixes and the symbol slot hold text for one symbol mode, so asking for the other means
    // pushing the currency settings again before formatting.
    if (state->mode == FormatterMode::Currency && symbolMode != state->appliedSymbolMode) {
        state->applyCurrencySettings(symbolMode, status);
        if (isFailure(*status))
            return 0;
        *status = kNoError;
    }
    // The integer path drops the fraction by truncating toward zero: 2.9 is formatted as 2.
    std::optional<std::u16string> formatted
        = isDouble ? state->formatter->format(value) : state->formatter->format(static_cast<int64_t>(value));
    if (!formatted) {
        *status = kPlatformAPIFailed;
        return 0;
    }
    // Digits of the script's choice in place of the locale's.
    if (state->userSet & attributeBit(NumberAttribute::DigitsType)) {
        // The formatter is not told about digitsType, so its output has the locale's digits, and
        // the locale's zero is needed to recognise them. A separate status keeps a failed lookup
        // from failing the call; the text then stays as formatted.
        GlobalizationStatus defaultStatus = kNoError;
        int64_t localeZero = state->defaultAttribute(NumberAttribute::DigitsType, &defaultStatus);
        // The loop compares single UTF-16 units, so it can work only if the locale's ten digits
        // each fit in one. With a locale zero of 0x30 and a digitsType of 0x660, the unit 0x37
        // becomes 0x667.
        if (!isFailure(defaultStatus) && localeZero != state->digitsType && localeZero <= 0xFFFF - 9) {
            std::u16string substituted;
            for (char16_t unit : *formatted) {
                if (unit >= localeZero && unit <= localeZero + 9)
                    appendCodePoint(substituted, state->digitsType + (unit - localeZero));
                else
                    substituted.push_back(unit);
            }
            formatted = std::move(substituted);
        }
    }
    // Measured after the substitution, because digits above 0xFFFF take two units each and
    // lengthen the text.
    return copyUnitsOut(*formatted, buffer, capacity, status);
}

} // namespace apitext
