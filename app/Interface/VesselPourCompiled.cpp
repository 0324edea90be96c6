// The compiled methods of iDevice that pour: the target's highlight after a short hold, the
// move to the pouring position beside and above the target, the pour slider that tilts the
// glass, the per-frame transfer of portions into the target's contents, and the ends of a pour.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/Pouring.h"

#include <algorithm>

namespace pondrak::labblock {

using bench::Ops;

namespace {

constexpr int kHighlightIdle = -5;

void stopFrameListener(const Ops& ops, Atom self, const char* method)
{
    ops.unlisten(self, "enterFrame", self, method);
}

// The label keeps 130 pixels above the body as the body rises and sinks.
void keepLabelAboveBody(const Ops& ops, Atom self)
{
    ops.setNum(ops.get(self, "iLb"), "y", ops.num(ops.get(self, "iD"), "y") - 130);
}

// A funnel that stands over a vessel (not one held in pouring position) drains by itself.
bool isDrainingFunnel(const Ops& ops, Atom self)
{
    return ops.is(self, "iType", "Funnel") && !ops.flag(ops.get(self, "iPour"), "visible");
}

// One frame of an eased coordinate; the listener ends once the value rests on its goal.
void easeListener(const Ops& ops, Atom self, Atom object, const char* property, lab::EaseStep step,
    const char* method)
{
    ops.setNum(object, property, step.value);
    if (step.done)
        stopFrameListener(ops, self, method);
}

Atom playLooped(const Ops& ops, Atom self, const char* key, double loops)
{
    Atom sound = ops.get(ops.get(ops.get(self, "iLabs"), "mSd"), key);
    if (isNullOrUndefined(sound))
        return nullObjectAtom;
    return ops.call(sound, "play", { ops.number(0), ops.number(loops) });
}

void stopChannel(const Ops& ops, Atom channel)
{
    if (!isNullOrUndefined(channel))
        ops.call(channel, "stop");
}

// The first portion of the target's stack with the name, or null.
Atom sameSubstanceIn(const Ops& ops, Atom stack, const std::string& name)
{
    for (Atom portion : bench::Each { arrayOf(stack) }) {
        if (!isNullOrUndefined(portion) && ops.text(portion, "cName") == name)
            return portion;
    }
    return nullObjectAtom;
}

// Moves one frame's share of a portion into the target's contents. The mass that leaves the
// source is the mass that arrives: a new portion is made of what the flow actually took, and a
// remainder smaller than the share moves whole.
void pourPortion(const Ops& ops, Atom portion, Atom target, double rate)
{
    Atom contents = ops.child(target, { "cDv", "cMt" });
    std::string name = ops.text(portion, "cName");
    double density = ops.num(portion, "cDensity");
    double temperature = ops.num(portion, "cTemp");
    Atom same = sameSubstanceIn(ops, ops.get(contents, "cStack"), name);
    if (isNullOrUndefined(same)) {
        double before = ops.num(portion, "cMass");
        ops.call(portion, "cFlow", { ops.number(rate), ops.str("cVol") });
        double moved = before - ops.num(portion, "cMass");
        Atom domain = ops.get(contents, "cFather");
        Atom key = ops.call(domain, "cCreatMatter", { ops.str(name), ops.number(moved), ops.number(temperature) });
        Atom made = ops.at(ops.get(domain, "cCore"), textOf(key, ops.env));
        ops.call(contents, "cAddSub", { made, ops.number(1) });
        return;
    }
    double share = density * rate;
    double mass = ops.num(portion, "cMass");
    double moved = std::min(share, mass);
    ops.setNum(same, "cTemp", lab::mixedTemperature(ops.num(same, "cTemp"), ops.num(same, "cMass"), temperature, moved));
    double volume = mass <= share ? mass / density : rate;
    ops.call(portion, "cFlow", { ops.number(volume), ops.str("cVol") });
    ops.call(same, "cFlow", { ops.number(-volume), ops.str("cVol") });
}

} // namespace

// --- The target's highlight

Atom iDevice_iGlimt(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.num(self, "glimttime") == kHighlightIdle && !ops.flag(self, "iReadytoPour"))
        ops.listen(self, "enterFrame", self, "glimtevt");
    return undefinedAtom;
}

