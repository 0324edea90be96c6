// The compiled methods of iDevice under the user's hand: a touch that holds the vessel, the drag
// that lifts and carries it, the pour target highlighted under it, stirring by shaking, and the
// drop that pours, hangs the vessel on a stand or puts it down; then the tools applied when the
// finger lifts (the lid, the two ends of a tube) and the hold that opens the magnified view.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/VesselHand.h"

#include <cmath>

namespace pondrak::labblock {

using bench::Ops;

namespace {

// The hold counter is one value for every vessel: a static of the class.
double holdFrames(ScriptObject* receiver, MethodEnv* env)
{
    return numberField(classOfInstance(receiver, env), "iTouchHoldTime", env);
}

void setHoldFrames(ScriptObject* receiver, double frames, MethodEnv* env)
{
    setNumberField(classOfInstance(receiver, env), "iTouchHoldTime", frames, env);
}

bool sameTouch(const Ops& ops, Atom event, double touchPoint)
{
    return ops.num(event, "touchPointID") == touchPoint;
}

// The tool modes under which a tap applies a tool rather than selecting the vessel.
bool toolModeOn(const Ops& ops, Atom lab)
{
    for (const char* mode : { "iIgn", "iFrz", "ipH", "iIsTube", "iGr" }) {
        if (ops.flag(lab, mode))
            return true;
    }
    return false;
}

bool hasChild(const Ops& ops, Atom clip, const char* name)
{
    Atom found = ops.call(clip, "getChildByName", { ops.str(name) });
    return !isNullOrUndefined(found);
}

// The effect clip shows the electrolysis still (its frame 332): such a vessel neither pours
// nor takes a pour.
bool showsElectrolysis(const Ops& ops, Atom vessel)
{
    return ops.num(ops.child(vessel, { "iD", "iEffect" }), "currentFrame") == 332;
}

// One frame of the body rising above or settling onto its rest offset; the frame listener
// ends with the motion.
lab::BodyStep stepBody(const Ops& ops, Atom self, lab::BodyStep (*motion)(double, double), const char* listener)
{
    Atom body = ops.get(self, "iD");
    lab::BodyStep step = motion(ops.num(body, "y"), ops.num(self, "Zaxy"));
    ops.setNum(body, "y", step.y);
    if (step.done)
        ops.unlisten(self, "enterFrame", self, listener);
    return step;
}

} // namespace

// The hand's state at construction: nothing held, no target, no shaking, no magnified view.
void initVesselHand(const Ops& ops, Atom self)
{
    ops.field(self, "iTID", ops.number(0));
    ops.field(self, "iTouchEvent", nullObjectAtom);
    ops.field(self, "_px", ops.number(0));
    ops.field(self, "_py", ops.number(0));
    ops.field(self, "iPotObj", nullObjectAtom);
    ops.field(self, "mixTime", ops.number(0));
    ops.field(self, "pastx", ops.number(0));
    ops.field(self, "pasty", ops.number(0));
    ops.field(self, "MixDistance", ops.number(lab::kMixDistance));
    // The magnified view's highlight stands at its off frame until a hold opens the view.
    ops.gotoAndStop(ops.get(self, "iHitObj2"), ops.number(1));
}

Atom iDevice_cinit(ClassClosure* cls, MethodEnv* env)
{
    setNumberField(cls, "iTouchHoldTime", 0, env);
    return undefinedAtom;
}

// --- Touch and hold: the drag begins on the frame after the touch.

Atom iDevice_iTouchBegin(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    ops.field(self, "iTID", ops.get(event, "touchPointID"));
    ops.call(lab, "cancelAll");
    ops.set(lab, "iSelected", nullObjectAtom);
    ops.field(self, "iTouchEvent", event);
    ops.listen(self, "enterFrame", self, "iTouchHold");
    ops.listen(ops.stageOf(self), "touchEnd", self, "iTouchEnd");
    return undefinedAtom;
}

Atom iDevice_iTouchHold(ScriptObject* receiver, Atom, MethodEnv* env)
{
    setHoldFrames(receiver, holdFrames(receiver, env) + 1, env);
    iDevice_private_iTouchHoldStop(receiver, env);
    return iDevice_iDrag(receiver, Ops(env).get(receiver->toAtom(), "iTouchEvent"), env);
}

Atom iDevice_private_iTouchHoldStop(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.unlisten(self, "enterFrame", self, "iTouchHold");
    setHoldFrames(receiver, 0, env);
    return undefinedAtom;
}

// --- Drag, move and drop

Atom iDevice_iDrag(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Read first: a drag without its touch changes nothing (TypeError 1009 on null).
    Atom touchPoint = ops.get(event, "touchPointID");
    if (ops.flag(self, "iFirst")) {
        ops.field(self, "iMove", trueAtom);
        ops.field(self, "iTID", touchPoint);
    }
    Atom stage = ops.stageOf(self);
    ops.listen(stage, "touchEnd", self, "iTouchEnd");
    ops.listen(stage, "touchMove", self, "iTouchMove");
    ops.call(self, "startTouchDrag", { touchPoint, falseAtom, nullObjectAtom });
    Atom lab = ops.get(self, "iLabs");
    if (ops.get(lab, "iSelected") == self)
        ops.set(lab, "iSelected", nullObjectAtom);
    // Picking up the vessel another one pours into puts that one down.
    Atom pourer = ops.get(self, "leakMeObj");
    if (!isNullOrUndefined(pourer)) {
        ops.call(pourer, "iPutDown");
        ops.set(pourer, "leakToObj", nullObjectAtom);
        ops.field(self, "leakMeObj", nullObjectAtom);
    }
    ops.field(self, "leakToObj", nullObjectAtom);
    ops.setFlag(lab, "iDrag", true);
    ops.field(self, "_px", ops.get(event, "stageX"));
    ops.field(self, "_py", ops.get(event, "stageY"));
    return undefinedAtom;
}

Atom iDevice_iTouchMove(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!sameTouch(ops, event, ops.num(self, "iTID")))
        return undefinedAtom;
    if (!lab::liftsVessel(ops.num(self, "_px"), ops.num(self, "_py"), ops.num(event, "stageX"), ops.num(event, "stageY")))
        return undefinedAtom;
    if (ops.flag(self, "iPouring"))
        ops.call(self, "iPutDownQuick");
    iDevice_private_iTouchHoldStop(receiver, env);
    if (!ops.flag(self, "iMove")) {
        if (!ops.flag(self, "iFirst"))
            bench::closeCreator(ops, ops.get(self, "iPans"));
        Atom stand = ops.get(self, "iLink");
        if (ops.flag(self, "iIsLink")) {
            ops.field(self, "iIsLink", falseAtom);
            ops.setFlag(ops.get(self, "iShadow"), "visible", true);
            ops.call(stand, "iDisLink", { self });
            ops.field(self, "iLink", nullObjectAtom);
        }
        ops.call(ops.get(ops.get(self, "iPans"), "Ams"), "iClose");
        iDevice_private_iRaise(receiver, env);
        ops.field(self, "iMove", trueAtom);
    }
    ops.set(ops.get(self, "iD"), "x", ops.get(self, "Zaxx"));
    return iDevice_private_iProgMove(receiver, env);
}

