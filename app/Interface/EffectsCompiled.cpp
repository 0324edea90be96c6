// The compiled methods of eAlpha (a fade of one display object, frame by frame) and of the
// boiling effect AirBubble with its bubbles, through their public properties and enterFrame
// listeners.

#include "abc/labblock.h"
#include "abc/playerlib.h"
#include "app/CoreScript/ModelScript.h"
#include "app/Interface/BlockSupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/Function/FunctionObject.h"

#include <algorithm>

#include <initializer_list>
#include <vector>

namespace pondrak::labblock {

namespace {

Atom staticValue(ClassClosure* cls, const char* name, MethodEnv* env)
{
    return cls->getSlotAtom(declaredSlot(cls, name, env));
}

void removeListener(ClassClosure* cls, Atom object, const char* listener, MethodEnv* env)
{
    if (!isNullOrUndefined(object))
        callMethod(object, "removeEventListener", env,
            { coreOf(env)->internConstantStringLatin1("enterFrame")->toAtom(), staticValue(cls, listener, env) });
}

} // namespace

Atom eAlpha_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }

// The two listeners are bound once, so that the functions added are the ones removed.
Atom eAlpha_cinit(ClassClosure* cls, MethodEnv* env)
{
    Atom self = cls->toAtom();
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "fadeOut", env), property(self, "alphaTimer1", env));
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "fadeIn", env), property(self, "alphaTimer2", env));
    return undefinedAtom;
}

// A fade that is running stops first: its listener would otherwise act on the new object.
Atom eAlpha_static_iAlpha(ClassClosure* cls, Atom obj, double direction, MethodEnv* env)
{
    eAlpha_static_private_StopAlpha(cls, env);
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "iAlphaObj", env), obj);
    Atom enterFrame = coreOf(env)->internConstantStringLatin1("enterFrame")->toAtom();
    if (direction == 1) {
        callMethod(obj, "addEventListener", env, { enterFrame, staticValue(cls, "fadeOut", env) });
        setProperty(obj, "mouseEnabled", falseAtom, env);
    } else {
        callMethod(obj, "addEventListener", env, { enterFrame, staticValue(cls, "fadeIn", env) });
    }
    return undefinedAtom;
}

Atom eAlpha_static_alphaTimer1(ClassClosure* cls, ScriptObject*, MethodEnv* env)
{
    Atom obj = staticValue(cls, "iAlphaObj", env);
    if (isNullOrUndefined(obj))
        return undefinedAtom;
    removeListener(cls, obj, "fadeIn", env);
    AvmCore* core = coreOf(env);
    double alpha = core->atomToNumber(property(obj, "alpha", env));
    if (alpha > 0) {
        setProperty(obj, "alpha", core->doubleToAtom(alpha - 0.1), env);
        return undefinedAtom;
    }
    setProperty(obj, "alpha", core->doubleToAtom(0), env);
    setProperty(obj, "visible", falseAtom, env);
    return eAlpha_static_private_StopAlpha(cls, env);
}

Atom eAlpha_static_alphaTimer2(ClassClosure* cls, ScriptObject*, MethodEnv* env)
{
    Atom obj = staticValue(cls, "iAlphaObj", env);
    if (isNullOrUndefined(obj))
        return undefinedAtom;
    AvmCore* core = coreOf(env);
    double alpha = core->atomToNumber(property(obj, "alpha", env));
    if (alpha < 1) {
        setProperty(obj, "visible", trueAtom, env);
        setProperty(obj, "alpha", core->doubleToAtom(alpha + 0.1), env);
        return undefinedAtom;
    }
    setProperty(obj, "alpha", core->doubleToAtom(1), env);
    setProperty(obj, "mouseEnabled", trueAtom, env);
    return eAlpha_static_private_StopAlpha(cls, env);
}

Atom eAlpha_static_private_StopAlpha(ClassClosure* cls, MethodEnv* env)
{
    Atom obj = staticValue(cls, "iAlphaObj", env);
    removeListener(cls, obj, "fadeOut", env);
    removeListener(cls, obj, "fadeIn", env);
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "iAlphaObj", env), nullObjectAtom);
    return undefinedAtom;
}

// --- AirBubble and its bubbles

namespace {

// Math.random of the running code, so that the effect draws from the script's own sequence.
double randomNumber(MethodEnv* env)
{
    return coreOf(env)->atomToNumber(callMethod(definitionOf("Math", env), "random", env, {}));
}

double displayNumber(ScriptObject* clip, const char* name, MethodEnv* env)
{
    return coreOf(env)->atomToNumber(property(clip->toAtom(), name, env));
}

void setDisplayNumber(ScriptObject* clip, const char* name, double value, MethodEnv* env)
{
    setProperty(clip->toAtom(), name, coreOf(env)->doubleToAtom(value), env);
}

// Adds or removes the clip's frame listener, its method timer.
void listenToFrames(ScriptObject* clip, bool on, MethodEnv* env)
{
    Atom enterFrame = coreOf(env)->internConstantStringLatin1("enterFrame")->toAtom();
    Atom timer = keptListener(clip, "timer", "_timerListener", env)->toAtom();
    callMethod(clip->toAtom(), on ? "addEventListener" : "removeEventListener", env, { enterFrame, timer });
}

} // namespace

Atom AirBubble_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom AirBubble_iinit(ScriptObject* receiver, MethodEnv* env)
{
    setNumberField(receiver, "n", 0, env);
    setNumberField(receiver, "ist", 0.1, env);
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    return undefinedAtom;
}