// The fifth frame of the hold makes the vessel a ready target.
Atom iDevice_glimtevt(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double count = ops.num(self, "glimttime") + 1;
    ops.field(self, "glimttime", ops.number(count));
    if (count != 0)
        return undefinedAtom;
    ops.field(self, "iReadytoPour", trueAtom);
    ops.call(ops.child(self, { "iD", "iRTP" }), "gotoAndPlay", { ops.number(2) });
    stopFrameListener(ops, self, "glimtevt");
    ops.field(self, "glimttime", ops.number(kHighlightIdle));
    return undefinedAtom;
}

Atom iDevice_iStopGlimt(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "glimttime", ops.number(kHighlightIdle));
    stopFrameListener(ops, self, "glimtevt");
    ops.field(self, "iReadytoPour", falseAtom);
    ops.gotoAndStop(ops.child(self, { "iD", "iRTP" }), ops.number(1));
    return undefinedAtom;
}

// --- The move to the pouring position

Atom iDevice_iMoveTo(ScriptObject* receiver, Atom target, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double goalX = ops.num(target, "x") + 80;
    double goalY = ops.num(target, "y") + 5;
    ops.field(self, "iMovetoX", ops.number(goalX));
    ops.field(self, "iMovetoY", ops.number(goalY));
    ops.listen(self, "enterFrame", self, "imovehdl");
    ops.listen(self, "enterFrame", self, ops.num(self, "x") < goalX ? "imovehdlx1" : "imovehdlx2");
    ops.listen(self, "enterFrame", self, goalY > ops.num(self, "y") ? "imovehdly1" : "imovehdly2");
    ops.field(self, "iPouring", trueAtom);
    // The lift of a carried vessel ends here.
    ops.unlisten(self, "enterFrame", self, "RaiseUp");
    ops.unlisten(self, "enterFrame", self, "RaiseDown");
    return undefinedAtom;
}

Atom iDevice_imovehdlx1(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    easeListener(ops, self, self, "x", lab::approachStep(ops.num(self, "x"), ops.num(self, "iMovetoX")), "imovehdlx1");
    return undefinedAtom;
}

Atom iDevice_imovehdlx2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    easeListener(ops, self, self, "x", lab::approachStep(ops.num(self, "x"), ops.num(self, "iMovetoX")), "imovehdlx2");
    return undefinedAtom;
}

Atom iDevice_imovehdly1(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    easeListener(ops, self, self, "y", lab::approachStep(ops.num(self, "y"), ops.num(self, "iMovetoY")), "imovehdly1");
    return undefinedAtom;
}

Atom iDevice_imovehdly2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    easeListener(ops, self, self, "y", lab::approachStep(ops.num(self, "y"), ops.num(self, "iMovetoY")), "imovehdly2");
    return undefinedAtom;
}

// The body rises above the target; the slider shows once it is up.
Atom iDevice_imovehdl(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom body = ops.get(self, "iD");
    lab::EaseStep step = lab::pourLiftStep(ops.num(body, "y"));
    easeListener(ops, self, body, "y", step, "imovehdl");
    if (step.done)
        ops.setFlag(ops.get(self, "iPour"), "visible", true);
    keepLabelAboveBody(ops, self);
    return undefinedAtom;
}

// The body sinks back onto the desk; the pour is over once it is down.
Atom iDevice_imovehdl2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom body = ops.get(self, "iD");
    lab::EaseStep step = lab::pourLowerStep(ops.num(body, "y"));
    if (step.done) {
        ops.field(self, "iPouring", falseAtom);
        ops.field(self, "iPouringReported", falseAtom);
    }
    easeListener(ops, self, body, "y", step, "imovehdl2");
    keepLabelAboveBody(ops, self);
    return undefinedAtom;
}

// --- The pour slider

Atom iDevice_iDragPour(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom touch = ops.get(event, "touchPointID");
    ops.field(self, "iPourTID", touch);
    Atom bounds = ops.makeDefinition("glimt.geom.Rectangle",
        { ops.number(0), ops.number(lab::kPourSliderBottom), ops.number(0), ops.number(-lab::kPourSliderBottom) });
    ops.call(ops.child(self, { "iPour", "btnPour" }), "startTouchDrag", { ops.get(self, "iPourTID"), falseAtom, bounds });
    Atom stage = ops.stageOf(self);
    ops.listen(stage, "touchMove", self, "iDragPourMove");
    ops.listen(stage, "touchEnd", self, "iDragPourStop");
    return undefinedAtom;
}