Atom iDevice_private_iProgMove(ScriptObject* receiver, MethodEnv* env)
{
    iDevice_private_changeScale(receiver, -999, env);
    return iDevice_iTestHitDev(receiver, env);
}

// The vessel under the carried one is the pour target: it highlights after its delay.
Atom iDevice_iTestHitDev(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom under = ops.call(ops.get(self, "iLabs"), "iHitDev", { self });
    Atom target = ops.get(self, "iPotObj");
    if (isNullOrUndefined(under)) {
        if (!isNullOrUndefined(target)) {
            ops.call(target, "iStopGlimt");
            ops.field(self, "iPotObj", nullObjectAtom);
        }
        return undefinedAtom;
    }
    if (!ops.is(under, "iGenr", "Container"))
        return undefinedAtom;
    if (!isNullOrUndefined(target) && target != under)
        ops.call(target, "iStopGlimt");
    ops.call(under, "iGlimt");
    ops.field(self, "iPotObj", under);
    return undefinedAtom;
}

Atom iDevice_iTouchEnd(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!sameTouch(ops, event, ops.num(self, "iTID")))
        return undefinedAtom;
    iDevice_private_iTouchHoldStop(receiver, env);
    ops.field(self, "iTID", ops.number(0));
    ops.call(ops.get(self, "mSc"), "stop");
    if (ops.flag(self, "iMove"))
        return iDevice_iStopDrag(receiver, event, env);
    // A tap selects the vessel, unless a tool is in hand or the magnified view is open.
    Atom lab = ops.get(self, "iLabs");
    if (toolModeOn(ops, lab) || ops.flag(self, "iZoomed"))
        return undefinedAtom;
    ops.set(lab, "iSelected", self);
    Atom stage = ops.stageOf(self);
    ops.unlisten(stage, "touchMove", self, "iTouchMove");
    ops.unlisten(stage, "touchEnd", self, "iTouchEnd");
    return undefinedAtom;
}