// A stopped effect starts its sound, its frame listener and two bubbles; any start makes
// further bubbles rarer. The boiling sound is a sound of the laboratory's own library: a
// movie without it cannot start the effect.
Atom AirBubble_Start(ScriptObject* receiver, MethodEnv* env)
{
    if (numberField(receiver, "n", env) == 0) {
        Atom sound = definitionIfAny("mBoil1", env);
        if (isNullOrUndefined(sound))
            throwNotBuilt(env, "mBoil1");
        Atom argv[1] = { nullObjectAtom };
        Atom made = atomToScriptObject(sound)->construct(0, argv);
        AvmCore* core = coreOf(env);
        setSlot(receiver, "ss", callMethod(made, "play", env, { core->doubleToAtom(0), core->doubleToAtom(99999) }), env);
        listenToFrames(receiver, true, env);
        setNumberField(receiver, "n", numberField(receiver, "n", env) + 1, env);
        AirBubble_private_addBubble(receiver, env);
        AirBubble_private_addBubble(receiver, env);
    }
    setNumberField(receiver, "ist", numberField(receiver, "ist", env) * 0.97, env);
    return undefinedAtom;
}

// Bubbles already released finish their own life.
Atom AirBubble_Stop(ScriptObject* receiver, MethodEnv* env)
{
    listenToFrames(receiver, false, env);
    if (ScriptObject* channel = objectField(receiver, "ss", env))
        callMethod(channel->toAtom(), "stop", env, {});
    setNumberField(receiver, "n", 0, env);
    setNumberField(receiver, "ist", 0.1, env);
    return undefinedAtom;
}

Atom AirBubble_timer(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    if (numberField(receiver, "ist", env) > randomNumber(env))
        AirBubble_private_addBubble(receiver, env);
    return undefinedAtom;
}

// A bubble within 35 units either side of the effect's origin, just above it, on top.
Atom AirBubble_private_addBubble(ScriptObject* receiver, MethodEnv* env)
{
    Atom argv[1] = { nullObjectAtom };
    ScriptObject* bubble = atomToScriptObject(atomToScriptObject(blockClass("AirBubbleIn", env))->construct(0, argv));
    setDisplayNumber(bubble, "x", randomNumber(env) * 70 - 35, env);
    setDisplayNumber(bubble, "y", randomNumber(env) * -10, env);
    callMethod(receiver->toAtom(), "addChild", env, { bubble->toAtom() });
    setNumberField(receiver, "n", numberField(receiver, "n", env) + 1, env);
    return undefinedAtom;
}

Atom AirBubbleIn_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Invisible and tiny at first; its width swells linearly to a fourteenth of its final size in
// 0.2 to 1.2 seconds, and its frames keep its height and opacity following the width.
Atom AirBubbleIn_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    setNumberField(receiver, "ysp", 0, env);
    setFlagField(receiver, "flag", false, env);
    setNumberField(receiver, "ht", 0, env);
    setDisplayNumber(receiver, "alpha", 0, env);
    setDisplayNumber(receiver, "scaleX", 0.01, env);
    setDisplayNumber(receiver, "scaleY", 0.01, env);
    double scale = randomNumber(env) * 6 + 1;
    setNumberField(receiver, "scale", scale, env);
    setNumberField(receiver, "xp", randomNumber(env) - 0.5, env);
    setNumberField(receiver, "yp", randomNumber(env) * 2 - 1, env);
    listenToFrames(receiver, true, env);
    AvmCore* core = coreOf(env);
    Atom easeNone = property(definitionOf("gt.transitions.easing.None", env), "easeNone", env);
    Atom argv[8] = { nullObjectAtom, receiver->toAtom(), core->internConstantStringLatin1("scaleX")->toAtom(), easeNone,
        core->doubleToAtom(0.01), core->doubleToAtom(scale / 14), core->doubleToAtom(randomNumber(env) + 0.2), trueAtom };
    setSlot(receiver, "tw", atomToScriptObject(definitionOf("gt.transitions.Tween", env))->construct(7, argv), env);
    setDisplayNumber(receiver, "rotation", randomNumber(env) * 150, env);
    setNumberField(receiver, "ht", randomNumber(env) * 120, env);
    return undefinedAtom;
}

// Rises until it is 80 to 200 units above the origin, then drifts and falls back with a speed
// that grows each frame, and goes once it lies 10 to 30 units below the origin.
Atom AirBubbleIn_timer(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    double width = displayNumber(receiver, "scaleX", env);
    setDisplayNumber(receiver, "alpha", std::min(width * 2, 1.0), env);
    setDisplayNumber(receiver, "scaleY", width, env);
    double ht = numberField(receiver, "ht", env);
    double y = displayNumber(receiver, "y", env);
    if (!flagField(receiver, "flag", env)) {
        if (y < -80 - ht) {
            setFlagField(receiver, "flag", true, env);
        } else {
            setDisplayNumber(receiver, "y", y - (randomNumber(env) + ht / 120), env);
            setDisplayNumber(receiver, "x", displayNumber(receiver, "x", env) + randomNumber(env) - 0.5, env);
        }
    } else {
        double drift = numberField(receiver, "xp", env) + randomNumber(env) * 0.5 - 0.25;
        setDisplayNumber(receiver, "x", displayNumber(receiver, "x", env) + drift, env);
        double speed = numberField(receiver, "ysp", env) + 0.01;
        setNumberField(receiver, "ysp", speed, env);
        setDisplayNumber(receiver, "y", y - (randomNumber(env) + ht / 120), env);
        setDisplayNumber(receiver, "y", displayNumber(receiver, "y", env) + speed, env);
    }
    if (displayNumber(receiver, "y", env) > randomNumber(env) * 20 + 10) {
        listenToFrames(receiver, false, env);
        Atom parent = property(receiver->toAtom(), "parent", env);
        if (!isNullOrUndefined(parent))
            callMethod(parent, "removeChild", env, { receiver->toAtom() });
    }
    return undefinedAtom;
}

} // namespace pondrak::labblock
