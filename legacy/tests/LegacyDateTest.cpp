/*
 * Checks the date natives and the day arithmetic under them against known values. The fixture
 * fixes the time zone, then builds a player and reaches Date both ways content can: by
 * constructing it through _global, and by calling legacyDateNative with a method id on the
 * resulting object. Local results depend on the TZ variable of the whole process, so the zone must
 * be in place before a date is made or read.
 */
#include "legacy/runtime/LegacyDate.h"

#include "legacy/natives/NativeTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace legacytest;

namespace {

// Runs the test in a fixed zone with the rules of Europe/Paris, restoring the zone afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_hadZone = old != nullptr;
        // The text is copied because the setenv below may invalidate the pointer getenv returned.
        if (old)
            m_oldZone = old;
        setenv("TZ", zone, 1);
        // The C library takes up a changed TZ for local time conversions reliably only after
        // tzset, both here and on restoring.
        tzset();
    }
    ~ZoneScope()
    {
        // A variable that was not set is removed again rather than set to nothing, as the two can
        // mean different zones.
        if (m_hadZone)
            setenv("TZ", m_oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadZone { false };
    std::string m_oldZone;
};

struct DateFixture : ::testing::Test {
    // Declared first, so the zone holds before the player is built and until after it is
    // destroyed. In this notation the sign is reversed: CET-1 is one hour ahead of UTC. Summer
    // time runs from the last Sunday of March to the last Sunday of October.
    ZoneScope zone { "CET-1CEST,M3.5.0,M10.5.0/3" };
    TestPlayer player { 8 };
    ScriptObject* dateClass = player.member(player.global(), "Date").getObject();

    ScriptObject* newDate(const std::vector<ScriptAtom>& args)
    {
        return player.callMember(player.global(), "Date", args, true).getObject();
    }
    double method(ScriptObject* date, int64_t id, const std::vector<ScriptAtom>& args = {})
    {
        return player.invoke(legacyDateNative, id, player.object(date), args).getNumber();
    }
    double timeOf(ScriptObject* date) { return method(date, 16); }
};

} // namespace

using LegacyDate = DateFixture;

TEST_F(LegacyDate, MatchesPythonDatetimeInAFixedZone)
{
#define LOCAL_FIELDS_CASE(y, mo, d, h, mi, s, ms, expected)                                                         \
    {                                                                                                                \
        ScriptObject* date = newDate({ player.number(y), player.number(mo), player.number(d), player.number(h),     \
            player.number(mi), player.number(s), player.number(ms) });                                              \
        ASSERT_NE(date, nullptr);                                                                                    \
        EXPECT_EQ(timeOf(date), static_cast<double>(expected)) << y << "-" << mo << "-" << d;                        \
    }
// Ids 0 to 8 are the local getters, and adding 128 gives the UTC one. Id 1 is the year less 1900
// and is compared in its local form only. Id 18 gives the zone offset and id 19 the printed text.
#define TIME_CASE(t, ly, lmo, ld, lday, lh, lmi, ls, lms, uy, umo, ud, uday, uh, umi, us, ums, offset, printed)       \
    {                                                                                                                \
        ScriptObject* date = newDate({ player.number(t) });                                                          \
        const double local[] = { ly, ly - 1900, lmo, ld, lday, lh, lmi, ls, lms };                                   \
        const double utc[] = { uy, uy - 1900, umo, ud, uday, uh, umi, us, ums };                                     \
        for (int id = 0; id <= 8; ++id) {                                                                            \
            EXPECT_EQ(method(date, id), local[id]) << t << " local getter " << id;                                 \
            if (id != 1) {                                                                                           \
                EXPECT_EQ(method(date, id + 128), utc[id]) << t << " UTC getter " << id;                            \
            }                                                                                                        \
        }                                                                                                            \
        EXPECT_EQ(method(date, 18), offset) << t;                                                                    \
        EXPECT_EQ(player.text(player.invoke(legacyDateNative, 19, player.object(date))), printed);                   \
    }
#include "data/DateCases.inc"
#undef LOCAL_FIELDS_CASE
#undef TIME_CASE
}