Atom iDevice_iStopDrag(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom controller = ops.get(self, "iPans");
    ops.call(ops.get(controller, "Ams"), "iClose");
    ops.call(self, "stopTouchDrag", { ops.get(event, "touchPointID") });
    Atom stage = ops.stageOf(self);
    if (!isNullOrUndefined(stage)) {
        ops.unlisten(stage, "touchMove", self, "iTouchMove");
        ops.unlisten(stage, "touchEnd", self, "iTouchEnd");
    }
    iDevice_iTestHit(receiver, true, env);
    if (ops.flag(self, "iMove") && !ops.flag(self, "iPouring"))
        iDevice_private_iDrop(receiver, env);
    ops.field(self, "iMove", falseAtom);
    iDevice_iMix(receiver, false, env);
    Atom lab = ops.get(self, "iLabs");
    if (ops.flag(self, "iFirst")) {
        ops.call(controller, "iReset");
        if (lab::isOverMenu(ops.num(self, "y")))
            return iDevice_iDelete(receiver, true, env);
        ops.field(self, "iFirst", falseAtom);
    }
    ops.call(lab, "iSortDepth");
    ops.setFlag(lab, "iDrag", false);
    return undefinedAtom;
}

// What the vessel is let go over: a highlighted vessel ready for it takes a pour; otherwise a
// stand, a stand's ring or a tripod's top takes the vessel.
Atom iDevice_iTestHit(ScriptObject* receiver, bool, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    Atom under = ops.call(lab, "iHitDev", { self });
    if (isNullOrUndefined(under))
        return undefinedAtom;
    Atom target = ops.get(self, "iPotObj");
    if (!isNullOrUndefined(target)) {
        if (ops.flag(target, "iReadytoPour") && !showsElectrolysis(ops, self) && !showsElectrolysis(ops, target)) {
            // The target is told who pours into it: the highlighted vessel the pour goes to,
            // which need not be what lies under the finger at the very end.
            ops.field(self, "leakToObj", target);
            ops.set(target, "leakMeObj", self);
            ops.call(self, "iMoveTo", { target });
            ops.setFlag(target, "iReadytoPour", false);
            ops.call(target, "iStopGlimt");
            return undefinedAtom;
        }
        ops.setFlag(target, "iReadytoPour", false);
        ops.call(target, "iStopGlimt");
        ops.field(self, "iPotObj", nullObjectAtom);
        return undefinedAtom;
    }
    if (ops.is(under, "iGenr", "Structure")) {
        ops.call(lab, "iLink", { under, self, ops.number(1) });
        return undefinedAtom;
    }
    Atom holder = ops.get(under, "parent");
    if (ops.is(under, "iGenr", "SteelRing")) {
        Atom stand = ops.get(holder, "parent");
        iDevice_private_iLinkSetSmallShadow(receiver, stand, env);
        ops.call(lab, "iLink", { stand, self, ops.number(2) });
        return undefinedAtom;
    }
    if (!isNullOrUndefined(holder) && ops.is(holder, "iGenr", "Structure")) {
        iDevice_private_iLinkSetSmallShadow(receiver, under, env);
        ops.call(lab, "iLink", { holder, self, ops.number(2) });
    }
    return undefinedAtom;
}

