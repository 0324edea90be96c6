#pragma once

// The arithmetic of script dates: a time value is a double of milliseconds since
// 1 January 1970 00:00:00 UTC, NaN for an invalid date. Every function here takes and gives
// doubles so that NaN and out-of-range values travel through without special cases.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace pondrak::date {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// The largest magnitude of a valid time value.
constexpr double kMaxTime = 8.64e15;
// The time value of an invalid date.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Where local time comes from: the standard offset from UTC in milliseconds and whether
// daylight saving is in force at a time value. The system's zone is the default; tests
// give their own.
class TimeZone {
public:
    virtual ~TimeZone() = default;
    virtual double standardOffset() const = 0;
    // 3,600,000 when daylight saving is in force at t (a finite time value), else 0.
    virtual double daylightAdjustment(double t) const = 0;
};

// The zone of the process (TZ and the system's zone information), through the platform layer.
const TimeZone& systemTimeZone();

// Remainder with the divisor's sign made positive: never negative for a positive divisor.
double positiveModulo(double value, double divisor);

double day(double t);
double timeWithinDay(double t);
double dayFromYear(double year);
double timeFromYear(double year);
bool isLeapYear(double year);
double yearFromTime(double t);
double monthFromTime(double t);
double dateFromTime(double t);
double weekDay(double t);
double hourFromTime(double t);
double minuteFromTime(double t);
double secondFromTime(double t);
double msFromTime(double t);

double makeTime(double hours, double minutes, double seconds, double ms);
double makeDay(double year, double month, double date);
double makeDate(double day, double time);
double timeClip(double t);

double localTime(double t, const TimeZone& zone);
// Local time back to UTC, the hour that the switch to daylight time skips included.
double utcFromLocal(double t, const TimeZone& zone);

// The seven fields of a date in field order: year, month, date, hours, minutes, seconds,
// milliseconds.
constexpr size_t kFieldCount = 7;

// A date made of fields (missing ones given as date 1 and 0 for the rest by the caller):
// a year below 100 has 1900 added; local fields pass through utcFromLocal. Not clipped.
double timeFromFields(const double (&fields)[kFieldCount], bool local, const TimeZone& zone);

// Field n of the getter table: 0-7 UTC year, month, date, week day, hours, minutes, seconds,
// milliseconds; 8-15 the same in local time; 16 the zone offset in minutes; 17 the time
// value. NaN for an invalid date; 0 for an index above 17.
double field(double t, int index, const TimeZone& zone);

// The setters: `index` 1 to 7 sets from that field on in local time, -1 to -7 in UTC;
// `values` are the setter's arguments already converted to numbers (those beyond the
// seventh field ignored). Gives the new time value.
double setFields(double t, int index, const double* values, size_t count, const TimeZone& zone);

// Text of form 0 to 6 (toString, toDateString, toTimeString, toLocaleString,
// toLocaleDateString, toLocaleTimeString, toUTCString); "Invalid Date" for NaN; empty for
// any other form.
std::u16string format(double t, int form, const TimeZone& zone);

// The date string parser: a time value, NaN when the text is not a date it accepts. Not
// clipped.
double parse(std::u16string_view text, const TimeZone& zone);

} // namespace pondrak::date
