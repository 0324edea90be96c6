// The compiled methods of the tween engine's events and easing functions (the motion itself is
// app/Interface/model/Motion).

#include "abc/labblock.h"
#include "abc/playerlib.h"
#include "app/Interface/BlockSupport.h"
#include "app/Interface/model/Motion.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Function/FunctionObject.h"
#include "api/display/EventSystem.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/VTable.h"

#include <cmath>
#include <limits>

namespace pondrak::labblock {

// --- TweenEvent

Atom gt_transitions_TweenEvent_iinit(
    ScriptObject* receiver, String* type, double time, double position, bool bubbles, bool cancelable, MethodEnv* env)
{
    // The tween's own fields are written before the base constructor runs, and the base
    // constructor's result is returned as this one's.
    AvmCore* core = coreOf(env);
    receiver->coerceAndSetSlotAtom(declaredSlot(receiver, "time", env), core->doubleToAtom(time));
    receiver->coerceAndSetSlotAtom(declaredSlot(receiver, "position", env), core->doubleToAtom(position));
    return playerlib::glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
}

Atom gt_transitions_TweenEvent_cinit(ClassClosure* cls, MethodEnv* env)
{
    // Each name becomes a constant on the class, and its value is the type string that the tween
    // methods below dispatch.
    static const std::pair<const char*, const char*> types[] = {
        { "MOTION_START", "motionStart" }, { "MOTION_STOP", "motionStop" }, { "MOTION_FINISH", "motionFinish" },
        { "MOTION_CHANGE", "motionChange" }, { "MOTION_RESUME", "motionResume" }, { "MOTION_LOOP", "motionLoop" },
    };
    for (const auto& [name, value] : types)
        setClassConstant(env, cls, name, coreOf(env)->internConstantStringLatin1(value)->toAtom());
    return undefinedAtom;
}

// Builds the copy by calling the constructor of the receiver's own class, so an instance of a
// subclass is copied as that subclass. Type, bubbles and cancelable are read as public properties,
// time and position straight from their slots.
ScriptObject* gt_transitions_TweenEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = coreOf(env);
    Atom self = receiver->toAtom();
    auto field = [&](const char* name) { return toplevel->getPublicProperty(self, core->internConstantStringLatin1(name)); };
    Atom argv[6] = { nullObjectAtom, field("type"), receiver->getSlotAtom(declaredSlot(receiver, "time", env)),
        receiver->getSlotAtom(declaredSlot(receiver, "position", env)), field("bubbles"), field("cancelable") };
    // The argument count leaves out the receiver entry at argv[0], so six entries are passed as 5.
    return atomToScriptObject(classOfInstance(receiver, env)->construct(5, argv));
}

// --- Easing

Atom gt_transitions_easing_None_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }
Atom gt_transitions_easing_None_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
Atom gt_transitions_easing_Regular_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }
Atom gt_transitions_easing_Regular_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// The four easings of this class forward to the same function with the same arguments, so choosing
// in, out or both makes no difference here. As in the Regular set below, the arguments are current
// time, start value, total change and duration, the order in which getPosition passes them.
double gt_transitions_easing_None_static_easeNone(ClassClosure*, double t, double b, double c, double d, MethodEnv*)
{
    return lab::Easing::none(t, b, c, d);
}
double gt_transitions_easing_None_static_easeIn(ClassClosure*, double t, double b, double c, double d, MethodEnv*)
{
    return lab::Easing::none(t, b, c, d);
}
double gt_transitions_easing_None_static_easeOut(ClassClosure*, double t, double b, double c, double d, MethodEnv*)
{
    return lab::Easing::none(t, b, c, d);
}
double gt_transitions_easing_None_static_easeInOut(ClassClosure*, double t, double b, double c, double d, MethodEnv*)
{
    return lab::Easing::none(t, b, c, d);
}
double gt_transitions_easing_Regular_static_easeIn(ClassClosure*, double t, double b, double c, double d, MethodEnv*)
{
    return lab::Easing::regularIn(t, b, c, d);
}
double gt_transitions_easing_Regular_static_easeOut(ClassClosure*, double t, double b, double c, double d, MethodEnv*)
{
    return lab::Easing::regularOut(t, b, c, d);
}
double gt_transitions_easing_Regular_static_easeInOut(
    ClassClosure*, double t, double b, double c, double d, MethodEnv*)
{
    return lab::Easing::regularInOut(t, b, c, d);
}

} // namespace pondrak::labblock

