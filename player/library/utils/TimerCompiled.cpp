// The compiled methods of the player library's Timer and TimerEvent: a timer's delay, repeat
// count and count live in its fields; the event system keeps the running ones on the
// player's clock.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/CorePlayer.h"
#include "api/display/EventSystem.h"
#include "player/library/LibraryNatives.h"
#include "player/library/LibrarySupport.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/String.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/VTable.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Function/FunctionObject.h"
#include "player/library/app/AppSupport.h"

#include <alloca.h>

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

namespace pondrak::playerlib {

namespace {

// The class-wide table of interval timers: entry id - 1 is the timer of that id.
ArrayObject* intervalTable(MethodEnv* env)
{
    ClassClosure* cls = playerCore(env)->playerClass(player::PlayerClass::SetIntervalTimer, env->toplevel());
    return cls ? dynamic_cast<ArrayObject*>(objectOf(privateField(cls, "intervals"))) : nullptr;
}

} // namespace

Atom glimt_utils_SetIntervalTimer_cinit(ClassClosure* cls, MethodEnv* env)
{
    auto* arrays = static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array));
    setPrivateField(cls, "intervals", arrays->newArray(0)->toAtom());
    return undefinedAtom;
}

Atom glimt_utils_SetIntervalTimer_iinit(
    ScriptObject* receiver, FunctionObject* closure, double delay, bool repeats, ArrayObject* rest, MethodEnv* env)
{
    glimt_utils_Timer_iinit(receiver, delay, repeats ? 0 : 1, env);
    setPrivateField(receiver, "closure", closure ? closure->toAtom() : nullObjectAtom);
    setPrivateField(receiver, "rest", rest ? rest->toAtom() : nullObjectAtom);
    if (ScriptObject* listener = boundMethodOf(receiver, methodIndex_glimt_utils_SetIntervalTimer_private_onTimer, env))
        eventsOf(env).addListener(receiver, env->toplevel()->core()->internStringLatin1("timer"), listener, false, 0, false);
    glimt_utils_Timer_start(receiver, env);
    ArrayObject* intervals = intervalTable(env);
    if (!intervals)
        return undefinedAtom;
    uint32_t length = intervals->get_length();
    setPrivateField(receiver, "id", AvmCore::intToAtom(int32_t(length + 1)));
    intervals->setUintProperty(length, receiver->toAtom());
    return undefinedAtom;
}

// Calls the function with the stored arguments and this null; a one-shot timer then frees its
// entry. A function that throws leaves before that: the entry stays until it is cleared.
Atom glimt_utils_SetIntervalTimer_private_onTimer(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    ArrayObject* rest = dynamic_cast<ArrayObject*>(objectOf(privateField(receiver, "rest")));
    uint32_t count = rest ? rest->get_length() : 0;
    // On the native stack, where the collector sees the arguments while the call runs.
    Atom* arguments = static_cast<Atom*>(alloca(sizeof(Atom) * (count + 1)));
    arguments[0] = nullObjectAtom;
    for (uint32_t i = 0; i < count; ++i)
        arguments[i + 1] = rest->getUintProperty(i);
    Atom closure = privateField(receiver, "closure");
    toplevel->callFunction(closure, int32_t(count), arguments);
    if (glimt_utils_Timer_get_repeatCount(receiver, env) != 1)
        return undefinedAtom;
    ArrayObject* intervals = intervalTable(env);
    uint32_t id = uint32_t(toplevel->core()->atomToNumber(privateField(receiver, "id")));
    if (intervals && id > 0 && intervals->getUintProperty(id - 1) == receiver->toAtom())
        intervals->delUintProperty(id - 1);
    return undefinedAtom;
}

Atom glimt_utils_SetIntervalTimer_static_clearInterval(ClassClosure*, uint32_t id, MethodEnv* env)
{
    ArrayObject* intervals = intervalTable(env);
    if (!intervals)
        return undefinedAtom;
    uint32_t index = id - 1;
    ScriptObject* timer = objectOf(intervals->getUintProperty(index));
    ClassClosure* cls = playerCore(env)->playerClass(player::PlayerClass::SetIntervalTimer, env->toplevel());
    if (!timer || !cls || !timer->traits()->isSubtypeOf(cls->instanceTraits()))
        return undefinedAtom;
    glimt_utils_Timer_stop(timer, env);
    intervals->delUintProperty(index);
    return undefinedAtom;
}

} // namespace pondrak::playerlib

namespace player {

namespace {

PlayerAvmCore* activeCore()
{
    return static_cast<PlayerAvmCore*>(pondrak::AvmCore::getActiveCore());
}

// A new interval timer over the function, the delay and the further arguments; its id.
uint32_t startIntervalTimer(pondrak::FunctionObject* closure, double delay, bool repeats, pondrak::Atom* rest,
    uint32_t restCount)
{
    PlayerAvmCore* core = activeCore();
    pondrak::Toplevel* toplevel = core->currentToplevel();
    pondrak::ClassClosure* cls = core->playerClass(PlayerClass::SetIntervalTimer, toplevel);
    if (!cls)
        toplevel->throwNotImplementedError("glimt.utils::SetIntervalTimer");
    auto* arrays = static_cast<pondrak::ArrayClass*>(toplevel->builtinClass(pondrak::BuiltinClassId::Array));
    pondrak::ArrayObject* arguments = arrays->newArrayOf(rest, restCount);
    pondrak::Atom argv[] = { pondrak::nullObjectAtom, closure ? closure->toAtom() : pondrak::nullObjectAtom,
        core->doubleToAtom(delay), repeats ? pondrak::trueAtom : pondrak::falseAtom, arguments->toAtom() };
    pondrak::ScriptObject* timer = pondrak::objectOf(cls->construct(4, argv));
    return timer ? uint32_t(core->atomToNumber(pondrak::privateField(timer, "id"))) : 0;
}

void clearIntervalTimer(uint32_t id)
{
    PlayerAvmCore* core = activeCore();
    pondrak::Toplevel* toplevel = core->currentToplevel();
    pondrak::ClassClosure* cls = core->playerClass(PlayerClass::SetIntervalTimer, toplevel);
    if (!cls)
        return;
    pondrak::Atom argv[] = { cls->toAtom(), core->uintToAtom(id) };
    toplevel->callFunction(toplevel->getPublicProperty(cls->toAtom(), core->internStringLatin1("clearInterval")), 1, argv);
}

} // namespace

} // namespace player

uint32_t player::librarySetInterval(pondrak::ScriptObject*, pondrak::FunctionObject* closure, double delay, pondrak::Atom* rest,
    uint32_t restCount)
{
    return startIntervalTimer(closure, delay, true, rest, restCount);
}

uint32_t player::librarySetTimeout(pondrak::ScriptObject*, pondrak::FunctionObject* closure, double delay, pondrak::Atom* rest,
    uint32_t restCount)
{
    return startIntervalTimer(closure, delay, false, rest, restCount);
}

void player::libraryClearInterval(pondrak::ScriptObject*, uint32_t id)
{
    clearIntervalTimer(id);
}

void player::libraryClearTimeout(pondrak::ScriptObject*, uint32_t id)
{
    clearIntervalTimer(id);
}