TEST_F(LegacyDate, YearRulesAndSetters)
{
    // Overrides the fixture's zone for this test and ends before it, so the zones are restored in
    // reverse order. With no offset, local fields equal UTC ones and the expected numbers can be
    // written directly.
    ZoneScope utcZone("UTC0");
    ScriptObject* date = newDate({ player.number(99), player.number(0), player.number(1) });
    EXPECT_EQ(method(date, 0), 1999);
    // Small and negative years count from 1900: 99 gives 1999 and -1 gives 1899.
    EXPECT_EQ(method(newDate({ player.number(-1), player.number(0) }), 0), 1899);
    // Id 20 applies the same rule, so 5 becomes 1905, while id 9 below takes the year as it is and
    // gives year 5.
    method(date, 20, { player.number(5) });
    EXPECT_EQ(method(date, 0), 1905);
    method(date, 9, { player.number(5) });
    EXPECT_EQ(method(date, 0), 5);

    // setMonth(1) on 31 January: version 7 keeps February, older content rolls into March.
    for (int version : { 6, 7 }) {
        player.setContentVersion(version);
        ScriptObject* january = newDate({ player.number(2001), player.number(0), player.number(31) });
        method(january, 10, { player.number(1) });
        // February 2001 has 28 days. Version 7 stops at the 28th; version 6 keeps day 31, which is
        // three days past the end, so 3 March (month 2, counted from 0).
        EXPECT_EQ(method(january, 2), version >= 7 ? 1 : 2) << version;
        EXPECT_EQ(method(january, 3), version >= 7 ? 28 : 3) << version;
    }
    player.setContentVersion(8);
    ScriptObject* day = newDate({ player.number(0) });
    EXPECT_EQ(method(day, 4), 4); // 1 January 1970 was a Thursday
    // A setter returns the new time: 25 hours of 3600000 ms each are 90000000, one hour into 2
    // January.
    EXPECT_EQ(method(day, 12, { player.number(25) }), 90000000); // hours roll into the next day
    EXPECT_EQ(method(day, 3), 2);
    EXPECT_EQ(method(day, 17, { player.number(8.64e15) }), 8.64e15);
    // 8.64e15 ms is the last valid time. One more is still exact in a double, so it tests the
    // limit and not rounding; the date then stays invalid for every read below.
    EXPECT_TRUE(std::isnan(method(day, 17, { player.number(8.64e15 + 1) })));
    EXPECT_TRUE(std::isnan(timeOf(day)));
    EXPECT_EQ(player.text(player.invoke(legacyDateNative, 19, player.object(day))), "Invalid Date");
    EXPECT_TRUE(std::isnan(method(day, 3)));

    ScriptAtom none;
    // Id 257 needs at least a year and a month. With month 1 it gives 1 February 2000: 10957 + 31
    // days of 86400000 ms.
    EXPECT_EQ(player.invoke(legacyDateNative, 257, none, { player.number(2000) }).getType(), kTypeUndefined);
    EXPECT_EQ(player.invoke(legacyDateNative, 257, none, { player.number(2000), player.number(1) }).getNumber(),
        949363200000.0);
    // Calls on objects that are no dates do nothing; called as a function, Date gives the current time as text.
    ScriptAtom plain;
    plain.initNewObject(&player);
    EXPECT_EQ(player.invoke(legacyDateNative, 0, plain).getType(), kTypeUndefined);
    std::string now = player.text(player.callMember(player.global(), "Date", {}));
    EXPECT_NE(now.find(" GMT+0000 "), std::string::npos) << now;
}

TEST(LegacyDateArithmetic, DaysAndClip)
{
    EXPECT_EQ(dayFromYear(1970), 0);
    EXPECT_EQ(dayFromYear(2000), 10957);
    EXPECT_EQ(dayFromYear(1969), -365);
    // Months outside 0 to 11 carry into the year: 13 is February 2001, 31 days in, and -1 is
    // December 1999, which begins 334 days in.
    EXPECT_EQ(makeDay(2000, 13, 1), dayFromYear(2001) + 31);
    EXPECT_EQ(makeDay(2000, -1, 1), dayFromYear(1999) + 334);
    EXPECT_TRUE(std::isnan(makeDay(2000, NAN, 1)));
    EXPECT_EQ(timeClip(-0.5), 0);
    // The comparison above cannot tell -0 from 0, so the sign is checked on its own.
    EXPECT_FALSE(std::signbit(timeClip(-0.5)));
    EXPECT_TRUE(std::isnan(timeClip(-8.64e15 - 1)));
    // Times before 1970 must round down: one millisecond before the epoch belongs to 1969.
    EXPECT_EQ(yearFromTime(-1), 1969);
    // This time is day 11016, which is 59 days after 1 January 2000: 31 of January and 28 of
    // February lead to the leap day, the 29th.
    EXPECT_EQ(monthFromTime(951782400000.0), 1);
    EXPECT_EQ(dateFromTime(951782400000.0), 29);
}
