#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

class AlarmList;
class SortedSet;

// True when a is earlier than b on the engine's millisecond clock, which wraps at 32 bits: the
// difference is taken as a signed 32-bit number.
inline bool timeBefore(uint64_t a, uint64_t b)
{
    return int32_t(uint32_t(a - b)) < 0;
}

// A timer of the engine: retransmission, keepalive, idle and close timeouts, periodic work.
// The list it is scheduled on holds a reference to it; the alarm points back at the list
// without one.
class Alarm : public RefCounted {
public:
    virtual void onFire(uint64_t now) { }

    // Refused once cancelled. On a list the alarm moves to its new place and counts as
    // rescheduled, so a callback that reschedules its own alarm is not moved on by its period.
    bool setDue(uint64_t time);
    // Due delay milliseconds from the list's now; false without a list.
    bool reschedule(int32_t delay);
    // Permanent: the alarm leaves its list and never fires again.
    void cancel();
    // Refused when cancelled or not yet due. A periodic alarm that was neither cancelled nor
    // rescheduled by its callback steps past now by whole periods (missed ones are skipped)
    // and goes back on its list.
    bool fire(uint64_t now);

    uint64_t due() const { return m_due; }
    int32_t period() const { return m_period; }
    bool isCancelled() const { return m_cancelled; }
    AlarmList* list() const { return m_list; }

private:
    friend class AlarmList;

    uint64_t m_due { 0 };
    int32_t m_period { 0 };
    AlarmList* m_list { nullptr };
    bool m_cancelled { false };
    bool m_rescheduled { false };
};

// An alarm that calls a function.
class CallbackAlarm : public Alarm {
public:
    using Function = void (*)(CallbackAlarm* alarm, uint64_t now, void* userData);

    // With ownsUserData the user data is a counted object the alarm holds a reference to.
    CallbackAlarm(Function function, void* userData, bool ownsUserData);
    ~CallbackAlarm() override;
    void onFire(uint64_t now) override;

private:
    Function m_function;
    void* m_userData;
    bool m_ownsUserData;
};

// The alarms of one owner, earliest first (equal due times in address order). The list has no
// clock of its own: the owner supplies now() and calls runDue when its thread wakes, and learns
// through onChanged when it should recompute its sleep.
class AlarmList : public RefCounted {
public:
    AlarmList();
    ~AlarmList() override;

    virtual void onChanged() { }
    virtual bool remove(Alarm* alarm);
    virtual uint64_t now() const = 0;
    virtual Alarm* first() const;
    // Removes the earliest alarm; the list's reference to it goes with it, so a caller that
    // still needs the alarm retains it first.
    virtual bool popFirst();
    virtual bool insert(Alarm* alarm);

    // Refused for a null alarm, a negative period or a cancelled alarm.
    bool start(Alarm* alarm, int32_t delay, int32_t period);
    // Refused when the alarm belongs to another list.
    bool schedule(Alarm* alarm, int32_t delay);
    // Fires every alarm due at one reading of now; the number fired.
    int runDue();
    // cap without alarms, 0 when the earliest is due, else the time until it, at most cap.
    int32_t timeUntilNext(int32_t cap) const;
    bool nextDue(uint64_t* out) const;

private:
    SortedSet* m_alarms;
};

} // namespace peer
