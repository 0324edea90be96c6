// The compiled methods of the player library's Timer and TimerEvent: a timer's delay, repeat
// count and count live in its fields; the event system keeps the running ones on the
// player's clock.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/CorePlayer.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/messages/PlayerErrors.h"
#include "vm/core/String.h"

#include <cmath>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::Field;

namespace {


// A delay must be a finite number of milliseconds, not negative.
void setDelay(ScriptObject* timer, double delay, MethodEnv* env)
{
    if (!std::isfinite(delay) || delay < 0)
        env->toplevel()->throwRangeError(player::kTimerDelayOutOfRangeError);
    eventsOf(env).setField(timer, Field::TimerDelay, env->toplevel()->core()->doubleToAtom(delay));
}

} // namespace

Atom glimt_events_TimerEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, MethodEnv* env)
{
    return glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
}

Atom glimt_events_TimerEvent_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

ScriptObject* glimt_events_TimerEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    return events.newEvent(events.eventType(receiver), events.eventBubbles(receiver), events.eventCancelable(receiver),
        ApiClass::TimerEvent);
}

// Asks for the stage to be drawn right after the dispatch of this event.
Atom glimt_events_TimerEvent_updateAfterEvent(ScriptObject*, MethodEnv* env)
{
    playerCore(env)->corePlayer().requestUpdateAfterEvent();
    return undefinedAtom;
}

Atom glimt_utils_Timer_iinit(ScriptObject* receiver, double delay, int32_t repeatCount, MethodEnv* env)
{
    setDelay(receiver, delay, env);
    eventsOf(env).setField(receiver, Field::TimerRepeatCount, AvmCore::intToAtom(repeatCount));
    eventsOf(env).setField(receiver, Field::TimerCurrentCount, AvmCore::intToAtom(0));
    return undefinedAtom;
}

Atom glimt_utils_Timer_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

double glimt_utils_Timer_get_delay(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToNumber(eventsOf(env).field(receiver, Field::TimerDelay));
}

// A running timer starts its new delay from now.
Atom glimt_utils_Timer_set_delay(ScriptObject* receiver, double delay, MethodEnv* env)
{
    setDelay(receiver, delay, env);
    api::display::EventSystem& events = eventsOf(env);
    if (events.isTimerRunning(receiver)) {
        events.stopTimer(receiver);
        events.startTimer(receiver, playerCore(env)->corePlayer().getTimer());
    }
    return undefinedAtom;
}

int32_t glimt_utils_Timer_get_repeatCount(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToInt32(eventsOf(env).field(receiver, Field::TimerRepeatCount));
}

Atom glimt_utils_Timer_set_repeatCount(ScriptObject* receiver, int32_t repeatCount, MethodEnv* env)
{
    eventsOf(env).setField(receiver, Field::TimerRepeatCount, AvmCore::intToAtom(repeatCount));
    int32_t count = glimt_utils_Timer_get_currentCount(receiver, env);
    if (repeatCount > 0 && count >= repeatCount)
        eventsOf(env).stopTimer(receiver);
    return undefinedAtom;
}

int32_t glimt_utils_Timer_get_currentCount(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToInt32(eventsOf(env).field(receiver, Field::TimerCurrentCount));
}

bool glimt_utils_Timer_get_running(ScriptObject* receiver, MethodEnv* env)
{
    return eventsOf(env).isTimerRunning(receiver);
}

Atom glimt_utils_Timer_start(ScriptObject* receiver, MethodEnv* env)
{
    eventsOf(env).startTimer(receiver, playerCore(env)->corePlayer().getTimer());
    return undefinedAtom;
}

Atom glimt_utils_Timer_stop(ScriptObject* receiver, MethodEnv* env)
{
    eventsOf(env).stopTimer(receiver);
    return undefinedAtom;
}

Atom glimt_utils_Timer_reset(ScriptObject* receiver, MethodEnv* env)
{
    eventsOf(env).stopTimer(receiver);
    eventsOf(env).setField(receiver, Field::TimerCurrentCount, AvmCore::intToAtom(0));
    return undefinedAtom;
}

} // namespace pondrak::playerlib
