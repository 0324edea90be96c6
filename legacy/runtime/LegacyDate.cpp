// The legacy Date class: one native for the constructor, Date.UTC and every method by native id.
#include "legacy/runtime/LegacyDate.h"

#include "foundation/text/GlimtString.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "platform/PlatformTime.h"

#include <cmath>
#include <limits>

namespace legacy {

namespace {

constexpr double kMsPerDay = 86400000;
constexpr double kMsPerHour = 3600000;
constexpr double kMsPerMinute = 60000;
// The largest distance from 1970 a date may have, 100 million days in milliseconds.
constexpr double kMaxTime = 8.64e15;
constexpr int64_t kDateConstructor = 256;
constexpr int64_t kDateUTC = 257;
// Added to a method's id for its UTC form: 3 reads the local day of the month, 131 the UTC one.
constexpr int64_t kUTCVariant = 128;

// Row 1 is for leap years. The thirteenth entry lets daysInMonth subtract for December too: 365 -
// 334 = 31.
const uint16_t kDaysBeforeMonth[2][13] = {
    { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 },
    { 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366 },
};
// Three letters a name, so weekday 4 starts at offset 12, "Thu".
const char kDayNames[] = "SunMonTueWedThuFriSat";
const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

bool isLeapYear(double year)
{
    double y = std::fmod(year, 400);
    return (std::fmod(year, 4) == 0 && std::fmod(year, 100) != 0) || y == 0;
}

// x mod n made non-negative.
double positiveModulo(double x, double n)
{
    double r = std::fmod(x, n);
    return r < 0 ? r + n : r;
}

// Counts from 0, so 1 January is day 0.
int dayInYear(double t)
{
    return static_cast<int>(std::floor(t / kMsPerDay) - dayFromYear(yearFromTime(t)));
}

// The order is also that of the script's arguments, which lets setters and constructors map an
// argument to a field by position.
enum Field { kYear, kMonth, kDate, kHours, kMinutes, kSeconds, kMilliseconds };

void fieldsOfTime(double t, double fields[7])
{
    fields[kYear] = yearFromTime(t);
    fields[kMonth] = monthFromTime(t);
    fields[kDate] = dateFromTime(t);
    fields[kHours] = std::fmod(std::floor((t + 0.5) / kMsPerHour), 24);
    // fmod keeps the sign, so a time before 1970 can give a negative hour: one hour before the
    // epoch gives -1, which becomes 23.
    if (fields[kHours] < 0)
        fields[kHours] += 24;
    fields[kMinutes] = positiveModulo(std::floor(t / kMsPerMinute), 60);
    fields[kSeconds] = positiveModulo(std::floor(t / 1000), 60);
    fields[kMilliseconds] = positiveModulo(t, 1000);
}

// The month must already be a whole number from 0 to 11, as it indexes the table directly;
// setFields reduces it first.
double daysInMonth(double year, double month)
{
    int leap = isLeapYear(year) ? 1 : 0;
    int m = static_cast<int>(month);
    return kDaysBeforeMonth[leap][m + 1] - kDaysBeforeMonth[leap][m];
}

void freeTime(ScriptObject*, void* data)
{
    grumel::systemFree(data);
}

double currentTime(CorePlayer* player)
{
    double now = platform::currentTimeMillis();
    // From content version 8 on the time is rounded to a whole millisecond.
    return player->calcContentVersion() >= 8 ? std::floor(now + 0.5) : now;
}

// The first store allocates the number and registers freeTime to release it with the object; later
// stores reuse the memory. The kind set at the end is what legacyDateNative checks before it reads
// the number.
void storeTime(ScriptObject* date, double t)
{
    auto* stored = static_cast<double*>(date->nativeData());
    if (!stored) {
        stored = static_cast<double*>(grumel::systemAlloc(sizeof(double)));
        date->setNativeData(stored);
        date->setNativeDataFinalizer(freeTime);
    }
    *stored = t;
    date->kind = kKindDate;
}

struct DateArguments {
    double values[7];
    bool present[7];
    int count;
};

// At most seven arguments as numbers; the scan stops at the first undefined one.
DateArguments readArguments(NativeCallInfo& call)
{
    DateArguments arguments {};
    for (int i = 0; i < 7; ++i) {
        arguments.values[i] = kNaN;
        if (i >= call.argc || call.args[i].getType() == kTypeUndefined)
            break;
        arguments.values[i] = call.player->toNumber(call.args[i]);
        // An argument that converts to NaN is counted but not present. Setters therefore keep the
        // old field, while the constructor and Date.UTC take the NaN and end up with an invalid
        // date.
        arguments.present[i] = !std::isnan(arguments.values[i]);
        arguments.count = i + 1;
    }
    return arguments;
}

double fieldsFromArguments(const DateArguments& arguments)
{
    // Fields not given default to the first of January at midnight, so the arguments 2024, 1 mean
    // 1 February 2024.
    double fields[7] = { 0, 0, 1, 0, 0, 0, 0 };
    for (int i = 0; i < arguments.count; ++i)
        fields[i] = arguments.values[i];
    return makeDateFromFields(fields);
}

void setDateText(NativeCallInfo& call, const std::string& text)
{
    call.result.initString(call.player, text.c_str(), call.player->calcContentVersion());
}

// The setters 9-15 and 20: the given fields replace those of the current time.
double setFields(NativeCallInfo& call, int64_t method, double t, bool utc)
{
    int version = call.player->calcContentVersion();
    DateArguments arguments = readArguments(call);
    double fields[7];
    fieldsOfTime(utc ? t : localTime(t), fields);
    int first = kYear;
    int last = kYear;
    // Each id covers a run of fields, and argument 0 goes to the first of them. Method 13 with 30,
    // 15 sets the minutes and seconds and keeps the milliseconds.
    switch (method) {
    case 9:
    case 20:
        first = kYear;
        last = kDate;
        break;
    case 10:
        first = kMonth;
        last = kDate;
        break;
    case 11:
        first = last = kDate;
        break;
    case 12:
        first = kHours;
        last = kMilliseconds;
        break;
    case 13:
        first = kMinutes;
        last = kMilliseconds;
        break;
    case 14:
        first = kSeconds;
        last = kMilliseconds;
        break;
    case 15:
        first = last = kMilliseconds;
        break;
    default:
        return t;
    }
    for (int field = first, i = 0; field <= last; ++field, ++i) {
        if (i < 7 && arguments.present[i])
            fields[field] = arguments.values[i];
    }
    // Only method 20 reads a given year from 0 to 99 as 19xx, so 95 becomes 1995.
    if (method == 20 && arguments.present[0] && fields[kYear] >= 0 && fields[kYear] <= 99)
        fields[kYear] += 1900;
    // Without a day argument, the day is held to the new month's length: 31 January 2024 moved to
    // month 1 becomes 29 February. Older content rolls over to 2 March.
    if (method == 10 && version >= 7 && !arguments.present[1] && !std::isnan(fields[kMonth])) {
        double month = positiveModulo(std::trunc(fields[kMonth]), 12);
        double year = fields[kYear] + std::floor(std::trunc(fields[kMonth]) / 12);
        fields[kDate] = std::fmin(fields[kDate], daysInMonth(year, month));
    }
    double timeInDay = makeTime(fields[kHours], fields[kMinutes], fields[kSeconds], fields[kMilliseconds]);
    // In content from version 8 on, a negative time of day gains one day: hour -1 at full minutes
    // gives 23:00 of the same date, not of the day before.
    if (version >= 8 && timeInDay < 0)
        timeInDay += kMsPerDay;
    double result = makeDay(fields[kYear], fields[kMonth], fields[kDate]) * kMsPerDay + timeInDay;
    return utc ? result : utcFromLocal(result);
}

} // namespace

ScriptObject* newLegacyDate(CorePlayer& player, double t)
{
    ScriptObject* date = player.newScriptObject(0);
    player.applyGlobalClassByName(date, "Date", true);
    storeTime(date, timeClip(t));
    return date;
}

// Days from 1 January 1970 to 1 January of the year, with leap days counted by the three
// quotients: 1973 gives 1095 + 1 = 1096.
double dayFromYear(double y)
{
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double yearFromTime(double t)
{
    if (std::isnan(t))
        return kNaN;
    // A first guess from the mean year length; the loops then step to the exact year. At the start
    // of 1971, 365 / 365.2425 rounds down to 0, and the second loop moves 1970 on to 1971.
    double year = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (dayFromYear(year) * kMsPerDay > t)
        --year;
    while (dayFromYear(year + 1) * kMsPerDay <= t)
        ++year;
    return year;
}

int monthFromTime(double t)
{
    int day = dayInYear(t);
    int leap = isLeapYear(yearFromTime(t)) ? 1 : 0;
    int month = 0;
    // Day 59 is 1 March in a common year but 29 February in a leap year, where March starts at 60.
    while (month < 11 && day >= kDaysBeforeMonth[leap][month + 1])
        ++month;
    return month;
}

int dateFromTime(double t)
{
    int leap = isLeapYear(yearFromTime(t)) ? 1 : 0;
    return dayInYear(t) - kDaysBeforeMonth[leap][monthFromTime(t)] + 1;
}

// Parts are cut to whole numbers but not limited, so 25 hours give 90000000 ms and run into the
// next day.
double makeTime(double hours, double minutes, double seconds, double milliseconds)
{
    return std::trunc(hours) * kMsPerHour + std::trunc(minutes) * kMsPerMinute + std::trunc(seconds) * 1000
        + std::trunc(milliseconds);
}

double makeDay(double year, double month, double date)
{
    if (std::isnan(year) || std::isnan(month) || std::isnan(date) || std::isinf(year) || std::isinf(month))
        return kNaN;
    month = std::trunc(month);
    // Months outside 0 to 11 carry into the year: month -1 of 2024 reduces to 11 and the year to
    // 2023. The date needs no such step, since it is simply added as days; date 0 is the last day
    // of the month before.
    double reduced = std::fmod(month, 12);
    if (reduced < 0)
        reduced += 12;
    year = std::trunc(year) + std::floor(month / 12);
    // Wider than the roughly 274000 years either side of 1970 that timeClip lets through.
    if (std::fabs(year) > 400000)
        return kNaN;
    int leap = isLeapYear(year) ? 1 : 0;
    return dayFromYear(year) + kDaysBeforeMonth[leap][static_cast<int>(reduced)] + std::trunc(date) - 1;
}

double makeDateFromFields(const double fields[7])
{
    double year = fields[kYear];
    // Unlike method 20, this has no lower limit: 95 becomes 1995 and -1 becomes 1899.
    if (year < 100)
        year += 1900;
    return makeDay(year, fields[kMonth], fields[kDate]) * kMsPerDay
        + makeTime(fields[kHours], fields[kMinutes], fields[kSeconds], fields[kMilliseconds]);
}

double timeClip(double t)
{
    if (std::isnan(t) || std::isinf(t) || std::fabs(t) > kMaxTime)
        return kNaN;
    // Cuts toward zero; adding 0.0 turns a negative zero into a plain one.
    return std::trunc(t) + 0.0;
}

double localTime(double t)
{
    return t + platform::localTimeZoneOffset(t) + platform::daylightSavingOffset(t);
}

double utcFromLocal(double local)
{
    double u = local - platform::localTimeZoneOffset(local);
    // The daylight saving offset is asked for the time with the zone already taken off, since
    // localTime passes it a UTC time as well.
    return u - platform::daylightSavingOffset(u);
}

double timezoneOffsetMinutes(double t)
{
    // Negative where local time is ahead: two hours ahead gives -120.
    return (t - localTime(t)) / kMsPerMinute;
}

std::string formatDate(double t)
{
    if (std::isnan(t))
        return "Invalid Date";
    double local = localTime(t);
    double fields[7];
    fieldsOfTime(local, fields);
    int month = static_cast<int>(fields[kMonth]);
    // Day 0, 1 January 1970, was a Thursday, index 4 in the name table.
    int weekday = static_cast<int>(positiveModulo(std::floor(local / kMsPerDay) + 4, 7));
    // Keeps the offsets into the two name tables within bounds.
    if (month < 0 || month > 11 || weekday < 0 || weekday > 6)
        return "Invalid Date";
    double offset = local - t;
    // Taken without its sign, which is printed separately: 330 minutes split into 5 and 30.
    int offsetMinutes = static_cast<int>(std::fabs(offset) / kMsPerMinute);
    foundation::GlimtString text;
    text.format("%3 %3 %d %2:%2:%2 GMT%c%2%2 %d", kDayNames + weekday * 3, kMonthNames + month * 3,
        static_cast<int>(fields[kDate]), static_cast<int>(fields[kHours]), static_cast<int>(fields[kMinutes]),
        static_cast<int>(fields[kSeconds]), offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60,
        static_cast<int>(fields[kYear]));
    return text.text();
}

void legacyDateNative(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.methodId == kDateConstructor) {
        // Called as a plain function, Date ignores its arguments and returns the current time as
        // text.
        if (!call.construct) {
            setDateText(call, formatDate(timeClip(currentTime(player))));
            return;
        }
        ScriptObject* self = call.thisValue.getObject();
        // Accepts an object that can still take native data, or one that is already a date and has
        // its time replaced.
        if (!self || !(self->canAttachNativeData() || (self->kind == kKindDate && self->nativeData())))
            return;
        DateArguments arguments = readArguments(call);
        double t = currentTime(player);
        // A single argument is a time in milliseconds since 1970; two or more are local date
        // fields.
        if (call.argc == 1)
            t = player->toNumber(call.args[0]);
        else if (call.argc >= 2)
            t = utcFromLocal(fieldsFromArguments(arguments));
        storeTime(self, timeClip(t));
        return;
    }
    if (call.methodId == kDateUTC) {
        if (call.argc < 2)
            return;
        call.result.initNumber(player, timeClip(fieldsFromArguments(readArguments(call))));
        return;
    }
    ScriptObject* self = call.thisValue.getObject();
    if (!self || self->kind != kKindDate || !self->nativeData())
        return;
    double t = *static_cast<double*>(self->nativeData());
    // The ids 256 and 257 also lie above 128, so they have to be handled before this test.
    bool utc = call.methodId >= kUTCVariant;
    int64_t method = utc ? call.methodId - kUTCVariant : call.methodId;
    if (utc && method > 15)
        return;
    // Getters of an invalid date answer NaN here, before its fields are computed. Setting the
    // time, the other setters and the text form go on.
    if (method <= 8 || method == 16 || method == 18) {
        if (std::isnan(t)) {
            call.result.initNumber(player, kNaN);
            return;
        }
    }
    double view = utc ? t : localTime(t);
    double fields[7];
    // Filled for the getters only; setFields works out its own.
    if (method <= 8)
        fieldsOfTime(view, fields);
    switch (method) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8: {
        // Indexed by method id. The two -1 entries belong to methods 1 and 4, which have cases of
        // their own.
        static const int kFieldOfGetter[] = { kYear, -1, kMonth, kDate, -1, kHours, kMinutes, kSeconds, kMilliseconds };
        call.result.initNumber(player, fields[kFieldOfGetter[method]]);
        return;
    }
    case 1:
        // Years since 1900, so 2024 answers 124.
        call.result.initNumber(player, fields[kYear] - 1900);
        return;
    case 4:
        call.result.initNumber(player, positiveModulo(std::floor(view / kMsPerDay) + 4, 7));
        return;
    case 16:
        call.result.initNumber(player, t);
        return;
    case 17: {
        // Without an argument the date becomes invalid, and the NaN is returned too.
        double stored = timeClip(call.argc >= 1 ? player->toNumber(call.args[0]) : kNaN);
        storeTime(self, stored);
        call.result.initNumber(player, stored);
        return;
    }
    case 18:
        call.result.initNumber(player, timezoneOffsetMinutes(t));
        return;
    case 19:
        setDateText(call, formatDate(t));
        return;
    default: {
        if (!(method >= 9 && method <= 15) && method != 20)
            return;
        // The clipped value is both stored and returned, so a result beyond the range makes the
        // date invalid and the script receives NaN.
        double stored = timeClip(setFields(call, method, t, utc));
        storeTime(self, stored);
        call.result.initNumber(player, stored);
        return;
    }
    }
}

} // namespace legacy
