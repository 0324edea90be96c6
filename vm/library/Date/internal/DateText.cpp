// The text forms of dates and the date string parser.

#include "vm/library/Date/internal/DateArithmetic.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace pondrak::date {

namespace {

// Turns a time value into text and reads date text back into a time value. Formatting shifts the
// value to local time, splits it into calendar fields once and lets small helpers append the
// pieces to one TextBuilder. Parsing is a single pass from left to right: numbers and words fill
// fields that start at -1, and the last sign or separator seen helps decide what the next number
// means. After the scan the fields go through timeFromFields, as local time or as UTC plus an
// offset in minutes.
constexpr char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr char kDayNames[] = "SunMonTueWedThuFriSat";
// The words the parser knows: 12 months, 7 week days, "GMT" and "UTC", three letters each.
constexpr char kWords[] = "JanFebMarAprMayJunJulAugSepOctNovDecSunMonTueWedThuFriSatGMTUTC";
constexpr int kFirstDayWord = 12;
constexpr int kGmtWord = 19;
constexpr int kUtcWord = 20;

class TextBuilder {
public:
    // Names are found by position, so the index must lie inside the table: month 2 starts at
    // character 6, which is Mar. Nothing checks the range here.
    void name(const char* table, double index) { append(table + 3 * int(index), 3); }
    void twoDigits(double value)
    {
        int n = int(value);
        m_text.push_back(char16_t('0' + n / 10 % 10));
        m_text.push_back(char16_t('0' + n % 10));
    }
    void number(double value)
    {
        // A signed 64-bit number takes at most 20 characters, so the text is never cut and the
        // length snprintf returns is the count to append.
        char digits[32];
        int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
        append(digits, size_t(length));
    }
    void text(const char* chars)
    {
        while (*chars)
            m_text.push_back(char16_t(*chars++));
    }
    void character(char c) { m_text.push_back(char16_t(c)); }
    std::u16string take() { return std::move(m_text); }

private:
    void append(const char* chars, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            m_text.push_back(char16_t(chars[i]));
    }
    std::u16string m_text;
};

struct Fields {
    double year, month, date, weekDay, hours, minutes, seconds;
};

Fields fieldsOf(double t)
{
    return { yearFromTime(t), monthFromTime(t), dateFromTime(t), weekDay(t), hourFromTime(t), minuteFromTime(t),
        secondFromTime(t) };
}

void clock(TextBuilder& out, const Fields& f, bool twelveHours)
{
    double hours = f.hours;
    if (twelveHours) {
        // Hours 0 and 12 both leave remainder 0 and read as 12, while 13 becomes 1. The change
        // stays in a local copy, so format() still picks AM or PM from the 24-hour value.
        hours = std::fmod(hours, 12);
        if (hours == 0)
            hours = 12;
    }
    out.twoDigits(hours);
    out.character(':');
    out.twoDigits(f.minutes);
    out.character(':');
    out.twoDigits(f.seconds);
}

void zoneOffset(TextBuilder& out, double offsetMinutes)
{
    out.text("GMT");
    out.character(offsetMinutes >= 0 ? '+' : '-');
    // The digits come from the magnitude because floor rounds a negative value away from zero: -90
    // minutes must give GMT-0130, not an hour of -2.
    double magnitude = std::fabs(offsetMinutes);
    out.twoDigits(std::floor(magnitude / 60));
    out.twoDigits(std::fmod(magnitude, 60));
}

void weekDayMonthDate(TextBuilder& out, const Fields& f)
{
    out.name(kDayNames, f.weekDay);
    out.character(' ');
    out.name(kMonthNames, f.month);
    out.character(' ');
    out.number(f.date);
}

} // namespace

