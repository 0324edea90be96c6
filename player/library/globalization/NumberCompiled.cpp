// The natives of NumberFormatter, CurrencyFormatter and their parse results.

#include "abc/playerlib.h"
#include "api/text/globalization/NumberFormatState.h"
#include "api/text/globalization/NumberParsing.h"
#include "player/library/LibrarySupport.h"
#include "player/library/globalization/GlobalizationSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CoreClasses.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace player {

// Backs the script classes that format and parse numbers and currency amounts. Both formatters are
// built by one helper, which stores a NumberFormatState in the receiver; the mode in that state
// tells the two kinds apart. Property natives go through shared helpers that read or write one
// attribute or text of the state, and formatting and parsing work on the same state, so a changed
// property affects later calls. Outcomes go to the receiver's status, with NaN or an empty string
// standing in for a value that could not be produced. The parse natives wrap their values in
// result objects whose constructor natives are at the end.
NumberFormatterObject::~NumberFormatterObject()
{
    apitext::NumberFormatState::release(m_state);
}

// Points into the state and is valid only while the receiver holds it; null until a constructor
// native has stored one.
const apitext::LocalePair* NumberFormatterObject::localePair() const
{
    return m_state ? &m_state->pair : nullptr;
}

} // namespace player

namespace pondrak::playerlib {

using apitext::NumberAttribute;
using apitext::NumberFormatState;
using apitext::NumberTextAttribute;
using player::CurrencyFormatterObject;
using player::NumberFormatterObject;

namespace {

// The mode is fixed when the state is created, so the state decides and not the receiver's class.
// A receiver without a state counts as a number formatter.
bool isCurrencyFormatter(NumberFormatterObject* receiver)
{
    return receiver->state() && receiver->state()->mode == apitext::FormatterMode::Currency;
}

// The separators scripts name are the currency ones in a currency formatter.
NumberTextAttribute separatorOf(NumberFormatterObject* receiver, NumberTextAttribute text)
{
    if (!isCurrencyFormatter(receiver))
        return text;
    // Only the two separators have currency counterparts. In a currency formatter DecimalSeparator
    // becomes CurrencyDecimalSeparator, while GroupingPattern, MinusSign and the currency texts
    // come out as they went in.
    if (text == NumberTextAttribute::DecimalSeparator)
        return NumberTextAttribute::CurrencyDecimalSeparator;
    if (text == NumberTextAttribute::GroupingSeparator)
        return NumberTextAttribute::CurrencyGroupingSeparator;
    return text;
}

// Common constructor body for both formatters; the mode is the only difference between them. It
// either leaves the receiver with a state or throws, so the other natives can count on a state
// once construction has succeeded.
Atom constructFormatter(NumberFormatterObject* receiver, String* requestedLocaleIDName, apitext::FormatterMode mode, MethodEnv* env)
{
    if (!requestedLocaleIDName)
        env->toplevel()->throwNullArgumentError("requestedLocaleIDName");
    apitext::GlobalizationStatus* status = receiver->status();
    apitext::LocaleRecord* requested = nullptr;
    {
        // The inner block ends the life of the UTF-8 copy as soon as the record exists, before
        // anything below can throw.
        StackUTF8String name(requestedLocaleIDName);
        requested = apitext::LocaleRecord::create(name.c_str(), status);
    }
    // Without a record no state is attempted, and the null leads to the constructor error below.
    // Warnings from either step stay in the receiver's status for the script to read.
    NumberFormatState* state = requested ? NumberFormatState::create(static_cast<int>(mode), requested, status) : nullptr;
    // Has to come before the check, because the throw would skip it.
    apitext::LocaleRecord::release(requested);
    if (!state)
        throwConstructorFailed(env);
    receiver->setState(state);
    return undefinedAtom;
}

// Common body of the numeric and boolean getters. The local status keeps a mere read from changing
// lastOperationStatus. The result is 64 bits wide and each getter narrows it to its own type.
int64_t attributeOf(NumberFormatterObject* receiver, NumberAttribute attribute)
{
    apitext::GlobalizationStatus status = apitext::kNoError;
    return NumberFormatState::getAttribute(receiver->state(), attribute, &status);
}

// Common body of the numeric and boolean setters. The 64-bit parameter takes int and uint values
// alike without changing them: -1 stays -1 and 4294967295 stays 4294967295. A value the state
// refuses is reported through the receiver's status, not by an error thrown here.
Atom setAttributeOf(NumberFormatterObject* receiver, NumberAttribute attribute, int64_t value)
{
    NumberFormatState::setAttribute(receiver->state(), attribute, value, receiver->status());
    return undefinedAtom;
}

// The text, or IllegalOperationError 1067 when the formatter cannot give it.
String* formatterTextOf(NumberFormatterObject* receiver, NumberTextAttribute text, MethodEnv* env)
{
    // The read works on a local status, and only a failure is copied to the receiver. A successful
    // read therefore leaves the result of the last real operation visible in lastOperationStatus.
    apitext::GlobalizationStatus status = apitext::kNoError;
    // First of two passes: a null buffer with no capacity asks for the size. The name goes through
    // separatorOf in both passes, so the size and the text belong to the same separator.
    int32_t needed = NumberFormatState::getText(receiver->state(), separatorOf(receiver, text), nullptr, 0, &status);
    if (apitext::isFailure(status)) {
        *receiver->status() = status;
        Toplevel* toplevel = env->toplevel();
        // The receiver's status is already set at this point, so a script that catches the error
        // can still read the reason.
        toplevel->throwErrorOfClass(BuiltinClassId::IllegalOperationError, kIllegalNativeMethodBodyError,
            toplevel->core()->newStringLatin1("getTextAttributeOrSymbol"));
    }
    String* result = nullptr;
    {
        // The size includes the terminating unit, which the string must leave out: a one-unit
        // separator needs 2 units and becomes a string of length 1.
        std::u16string units(needed, u'\0');
        NumberFormatState::getText(receiver->state(), separatorOf(receiver, text), units.data(), needed, &status);
        result = stringOfUtf16(env, units.data(), needed - 1);
    }
    return result;
}

// Common body of the text setters. Null throws, but an empty string goes on to the state, which
// decides whether to take it. The name is mapped just as in formatterTextOf, so a separator set on
// a currency formatter is the one its getter reads back.
Atom setFormatterTextOf(NumberFormatterObject* receiver, NumberTextAttribute text, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("value");
    StackUTF16String units(value);
    NumberFormatState::setText(receiver->state(), separatorOf(receiver, text), units.c_str(), units.length(), receiver->status());
    return undefinedAtom;
}

// The value as text; the empty text when formatting failed (the status says why).
[[gnu::noinline]] String* formatWith(NumberFormatterObject* receiver, double value, bool isDouble, apitext::SymbolMode symbol, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // NaN is answered before the status is touched, so lastOperationStatus still describes the
    // operation before this one. Infinities are not caught here and go on to the formatter.
    if (std::isnan(value))
        return core->internStringLatin1("NaN");
    apitext::GlobalizationStatus* status = receiver->status();
    // Measures with a null buffer first. The isDouble flag tells the state whether the value came
    // from an integer native, because by now the value itself is a double either way.
    int32_t needed = NumberFormatState::formatValue(receiver->state(), nullptr, 0, isDouble, symbol, status, value);
    if (apitext::isFailure(*status))
        return core->newStringLatin1("");
    std::u16string units(needed, u'\0');
    NumberFormatState::formatValue(receiver->state(), units.data(), needed, isDouble, symbol, status, value);
    // The needed count includes the terminator: a text such as "1,234" takes 6 units and becomes a
    // string of length 5. The second pass can fail as well, so the status is checked again.
    return apitext::isFailure(*status) ? core->newStringLatin1("") : stringOfUtf16(env, units.data(), needed - 1);
}

ClassClosure* apiClassOf(MethodEnv* env, api::display::ApiClass kind)
{
    return eventsOf(env).apiClass(kind);
}

player::NumberParseResultObject* newNumberParseResult(MethodEnv* env, double value, int32_t start, int32_t end)
{
    // Slot 0 is the receiver's place, so the array has four atoms while construct is told three
    // arguments. Their order has to match the parameters of the NumberParseResult constructor
    // native: value, start, end.
    Atom argv[4] = { nullObjectAtom, env->toplevel()->core()->doubleToAtom(value), AvmCore::intToAtom(start), AvmCore::intToAtom(end) };
    return static_cast<player::NumberParseResultObject*>(
        api::display::objectOfAtom(apiClassOf(env, api::display::ApiClass::NumberParseResult)->construct(3, argv)));
}

// A parse counts as done only with one of these three statuses. The two warnings concern which
// locale was used and leave the parsed value good; any other status makes the callers discard the
// value.
bool parseSucceeded(apitext::GlobalizationStatus status)
{
    return status == apitext::kNoError || status == apitext::kUsingFallbackWarning || status == apitext::kUsingDefaultWarning;
}

// Carries plain values out of parseNumberOf, whose converted text is gone by the time the caller
// looks at them.
struct NumberParsed {
    double value;
    // Where the parsed range begins, counted in UTF-16 units of the input.
    int32_t start;
    // Where the parsed range ends; equal to the length when the range reaches the end of the text.
    int32_t end;
    // Length of the whole input. It is kept apart because the parser may overwrite the end, and
    // parseNumber needs both to see whether text was left over.
    int32_t length;
};

[[gnu::noinline]] NumberParsed parseNumberOf(NumberFormatterObject* receiver, String* text, apitext::ParseMode mode)
{
    StackUTF16String units(text);
    // The range starts out as the whole text, since the parser is given no separate length, and
    // the parser can then change both ends through the pointers. For an input of five units, start
    // is 0 and end and length are both 5 before the call.
    NumberParsed parsed { 0, 0, units.length(), units.length() };
    // The value is returned whatever the status says, so callers have to ask parseSucceeded before
    // using it.
    parsed.value = apitext::parseNumberText(receiver->state(), units.c_str(), &parsed.start, &parsed.end, mode, receiver->status());
    return parsed;
}

// The amount and the currency text found with it. On failure these are NaN and an empty string;
// the string is not left null, because the CurrencyParseResult constructor native rejects null.
struct CurrencyParsed {
    double value;
    String* currency;
};

[[gnu::noinline]] CurrencyParsed parseCurrencyOf(CurrencyFormatterObject* receiver, String* text, MethodEnv* env)
{
    StackUTF16String units(text);
    std::u16string currency;
    // The limit passed for the currency text is the input length plus one unit, so an input of
    // four units allows 5.
    double value = apitext::parseCurrencyText(
        receiver->state(), units.c_str(), units.length(), &currency, units.length() + 1, receiver->status());
    if (!parseSucceeded(*receiver->status()))
        return { std::numeric_limits<double>::quiet_NaN(), env->toplevel()->core()->newStringLatin1("") };
    // The currency text is an ordinary string object here, so its size is used as it is, without
    // the minus one that the measured buffers need.
    return { value, stringOfUtf16(env, currency.data(), static_cast<int32_t>(currency.size())) };
}

} // namespace

// The members both formatters share.

int32_t glimt_globalization_NumberFormatter_get_fractionalDigits(NumberFormatterObject* receiver, MethodEnv*)
{
    // The attribute comes back as 64 bits and is narrowed to the script's int.
    return static_cast<int32_t>(attributeOf(receiver, NumberAttribute::FractionalDigits));
}

Atom glimt_globalization_NumberFormatter_set_fractionalDigits(NumberFormatterObject* receiver, int32_t value, MethodEnv*)
{
    // No range check is made here; a negative or too large count goes to the state as it is, and
    // the receiver's status tells whether it was taken.
    return setAttributeOf(receiver, NumberAttribute::FractionalDigits, value);
}

bool glimt_globalization_NumberFormatter_get_useGrouping(NumberFormatterObject* receiver, MethodEnv*)
{
    return attributeOf(receiver, NumberAttribute::UseGrouping) != 0;
}

Atom glimt_globalization_NumberFormatter_set_useGrouping(NumberFormatterObject* receiver, bool value, MethodEnv*)
{
    // The flag is stored as 0 or 1, and the getter treats any value other than zero as true.
    return setAttributeOf(receiver, NumberAttribute::UseGrouping, value);
}

String* glimt_globalization_NumberFormatter_get_groupingPattern(NumberFormatterObject* receiver, MethodEnv* env)
{
    return formatterTextOf(receiver, NumberTextAttribute::GroupingPattern, env);
}

Atom glimt_globalization_NumberFormatter_set_groupingPattern(NumberFormatterObject* receiver, String* value, MethodEnv* env)
{
    return setFormatterTextOf(receiver, NumberTextAttribute::GroupingPattern, value, env);
}

uint32_t glimt_globalization_NumberFormatter_get_digitsType(NumberFormatterObject* receiver, MethodEnv*)
{
    return static_cast<uint32_t>(attributeOf(receiver, NumberAttribute::DigitsType));
}

Atom glimt_globalization_NumberFormatter_set_digitsType(NumberFormatterObject* receiver, uint32_t value, MethodEnv*)
{
    // The unsigned value is widened to 64 bits, so large values do not turn negative on the way to
    // the state.
    return setAttributeOf(receiver, NumberAttribute::DigitsType, value);
}

String* glimt_globalization_NumberFormatter_get_decimalSeparator(NumberFormatterObject* receiver, MethodEnv* env)
{
    return formatterTextOf(receiver, NumberTextAttribute::DecimalSeparator, env);
}

Atom glimt_globalization_NumberFormatter_set_decimalSeparator(NumberFormatterObject* receiver, String* value, MethodEnv* env)
{
    return setFormatterTextOf(receiver, NumberTextAttribute::DecimalSeparator, value, env);
}

String* glimt_globalization_NumberFormatter_get_groupingSeparator(NumberFormatterObject* receiver, MethodEnv* env)
{
    return formatterTextOf(receiver, NumberTextAttribute::GroupingSeparator, env);
}

Atom glimt_globalization_NumberFormatter_set_groupingSeparator(NumberFormatterObject* receiver, String* value, MethodEnv* env)
{
    return setFormatterTextOf(receiver, NumberTextAttribute::GroupingSeparator, value, env);
}

String* glimt_globalization_NumberFormatter_get_negativeSymbol(NumberFormatterObject* receiver, MethodEnv* env)
{
    // The minus sign has no currency variant in separatorOf, so both kinds of formatter read the
    // same text attribute.
    return formatterTextOf(receiver, NumberTextAttribute::MinusSign, env);
}

Atom glimt_globalization_NumberFormatter_set_negativeSymbol(NumberFormatterObject* receiver, String* value, MethodEnv* env)
{
    return setFormatterTextOf(receiver, NumberTextAttribute::MinusSign, value, env);
}

bool glimt_globalization_NumberFormatter_get_leadingZero(NumberFormatterObject* receiver, MethodEnv*)
{
    return attributeOf(receiver, NumberAttribute::LeadingZero) != 0;
}

Atom glimt_globalization_NumberFormatter_set_leadingZero(NumberFormatterObject* receiver, bool value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::LeadingZero, value);
}