// A hanging vessel shows no shadow, except a small one standing on a tripod's top.
Atom iDevice_private_iLinkSetSmallShadow(ScriptObject* receiver, Atom place, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool onTripod = ops.is(ops.get(place, "parent"), "iType", "Tripod");
    ops.setFlag(ops.get(self, "iShadow"), "visible", onTripod && ops.flag(self, "isSmall"));
    return undefinedAtom;
}

Atom iDevice_iMix(ScriptObject* receiver, bool on, MethodEnv* env)
{
    Ops ops(env);
    ops.call(ops.get(receiver->toAtom(), "cDv"), "cMix", { boolAtom(on) });
    return undefinedAtom;
}

// Shaking stirs only while the vessel is carried.
Atom iDevice_private_iScanMix(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "iMove"))
        return undefinedAtom;
    double x = ops.num(self, "x"), y = ops.num(self, "y");
    lab::ShakeStep step = lab::shakeStep(ops.num(self, "mixTime"), x - ops.num(self, "pastx"), y - ops.num(self, "pasty"));
    ops.field(self, "mixTime", ops.number(step.mixTime));
    if (step.stops)
        iDevice_iMix(receiver, false, env);
    if (step.stirs)
        iDevice_iMix(receiver, true, env);
    ops.field(self, "pastx", ops.number(x));
    ops.field(self, "pasty", ops.number(y));
    return undefinedAtom;
}

// --- Lift and lower

Atom iDevice_private_iRaise(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!lab::risesWhenCarried(ops.text(self, "iType")))
        return undefinedAtom;
    ops.unlisten(self, "enterFrame", self, "RaiseDown");
    ops.listen(self, "enterFrame", self, "RaiseUp");
    return undefinedAtom;
}

Atom iDevice_private_iDrop(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!lab::risesWhenCarried(ops.text(self, "iType")))
        return undefinedAtom;
    ops.unlisten(self, "enterFrame", self, "RaiseUp");
    ops.listen(self, "enterFrame", self, "RaiseDown");
    if (!ops.flag(self, "iIsLink"))
        ops.field(self, "mDrop",
            ops.playSound(ops.get(self, "iLabs"), "inmDrop", ops.num(self, "iValue"), ops.num(self, "iValueX")));
    return undefinedAtom;
}

Atom iDevice_RaiseUp(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!stepBody(ops, self, lab::raiseStep, "RaiseUp").done)
        ops.field(self, "isLeging", trueAtom);
    return undefinedAtom;
}

Atom iDevice_RaiseDown(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (stepBody(ops, self, lab::lowerStep, "RaiseDown").done)
        ops.field(self, "isLeging", falseAtom);
    return undefinedAtom;
}

// --- Tools applied when the finger lifts: the two ends of a tube, then the lid.

Atom iDevice_MouseRelease(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iDevice_private_iScanTool(receiver, env);
}

Atom iDevice_private_iScanTool(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    if (ops.num(lab, "iDoLink") == 2) {
        Atom first = ops.get(lab, "iDoLink1");
        if (first != self && !ops.truthy(ops.call(ops.get(first, "cDv"), "cHasLink", { self }))) {
            ops.set(lab, "iDoLink2", self);
            ops.call(lab, "iCreateLink");
            ops.setNum(lab, "iDoLink", 0);
        }
    }
    if (ops.flag(lab, "iIsTube")) {
        ops.setFlag(lab, "iIsTube", false);
        ops.setNum(ops.get(self, "movLeak"), "alpha", 1);
        ops.call(ops.get(self, "iPans"), "cCreateTube", { ops.number(0) });
        ops.set(lab, "iDoLink1", self);
        ops.call(lab, "iInitLink");
        ops.set(lab, "iSelected", nullObjectAtom);
    }
    if (ops.flag(lab, "iIsLid")) {
        ops.report(lab, "ADDLID", { ops.get(self, "iUID") });
        ops.setFlag(lab, "iIsLid", false);
        ops.setNum(ops.get(self, "movLeak"), "alpha", 1);
        iDevice_iLidUp(receiver, env);
        ops.set(lab, "iSelected", nullObjectAtom);
    }
    return undefinedAtom;
}

