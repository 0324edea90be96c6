/*
 * Turns a date and time style pair, or a custom pattern, into formatted text, name lists and
 * pattern text by way of the platform's date formatter. A state is made by create with named
 * styles, changed by setStyles or setPattern and ended by release. Between these calls it holds
 * only the settled locale pair, the styles and the pattern, and makeFormatter builds a new
 * platform formatter from them whenever text, names or a named style's pattern is asked for. The
 * entry points that take a status return at once when it is null, and otherwise reset it to
 * kNoError before checking their arguments.
 */
#include "api/text/globalization/DateFormatState.h"

#include "platform/locale/PlatformDateFormat.h"
#include "platform/locale/PlatformLocale.h"

#include <memory>
#include <new>
#include <optional>

namespace apitext {

namespace {

// A run up to longestRun is kept as it is, and a longer one becomes cutTo letters, which may be
// fewer than longestRun: five E's stay five, but six become four.
struct PatternLetter {
    char16_t letter;
    int32_t longestRun;
    int32_t cutTo;
};

// The pattern letters a date pattern may use, the longest run of each that is accepted and
// the length a longer run is cut to.
const PatternLetter kDatePatternLetterTable[] = {
    { 'E', 5, 4 }, { 'y', 5, 5 }, { 'M', 5, 4 }, { 'd', 2, 2 }, { 'G', 1, 1 }, { 'H', 2, 2 }, { 'h', 2, 2 },
    { 'K', 2, 2 }, { 'k', 2, 2 }, { 'm', 2, 2 }, { 's', 2, 2 }, { 'a', 1, 1 }, { 'z', 4, 4 }, { 'Z', 4, 4 },
    { 'v', 4, 4 }, { 'Q', 4, 4 }, { 'D', 3, 3 }, { 'F', 1, 1 }, { 'w', 2, 2 }, { 'W', 1, 1 }, { 'S', 5, 5 },
};

const PatternLetter* findPatternLetter(char16_t c)
{
    for (const PatternLetter& letter : kDatePatternLetterTable) {
        if (letter.letter == c)
            return &letter;
    }
    return nullptr;
}

// Only ASCII letters are held against the letter table. Digits, spaces, punctuation and non-ASCII
// characters pass through a pattern as literal text.
bool isAsciiLetterUnit(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Relies on the style codes being contiguous from kLongStyle (1) to kMediumStyle (4). kNoStyle (3)
// counts as named; kCustomStyle (0) does not, as it needs a pattern.
bool isNamedStyle(int32_t code)
{
    return code >= kLongStyle && code <= kMediumStyle;
}

// kNoStyle has no case of its own and becomes None through the default.
platform::DateStyle platformStyleOf(int32_t code)
{
    switch (code) {
    case kLongStyle: return platform::DateStyle::Long;
    case kShortStyle: return platform::DateStyle::Short;
    case kMediumStyle: return platform::DateStyle::Medium;
    default: return platform::DateStyle::None;
    }
}

// Writes the status only on failure, so callers set kNoError beforehand. The date style alone
// decides between pattern and styles, which works because setPattern and setStyles change both
// styles together.
std::unique_ptr<platform::DateFormat> makeFormatter(const DateFormatState& state, bool utc, GlobalizationStatus* status)
{
    if (state.dateStyle < kCustomStyle || state.dateStyle > kMediumStyle || state.timeStyle < kCustomStyle || state.timeStyle > kMediumStyle) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    // A pair without an actual locale passes a null locale on to the platform.
    const platform::PlatformLocale* locale = state.pair.actual ? state.pair.actual->platformLocale.get() : nullptr;
    std::unique_ptr<platform::DateFormat> formatter = state.dateStyle == kCustomStyle
        ? platform::DateFormat::createWithPattern(locale, state.pattern, utc)
        : platform::DateFormat::create(locale, platformStyleOf(state.dateStyle), platformStyleOf(state.timeStyle), utc);
    if (!formatter)
        *status = kPlatformAPIFailed;
    return formatter;
}

} // namespace

// The caller owns the result and hands it to release. If the locale cannot be resolved, the status
// that resolve left is what the caller sees.
DateFormatState* DateFormatState::create(int32_t dateStyle, int32_t timeStyle, LocaleRecord* requested, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = kNoError;
    // A custom style is refused because a new state has no pattern yet; setPattern is the way to
    // it.
    if (!isNamedStyle(dateStyle) || !isNamedStyle(timeStyle)) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    auto* state = new (std::nothrow) DateFormatState;
    if (!state) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    state->dateStyle = dateStyle;
    state->timeStyle = timeStyle;
    if (!LocalePair::resolve(&state->pair, requested, kCalendarKeyword, status)) {
        delete state;
        return nullptr;
    }
    return state;
}

// The pair is released first, while the state that holds it still exists. Null is accepted and
// does nothing.
void DateFormatState::release(DateFormatState* state)
{
    if (!state)
        return;
    LocalePair::release(&state->pair);
    delete state;
}

// Bad arguments leave the state as it was. On success the old pattern is cleared, which keeps the
// rule that only a custom state has one.
void DateFormatState::setStyles(DateFormatState* state, int32_t dateStyle, int32_t timeStyle, GlobalizationStatus* status)
{
    if (!status)
        return;
    *status = kNoError;
    if (!state || !isNamedStyle(dateStyle) || !isNamedStyle(timeStyle)) {
        *status = kIllegalArgumentError;
        return;
    }
    state->dateStyle = dateStyle;
    state->timeStyle = timeStyle;
    state->pattern.clear();
}

// Works in two passes: the first refuses unknown letters before anything in the state changes, the
// second builds the repaired copy. A repaired pattern is still stored, with kUsingFallbackWarning
// telling the caller that it differs from the text given.
void DateFormatState::setPattern(DateFormatState* state, const char16_t* text, int32_t length, GlobalizationStatus* status)
{
    if (!status)
        return;
    *status = kNoError;
    if (!state || !text) {
        *status = kIllegalArgumentError;
        return;
    }
    // The scan stops at 256 units, so a text without a NUL in that range gets length 256 and is
    // refused just below.
    if (length == -1) {
        length = 0;
        while (length < kPatternCapacity && text[length])
            ++length;
    }
    // At most 255 units are accepted, which leaves one of the 256 for a terminator. Length 0 is
    // allowed and gives an empty custom pattern.
    if (length < 0 || length > kPatternCapacity - 1) {
        *status = kPatternSyntaxError;
        return;
    }
    // Letters between quotes are literal and are not checked. A doubled quote flips the flag twice
    // and so leaves it as it was.
    bool quoted = false;
    for (int32_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && isAsciiLetterUnit(c) && !findPatternLetter(c)) {
            *status = kPatternSyntaxError;
            return;
        }
    }
    // Runs longer than a letter allows are cut; an open quote is closed.
    std::u16string repaired;
    quoted = false;
    for (int32_t i = 0; i < length;) {
        char16_t c = text[i];
        if (c == '\'') {
            quoted = !quoted;
            repaired.push_back(c);
            ++i;
            continue;
        }
        const PatternLetter* letter = quoted ? nullptr : findPatternLetter(c);
        if (!letter) {
            repaired.push_back(c);
            ++i;
            continue;
        }
        // Counts the whole run so that it is judged once: "ddd" has run 3 against a limit of 2, so
        // "dd" is kept, and i still moves past all three letters.
        int32_t run = 1;
        while (i + run < length && text[i + run] == c)
            ++run;
        int32_t kept = run;
        if (run > letter->longestRun) {
            kept = letter->cutTo;
            *status = kUsingFallbackWarning;
        }
        repaired.append(kept, c);
        i += run;
    }
    if (quoted) {
        // The closing quote needs a unit of its own: 254 units can still take it, 255 cannot.
        if (static_cast<int32_t>(repaired.size()) >= kPatternCapacity - 1) {
            state->pattern.clear();
            *status = kBufferOverflowError;
            return;
        }
        repaired.push_back('\'');
        *status = kUsingFallbackWarning;
    }
    // The styles turn custom together with the pattern, so makeFormatter uses the pattern from now
    // on.
    state->pattern = std::move(repaired);
    state->dateStyle = kCustomStyle;
    state->timeStyle = kCustomStyle;
}

// A custom pattern comes back as stored, repairs included. For named styles the platform is asked
// what pattern they amount to in this locale.
std::u16string DateFormatState::getPattern(DateFormatState* state, GlobalizationStatus* status)
{
    if (!status)
        return {};
    *status = kNoError;
    if (!state) {
        *status = kIllegalArgumentError;
        return {};
    }
    if (state->dateStyle == kCustomStyle)
        return state->pattern;
    std::unique_ptr<platform::DateFormat> formatter = makeFormatter(*state, false, status);
    if (!formatter)
        return {};
    std::optional<std::u16string> pattern = formatter->pattern();
    if (!pattern) {
        *status = kPlatformAPIFailed;
        return {};
    }
    return *pattern;
}

// Only the year is range-checked here, 1601 and 30827 included. The other fields go to
// composeGregorianTime, and an empty result from it is reported as kPlatformAPIFailed.
std::u16string DateFormatState::format(DateFormatState* state, const DateRecord& date, GlobalizationStatus* status)
{
    if (!status)
        return {};
    *status = kNoError;
    if (!state || date.year < 1601 || date.year > 30827) {
        *status = kIllegalArgumentError;
        return {};
    }
    std::optional<double> moment
        = platform::composeGregorianTime(date.year, date.month, date.day, date.hours, date.minutes, date.seconds, date.utc);
    if (!moment) {
        *status = kPlatformAPIFailed;
        return {};
    }
    // The formatter gets the same utc flag the moment was composed with, so the fields are read
    // and written in the same zone.
    std::unique_ptr<platform::DateFormat> formatter = makeFormatter(*state, date.utc, status);
    if (!formatter)
        return {};
    std::optional<std::u16string> text = formatter->format(*moment);
    if (!text) {
        *status = kPlatformAPIFailed;
        return {};
    }
    return *text;
}

std::vector<std::u16string> DateFormatState::names(DateFormatState* state, DateNameKind kind, GlobalizationStatus* status)
{
    if (!status)
        return {};
    *status = kNoError;
    if (!state) {
        *status = kIllegalArgumentError;
        return {};
    }
    std::unique_ptr<platform::DateFormat> formatter = makeFormatter(*state, false, status);
    if (!formatter)
        return {};
    // A kind that matches no case below asks for the full month names.
    platform::DateNames which = platform::DateNames::Months;
    switch (kind) {
    case DateNameKind::MonthsFull: which = platform::DateNames::Months; break;
    case DateNameKind::MonthsFullStandalone: which = platform::DateNames::StandaloneMonths; break;
    case DateNameKind::MonthsAbbreviated: which = platform::DateNames::ShortMonths; break;
    case DateNameKind::WeekdaysFull: which = platform::DateNames::Weekdays; break;
    case DateNameKind::WeekdaysAbbreviated: which = platform::DateNames::ShortWeekdays; break;
    case DateNameKind::WeekdaysShort: which = platform::DateNames::VeryShortStandaloneWeekdays; break;
    }
    std::optional<std::vector<std::u16string>> found = formatter->names(which);
    if (!found) {
        *status = kPlatformAPIFailed;
        return {};
    }
    return *found;
}

// Needs only the locale, so no formatter is made and the styles play no part.
int32_t DateFormatState::firstWeekday(DateFormatState* state, GlobalizationStatus* status)
{
    if (!status)
        return -1;
    *status = kNoError;
    if (!state) {
        *status = kIllegalArgumentError;
        return -1;
    }
    const platform::PlatformLocale* locale = state->pair.actual ? state->pair.actual->platformLocale.get() : nullptr;
    std::optional<int32_t> first = platform::firstWeekdayOf(locale);
    if (!first) {
        *status = kPlatformAPIFailed;
        return -1;
    }
    // The platform counts from 1 for Sunday and callers count from 0, so a Monday start comes in
    // as 2 and leaves as 1.
    return *first - 1;
}

} // namespace apitext