bool glimt_globalization_NumberFormatter_get_trailingZeros(NumberFormatterObject* receiver, MethodEnv*)
{
    return attributeOf(receiver, NumberAttribute::TrailingZeros) != 0;
}

Atom glimt_globalization_NumberFormatter_set_trailingZeros(NumberFormatterObject* receiver, bool value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::TrailingZeros, value);
}

String* glimt_globalization_NumberFormatter_get_lastOperationStatus(NumberFormatterObject* receiver, MethodEnv* env)
{
    return statusStringOf(receiver, env);
}

String* glimt_globalization_NumberFormatter_get_requestedLocaleIDName(NumberFormatterObject* receiver, MethodEnv* env)
{
    return requestedLocaleNameOf(receiver, env);
}

String* glimt_globalization_NumberFormatter_get_actualLocaleIDName(NumberFormatterObject* receiver, MethodEnv* env)
{
    return actualLocaleNameOf(receiver, env);
}

ObjectVectorObject* glimt_globalization_NumberFormatter_static_getAvailableLocaleIDNames(player::NumberFormatterClass*, MethodEnv* env)
{
    // Number and currency formatters list their locales under the same keyword; only the operation
    // name used in errors differs.
    return availableLocaleNames(apitext::kNumberFormatKeyword, " NumberFormatter.getAvailableLocaleIDNames", env);
}

