// Date arithmetic, text forms and the date string parser, checked against Python's datetime
// and zoneinfo (DateTables.inc, made by gen_date_tables.py) and against the cases the parser
// must accept and refuse.

#include "vm/library/Date/internal/DateArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace pondrak::date {
namespace {

// Checks the date functions through the process's own time zone, which each test sets before it
// calls them. One test walks a generated table and compares fields, zone offset and text forms row
// by row, then feeds the text back to the parser. The others use hand-written values for limits,
// field overflow, setters and accepted or refused text. The fixture clears the zone after each
// test, so the tests do not depend on their order.
struct Row {
    const char* zone;
    double time;
    // Indexed like the getter table: utc[i] is field i and local[i] is field 8 + i.
    double utc[8];
    double local[8];
    double offsetMinutes;
    const char16_t* forms[7];
};

const Row kRows[] = {
#include "DateTables.inc"
};

// Pins the process's time zone for one test.
class ZoneTest : public ::testing::Test {
protected:
    void useZone(const char* zone)
    {
        // Changing the variable is not enough: tzset makes the C library take up the new TZ.
        setenv("TZ", zone, 1);
        tzset();
    }
    // Runs after a failed test as well, so the next one does not inherit its zone.
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
    }
    // Taken once per test while useZone changes TZ later, even in mid-test, so the tests count on
    // this object following the current process zone.
    const TimeZone& zone = systemTimeZone();
};

// Lets a failed comparison print readable text. Each unit is cut to one char, which is enough for
// the ASCII forms compared here.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

TEST_F(ZoneTest, FieldsOffsetsAndTextFormsAgreeWithDatetime)
{
    for (const Row& row : kRows) {
        useZone(row.zone);
        SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.time));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(field(row.time, i, zone), row.utc[i]) << "UTC field " << i;
            EXPECT_EQ(field(row.time, 8 + i, zone), row.local[i]) << "local field " << i;
        }
        // The table's offset has the opposite sign to field 16.
        EXPECT_EQ(field(row.time, 16, zone), -row.offsetMinutes);
        EXPECT_EQ(field(row.time, 17, zone), row.time);
        for (int form = 0; form < 7; ++form)
            EXPECT_EQ(narrow(format(row.time, form, zone)), narrow(row.forms[form])) << "form " << form;
        // The form-0 text of a date from 1970 on parses back to the same second.
        if (row.utc[0] >= 1970) {
            // The text carries no milliseconds, so a time of 1500 must come back as 1000. It does
            // carry the offset, so an hour that occurs twice when daylight saving ends is still
            // read back exactly.
            EXPECT_EQ(parse(format(row.time, 0, zone), zone), std::floor(row.time / 1000) * 1000);
        }
    }
}

TEST_F(ZoneTest, InvalidAndBoundaryValues)
{
    useZone("UTC");
    EXPECT_EQ(narrow(format(kNaN, 0, zone)), "Invalid Date");
    EXPECT_EQ(narrow(format(kNaN, 6, zone)), "Invalid Date");
    EXPECT_EQ(narrow(format(0, 7, zone)), "");
    for (int i = 0; i <= 17; ++i)
        EXPECT_TRUE(std::isnan(field(kNaN, i, zone))) << i;
    // The index check wins over NaN: an unknown field is 0 even for an invalid date.
    EXPECT_EQ(field(kNaN, 18, zone), 0);

    EXPECT_EQ(narrow(format(0, 0, zone)), "Thu Jan 1 00:00:00 GMT+0000 1970");
    EXPECT_EQ(narrow(format(makeDate(makeDay(2000, 0, 1), makeTime(12, 5, 9, 0)), 5, zone)), "12:05:09 PM");
    EXPECT_EQ(narrow(format(makeDate(makeDay(2000, 0, 1), makeTime(0, 5, 9, 0)), 5, zone)), "12:05:09 AM");

    // Doubles are exact for whole numbers up to 2^53, about 9.007e15, so adding 1 to the limit
    // really gives the next number.
    EXPECT_TRUE(std::isnan(timeClip(8.64e15 + 1)));
    EXPECT_EQ(timeClip(8.64e15), 8.64e15);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is tested to show that negative zero
    // becomes positive.
    EXPECT_FALSE(std::signbit(timeClip(-0.0)));
    EXPECT_EQ(timeClip(-1.7), -1);
    EXPECT_TRUE(std::isnan(timeClip(INFINITY)));
    EXPECT_TRUE(std::isnan(makeTime(INFINITY, 0, 0, 0)));
    EXPECT_TRUE(std::isnan(makeDay(2000, kNaN, 1)));
}

