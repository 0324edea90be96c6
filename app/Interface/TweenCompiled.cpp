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

namespace pondrak::labblock {

// --- TweenEvent

Atom gt_transitions_TweenEvent_iinit(
    ScriptObject* receiver, String* type, double time, double position, bool bubbles, bool cancelable, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    receiver->coerceAndSetSlotAtom(declaredSlot(receiver, "time", env), core->doubleToAtom(time));
    receiver->coerceAndSetSlotAtom(declaredSlot(receiver, "position", env), core->doubleToAtom(position));
    return playerlib::glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
}

Atom gt_transitions_TweenEvent_cinit(ClassClosure* cls, MethodEnv* env)
{
    static const std::pair<const char*, const char*> types[] = {
        { "MOTION_START", "motionStart" }, { "MOTION_STOP", "motionStop" }, { "MOTION_FINISH", "motionFinish" },
        { "MOTION_CHANGE", "motionChange" }, { "MOTION_RESUME", "motionResume" }, { "MOTION_LOOP", "motionLoop" },
    };
    for (const auto& [name, value] : types)
        setClassConstant(env, cls, name, coreOf(env)->internConstantStringLatin1(value)->toAtom());
    return undefinedAtom;
}

ScriptObject* gt_transitions_TweenEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = coreOf(env);
    Atom self = receiver->toAtom();
    auto field = [&](const char* name) { return toplevel->getPublicProperty(self, core->internConstantStringLatin1(name)); };
    Atom argv[6] = { nullObjectAtom, field("type"), receiver->getSlotAtom(declaredSlot(receiver, "time", env)),
        receiver->getSlotAtom(declaredSlot(receiver, "position", env)), field("bubbles"), field("cancelable") };
    return atomToScriptObject(classOfInstance(receiver, env)->construct(5, argv));
}

// --- Easing

Atom gt_transitions_easing_None_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }
Atom gt_transitions_easing_None_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
Atom gt_transitions_easing_Regular_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }
Atom gt_transitions_easing_Regular_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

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