// From here on the shared members are repeated for CurrencyFormatter, as each script class has
// natives under its own name. They call the same helpers with the same attributes, so a change to
// one of these members normally has to be made in both sets.
int32_t glimt_globalization_CurrencyFormatter_get_fractionalDigits(CurrencyFormatterObject* receiver, MethodEnv*)
{
    return static_cast<int32_t>(attributeOf(receiver, NumberAttribute::FractionalDigits));
}

Atom glimt_globalization_CurrencyFormatter_set_fractionalDigits(CurrencyFormatterObject* receiver, int32_t value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::FractionalDigits, value);
}

bool glimt_globalization_CurrencyFormatter_get_useGrouping(CurrencyFormatterObject* receiver, MethodEnv*)
{
    return attributeOf(receiver, NumberAttribute::UseGrouping) != 0;
}

Atom glimt_globalization_CurrencyFormatter_set_useGrouping(CurrencyFormatterObject* receiver, bool value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::UseGrouping, value);
}

String* glimt_globalization_CurrencyFormatter_get_groupingPattern(CurrencyFormatterObject* receiver, MethodEnv* env)
{
    return formatterTextOf(receiver, NumberTextAttribute::GroupingPattern, env);
}

Atom glimt_globalization_CurrencyFormatter_set_groupingPattern(CurrencyFormatterObject* receiver, String* value, MethodEnv* env)
{
    return setFormatterTextOf(receiver, NumberTextAttribute::GroupingPattern, value, env);
}