std::u16string format(double t, int form, const TimeZone& zone)
{
    if (form < 0 || form > 6)
        return {};
    // NaN has to leave here, before the fields are converted to integers, which is undefined for
    // NaN.
    if (std::isnan(t))
        return u"Invalid Date";
    double local = localTime(t, zone);
    Fields f = fieldsOf(form == 6 ? t : local);
    // The difference includes daylight saving when it is in force. Local time five hours behind
    // UTC gives -300, written as GMT-0500.
    double offsetMinutes = std::trunc((local - t) / kMsPerMinute);
    TextBuilder out;
    switch (form) {
    case 0:
        weekDayMonthDate(out, f);
        out.character(' ');
        clock(out, f, false);
        out.character(' ');
        zoneOffset(out, offsetMinutes);
        out.character(' ');
        out.number(f.year);
        break;
    case 1:
    case 4:
        weekDayMonthDate(out, f);
        out.character(' ');
        out.number(f.year);
        break;
    case 2:
        clock(out, f, false);
        out.character(' ');
        zoneOffset(out, offsetMinutes);
        break;
    case 3:
        weekDayMonthDate(out, f);
        out.character(' ');
        out.number(f.year);
        out.character(' ');
        [[fallthrough]];
    case 5:
        clock(out, f, true);
        out.character(' ');
        out.character(f.hours < 12 ? 'A' : 'P');
        out.character('M');
        break;
    case 6:
        weekDayMonthDate(out, f);
        out.character(' ');
        clock(out, f, false);
        out.character(' ');
        out.number(f.year);
        out.text(" UTC");
        break;
    }
    return out.take();
}

namespace {

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A character that may follow a year: the end of a field.
bool endsField(char16_t c)
{
    return c == '/' || c <= ' ' || c == ',';
}

// An object serves one run(): the fields found stay in the members and are not reset. The text and
// the zone are only referred to, so both must outlive the call.
class DateParser {
public:
    DateParser(std::u16string_view text, const TimeZone& zone)
        : m_text(text)
        , m_zone(zone)
    {
    }

    double run()
    {
        size_t i = 0;
        while (i < m_text.size()) {
            char16_t c = m_text[i++];
            if (c <= ' ' || c == ',' || c == '-') {
                // A minus counts as a sign only with a digit right after it; otherwise it
                // separates like a space and leaves m_previous as it was.
                if (c == '-' && i < m_text.size() && isDigit(m_text[i]))
                    m_previous = c;
            } else if (c == '+' || c == '/' || c == ':') {
                m_previous = c;
            } else if (isDigit(c)) {
                if (!number(i))
                    return kNaN;
                // A sign or slash governs one number at most, so in "GMT+0100 2001" the 2001 is a
                // year and not a second offset.
                m_previous = 0;
            } else {
                if (!word(i))
                    return kNaN;
                m_previous = 0;
            }
        }
        if (m_year < 0 || m_month < 0 || m_day < 0)
            return kNaN;
        double fields[kFieldCount]
            = { m_year, m_month, m_day, std::max(m_hours, 0.0), std::max(m_minutes, 0.0), std::max(m_seconds, 0.0), 0 };
        if (m_offset == -1)
            return timeFromFields(fields, true, m_zone);
        // m_offset is the number of minutes to add to reach UTC, so its sign is opposite to the
        // text: 10:20 with GMT+0100 stores -60 and gives 09:20.
        return timeFromFields(fields, false, m_zone) + m_offset * kMsPerMinute;
    }

private:
    // The run of digits that starts at i - 1; i ends past it.
    bool number(size_t& i)
    {
        size_t start = i - 1;
        while (i < m_text.size() && isDigit(m_text[i]))
            ++i;
        // Summing in a double lets a very long run of digits grow to infinity instead of
        // overflowing an integer.
        double n = 0;
        for (size_t k = start; k < i; ++k)
            n = n * 10 + (m_text[k] - '0');
        // At the end of the text, next is the last digit itself, which matches none of the
        // separators tested below.
        bool atEnd = i == m_text.size();
        char16_t next = atEnd ? m_text[i - 1] : m_text[i];

        if (m_previous == '+' || m_previous == '-') {
            // Offsets are handled before years because 0130 is 130 and would pass for one. Below
            // 24 the number is whole hours, so +2 is 120 minutes; from 24 on, hours and minutes
            // run together, so 0130 is 30 + 1 * 60 = 90.
            double minutes = n < 24 ? n * 60 : std::fmod(n, 100) + std::floor(n / 100) * 60;
            if (m_offset != -1 && m_offset != 0)
                return false;
            m_offset = m_previous == '+' ? -minutes : minutes;
            return true;
        }
        // A number up to 69 is a year only as the last part of a slashed date, as 01 in 1/2/01. A
        // larger one is a year wherever it stands.
        if (n > 69 || (m_year < 0 && m_month >= 0 && m_day >= 0 && m_previous == '/'))
            return year(n, atEnd, next);
        if (next == ':') {
            if (m_hours < 0)
                m_hours = n;
            else if (m_minutes < 0)
                m_minutes = n;
            else
                return false;
            return true;
        }
        // Slashed dates are month first, stored from 0. When the month is already known, the
        // number is the day.
        if (next == '/') {
            if (m_month < 0)
                m_month = n - 1;
            else
                return setDay(n);
            return true;
        }
        if (!atEnd && !(next == '-' || next <= ' ' || next == ','))
            return false;
        // A number without a colon after it completes an open clock: the 20 of 10:20 becomes the
        // minutes, the 30 of 10:20:30 the seconds. Otherwise it is the day.
        if (m_hours >= 0 && m_minutes < 0)
            m_minutes = n;
        else if (m_minutes >= 0 && m_seconds < 0)
            m_seconds = n;
        else
            return setDay(n);
        return true;
    }