TEST_F(ZoneTest, DatesFromFields)
{
    useZone("UTC");
    auto fromFields = [&](double year, double month, double date = 1, bool local = false) {
        double fields[kFieldCount] = { year, month, date, 0, 0, 0, 0 };
        return timeFromFields(fields, local, zone);
    };
    EXPECT_EQ(fromFields(1970, 0), 0);
    // Months outside 0 to 11 carry into the year: 12 is January of the next year and -1 is
    // December of the one before.
    EXPECT_EQ(fromFields(1970, 12, 1), fromFields(1971, 0, 1));
    EXPECT_EQ(fromFields(1970, -1, 1), fromFields(1969, 11, 1));
    EXPECT_EQ(field(fromFields(99, 0), 0, zone), 1999);
    // Negative years are below 100 too, so -1 becomes 1899, while 100 is left alone.
    EXPECT_EQ(field(fromFields(-1, 0), 0, zone), 1899);
    EXPECT_EQ(field(fromFields(100, 0), 0, zone), 100);

    useZone("America/New_York");
    // Local midnight of 1 January 2000 is five hours after UTC midnight.
    EXPECT_EQ(fromFields(2000, 0, 1, true), fromFields(2000, 0, 1) + 5 * kMsPerHour);
    // 02:30 on 14 March 2021 does not exist: the hour the switch skips reads as standard time.
    double fields[kFieldCount] = { 2021, 2, 14, 2, 30, 0, 0 };
    // Read as standard time, 02:30 is 07:30 UTC. Daylight time has started by then, so the local
    // getters show 03:30.
    double skipped = timeFromFields(fields, true, zone);
    EXPECT_EQ(field(skipped, 12, zone), 3);
    EXPECT_EQ(field(skipped, 13, zone), 30);
}

TEST_F(ZoneTest, SettersKeepWhatTheyAreNotGiven)
{
    useZone("America/New_York");
    double fields[kFieldCount] = { 2021, 5, 15, 10, 20, 30, 400 };
    double t = timeFromFields(fields, true, zone);

    double five = 5;
    // Setter indexes leave out the week day, so from the hours on they run one behind the getters:
    // setter 4 is the hours, which local getter 12 reads back.
    double hours = setFields(t, 4, &five, 1, zone);
    EXPECT_EQ(field(hours, 12, zone), 5);
    EXPECT_EQ(field(hours, 13, zone), 20);
    EXPECT_EQ(field(hours, 15, zone), 400);

    double minutesAndSeconds[] = { 30, 7 };
    // The negative index selects UTC, so the results are read with getters 5 to 7 and not 13 to
    // 15.
    double minutes = setFields(t, -5, minutesAndSeconds, 2, zone);
    EXPECT_EQ(field(minutes, 5, zone), 30);
    EXPECT_EQ(field(minutes, 6, zone), 7);
    EXPECT_EQ(field(minutes, 7, zone), 400);

    // Arguments past the seventh field are ignored.
    double many[] = { 1, 2, 3, 4 };
    // Starting at the seconds, 1 and 2 fill the seconds and milliseconds; 3 and 4 have no field
    // left.
    EXPECT_EQ(field(setFields(t, 6, many, 4, zone), 14, zone), 1);
    EXPECT_EQ(field(setFields(t, 6, many, 4, zone), 15, zone), 2);

    // A NaN argument makes the date invalid.
    double withNaN[] = { 30, kNaN };
    EXPECT_TRUE(std::isnan(setFields(t, 5, withNaN, 2, zone)));

    // On an invalid date, setMonth keeps it invalid; setFullYear starts from local midnight of
    // 1 January 1970.
    double month = 3;
    EXPECT_TRUE(std::isnan(setFields(kNaN, 2, &month, 1, zone)));
    double year = 2001;
    double fromYear = setFields(kNaN, 1, &year, 1, zone);
    EXPECT_EQ(field(fromYear, 8, zone), 2001);
    EXPECT_EQ(field(fromYear, 9, zone), 0);
    EXPECT_EQ(field(fromYear, 12, zone), 0);
    EXPECT_TRUE(std::isnan(setFields(kNaN, 4, &five, 1, zone)));
}

struct ParseCase {
    const char16_t* text;
    double utcYear; // NaN: the parser refuses the text
    double month = 0, date = 1, hours = 0, minutes = 0, seconds = 0;
};