uint32_t glimt_globalization_CurrencyFormatter_get_digitsType(CurrencyFormatterObject* receiver, MethodEnv*)
{
    return static_cast<uint32_t>(attributeOf(receiver, NumberAttribute::DigitsType));
}

Atom glimt_globalization_CurrencyFormatter_set_digitsType(CurrencyFormatterObject* receiver, uint32_t value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::DigitsType, value);
}

String* glimt_globalization_CurrencyFormatter_get_decimalSeparator(CurrencyFormatterObject* receiver, MethodEnv* env)
{
    // Asks for the plain decimal separator, as the number formatter does; separatorOf turns it
    // into the currency one because the state is in currency mode.
    return formatterTextOf(receiver, NumberTextAttribute::DecimalSeparator, env);
}

Atom glimt_globalization_CurrencyFormatter_set_decimalSeparator(CurrencyFormatterObject* receiver, String* value, MethodEnv* env)
{
    return setFormatterTextOf(receiver, NumberTextAttribute::DecimalSeparator, value, env);
}

String* glimt_globalization_CurrencyFormatter_get_groupingSeparator(CurrencyFormatterObject* receiver, MethodEnv* env)
{
    return formatterTextOf(receiver, NumberTextAttribute::GroupingSeparator, env);
}

Atom glimt_globalization_CurrencyFormatter_set_groupingSeparator(CurrencyFormatterObject* receiver, String* value, MethodEnv* env)
{
    // Changes the currency grouping separator, by the same mapping as the getter, and leaves the
    // plain one alone.
    return setFormatterTextOf(receiver, NumberTextAttribute::GroupingSeparator, value, env);
}