    bool year(double n, bool atEnd, char16_t next)
    {
        if (m_year >= 0)
            return false;
        if (!atEnd && !endsField(next))
            return false;
        m_year = n < 100 ? n + 1900 : n;
        return true;
    }

    bool setDay(double n)
    {
        if (m_day >= 0)
            return false;
        m_day = n;
        return true;
    }

    // The word that starts at i - 1; i ends past it.
    bool word(size_t& i)
    {
        size_t start = i - 1;
        while (i < m_text.size() && isLetter(m_text[i]))
            ++i;
        size_t length = i - start;
        // run() sends everything that is neither separator nor digit here, so the first character
        // may be a dot or an accented letter and is checked too.
        if (length < 2 || length > 3 || !isLetter(m_text[start]))
            return false;
        std::u16string_view word = m_text.substr(start, length);
        if (length == 2) {
            bool am = word == u"AM";
            if (!am && word != u"PM")
                return false;
            if (m_hours < 0 || m_hours > 12)
                return false;
            // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
            if (am && m_hours == 12)
                m_hours = 0;
            else if (!am && m_hours < 12)
                m_hours += 12;
            return true;
        }
        for (int index = 0; index <= kUtcWord; ++index) {
            const char* candidate = kWords + 3 * index;
            // Case matters, so "jan" is refused. A month name replaces a month found earlier.
            if (word[0] == char16_t(candidate[0]) && word[1] == char16_t(candidate[1])
                && word[2] == char16_t(candidate[2])) {
                if (index < kFirstDayWord)
                    m_month = index;
                else if (index == kUtcWord)
                    m_offset = 0;
                // Week days and "GMT" say nothing the numbers do not.
                static_assert(kGmtWord == kUtcWord - 1);
                return true;
            }
        }
        return false;
    }

    std::u16string_view m_text;
    const TimeZone& m_zone;
    double m_year { -1 };
    double m_month { -1 };
    double m_day { -1 };
    double m_hours { -1 };
    double m_minutes { -1 };
    double m_seconds { -1 };
    double m_offset { -1 };
    char16_t m_previous { 0 };
};

} // namespace

double parse(std::u16string_view text, const TimeZone& zone)
{
    return DateParser(text, zone).run();
}

} // namespace pondrak::date