// The expected value is built with the arithmetic functions and not the parser. Months count from
// 0 here as well.
double utcOf(const ParseCase& c)
{
    return makeDate(makeDay(c.utcYear, c.month, c.date), makeTime(c.hours, c.minutes, c.seconds, 0));
}

TEST_F(ZoneTest, ParserAcceptsAndRefuses)
{
    useZone("UTC");
    const ParseCase cases[] = {
        { u"Jan 2 2001", 2001, 0, 2, 0, 0, 0 },
        { u"1/2/2001", 2001, 0, 2, 0, 0, 0 },
        { u"1/2/01", 1901, 0, 2, 0, 0, 0 },
        { u"Tue Jan 2 10:20:30 2001 UTC", 2001, 0, 2, 10, 20, 30 },
        { u"Tue Jan 2 10:20:30 GMT+0100 2001", 2001, 0, 2, 9, 20, 30 },
        { u"Tue Jan 2 10:20:30 GMT-0130 2001", 2001, 0, 2, 11, 50, 30 },
        { u"Tue Jan 2 10:20:30 GMT+2 2001", 2001, 0, 2, 8, 20, 30 },
        { u"12:00 PM 1/2/2001", 2001, 0, 2, 12, 0, 0 },
        { u"12:30 AM 1/2/2001", 2001, 0, 2, 0, 30, 0 },
        // After hours and minutes a lone number is the seconds, so this one has no day.
        { u"1:05 PM Jan 2, 2001", kNaN },
        { u"Thu Jan 1 00:00:00 GMT+0000 1970", 1970, 0, 1, 0, 0, 0 },
        { u"Feb 29 2000 UTC +0100", 2000, 1, 28, 23, 0, 0 },
        { u"Sat Mar 4 2023", 2023, 2, 4, 0, 0, 0 },
        { u"2001-01-02", kNaN },
        { u"13:00 PM 1/2/2001", kNaN },
        { u"PM 1/2/2001", kNaN },
        { u"Jan 2", kNaN },
        { u"Janu 2 2001", kNaN },
        { u"jan 2 2001", kNaN },
        { u"J 2 2001", kNaN },
        { u"Jan 2 2001 +0100 -0200", kNaN },
        { u"", kNaN },
        { u"Jan 2 2001 2002", kNaN },
        { u"Jan 2 3 2001", kNaN },
        { u"Jan 2 2001.5", kNaN },
        { u"Jan 2 2001 \u00e9t", kNaN },
    };
    for (const ParseCase& c : cases) {
        double parsed = parse(c.text, zone);
        SCOPED_TRACE(narrow(c.text));
        // NaN never equals itself, so refused texts need isnan instead of EXPECT_EQ.
        if (std::isnan(c.utcYear))
            EXPECT_TRUE(std::isnan(parsed)) << parsed;
        else
            EXPECT_EQ(parsed, utcOf(c));
    }

    // Without an offset the text is local time; "GMT" alone says nothing.
    useZone("America/New_York");
    // New York is five hours behind UTC in January and four in July, so the same 10:20:30 gives
    // 15:20:30 here and 14:20:30 below.
    EXPECT_EQ(parse(u"Tue Jan 2 10:20:30 GMT 2001", zone), utcOf({ nullptr, 2001, 0, 2, 15, 20, 30 }));
    // 2 July 2001 was a Monday: the week day is accepted without being compared with the date.
    EXPECT_EQ(parse(u"Tue Jul 2 10:20:30 2001", zone), utcOf({ nullptr, 2001, 6, 2, 14, 20, 30 }));
    EXPECT_EQ(parse(u"Tue Jan 2 10:20:30 2001 UTC", zone), utcOf({ nullptr, 2001, 0, 2, 10, 20, 30 }));
}

TEST_F(ZoneTest, LongDigitRunsAndHugeFieldsStayNumbers)
{
    useZone("UTC");
    // 400 nines exceed the largest double, so the parser's sum becomes infinity. As a year that
    // makes the date NaN; in the second text it takes the year's place, and 2001 is then refused
    // as a second year.
    std::u16string digits(400, u'9');
    EXPECT_TRUE(std::isnan(parse(u"Jan 2 " + digits, zone)));
    EXPECT_TRUE(std::isnan(parse(digits + u"/2/2001", zone)));
    double huge[kFieldCount] = { 1e300, 1e300, 1, 0, 0, 0, 0 };
    EXPECT_TRUE(std::isnan(timeClip(timeFromFields(huge, false, zone))));
    EXPECT_TRUE(std::isnan(field(timeClip(timeFromFields(huge, false, zone)), 0, zone)));
}

} // namespace
} // namespace pondrak::date
