/*
 * Runs timers from a set kept in order of due time, the earliest at the front. schedule() gives an
 * alarm its due time and its place, runDue() takes due alarms off the front and calls fire(), and
 * fire() puts a periodic alarm back unless its callback cancelled or moved it. A popped alarm
 * keeps its m_list, which is how it finds its way back. As the due time is the sort key, an alarm
 * leaves the set before that time changes.
 */
#include "net/peer/support/Alarm.h"

#include "net/peer/support/SortedSet.h"

#include <algorithm>

namespace peer {

namespace {

// insert() stores the address of the RefCounted part, so the way back goes through the same type
// before it reaches Alarm.
Alarm* alarmOf(void* item)
{
    return static_cast<Alarm*>(static_cast<RefCounted*>(item));
}

// Items are the alarms themselves.
bool alarmLess(const void* a, const void* b)
{
    const Alarm* first = alarmOf(const_cast<void*>(a));
    const Alarm* second = alarmOf(const_cast<void*>(b));
    if (timeBefore(first->due(), second->due()))
        return true;
    // Alarms due at the same time are ordered by address, so that distinct ones do not count as
    // equal. Only the low 32 bits are compared, as in timeBefore().
    return uint32_t(first->due()) == uint32_t(second->due()) && first < second;
}

} // namespace

bool Alarm::setDue(uint64_t time)
{
    if (m_cancelled)
        return false;
    if (!m_list) {
        m_due = time;
        return true;
    }
    // Held across the move, because leaving the list can drop the last reference.
    RefCounted::retain(this);
    AlarmList* list = m_list;
    list->remove(this);
    m_due = time;
    bool inserted = list->insert(this);
    m_rescheduled = true;
    RefCounted::release(this);
    return inserted;
}

bool Alarm::reschedule(int32_t delay)
{
    return m_list && m_list->schedule(this, delay);
}

void Alarm::cancel()
{
    m_cancelled = true;
    if (!m_list)
        return;
    RefCounted::retain(this);
    m_list->remove(this);
    RefCounted::release(this);
}

bool Alarm::fire(uint64_t now)
{
    if (m_cancelled || timeBefore(now, m_due))
        return false;
    // Cleared before the callback, so that afterwards it tells only of a setDue() made since.
    m_rescheduled = false;
    RefCounted::retain(this);
    onFire(now);
    if (m_period >= 1 && !m_cancelled && !m_rescheduled && m_list) {
        // An alarm fired while still on its list leaves it before its due time changes.
        m_list->remove(this);
        // Missed periods are skipped at once: a long stall must not cost a step per period.
        uint64_t behind = uint32_t(now - m_due);
        // Due at 1000 with period 100 and fired at 1250: behind is 250, 250 / 100 + 1 is 3, and
        // the next due time is 1300.
        m_due += (behind / uint64_t(m_period) + 1) * uint64_t(m_period);
        if (!m_list->insert(this))
            m_list = nullptr;
    }
    RefCounted::release(this);
    return true;
}

CallbackAlarm::CallbackAlarm(Function function, void* userData, bool ownsUserData)
    : m_function(function)
    , m_userData(userData)
    , m_ownsUserData(ownsUserData)
{
    if (m_ownsUserData)
        RefCounted::retain(static_cast<RefCounted*>(m_userData));
}

CallbackAlarm::~CallbackAlarm()
{
    if (m_ownsUserData)
        RefCounted::release(static_cast<RefCounted*>(m_userData));
}

void CallbackAlarm::onFire(uint64_t now)
{
    if (m_function)
        m_function(this, now, m_userData);
}

AlarmList::AlarmList()
    : m_alarms(new SortedSet(alarmLess, pointerEqual))
{
}

AlarmList::~AlarmList()
{
    // Alarms that outlive the list must not point back at it.
    m_alarms->forEachDirect(
        [](void* item, void*) {
            alarmOf(item)->m_list = nullptr;
            return true;
        },
        nullptr);
    RefCounted::release(m_alarms);
}

bool AlarmList::insert(Alarm* alarm)
{
    if (!alarm || !m_alarms->insert(static_cast<RefCounted*>(alarm)))
        return false;
    onChanged();
    return true;
}

bool AlarmList::remove(Alarm* alarm)
{
    if (!alarm || !m_alarms->removeItem(static_cast<RefCounted*>(alarm)))
        return false;
    onChanged();
    return true;
}

Alarm* AlarmList::first() const
{
    void* item = m_alarms->first();
    return item ? alarmOf(item) : nullptr;
}

bool AlarmList::popFirst()
{
    if (!m_alarms->removeFirst())
        return false;
    onChanged();
    return true;
}

bool AlarmList::start(Alarm* alarm, int32_t delay, int32_t period)
{
    if (!alarm || period < 0 || alarm->m_cancelled)
        return false;
    alarm->m_period = period;
    return schedule(alarm, delay);
}

bool AlarmList::schedule(Alarm* alarm, int32_t delay)
{
    if (!alarm || (alarm->m_list && alarm->m_list != this))
        return false;
    bool wasListed = alarm->m_list;
    // The delay is widened with its sign, so -5 gives a time 5 ms in the past, due at once.
    if (!alarm->setDue(now() + uint64_t(int64_t(delay))))
        return false;
    // setDue() has already put the alarm back in its new place.
    if (wasListed)
        return true;
    if (!insert(alarm))
        return false;
    alarm->m_list = this;
    return true;
}

int AlarmList::runDue()
{
    // One reading serves the whole loop: an alarm moved on by its period lands beyond it and is
    // not fired a second time.
    uint64_t time = now();
    int fired = 0;
    while (Alarm* alarm = first()) {
        if (timeBefore(time, alarm->due()))
            break;
        // popFirst() gives up the list's reference while fire() still needs the alarm.
        RefCounted::retain(alarm);
        popFirst();
        if (alarm->fire(time))
            ++fired;
        RefCounted::release(alarm);
    }
    return fired;
}

int32_t AlarmList::timeUntilNext(int32_t cap) const
{
    Alarm* alarm = first();
    if (!alarm)
        return cap;
    int32_t wait = int32_t(uint32_t(alarm->due() - now()));
    if (wait <= 0)
        return 0;
    return std::min(wait, cap);
}

bool AlarmList::nextDue(uint64_t* out) const
{
    Alarm* alarm = first();
    if (!alarm)
        return false;
    if (out)
        *out = alarm->due();
    return true;
}

} // namespace peer
