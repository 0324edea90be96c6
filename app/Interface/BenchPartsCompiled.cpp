// The compiled methods of what the bench uses of the rest of the interface, as far as it uses
// it: the formula board, the desk and the library's sounds.

#include "app/Interface/BenchSupport.h"

#include "app/Interface/LibrarySound.h"

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

// --- iFml: the board keeps the formula ids it showed and their count.

Atom iFml_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.field(receiver->toAtom(), "iFmlN", ops.number(0));
    ops.field(receiver->toAtom(), "iIds", newArray(env)->toAtom());
    return undefinedAtom;
}

Atom iFml_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iFml_iShowFml(ScriptObject* receiver, String* id, Atom viewId, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    push(arrayOf(ops.get(self, "iIds")), id ? id->toAtom() : nullObjectAtom);
    ops.field(self, "iFmlN", ops.number(ops.num(self, "iFmlN") + 1));
    Atom lab = ops.get(self, "parent");
    if (!isNullOrUndefined(lab))
        ops.report(lab, "REACTION", { id ? id->toAtom() : nullObjectAtom, viewId });
    return undefinedAtom;
}

String* iFml_iGetFml(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    return coreOf(env)->atomToString(ops.call(ops.get(receiver->toAtom(), "iIds"), "join", { ops.str(",") }));
}

String* iFml_iGetFmlN(ScriptObject* receiver, MethodEnv* env)
{
    return coreOf(env)->atomToString(Ops(env).get(receiver->toAtom(), "iFmlN"));
}

Atom iFml_iLoad(ScriptObject* receiver, String* list, double n, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom ids = list && list->length() > 0 ? ops.call(list->toAtom(), "split", { ops.str(",") }) : newArray(env)->toAtom();
    ops.field(self, "iIds", ids);
    ops.field(self, "iFmlN", ops.number(n));
    return undefinedAtom;
}

Atom iFml_iClear(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.field(receiver->toAtom(), "iIds", newArray(env)->toAtom());
    ops.field(receiver->toAtom(), "iFmlN", ops.number(0));
    return undefinedAtom;
}

// --- iDesk

Atom iDesk_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return playerlib::glimt_display_MovieClip_iinit(receiver, env);
}

Atom iDesk_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// --- The library's sounds: each takes the sound symbol linked to its class, if any.

GLIMT_LAB_SOUND(mLeak)
GLIMT_LAB_SOUND(mSLeak)
GLIMT_LAB_SOUND(mWater)
GLIMT_LAB_SOUND(mDrip)
GLIMT_LAB_SOUND(mDrip2)
GLIMT_LAB_SOUND(mLight)
GLIMT_LAB_SOUND(mDrop)
GLIMT_LAB_SOUND(mDropHeater)
GLIMT_LAB_SOUND(mIgn)
GLIMT_LAB_SOUND(mIr)
GLIMT_LAB_SOUND(mRing)
GLIMT_LAB_SOUND(mPreIgn)
GLIMT_LAB_SOUND(mFrz)
GLIMT_LAB_SOUND(mFrzed)
GLIMT_LAB_SOUND(mClear)
GLIMT_LAB_SOUND(mDelete)
GLIMT_LAB_SOUND(mFlame)
GLIMT_LAB_SOUND(mFlame2)
GLIMT_LAB_SOUND(mFreeze)
GLIMT_LAB_SOUND(mReset)
GLIMT_LAB_SOUND(mAch)

} // namespace pondrak::labblock