String* glimt_globalization_CurrencyFormatter_get_negativeSymbol(CurrencyFormatterObject* receiver, MethodEnv* env)
{
    return formatterTextOf(receiver, NumberTextAttribute::MinusSign, env);
}

Atom glimt_globalization_CurrencyFormatter_set_negativeSymbol(CurrencyFormatterObject* receiver, String* value, MethodEnv* env)
{
    return setFormatterTextOf(receiver, NumberTextAttribute::MinusSign, value, env);
}

bool glimt_globalization_CurrencyFormatter_get_leadingZero(CurrencyFormatterObject* receiver, MethodEnv*)
{
    return attributeOf(receiver, NumberAttribute::LeadingZero) != 0;
}

Atom glimt_globalization_CurrencyFormatter_set_leadingZero(CurrencyFormatterObject* receiver, bool value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::LeadingZero, value);
}

bool glimt_globalization_CurrencyFormatter_get_trailingZeros(CurrencyFormatterObject* receiver, MethodEnv*)
{
    return attributeOf(receiver, NumberAttribute::TrailingZeros) != 0;
}

Atom glimt_globalization_CurrencyFormatter_set_trailingZeros(CurrencyFormatterObject* receiver, bool value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::TrailingZeros, value);
}

String* glimt_globalization_CurrencyFormatter_get_lastOperationStatus(CurrencyFormatterObject* receiver, MethodEnv* env)
{
    return statusStringOf(receiver, env);
}

