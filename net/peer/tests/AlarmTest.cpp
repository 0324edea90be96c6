/*
 * Drives the alarm list on a clock the tests move by hand, so due times come out exact and nothing
 * sleeps. A test sets the time, puts alarms on the list with `start` or `schedule`, then calls
 * `runDue`, which returns how many fired. Each logging alarm writes its name and the firing time
 * to a shared log, and some act on themselves from inside the callback. Later tests cover clock
 * wrap, ties, polling times and which side keeps an alarm alive.
 */
#include "net/peer/support/Alarm.h"

#include "PeerTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

// A list on a clock the test sets.
class ManualAlarmList : public AlarmList {
public:
    uint64_t now() const override { return time; }
    void onChanged() override { ++changes; }

    uint64_t time { 0 };
    // Tests compare this before and after a call; the absolute count has no fixed meaning.
    int changes { 0 };
};

// Alarms hold a plain pointer to this log, so it must outlive any alarm that can still fire.
struct Firing {
    std::vector<std::pair<std::string, uint64_t>> log;
};

// An alarm that logs its firings and may act on itself once.
class LoggingAlarm : public Alarm {
public:
    enum class Action { None, Reschedule, Cancel };

    LoggingAlarm(std::string name, Firing* firing, Action action = Action::None)
        : m_name(std::move(name))
        , m_firing(firing)
        , m_action(action)
    {
    }
    void onFire(uint64_t now) override
    {
        m_firing->log.emplace_back(m_name, now);
        // The action runs at each firing, after the entry is logged. Firing at 10,
        // `reschedule(100)` makes the alarm due at 110.
        if (m_action == Action::Reschedule)
            reschedule(100);
        if (m_action == Action::Cancel)
            cancel();
    }

private:
    std::string m_name;
    Firing* m_firing;
    Action m_action;
};

TEST(Alarm, PeriodicAlarmFiresNowAndThenEveryPeriod)
{
    RefPtr<ManualAlarmList> list = makeRef<ManualAlarmList>();
    Firing firing;
    RefPtr<LoggingAlarm> alarm = makeRef<LoggingAlarm>("a", &firing);
    list->time = 1000;
    // The arguments are the first delay and the period: due at 1000 + 0, then at 6000 and 11000.
    ASSERT_TRUE(list->start(alarm.get(), 0, 5000));
    EXPECT_EQ(list->runDue(), 1);
    list->time = 5999;
    EXPECT_EQ(list->runDue(), 0);
    list->time = 6000;
    EXPECT_EQ(list->runDue(), 1);
    EXPECT_EQ(alarm->due(), 11000u);
    // Twelve seconds late: one firing, and the next due time is the first period after now.
    list->time = 23000;
    // The alarm was due at 11000. Steps of 5000 give 16000, 21000 and 26000, and 26000 is the
    // first past 23000, so the missed periods are dropped, not fired in a burst.
    EXPECT_EQ(list->runDue(), 1);
    EXPECT_EQ(alarm->due(), 26000u);
    EXPECT_EQ(firing.log.size(), 3u);
    alarm->cancel();
}

TEST(Alarm, CallbacksThatRescheduleOrCancelTheirAlarm)
{
    RefPtr<ManualAlarmList> list = makeRef<ManualAlarmList>();
    Firing firing;
    RefPtr<LoggingAlarm> moved = makeRef<LoggingAlarm>("moved", &firing, LoggingAlarm::Action::Reschedule);
    RefPtr<LoggingAlarm> cancelled = makeRef<LoggingAlarm>("cancelled", &firing, LoggingAlarm::Action::Cancel);
    list->start(moved.get(), 10, 1000);
    list->start(cancelled.get(), 10, 1000);
    list->time = 10;
    EXPECT_EQ(list->runDue(), 2);
    EXPECT_EQ(moved->due(), 110u) << "rescheduled from inside, not moved on by its period";
    EXPECT_EQ(list->first(), moved.get());
    EXPECT_TRUE(cancelled->isCancelled());
    list->time = 5000;
    // Only the moved alarm, due since 110, fires; the cancelled one has left the list.
    EXPECT_EQ(list->runDue(), 1);
    // Cancelling is final: the alarm can be neither started again nor given a new due time.
    EXPECT_FALSE(list->start(cancelled.get(), 0, 0));
    EXPECT_FALSE(cancelled->setDue(1));
    EXPECT_EQ(cancelled->referenceCount(), 1) << "the list let the cancelled alarm go";
    moved->cancel();
    EXPECT_EQ(list->first(), nullptr);
}

