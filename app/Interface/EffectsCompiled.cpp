// The compiled methods of eAlpha: a fade of one display object, frame by frame, through its
// public properties and its enterFrame listeners.

#include "abc/labblock.h"
#include "app/CoreScript/ModelScript.h"
#include "app/Interface/BlockSupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"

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

} // namespace pondrak::labblock
