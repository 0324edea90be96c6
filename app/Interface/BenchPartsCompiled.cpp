// The compiled methods of what the bench uses of the rest of the interface, as far as it uses
// it: the substance layer, the contents label, the steel ring, the formula board, the control
// panel, the desk and the library's sounds.

#include "app/Interface/BenchSupport.h"

#include "app/Interface/LibrarySound.h"

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

// How tall a millilitre of a portion stands in a vessel's picture: a test tube is narrow.
double layerHeightPerMillilitre(bool testTube)
{
    return testTube ? 1.2 : 0.5;
}

bool layerShows(double state)
{
    return state == 1 || state == 2;
}

} // namespace

// --- iSub

Atom iSub_iinit(ScriptObject* receiver, Atom portion, Atom vessel, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.field(self, "cM", portion);
    ops.field(self, "iCtn", vessel);
    ops.field(self, "iLife", trueAtom);
    ops.field(self, "iWidth", ops.number(ops.is(vessel, "iType", "TT") ? 40 : 94.55));
    ops.field(self, "iHeight", ops.number(0));
    return undefinedAtom;
}

Atom iSub_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// A solid or liquid layer: a band of the portion's colour, its bottom at the view's origin; a
// dissolved portion colours the water it sits in, a gas shows nothing.
Atom iSub_iRefresh(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom portion = ops.get(self, "cM");
    Atom graphics = ops.get(self, "graphics");
    ops.call(graphics, "clear");
    if (!ops.flag(self, "iLife"))
        return undefinedAtom;
    double state = ops.num(portion, "cState");
    bool testTube = ops.is(ops.get(self, "iCtn"), "iType", "TT");
    double height = state == 3 ? 0 : ops.num(portion, "cVol") * layerHeightPerMillilitre(testTube);
    ops.field(self, "iHeight", ops.number(height));
    if (!layerShows(state) || height <= 0)
        return undefinedAtom;
    double width = ops.num(self, "iWidth");
    ops.call(graphics, "beginFill", { ops.get(portion, "cColor"), ops.number(state == 1 ? 1 : 0.7) });
    ops.call(graphics, "drawRect", { ops.number(-width / 2), ops.number(-height), ops.number(width), ops.number(height) });
    ops.call(graphics, "endFill");
    return undefinedAtom;
}

double iSub_iGetHt(ScriptObject* receiver, double n, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double state = ops.num(ops.get(self, "cM"), "cState");
    if (!ops.flag(self, "iLife") || !(state == 1 || state == 2 || state == 4))
        return 0;
    double height = ops.num(self, "iHeight");
    return n == 2 ? height : height / 2;
}

Atom iSub_iRemove(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iLife", falseAtom);
    ops.call(ops.get(self, "graphics"), "clear");
    ops.gotoAndStop(self, ops.number(1));
    ops.call(ops.get(self, "iCtn"), "iRemove", { ops.get(self, "iName") });
    return undefinedAtom;
}

Atom iSub_iScanLife(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.flag(self, "iLife") && !ops.flag(ops.get(self, "cM"), "cLife"))
        iSub_iRemove(receiver, env);
    return undefinedAtom;
}

Atom iSub_iSweep(ScriptObject* receiver, MethodEnv* env)
{
    return iSub_iScanLife(receiver, env);
}

// --- iLabel: the board shows nothing yet; the vessel keeps it and updates it each frame.

Atom iLabel_iinit(ScriptObject* receiver, Atom owner, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops(env).field(receiver->toAtom(), "iOwner", owner);
    return undefinedAtom;
}

Atom iLabel_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
Atom iLabel_iProg(ScriptObject*, MethodEnv*) { return undefinedAtom; }

// --- iSteelRing

Atom iSteelRing_iinit(ScriptObject* receiver, Atom stand, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.field(self, "iStr", stand);
    ops.field(self, "iType", ops.str("SteelRing"));
    ops.field(self, "iGenr", ops.str("SteelRing"));
    Atom gauze = ops.makeDefinition("glimt.display.MovieClip");
    ops.setNum(gauze, "x", 68);
    ops.field(self, "iAwgs", gauze);
    ops.call(self, "addChild", { gauze });
    ops.gotoAndStop(self, ops.number(1));
    ops.listen(ops.get(self, "iHitObj"), "mouseDown", self, "iPress");
    return undefinedAtom;
}

Atom iSteelRing_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iSteelRing_iDelete(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom stand = ops.get(self, "iStr");
    ops.set(ops.get(stand, "iLabs"), "iSelected", nullObjectAtom);
    ops.call(stand, "iDoSteelRing", { falseAtom });
    return undefinedAtom;
}

// The ring slides along the rod between y -340 and -128 of the stand's art.
Atom iSteelRing_iPress(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.set(ops.get(ops.get(self, "iStr"), "iLabs"), "iSelected", self);
    Atom bounds = ops.makeDefinition(
        "glimt.geom.Rectangle", { ops.number(-90), ops.number(-340), ops.number(0), ops.number(212) });
    ops.call(self, "startDrag", { falseAtom, bounds });
    ops.listen(self, "enterFrame", self, "iSlide");
    ops.listen(ops.stageOf(self), "mouseUp", self, "iRelease");
    return undefinedAtom;
}

Atom iSteelRing_iSlide(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.call(ops.get(receiver->toAtom(), "iStr"), "iDragLink");
    return undefinedAtom;
}

Atom iSteelRing_iRelease(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom stand = ops.get(self, "iStr");
    ops.set(ops.get(stand, "iLabs"), "iSelected", nullObjectAtom);
    ops.call(self, "stopDrag");
    ops.unlisten(self, "enterFrame", self, "iSlide");
    Atom stage = ops.stageOf(self);
    if (!isNullOrUndefined(stage))
        ops.unlisten(stage, "mouseUp", self, "iRelease");
    ops.call(stand, "iDragLink");
    return undefinedAtom;
}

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

// --- iControl: follows the selected item, hidden without one.

Atom iControl_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops(env).setFlag(receiver->toAtom(), "visible", false);
    return undefinedAtom;
}

Atom iControl_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iControl_iSet(ScriptObject* receiver, Atom item, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iItem", item);
    bool shown = !isNullOrUndefined(item);
    ops.setFlag(self, "visible", shown);
    if (shown) {
        ops.set(self, "x", ops.get(item, "x"));
        ops.set(self, "y", ops.get(item, "y"));
    }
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

