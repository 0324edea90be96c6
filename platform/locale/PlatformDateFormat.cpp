/*
 * Wraps ICU date formatting and calendars for the platform layer. The two factories open an ICU
 * formatter and hand it to a DateFormat, which owns it, answers pattern, text and name queries
 * from it and closes it at the end. The two free functions open a calendar for a single
 * calculation and close it before returning. ICU failures come back as null or an empty optional.
 */
#include "platform/locale/PlatformDateFormat.h"

#include "platform/locale/PlatformLocale.h"
#include "platform/locale/internal/IcuText.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>

namespace platform {

namespace {

// Ends in a zero because it is passed with length -1, which tells ICU to measure the string
// itself.
const UChar kUtcZone[] = { 'U', 'T', 'C', 0 };

UDateFormat* dateFormatOf(void* format)
{
    return static_cast<UDateFormat*>(format);
}

UDateFormatStyle udatStyleOf(DateStyle style)
{
    switch (style) {
    case DateStyle::None: return UDAT_NONE;
    case DateStyle::Short: return UDAT_SHORT;
    case DateStyle::Medium: return UDAT_MEDIUM;
    case DateStyle::Long: return UDAT_LONG;
    case DateStyle::Full: return UDAT_FULL;
    }
    // Reached only by a value that matches no case above.
    return UDAT_NONE;
}

const char* localeIdOf(const PlatformLocale* locale)
{
    // A null locale becomes an empty identifier, not a null pointer, which ICU would take as the
    // process's default locale.
    return locale ? locale->identifier().c_str() : "";
}

} // namespace

std::unique_ptr<DateFormat> DateFormat::create(const PlatformLocale* locale, DateStyle date, DateStyle time, bool utc)
{
    // Neither a date nor a time: a format that writes nothing.
    if (date == DateStyle::None && time == DateStyle::None)
        return createWithPattern(locale, u"", utc);
    UErrorCode error = U_ZERO_ERROR;
    // ICU takes the time style before the date style, the reverse of this function's parameters. A
    // null zone means the default time zone.
    UDateFormat* format = udat_open(udatStyleOf(time), udatStyleOf(date), localeIdOf(locale), utc ? kUtcZone : nullptr, utc ? -1 : 0,
        nullptr, 0, &error);
    // U_FAILURE ignores ICU's warnings, such as a fallback to another locale's data, so those
    // still give a usable format.
    if (U_FAILURE(error))
        return nullptr;
    return std::unique_ptr<DateFormat>(new DateFormat(format));
}

std::unique_ptr<DateFormat> DateFormat::createWithPattern(const PlatformLocale* locale, std::u16string_view pattern, bool utc)
{
    UErrorCode error = U_ZERO_ERROR;
    UDateFormat* format = udat_open(UDAT_PATTERN, UDAT_PATTERN, localeIdOf(locale), utc ? kUtcZone : nullptr, utc ? -1 : 0,
        reinterpret_cast<const UChar*>(pattern.data()), static_cast<int32_t>(pattern.size()), &error);
    if (U_FAILURE(error))
        return nullptr;
    return std::unique_ptr<DateFormat>(new DateFormat(format));
}

DateFormat::~DateFormat()
{
    udat_close(dateFormatOf(m_format));
}

std::optional<std::u16string> DateFormat::pattern() const
{
    const UDateFormat* format = dateFormatOf(m_format);
    // The false asks for the pattern in its standard letters, not localized ones.
    return readIcuText([&](UChar* into, int32_t capacity, UErrorCode* error) { return udat_toPattern(format, false, into, capacity, error); });
}

std::optional<std::u16string> DateFormat::format(double milliseconds) const
{
    const UDateFormat* format = dateFormatOf(m_format);
    return readIcuText(
        [&](UChar* into, int32_t capacity, UErrorCode* error) { return udat_format(format, milliseconds, into, capacity, nullptr, error); });
}

// Returns the names in ICU's order, or nothing at all if a single one cannot be read, so a caller
// never gets a shortened list. For weekdays ICU counts 8 entries; reading 1 to 7 leaves Sunday at
// index 0 of the result.
std::optional<std::vector<std::u16string>> DateFormat::names(DateNames which) const
{
    UDateFormatSymbolType type = UDAT_MONTHS;

    switch (which) {
    case DateNames::Months: type = UDAT_MONTHS; break;
    case DateNames::StandaloneMonths: type = UDAT_STANDALONE_MONTHS; break;
    case DateNames::ShortMonths: type = UDAT_SHORT_MONTHS; break;
    case DateNames::Weekdays: type = UDAT_WEEKDAYS; break;
    case DateNames::ShortWeekdays: type = UDAT_SHORT_WEEKDAYS; break;
    case DateNames::VeryShortStandaloneWeekdays: type = UDAT_STANDALONE_NARROW_WEEKDAYS; break;
    }
    const UDateFormat* format = dateFormatOf(m_format);
    bool weekdays = which == DateNames::Weekdays || which == DateNames::ShortWeekdays || which == DateNames::VeryShortStandaloneWeekdays;
    int32_t count = udat_countSymbols(format, type);
    std::vector<std::u16string> names;
    // The platform's weekday lists keep an empty first entry, so that Sunday is 1.
    for (int32_t i = weekdays ? 1 : 0; i < count; ++i) {
        std::optional<std::u16string> name = readIcuText(
            [&](UChar* into, int32_t capacity, UErrorCode* error) { return udat_getSymbols(format, type, i, into, capacity, error); });
        if (!name)
            return std::nullopt;
        names.push_back(std::move(*name));
    }
    return names;
}

std::optional<double> composeGregorianTime(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes, int32_t seconds, bool utc)
{
    UErrorCode error = U_ZERO_ERROR;
    UCalendar* calendar = ucal_open(utc ? kUtcZone : nullptr, utc ? -1 : 0, "", UCAL_GREGORIAN, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    // A new calendar holds the current time, and setting the date and time leaves its milliseconds
    // alone. Without clearing, the result would carry a stray fraction of a second.
    ucal_clear(calendar);
    // ICU counts months from 0, so January arrives as 1 and is passed as 0.
    ucal_setDateTime(calendar, year, month - 1, day, hours, minutes, seconds, &error);
    // ICU calls do nothing once the error is set, so one check after closing covers both this call
    // and the one before.
    double milliseconds = ucal_getMillis(calendar, &error);
    ucal_close(calendar);
    if (U_FAILURE(error))
        return std::nullopt;
    return milliseconds;
}

// Answers in ICU's numbering, Sunday 1 to Saturday 7. The lists from names() start at 0, so a
// Monday answer of 2 belongs to index 1 there.
std::optional<int32_t> firstWeekdayOf(const PlatformLocale* locale)
{
    UErrorCode error = U_ZERO_ERROR;
    UCalendar* calendar = ucal_open(nullptr, 0, localeIdOf(locale), UCAL_DEFAULT, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    int32_t first = ucal_getAttribute(calendar, UCAL_FIRST_DAY_OF_WEEK);
    ucal_close(calendar);
    return first;
}

} // namespace platform