Atom iDevice_iDragPourMove(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.num(event, "touchPointID") == ops.num(self, "iPourTID"))
        iDevice_private_iRotateAll(receiver, env);
    return undefinedAtom;
}

Atom iDevice_iDragPourStop(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.num(event, "touchPointID") != ops.num(self, "iPourTID"))
        return undefinedAtom;
    ops.call(ops.child(self, { "iPour", "btnPour" }), "stopTouchDrag", { ops.get(self, "iPourTID") });
    ops.field(self, "iPourTID", ops.number(0));
    ops.listen(self, "enterFrame", self, "iDoPourBack");
    Atom stage = ops.stageOf(self);
    ops.unlisten(stage, "touchMove", self, "iDragPourMove");
    ops.unlisten(stage, "touchEnd", self, "iDragPourStop");
    return undefinedAtom;
}

// The released slider swings back up, and the glass with it.
Atom iDevice_iDoPourBack(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom slider = ops.child(self, { "iPour", "btnPour" });
    lab::EaseStep step = lab::springBackStep(ops.num(slider, "y"));
    ops.setNum(slider, "y", step.value);
    if (step.done)
        iDevice_private_iStopPourBack(receiver, env);
    return iDevice_private_iRotateAll(receiver, env);
}

Atom iDevice_private_iStopPourBack(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    stopFrameListener(ops, receiver->toAtom(), "iDoPourBack");
    return undefinedAtom;
}

// The glass layers turn together by the slider's height; the layers follow the new angle.
Atom iDevice_private_iRotateAll(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double angle = lab::pourAngle(ops.num(ops.child(self, { "iPour", "btnPour" }), "y"));
    Atom body = ops.get(self, "iD");
    for (const char* layer : { "Device_1", "Device_2", "Device_3", "Blurs" })
        ops.setNum(ops.get(body, layer), "rotation", angle);
    return iDevice_iSubRefresh(receiver, env);
}

// --- The transfer

// Each frame: a vessel tilted past 80 degrees, or a funnel standing over a vessel, pours into
// its target while it holds anything that is not a gas; the first frame of a pour goes into
// the report. With no target there is nothing to pour into.
Atom iDevice_private_iLeak(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom model = ops.get(self, "cDv");
    Atom contents = ops.get(model, "cMt");
    Atom leaking = ops.get(self, "iIsLeak");
    ops.set(contents, "cIsPour", leaking);
    ops.set(model, "cIsLeak", leaking);
    Atom target = ops.get(self, "leakToObj");
    double rotation = ops.num(ops.child(self, { "iD", "Device_1" }), "rotation");
    bool draining = isDrainingFunnel(ops, self);
    bool pours = !isNullOrUndefined(target) && (lab::tiltPours(rotation) || draining);
    if (pours) {
        if (!ops.is(self, "iType", "Funnel") && !ops.flag(self, "iPouringReported")) {
            ops.field(self, "iPouringReported", trueAtom);
            ops.report(ops.get(self, "iLabs"), "POUR", { ops.get(self, "iUID"), ops.get(target, "iUID") });
        }
        double rate = draining ? lab::kFunnelDrainRate : lab::pourRate(rotation);
        double held = coreOf(env)->atomToNumber(ops.call(contents, draining ? "cGetTotalLVol" : "cGetTotalMVol"));
        if (held > 0) {
            if (ops.flag(target, "iLife"))
                return iDevice_iLeakTo(receiver, ops.number(rate), env);
            return iDevice_iPutDown(receiver, env);
        }
    }
    if (ops.flag(self, "iIsLeak")) {
        ops.field(self, "iIsLeak", falseAtom);
        stopChannel(ops, ops.get(self, "mSc"));
        ops.gotoAndStop(ops.child(self, { "iD", "movLeakObj" }), ops.number(1));
    }
    return undefinedAtom;
}