Atom iDevice_iLidUp(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iIsLid", trueAtom);
    ops.field(self, "iIsCap", trueAtom);
    Atom lid = ops.child(self, { "iD", "Device_2", "iLid" });
    ops.gotoAndStop(lid, ops.get(self, "iType"));
    ops.setFlag(lid, "visible", true);
    if (hasChild(ops, lid, "btnDelete"))
        ops.listen(ops.get(lid, "btnDelete"), "mouseDown", self, "iLidUpHide");
    return undefinedAtom;
}

Atom iDevice_iLidUpHide(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iIsLid", falseAtom);
    ops.field(self, "iIsCap", falseAtom);
    Atom lid = ops.child(self, { "iD", "Device_2", "iLid" });
    // The button of the frame the lid showed: the rest frame may have none.
    Atom button = hasChild(ops, lid, "btnDelete") ? ops.get(lid, "btnDelete") : nullObjectAtom;
    ops.setFlag(lid, "visible", false);
    ops.gotoAndStop(lid, ops.number(1));
    if (!isNullOrUndefined(button))
        ops.unlisten(button, "mouseDown", self, "iLidUpHide");
    return undefinedAtom;
}

// --- The magnified view: a long hold in the controller's tap mode.

Atom iDevice_iTouchOver(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(ops.controller(self), "iTap") || ops.flag(self, "iZoomed"))
        return undefinedAtom;
    ops.field(self, "iTouchEvent", event);
    setHoldFrames(receiver, 0, env);
    ops.listen(self, "enterFrame", self, "iTouchOverHold");
    ops.listen(ops.stageOf(self), "touchEnd", self, "iTouchHoldOverEnd");
    return undefinedAtom;
}

Atom iDevice_iTouchOverHold(ScriptObject* receiver, Atom, MethodEnv* env)
{
    double frames = holdFrames(receiver, env) + 1;
    setHoldFrames(receiver, frames, env);
    if (!lab::holdOpensZoom(frames))
        return undefinedAtom;
    iDevice_private_iZoom2(receiver, env);
    return iDevice_private_iTouchHoldOverStop(receiver, env);
}

Atom iDevice_private_iTouchHoldOverStop(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.unlisten(self, "enterFrame", self, "iTouchOverHold");
    setHoldFrames(receiver, 0, env);
    return undefinedAtom;
}

Atom iDevice_private_iZoom2(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.gotoAndStop(ops.get(self, "iHitObj2"), ops.number(2));
    ops.field(self, "iZoomed", trueAtom);
    setHoldFrames(receiver, 0, env);
    ops.call(ops.controller(self), "iZoomTo2", { self, ops.get(self, "iTouchEvent") });
    ops.listen(ops.stageOf(self), "touchEnd", self, "iZoomEnd2");
    return undefinedAtom;
}

Atom iDevice_iZoomEnd2(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!sameTouch(ops, event, ops.num(ops.get(self, "iTouchEvent"), "touchPointID")))
        return undefinedAtom;
    ops.gotoAndStop(ops.get(self, "iHitObj2"), ops.number(1));
    ops.call(ops.controller(self), "iDisZoom");
    ops.field(self, "iZoomed", falseAtom);
    ops.unlisten(ops.stageOf(self), "touchEnd", self, "iZoomEnd2");
    return undefinedAtom;
}

Atom iDevice_iTouchHoldOverEnd(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!sameTouch(ops, event, ops.num(ops.get(self, "iTouchEvent"), "touchPointID")))
        return undefinedAtom;
    ops.call(ops.controller(self), "iDisZoom");
    iDevice_private_iTouchHoldOverStop(receiver, env);
    ops.field(self, "iZoomed", falseAtom);
    ops.unlisten(ops.stageOf(self), "touchEnd", self, "iTouchHoldOverEnd");
    return undefinedAtom;
}

// Closed from outside: the highlight goes off with the view, as when the finger lifts.
Atom iDevice_iZoomOverEnd(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "iZoomed"))
        return undefinedAtom;
    ops.call(ops.controller(self), "iDisZoom");
    ops.field(self, "iZoomed", falseAtom);
    ops.gotoAndStop(ops.get(self, "iHitObj2"), ops.number(1));
    ops.unlisten(ops.stageOf(self), "touchEnd", self, "iZoomEnd2");
    return undefinedAtom;
}

} // namespace pondrak::labblock