String* glimt_globalization_CurrencyFormatter_get_requestedLocaleIDName(CurrencyFormatterObject* receiver, MethodEnv* env)
{
    return requestedLocaleNameOf(receiver, env);
}

String* glimt_globalization_CurrencyFormatter_get_actualLocaleIDName(CurrencyFormatterObject* receiver, MethodEnv* env)
{
    return actualLocaleNameOf(receiver, env);
}

ObjectVectorObject* glimt_globalization_CurrencyFormatter_static_getAvailableLocaleIDNames(player::CurrencyFormatterClass*, MethodEnv* env)
{
    return availableLocaleNames(apitext::kNumberFormatKeyword, " CurrencyFormatter.getAvailableLocaleIDNames", env);
}

// NumberFormatter

Atom glimt_globalization_NumberFormatter_iinit(NumberFormatterObject* receiver, String* requestedLocaleIDName, MethodEnv* env)
{
    return constructFormatter(receiver, requestedLocaleIDName, apitext::FormatterMode::Number, env);
}

uint32_t glimt_globalization_NumberFormatter_get_negativeNumberFormat(NumberFormatterObject* receiver, MethodEnv*)
{
    // Number formatters have this one attribute for negative values, while currency formatters
    // keep separate attributes for negative and positive amounts.
    return static_cast<uint32_t>(attributeOf(receiver, NumberAttribute::NegativeNumberFormat));
}

Atom glimt_globalization_NumberFormatter_set_negativeNumberFormat(NumberFormatterObject* receiver, uint32_t value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::NegativeNumberFormat, value);
}

String* glimt_globalization_NumberFormatter_formatInt(NumberFormatterObject* receiver, int32_t value, MethodEnv* env)
{
    // Each int fits a double exactly, so the conversion loses nothing; the false flag marks the
    // value as an integer.
    return formatWith(receiver, value, false, apitext::SymbolMode::Symbol, env);
}

String* glimt_globalization_NumberFormatter_formatUint(NumberFormatterObject* receiver, uint32_t value, MethodEnv* env)
{
    // The conversion to double keeps the full unsigned range: 4294967295 arrives as that number
    // and not as -1.
    return formatWith(receiver, value, false, apitext::SymbolMode::Symbol, env);
}

String* glimt_globalization_NumberFormatter_formatNumber(NumberFormatterObject* receiver, double value, MethodEnv* env)
{
    // Marked as a double even when the value is whole, so 5 passed here can be formatted
    // differently from 5 passed to formatInt.
    return formatWith(receiver, value, true, apitext::SymbolMode::Symbol, env);
}