// --- Tween

namespace pondrak::labblock {

namespace {

// The player's timer in milliseconds, as a double so that dividing by 1000 keeps the fraction.
// Seconds mode uses only differences between two readings, so the zero point of the timer does not
// matter.
double millis(MethodEnv* env)
{
    return double(static_cast<player::PlayerAvmCore*>(coreOf(env))->corePlayer().getTimer());
}

// Dispatches a TweenEvent of the type carrying the tween's time and position.
void dispatch(ScriptObject* tween, const char* type, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    // The event class is read from a field of the tween's class. If that field does not hold a
    // class, a verify error is thrown and no event goes out.
    ClassClosure* tweenClass = classOfInstance(tween, env);
    auto* eventClass = dynamic_cast<ClassClosure*>(objectField(tweenClass, "_eventClass", env));
    if (!eventClass)
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    // Time and position are read at this moment, so callers must store both before they dispatch.
    // Only three arguments are passed, which leaves bubbles and cancelable to the constructor's
    // defaults.
    Atom argv[4] = { nullObjectAtom, core->internConstantStringLatin1(type)->toAtom(),
        core->doubleToAtom(numberField(tween, "_time", env)), core->doubleToAtom(numberField(tween, "_position", env)) };
    ScriptObject* event = atomToScriptObject(eventClass->construct(3, argv));
    playerlib::glimt_events_EventDispatcher_dispatchEvent(tween, event, env);
}

// The clip hangs on the class and not on the tween, so one clip gives the frames to many tweens.
// Callers check the result for null.
ScriptObject* sharedClip(ScriptObject* tween, MethodEnv* env)
{
    return objectField(classOfInstance(tween, env), "_mc", env);
}

String* typeText(MethodEnv* env, const char* type)
{
    return coreOf(env)->internConstantStringLatin1(type);
}

} // namespace

Atom gt_transitions_Tween_cinit(ClassClosure* cls, MethodEnv* env)
{
    // The clip is made once, when the class is initialised, because starting any tween without a
    // rate needs it to listen on.
    Atom argv[1] = { nullObjectAtom };
    ClassClosure* movieClip = static_cast<player::PlayerAvmCore*>(coreOf(env))->events().apiClass(
        api::display::ApiClass::MovieClip);
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "_mc", env), movieClip->construct(0, argv));
    return undefinedAtom;
}

