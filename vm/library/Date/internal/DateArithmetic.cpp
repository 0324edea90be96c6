/*
 * Converts between time values in milliseconds and calendar fields. Taking apart goes from the day
 * number to the year, then the month, then the date; putting together goes through makeDay and
 * makeTime into makeDate. Local time is handled by shifting the value by the zone's offsets and
 * then splitting it as if it were UTC. NaN stands for an invalid date and passes through the
 * steps, so most callers need no check of their own.
 */
#include "vm/library/Date/internal/DateArithmetic.h"

#include "platform/VMPI.h"

#include <cmath>
#include <limits>

namespace pondrak::date {

namespace {

// Days before month m (m = 0..12), in a common and in a leap year.
constexpr double kDaysBeforeMonth[2][13] = {
    { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 },
    { 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366 },
};

// The year must be finite and whole, as yearFromTime and makeDay deliver it.
const double* daysBeforeMonth(double year)
{
    return kDaysBeforeMonth[isLeapYear(year) ? 1 : 0];
}

bool allFinite(std::initializer_list<double> values)
{
    for (double value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// Holds no data: each call asks the platform again. Offsets are in milliseconds, and any nonzero
// daylight offset counts as exactly one hour.
class SystemTimeZone final : public TimeZone {
public:
    double standardOffset() const override { return vmpiGetLocalTimeOffset(); }
    double daylightAdjustment(double t) const override
    {
        // The platform takes whole seconds of a time_t; a time value is at most 8.64e15 ms.
        if (!std::isfinite(t) || std::fabs(t) > kMaxTime)
            return 0;
        return vmpiGetDaylightSavingsOffset(t) != 0 ? kMsPerHour : 0;
    }
};

} // namespace

const TimeZone& systemTimeZone()
{
    static const SystemTimeZone zone;
    return zone;
}

// fmod takes the sign of the dividend, so a negative remainder is moved up into range: -1 modulo
// 12 gives 11. Times before 1970 depend on this.
double positiveModulo(double value, double divisor)
{
    double result = std::fmod(value, divisor);
    return result < 0 ? result + divisor : result;
}

double day(double t)
{
    return std::floor(t / kMsPerDay);
}

double timeWithinDay(double t)
{
    return positiveModulo(t, kMsPerDay);
}

// Day number of 1 January, 0 for 1970. The three quotients count the leap days passed since then:
// 1973 gives 365 * 3 + 1 = 1096, the one being from 1972.
double dayFromYear(double year)
{
    return 365 * (year - 1970) + std::floor((year - 1969) / 4) - std::floor((year - 1901) / 100)
        + std::floor((year - 1601) / 400);
}

double timeFromYear(double year)
{
    return kMsPerDay * dayFromYear(year);
}

bool isLeapYear(double year)
{
    return std::fmod(year, 4) == 0 && (std::fmod(year, 100) != 0 || std::fmod(year, 400) == 0);
}

// Bisects for the last year that starts at or before t. For day 365 the bounds are 1970 and 1971;
// 1970 starts early enough, 1971 does too, so the answer is 1971.
double yearFromTime(double t)
{
    if (!std::isfinite(t))
        return kNaN;
    double days = day(t);
    // A year has 365 or 366 days: the answer lies between the two quotients.
    double low = t >= 0 ? std::floor(days / 366) + 1970 : std::floor(days / 365) + 1970;
    double high = t >= 0 ? std::ceil(days / 365) + 1970 : std::ceil(days / 366) + 1970;
    while (low < high) {
        double middle = std::trunc((low + high) / 2);
        if (t >= timeFromYear(middle)) {
            low = middle + 1;
            if (t < timeFromYear(low))
                return middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// Finds the first month whose end lies beyond the day of the year. Day 31 of a common year is not
// below 31 but is below 59, so the month is 1, February.
double monthFromTime(double t)
{
    double year = yearFromTime(t);
    if (std::isnan(year))
        return kNaN;
    double inYear = day(t) - dayFromYear(year);
    const double* table = daysBeforeMonth(year);
    for (int month = 0; month < 12; ++month) {
        if (inYear < table[month + 1])
            return month;
    }
    return 11;
}

double dateFromTime(double t)
{
    double year = yearFromTime(t);
    if (std::isnan(year))
        return kNaN;
    double month = monthFromTime(t);
    return day(t) - dayFromYear(year) - daysBeforeMonth(year)[int(month)] + 1;
}

// Day 0, 1 January 1970, was a Thursday, hence the 4 with Sunday as 0.
double weekDay(double t)
{
    return positiveModulo(day(t) + 4, 7);
}

// For whole milliseconds the added half does not change the hour: 3599999 still gives 0.
double hourFromTime(double t)
{
    return positiveModulo(std::floor((t + 0.5) / kMsPerHour), 24);
}

double minuteFromTime(double t)
{
    return positiveModulo(std::floor(t / kMsPerMinute), 60);
}

double secondFromTime(double t)
{
    return positiveModulo(std::floor(t / kMsPerSecond), 60);
}

double msFromTime(double t)
{
    return positiveModulo(t, kMsPerSecond);
}

// Fields may lie outside their usual range; 25 hours simply runs past one day, and makeDate
// carries it into the next.
double makeTime(double hours, double minutes, double seconds, double ms)
{
    if (!allFinite({ hours, minutes, seconds, ms }))
        return kNaN;
    return std::trunc(hours) * kMsPerHour + std::trunc(minutes) * kMsPerMinute + std::trunc(seconds) * kMsPerSecond
        + std::trunc(ms);
}

// Months outside 0 to 11 move the year: month 13 of 2023 becomes month 1 of 2024, and month -1
// becomes December of the year before. The date is only added, so 0 means the last day of the
// previous month.
double makeDay(double year, double month, double date)
{
    if (!allFinite({ year, month, date }))
        return kNaN;
    year = std::trunc(year);
    month = std::trunc(month);
    date = std::trunc(date);
    double y = year + std::floor(month / 12);
    double m = positiveModulo(month, 12);
    return dayFromYear(y) + daysBeforeMonth(y)[int(m)] + date - 1;
}

double makeDate(double day, double time)
{
    if (!allFinite({ day, time }))
        return kNaN;
    return day * kMsPerDay + time;
}

double timeClip(double t)
{
    if (!std::isfinite(t) || std::fabs(t) > kMaxTime)
        return kNaN;
    // trunc keeps the sign of a zero: + 0.0 turns -0 into +0.
    return std::trunc(t) + 0.0;
}

double localTime(double t, const TimeZone& zone)
{
    return t + zone.standardOffset() + zone.daylightAdjustment(t);
}

// The daylight rule is asked by UTC time, which is first estimated with the standard offset. Take
// a zone at -5 hours that switches at 07:00 UTC: local 02:30, which is skipped, gives 07:30 UTC
// and reads back as 03:30. An hour that occurs twice in autumn resolves to standard time.
double utcFromLocal(double t, const TimeZone& zone)
{
    double standard = zone.standardOffset();
    double daylight = zone.daylightAdjustment(t - standard);
    if (daylight == 0)
        return t - standard;
    // In the hour that the switch to daylight time skips, the hour before was standard time.
    if (zone.daylightAdjustment(t - standard - kMsPerHour) == 0)
        return t + kMsPerHour - standard - daylight;
    return t - standard - daylight;
}

double timeFromFields(const double (&fields)[kFieldCount], bool local, const TimeZone& zone)
{
    double year = fields[0];
    // A year below 100 counts from 1900, so 99 means 1999. setFields makes no such change to its
    // year.
    if (year < 100)
        year += 1900;
    double t = makeDate(makeDay(year, fields[1], fields[2]), makeTime(fields[3], fields[4], fields[5], fields[6]));
    return local ? utcFromLocal(t, zone) : t;
}

double field(double t, int index, const TimeZone& zone)
{
    if (index > 17 || index < 0)
        return 0;
    if (std::isnan(t))
        return kNaN;
    if (index == 17)
        return t;
    // Minutes from local time to UTC, so a zone one hour ahead of UTC gives -60.
    if (index == 16)
        return (t - localTime(t, zone)) / kMsPerMinute;
    double at = index >= 8 ? localTime(t, zone) : t;
    switch (index % 8) {
    case 0:
        return yearFromTime(at);
    case 1:
        return monthFromTime(at);
    case 2:
        return dateFromTime(at);
    case 3:
        return weekDay(at);
    case 4:
        return hourFromTime(at);
    case 5:
        return minuteFromTime(at);
    case 6:
        return secondFromTime(at);
    default:
        return msFromTime(at);
    }
}

// Splits the time, replaces the given fields and puts it together again. The index is nonzero,
// positive for local time. Overflow carries as in makeDay and makeTime.
double setFields(double t, int index, const double* values, size_t count, const TimeZone& zone)
{
    bool local = index > 0;
    size_t first = size_t(std::abs(index)) - 1;
    // NaN marks a field that was not given, which works because a given NaN returns early below.
    double slots[kFieldCount] = { kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN };
    for (size_t j = 0; j < count && first + j < kFieldCount; ++j) {
        if (std::isnan(values[j]))
            return kNaN;
        slots[first + j] = values[j];
    }

    double at = local && !std::isnan(t) ? localTime(t, zone) : t;
    double made;
    if (first < 3) {
        if (std::isnan(t)) {
            // An invalid date stays invalid unless the year is given; then it starts from +0.
            if (std::isnan(slots[0]))
                return kNaN;
            at = 0;
        }
        // The time of day is kept. On an invalid date, setting the year 2020 alone gives 1 January
        // 2020 at midnight.
        double year = std::isnan(slots[0]) ? yearFromTime(at) : slots[0];
        double month = std::isnan(slots[1]) ? monthFromTime(at) : slots[1];
        double date = std::isnan(slots[2]) ? dateFromTime(at) : slots[2];
        made = makeDate(makeDay(year, month, date), timeWithinDay(at));
    } else {
        double hours = std::isnan(slots[3]) ? hourFromTime(at) : slots[3];
        double minutes = std::isnan(slots[4]) ? minuteFromTime(at) : slots[4];
        double seconds = std::isnan(slots[5]) ? secondFromTime(at) : slots[5];
        double ms = std::isnan(slots[6]) ? msFromTime(at) : slots[6];
        // An invalid date needs no test here: its day is NaN, so makeDate returns NaN.
        made = makeDate(day(at), makeTime(hours, minutes, seconds, ms));
    }
    if (local && !std::isnan(made))
        made = utcFromLocal(made, zone);
    return timeClip(made);
}

} // namespace pondrak::date