player::NumberParseResultObject* glimt_globalization_NumberFormatter_parse(NumberFormatterObject* receiver, String* parseString, MethodEnv* env)
{
    if (!parseString)
        env->toplevel()->throwNullArgumentError("parseString");
    // Search mode lets the number be only a part of the text, and the indexes in the result say
    // which part. parseNumber, by contrast, insists on the whole text.
    NumberParsed parsed = parseNumberOf(receiver, parseString, apitext::ParseMode::Search);
    // A failed parse still gives a result object, with NaN as its value and INT_MAX for both
    // indexes, so scripts have to test the value and not look for null.
    if (!parseSucceeded(*receiver->status()))
        return newNumberParseResult(env, std::numeric_limits<double>::quiet_NaN(), INT_MAX, INT_MAX);
    return newNumberParseResult(env, parsed.value, parsed.start, parsed.end);
}

double glimt_globalization_NumberFormatter_parseNumber(NumberFormatterObject* receiver, String* parseString, MethodEnv* env)
{
    if (!parseString)
        env->toplevel()->throwNullArgumentError("parseString");
    NumberParsed parsed = parseNumberOf(receiver, parseString, apitext::ParseMode::WholeText);
    // Checked before the range so that the parser's own error stays in the status and is not
    // replaced by the parse error below.
    if (!parseSucceeded(*receiver->status()))
        return std::numeric_limits<double>::quiet_NaN();
    // The parser may succeed on a part of the text, which is not enough here. If "12 kg" were
    // parsed as far as index 2, the end of 2 would differ from the length of 5, so the answer is
    // NaN with a parse error.
    if (parsed.start != 0 || parsed.end != parsed.length) {
        *receiver->status() = apitext::kParseError;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return parsed.value;
}

// CurrencyFormatter

Atom glimt_globalization_CurrencyFormatter_iinit(CurrencyFormatterObject* receiver, String* requestedLocaleIDName, MethodEnv* env)
{
    return constructFormatter(receiver, requestedLocaleIDName, apitext::FormatterMode::Currency, env);
}

uint32_t glimt_globalization_CurrencyFormatter_get_negativeCurrencyFormat(CurrencyFormatterObject* receiver, MethodEnv*)
{
    return static_cast<uint32_t>(attributeOf(receiver, NumberAttribute::NegativeCurrencyFormat));
}

Atom glimt_globalization_CurrencyFormatter_set_negativeCurrencyFormat(CurrencyFormatterObject* receiver, uint32_t value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::NegativeCurrencyFormat, value);
}

uint32_t glimt_globalization_CurrencyFormatter_get_positiveCurrencyFormat(CurrencyFormatterObject* receiver, MethodEnv*)
{
    return static_cast<uint32_t>(attributeOf(receiver, NumberAttribute::PositiveCurrencyFormat));
}

Atom glimt_globalization_CurrencyFormatter_set_positiveCurrencyFormat(CurrencyFormatterObject* receiver, uint32_t value, MethodEnv*)
{
    return setAttributeOf(receiver, NumberAttribute::PositiveCurrencyFormat, value);
}

String* glimt_globalization_CurrencyFormatter_get_currencyISOCode(CurrencyFormatterObject* receiver, MethodEnv* env)
{
    // The code and the symbol have no setters of their own; setCurrency changes them together.
    return formatterTextOf(receiver, NumberTextAttribute::CurrencyCode, env);
}

String* glimt_globalization_CurrencyFormatter_get_currencySymbol(CurrencyFormatterObject* receiver, MethodEnv* env)
{
    return formatterTextOf(receiver, NumberTextAttribute::CurrencySymbol, env);
}