// Sets up the tween and starts it at once, so the target already has its first value when the
// constructor returns. The order matters: prop and begin come before the first position, begin
// before finish, and func, duration and useSeconds before the start that uses them.
Atom gt_transitions_Tween_iinit(ScriptObject* receiver, Atom obj, String* prop, FunctionObject* func, double begin,
    double finish, double duration, bool useSeconds, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN stands for "not set". For _fps it has a lasting meaning: while it is NaN the tween runs
    // on the clip's frames, otherwise on its timer.
    for (const char* name : { "begin", "change", "prevTime", "prevPos", "_duration", "_time", "_fps", "_position",
             "_startTime" })
        setNumberField(receiver, name, nan, env);
    setFlagField(receiver, "isPlaying", false, env);
    setFlagField(receiver, "looping", false, env);
    setFlagField(receiver, "useSeconds", false, env);
    receiver->coerceAndSetSlotAtom(declaredSlot(receiver, "prop", env), core->emptyString()->toAtom());
    playerlib::glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    receiver->coerceAndSetSlotAtom(declaredSlot(receiver, "obj", env), obj);
    receiver->coerceAndSetSlotAtom(
        declaredSlot(receiver, "prop", env), prop ? prop->toAtom() : core->emptyString()->toAtom());
    setNumberField(receiver, "begin", begin, env);
    // Writes the start value to the target, which works only because obj and prop are already
    // stored. The motionChange sent here carries a NaN time, as _time is set only by the start
    // below.
    gt_transitions_Tween_set_position(receiver, begin, env);
    gt_transitions_Tween_set_duration(receiver, duration, env);
    setFlagField(receiver, "useSeconds", useSeconds, env);
    // Without a function the field is left alone, and getPosition falls back to a straight line.
    if (func)
        receiver->coerceAndSetSlotAtom(declaredSlot(receiver, "func", env), func->toAtom());
    // Finish is stored as a distance from begin: begin 10 and finish 50 give a change of 40.
    gt_transitions_Tween_set_finish(receiver, finish, env);
    // The delay of 100 ms is only a starting value: startEnterFrame sets the real one before it
    // runs the timer.
    Atom argv[2] = { nullObjectAtom, core->doubleToAtom(100) };
    ClassClosure* timer = static_cast<player::PlayerAvmCore*>(core)->events().apiClass(api::display::ApiClass::Timer);
    receiver->coerceAndSetSlotAtom(declaredSlot(receiver, "_timer", env), timer->construct(1, argv));
    gt_transitions_Tween_start(receiver, env);
    return undefinedAtom;
}

double gt_transitions_Tween_get_time(ScriptObject* receiver, MethodEnv* env) { return numberField(receiver, "_time", env); }

// The stepping rule: past the end a looping tween starts over, another one (in seconds mode
// after writing its end value) stops and finishes; before the start it rewinds.
Atom gt_transitions_Tween_set_time(ScriptObject* receiver, double t, MethodEnv* env)
{
    setNumberField(receiver, "prevTime", numberField(receiver, "_time", env), env);
    double duration = gt_transitions_Tween_get_duration(receiver, env);
    // The comparison is strict, so a time equal to the duration still counts as running and writes
    // the end value. With a duration of 10 frames, step 10 shows the end and step 11 finishes.
    if (t > duration) {
        if (flagField(receiver, "looping", env)) {
            // The overshoot is carried into the next round, so a loop keeps its pace: with a
            // duration of 2 and t at 2.25, the new round begins at 0.25. The rewind updates the
            // position too, so motionChange goes out twice before motionLoop.
            gt_transitions_Tween_rewind(receiver, t - duration, env);
            gt_transitions_Tween_private_update(receiver, env);
            dispatch(receiver, "motionLoop", env);
            return undefinedAtom;
        }
        if (flagField(receiver, "useSeconds", env)) {
            // Clock time seldom lands exactly on the end. With a duration of 0.5 and t at 0.516,
            // the time is set back to 0.5 so that the target gets its end value before the stop.
            setNumberField(receiver, "_time", duration, env);
            gt_transitions_Tween_private_update(receiver, env);
        }
        // Listeners receive motionStop first and then motionFinish, and isPlaying is already false
        // for both.
        gt_transitions_Tween_stop(receiver, env);
        dispatch(receiver, "motionFinish", env);
        return undefinedAtom;
    }
    if (t < 0) {
        gt_transitions_Tween_rewind(receiver, 0, env);
        gt_transitions_Tween_private_update(receiver, env);
        return undefinedAtom;
    }
    setNumberField(receiver, "_time", t, env);
    gt_transitions_Tween_private_update(receiver, env);
    return undefinedAtom;
}

double gt_transitions_Tween_get_duration(ScriptObject* receiver, MethodEnv* env)
{
    return numberField(receiver, "_duration", env);
}