// One frame of transfer into the target: a closed vessel pours nothing, only a container
// receives, a draining funnel passes only liquids and solutions, and no vessel pours a gas.
Atom iDevice_iLeakTo(ScriptObject* receiver, Atom rateAtom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom target = ops.get(self, "leakToObj");
    if (isNullOrUndefined(target) || ops.flag(self, "iIsLid"))
        return undefinedAtom;
    if (!ops.is(target, "iGenr", "Container"))
        return undefinedAtom;
    double rate = coreOf(env)->atomToNumber(rateAtom);
    if (!(rate > 0))
        return undefinedAtom;
    bool funnel = isDrainingFunnel(ops, self);
    ArrayObject* portions = arrayOf(ops.call(ops.child(self, { "cDv", "cMt" }), "cG"));
    Atom stream = ops.child(self, { "iD", "movLeakObj" });
    for (Atom portion : bench::Each { portions }) {
        if (!(ops.num(portion, "cMass") > 0))
            continue;
        double state = ops.num(portion, "cState");
        if (funnel ? state != 2 && state != 4 : state == 3)
            continue;
        pourPortion(ops, portion, target, rate);
        if (funnel && ops.num(stream, "currentFrame") != state + 1)
            ops.gotoAndStop(stream, ops.number(state + 1));
    }

    Atom amounts = ops.get(ops.get(self, "iPans"), "Ams");
    if (ops.num(amounts, "iN") != 1) {
        ops.call(amounts, "iSet", { target });
        ops.call(amounts, "iStart", { ops.number(2) });
        ops.call(amounts, "iMag");
    }

    if (ops.flag(self, "iIsLeak")) {
        // The stream is as loud as it runs: the rate of a tilted vessel is its tilt past 80
        // degrees over 50, and a draining funnel's its drain rate (the tilt of an upright
        // funnel would make the volume negative).
        Atom transform = ops.get(self, "mSt");
        ops.setNum(transform, "volume", rate * ops.num(self, "iValue"));
        ops.set(transform, "pan", ops.get(self, "iValueX"));
        Atom channel = ops.get(self, "mSc");
        if (!isNullOrUndefined(channel))
            ops.set(channel, "soundTransform", transform);
        return undefinedAtom;
    }
    ops.field(self, "iIsLeak", trueAtom);
    uint32_t count = portions ? portions->get_length() : 0;
    double lastState = count ? ops.num(portions->getUintProperty(count - 1), "cState") : 0;
    const char* sound = lastState == 1 ? "inmSLeak" : lastState == 2 || lastState == 4 ? "inmLeak" : nullptr;
    if (sound)
        ops.field(self, "mSc", playLooped(ops, self, sound, 99));
    return undefinedAtom;
}

// --- The ends of a pour

// The target was picked up or exploded: the body sinks back over a few frames.
Atom iDevice_iPutDown(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "iPouring"))
        return undefinedAtom;
    ops.setFlag(ops.get(self, "iPour"), "visible", false);
    ops.listen(self, "enterFrame", self, "imovehdl2");
    return undefinedAtom;
}

// The pouring vessel itself is picked up: it lands at once where its raised body was.
Atom iDevice_iPutDownQuick(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setFlag(ops.get(self, "iPour"), "visible", false);
    ops.field(self, "iPouring", falseAtom);
    ops.field(self, "iPouringReported", falseAtom);
    ops.setNum(ops.get(self, "iD"), "y", 0);
    ops.setNum(ops.get(self, "iLb"), "y", -130);
    ops.setNum(self, "y", ops.num(self, "y") - 150);
    return undefinedAtom;
}

// A vessel restored with a saved bench stands as if it had been put down.
Atom iDevice_iSetDown(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.set(self, "iFirst", falseAtom);
    iDevice_private_iProgZax(receiver, env);
    iDevice_private_changeScale(receiver, -999, env);
    ops.field(self, "isLeging", falseAtom);
    ops.field(self, "iPouring", falseAtom);
    ops.field(self, "iPouringReported", falseAtom);
    ops.setNum(ops.get(self, "iD"), "y", 0);
    ops.setNum(ops.get(self, "iLb"), "y", -130);
    return undefinedAtom;
}

} // namespace pondrak::labblock