TEST(Alarm, DueTimesAcrossTheClockWrapFireInOrder)
{
    RefPtr<ManualAlarmList> list = makeRef<ManualAlarmList>();
    Firing firing;
    RefPtr<LoggingAlarm> before = makeRef<LoggingAlarm>("before", &firing);
    RefPtr<LoggingAlarm> after = makeRef<LoggingAlarm>("after", &firing);
    list->time = 0xFFFFFF00u;
    // Scheduled in reverse, so the firing order must come from the due times.
    list->schedule(after.get(), 0x200);
    list->schedule(before.get(), 0x80);
    EXPECT_EQ(list->first(), before.get());
    EXPECT_EQ(list->timeUntilNext(1000), 0x80);
    // The sum is 32-bit unsigned and wraps to 0x200, which is past both due times.
    list->time = 0xFFFFFF00u + 0x300;
    EXPECT_EQ(list->runDue(), 2);
    ASSERT_EQ(firing.log.size(), 2u);
    EXPECT_EQ(firing.log[0].first, "before");
    EXPECT_EQ(firing.log[1].first, "after");
    // 0x10 lies 0x20 steps after 0xFFFFFFF0 modulo 2^32, so it counts as later though its value is
    // smaller.
    EXPECT_TRUE(timeBefore(0xFFFFFFF0u, 0x10));
    EXPECT_FALSE(timeBefore(0x10, 0xFFFFFFF0u));
}

TEST(Alarm, EqualDueTimesFireInAddressOrder)
{
    RefPtr<ManualAlarmList> list = makeRef<ManualAlarmList>();
    Firing firing;
    RefPtr<LoggingAlarm> a = makeRef<LoggingAlarm>("a", &firing);
    RefPtr<LoggingAlarm> b = makeRef<LoggingAlarm>("b", &firing);
    // Allocation order does not settle which address is lower, so the expected name is worked out
    // here.
    std::string lower = a.get() < b.get() ? "a" : "b";
    list->schedule(b.get(), 50);
    list->schedule(a.get(), 50);
    list->time = 49;
    EXPECT_EQ(list->runDue(), 0);
    list->time = 50;
    EXPECT_EQ(list->runDue(), 2);
    EXPECT_EQ(firing.log[0].first, lower);
}

TEST(Alarm, TimeUntilNextAndNextDue)
{
    RefPtr<ManualAlarmList> list = makeRef<ManualAlarmList>();
    uint64_t due = 0;
    // With nothing scheduled, the caller's limit comes back unchanged.
    EXPECT_EQ(list->timeUntilNext(1000), 1000);
    EXPECT_FALSE(list->nextDue(&due));
    Firing firing;
    RefPtr<LoggingAlarm> alarm = makeRef<LoggingAlarm>("a", &firing);
    list->time = 500;
    int changes = list->changes;
    list->schedule(alarm.get(), 250);
    EXPECT_GT(list->changes, changes) << "the owner hears of the change";
    EXPECT_EQ(list->timeUntilNext(1000), 250);
    // The wait is 750 - 500 = 250, cut to the limit of 100.
    EXPECT_EQ(list->timeUntilNext(100), 100);
    EXPECT_TRUE(list->nextDue(&due));
    EXPECT_EQ(due, 750u);
    list->time = 800;
    // An alarm 50 late gives 0, never a negative wait.
    EXPECT_EQ(list->timeUntilNext(1000), 0);
    RefPtr<ManualAlarmList> other = makeRef<ManualAlarmList>();
    EXPECT_FALSE(other->schedule(alarm.get(), 1)) << "an alarm belongs to one list";
    EXPECT_FALSE(list->start(nullptr, 0, 0));
    EXPECT_FALSE(list->start(alarm.get(), 0, -1));
    alarm->cancel();
}

TEST(Alarm, CallbackAlarmHoldsItsUserData)
{
    int destroyed = 0;
    testing::Probe* data = new testing::Probe(&destroyed, 9);
    static int seen = 0;
    RefPtr<ManualAlarmList> list = makeRef<ManualAlarmList>();
    {
        CallbackAlarm* alarm = new CallbackAlarm(
            [](CallbackAlarm*, uint64_t, void* userData) { seen = static_cast<testing::Probe*>(userData)->value(); }, data, true);
        // The test gives up its reference at once, so the alarm alone keeps the probe alive until
        // it fires.
        RefCounted::release(data);
        list->schedule(alarm, 0);
        RefCounted::release(alarm);
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(list->runDue(), 1);
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(destroyed, 1) << "a one-shot alarm whose creator let go disappears after firing";
}

TEST(Alarm, AlarmsOutliveTheirList)
{
    Firing firing;
    RefPtr<LoggingAlarm> alarm = makeRef<LoggingAlarm>("a", &firing);
    {
        RefPtr<ManualAlarmList> list = makeRef<ManualAlarmList>();
        list->schedule(alarm.get(), 10);
    }
    // Destroying the list clears the alarm's link to it, so rescheduling is refused instead of
    // reaching a dead list.
    EXPECT_EQ(alarm->list(), nullptr);
    EXPECT_FALSE(alarm->reschedule(5));
}

} // namespace
} // namespace peer