Atom gt_transitions_Tween_set_duration(ScriptObject* receiver, double d, MethodEnv* env)
{
    // A duration of zero or less becomes infinity. No finite time exceeds it, so such a tween does
    // not finish by itself, and on the straight line it stays at begin, since a finite change
    // times t divided by infinity is 0.
    setNumberField(receiver, "_duration", d <= 0 ? std::numeric_limits<double>::infinity() : d, env);
    return undefinedAtom;
}

double gt_transitions_Tween_get_FPS(ScriptObject* receiver, MethodEnv* env) { return numberField(receiver, "_fps", env); }

Atom gt_transitions_Tween_set_FPS(ScriptObject* receiver, double fps, MethodEnv* env)
{
    // The flag is read first because stopping clears it. The stop must also come before the new
    // rate is stored: it picks clip or timer by _fps, and with the new value it could leave the
    // old source running.
    bool playing = flagField(receiver, "isPlaying", env);
    gt_transitions_Tween_protected_stopEnterFrame(receiver, env);
    setNumberField(receiver, "_fps", fps, env);
    if (playing)
        gt_transitions_Tween_protected_startEnterFrame(receiver, env);
    return undefinedAtom;
}

double gt_transitions_Tween_get_position(ScriptObject* receiver, MethodEnv* env)
{
    // NaN asks getPosition to use the tween's current time, so the position is worked out anew and
    // not read from _position.
    return gt_transitions_Tween_getPosition(receiver, std::numeric_limits<double>::quiet_NaN(), env);
}

Atom gt_transitions_Tween_set_position(ScriptObject* receiver, double p, MethodEnv* env)
{
    return gt_transitions_Tween_setPosition(receiver, p, env);
}

double gt_transitions_Tween_get_finish(ScriptObject* receiver, MethodEnv* env)
{
    // Finish is derived, so changing begin alone moves it. Code that changes both must set begin
    // first, as continueTo does.
    return numberField(receiver, "begin", env) + numberField(receiver, "change", env);
}

Atom gt_transitions_Tween_set_finish(ScriptObject* receiver, double value, MethodEnv* env)
{
    setNumberField(receiver, "change", value - numberField(receiver, "begin", env), env);
    return undefinedAtom;
}

double gt_transitions_Tween_getPosition(ScriptObject* receiver, double t, MethodEnv* env)
{
    if (std::isnan(t))
        t = numberField(receiver, "_time", env);
    double b = numberField(receiver, "begin", env), c = numberField(receiver, "change", env), d = numberField(receiver, "_duration", env);
    Atom func = valueField(receiver, "func", env);
    // The straight line: with begin 10, change 40 and duration 20, time 5 gives 40 * 5 / 20 + 10 =
    // 20.
    if (isNullOrUndefined(func))
        return c * t / d + b;
    AvmCore* core = coreOf(env);
    Atom argv[5] = { nullObjectAtom, core->doubleToAtom(t), core->doubleToAtom(b), core->doubleToAtom(c),
        core->doubleToAtom(d) };
    // The function is called with a null receiver and four arguments, and its result is converted
    // to a number whatever type it returns.
    return core->atomToNumber(env->toplevel()->callFunction(func, 4, argv));
}

// The single place where a value reaches the target. The order is previous position, new position,
// target property, event, so a motionChange listener finds the target already moved.
Atom gt_transitions_Tween_setPosition(ScriptObject* receiver, double p, MethodEnv* env)
{
    setNumberField(receiver, "prevPos", numberField(receiver, "_position", env), env);
    Atom prop = valueField(receiver, "prop", env);
    String* name = isNullOrUndefined(prop) ? nullptr : coreOf(env)->atomToString(prop);
    // Without a property name neither _position nor the target changes, but motionChange is still
    // dispatched, so a tween can serve just as a clock for its listeners.
    if (name && name->length() > 0) {
        setNumberField(receiver, "_position", p, env);
        env->toplevel()->setPublicProperty(valueField(receiver, "obj", env), name, coreOf(env)->doubleToAtom(p));
    }
    dispatch(receiver, "motionChange", env);
    return undefinedAtom;
}