Atom glimt_globalization_CurrencyFormatter_setCurrency(CurrencyFormatterObject* receiver, String* currencyISOCode, String* currencySymbol, MethodEnv* env)
{
    // Both arguments are checked before either is stored, so a null symbol cannot leave the new
    // code paired with the old symbol.
    if (!currencyISOCode)
        env->toplevel()->throwNullArgumentError("currencyISOCode");
    if (!currencySymbol)
        env->toplevel()->throwNullArgumentError("currencySymbol");
    setFormatterTextOf(receiver, NumberTextAttribute::CurrencyCode, currencyISOCode, env);
    // The symbol is stored only if storing the code left exactly kNoError; even a warning stops
    // here. A rejected code thus leaves the old symbol in place, and its status is not overwritten
    // by a second call.
    if (*receiver->status() == apitext::kNoError)
        setFormatterTextOf(receiver, NumberTextAttribute::CurrencySymbol, currencySymbol, env);
    return undefinedAtom;
}

String* glimt_globalization_CurrencyFormatter_format(CurrencyFormatterObject* receiver, double value, bool withCurrencySymbol, MethodEnv* env)
{
    // True writes the currency symbol and false the currency code. The amount is marked as a
    // double, whole or not.
    return formatWith(receiver, value, true, withCurrencySymbol ? apitext::SymbolMode::Symbol : apitext::SymbolMode::Code, env);
}

bool glimt_globalization_CurrencyFormatter_formattingWithCurrencySymbolIsSafe(
    CurrencyFormatterObject* receiver, String* requestedISOCode, MethodEnv* env)
{
    if (!requestedISOCode)
        env->toplevel()->throwNullArgumentError("requestedISOCode");
    // The lookup uses a local status because the receiver's is cleared below whatever the outcome.
    // A failed lookup shows only as false, and the status of an earlier operation is gone after
    // this call.
    apitext::GlobalizationStatus status = apitext::kNoError;
    std::u16string code = receiver->state() ? receiver->state()->textOf(NumberTextAttribute::CurrencyCode, &status) : std::u16string();
    *receiver->status() = apitext::kNoError;
    if (!receiver->state() || apitext::isFailure(status))
        return false;
    // The answer is true only when the requested code has the same text as the formatter's current
    // one: with "USD" set, "USD" gives true and "CAD" gives false.
    return requestedISOCode->equalsUTF16(code.data(), static_cast<int32_t>(code.size()));
}

player::CurrencyParseResultObject* glimt_globalization_CurrencyFormatter_parse(CurrencyFormatterObject* receiver, String* inputString, MethodEnv* env)
{
    if (!inputString)
        env->toplevel()->throwNullArgumentError("value");
    // A failed parse comes back as NaN with an empty currency string, so the same construction
    // below serves both outcomes and the script gets a result object either way.
    CurrencyParsed parsed = parseCurrencyOf(receiver, inputString, env);
    // Two arguments after the receiver's slot, in the order the CurrencyParseResult constructor
    // native takes them: value, then currency text.
    Atom argv[3] = { nullObjectAtom, env->toplevel()->core()->doubleToAtom(parsed.value), parsed.currency->toAtom() };
    return static_cast<player::CurrencyParseResultObject*>(
        api::display::objectOfAtom(apiClassOf(env, api::display::ApiClass::CurrencyParseResult)->construct(2, argv)));
}

// The parse results

Atom glimt_globalization_NumberParseResult_iinit(player::NumberParseResultObject* receiver, double value, int32_t startIndex, int32_t endIndex, MethodEnv*)
{
    // The values are stored unchecked, which lets the INT_MAX indexes of a failed parse through.
    receiver->value = value;
    receiver->startIndex = startIndex;
    receiver->endIndex = endIndex;
    return undefinedAtom;
}

Atom glimt_globalization_CurrencyParseResult_iinit(player::CurrencyParseResultObject* receiver, double value, String* symbol, MethodEnv* env)
{
    // The check comes before any field is set. An empty string is accepted, and a failed currency
    // parse depends on that.
    if (!symbol)
        env->toplevel()->throwNullArgumentError("symbol");
    receiver->value = value;
    receiver->currencyString = symbol;
    return undefinedAtom;
}

} // namespace pondrak::playerlib