Atom gt_transitions_Tween_start(ScriptObject* receiver, MethodEnv* env)
{
    // The rewind writes the value for time 0 and, in seconds mode, sets the clock's base before
    // the first frame can arrive.
    gt_transitions_Tween_rewind(receiver, 0, env);
    gt_transitions_Tween_protected_startEnterFrame(receiver, env);
    dispatch(receiver, "motionStart", env);
    return undefinedAtom;
}

Atom gt_transitions_Tween_stop(ScriptObject* receiver, MethodEnv* env)
{
    gt_transitions_Tween_protected_stopEnterFrame(receiver, env);
    dispatch(receiver, "motionStop", env);
    return undefinedAtom;
}

Atom gt_transitions_Tween_resume(ScriptObject* receiver, MethodEnv* env)
{
    // Moves the clock's base forward by the length of the pause. Without it, a tween in seconds
    // mode would jump ahead by the time it stood still.
    gt_transitions_Tween_private_fixTime(receiver, env);
    gt_transitions_Tween_protected_startEnterFrame(receiver, env);
    dispatch(receiver, "motionResume", env);
    return undefinedAtom;
}

Atom gt_transitions_Tween_rewind(ScriptObject* receiver, double t, MethodEnv* env)
{
    // The time must be stored before fixTime, which derives the start time from it, and before the
    // update, which derives the position. Playing or stopped stays as it was.
    setNumberField(receiver, "_time", t, env);
    gt_transitions_Tween_private_fixTime(receiver, env);
    return gt_transitions_Tween_private_update(receiver, env);
}

Atom gt_transitions_Tween_fforward(ScriptObject* receiver, MethodEnv* env)
{
    // Going exactly to the duration writes the end value without finishing. If the tween is
    // playing, a later step past the end stops it and sends motionFinish.
    gt_transitions_Tween_set_time(receiver, numberField(receiver, "_duration", env), env);
    return gt_transitions_Tween_private_fixTime(receiver, env);
}

Atom gt_transitions_Tween_nextFrame(ScriptObject* receiver, MethodEnv* env)
{
    // In seconds mode the time comes from the clock and not from counting calls, so late or
    // dropped frames do not slow the motion. With a start at 9700 and the timer at 10000, the time
    // is 0.3. Otherwise each call adds one, whether it comes from a frame or from the timer.
    if (flagField(receiver, "useSeconds", env))
        return gt_transitions_Tween_set_time(receiver, (millis(env) - numberField(receiver, "_startTime", env)) / 1000, env);
    return gt_transitions_Tween_set_time(receiver, numberField(receiver, "_time", env) + 1, env);
}

Atom gt_transitions_Tween_prevFrame(ScriptObject* receiver, MethodEnv* env)
{
    // In seconds mode a step back has no effect, as the next frame would take its time from the
    // clock again.
    if (!flagField(receiver, "useSeconds", env))
        gt_transitions_Tween_set_time(receiver, numberField(receiver, "_time", env) - 1, env);
    return undefinedAtom;
}

Atom gt_transitions_Tween_continueTo(ScriptObject* receiver, double finish, double duration, MethodEnv* env)
{
    // The current position is worked out from the old begin and change, so it must be read before
    // either is replaced. The motion then goes on from where the target stands, without a jump.
    setNumberField(receiver, "begin", gt_transitions_Tween_get_position(receiver, env), env);
    gt_transitions_Tween_set_finish(receiver, finish, env);
    // NaN keeps the duration the tween already has.
    if (!std::isnan(duration))
        gt_transitions_Tween_set_duration(receiver, duration, env);
    return gt_transitions_Tween_start(receiver, env);
}

Atom gt_transitions_Tween_yoyo(ScriptObject* receiver, MethodEnv* env)
{
    // Goes back to begin in the time used so far. A tween from 0 to 100 that stands at its end at
    // time 10 becomes one from 100 to 0 over 10. Both values are read before continueTo overwrites
    // them.
    return gt_transitions_Tween_continueTo(receiver, numberField(receiver, "begin", env), numberField(receiver, "_time", env), env);
}

// Frames on the shared clip while no rate is set; otherwise the tween's own timer, weakly held.
Atom gt_transitions_Tween_protected_startEnterFrame(ScriptObject* receiver, MethodEnv* env)
{
    double fps = numberField(receiver, "_fps", env);
    if (std::isnan(fps)) {
        if (ScriptObject* clip = sharedClip(receiver, env))
            playerlib::glimt_events_EventDispatcher_addEventListener(clip, typeText(env, "enterFrame"),
                keptListener(receiver, "onEnterFrame", "_frameListener", env), false, 0, true, env);
    } else if (ScriptObject* timer = objectField(receiver, "_timer", env)) {
        // The rate becomes a delay in milliseconds: 25 frames a second give 40.
        playerlib::glimt_utils_Timer_set_delay(timer, 1000 / fps, env);
        playerlib::glimt_events_EventDispatcher_addEventListener(timer, typeText(env, "timer"),
            keptListener(receiver, "timerHandler", "_timerListener", env), false, 0, true, env);
        playerlib::glimt_utils_Timer_start(timer, env);
    }
    setFlagField(receiver, "isPlaying", true, env);
    return undefinedAtom;
}

Atom gt_transitions_Tween_protected_stopEnterFrame(ScriptObject* receiver, MethodEnv* env)
{
    // Must choose the same source as the start did, so _fps may not change while the tween plays
    // except through set_FPS. The listener is asked for with the same names as in the start,
    // because removal works only for the listener that was added.
    if (std::isnan(numberField(receiver, "_fps", env))) {
        if (ScriptObject* clip = sharedClip(receiver, env))
            playerlib::glimt_events_EventDispatcher_removeEventListener(clip, typeText(env, "enterFrame"),
                keptListener(receiver, "onEnterFrame", "_frameListener", env), false, env);
    } else if (ScriptObject* timer = objectField(receiver, "_timer", env)) {
        // Only the timer is stopped; its listener stays registered and gets nothing until the
        // timer runs again.
        playerlib::glimt_utils_Timer_stop(timer, env);
    }
    setFlagField(receiver, "isPlaying", false, env);
    return undefinedAtom;
}

Atom gt_transitions_Tween_onEnterFrame(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    return gt_transitions_Tween_nextFrame(receiver, env);
}

Atom gt_transitions_Tween_timerHandler(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    // The step comes first, so that the redraw asked for below shows the new position. That redraw
    // lets a timer rate above the stage's frame rate become visible.
    gt_transitions_Tween_nextFrame(receiver, env);
    if (event)
        playerlib::glimt_events_TimerEvent_updateAfterEvent(event, env);
    return undefinedAtom;
}

Atom gt_transitions_Tween_private_fixTime(ScriptObject* receiver, MethodEnv* env)
{
    // Sets the start time so that now minus start equals _time: at 10000 ms with _time 0.3 it
    // becomes 9700. In frame mode nothing reads the start time, so it is left alone.
    if (flagField(receiver, "useSeconds", env))
        setNumberField(receiver, "_startTime", millis(env) - numberField(receiver, "_time", env) * 1000, env);
    return undefinedAtom;
}

Atom gt_transitions_Tween_private_update(ScriptObject* receiver, MethodEnv* env)
{
    // Turns the current time into a position and hands it to setPosition, so each update also
    // dispatches motionChange, even when the value is the same as before.
    return gt_transitions_Tween_setPosition(
        receiver, gt_transitions_Tween_getPosition(receiver, numberField(receiver, "_time", env), env), env);
}

} // namespace pondrak::labblock
