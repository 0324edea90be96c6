// The compiled methods of iTube, iDropper and iSpoon: the tube that links two vessels, the
// dropper that takes up and releases liquids, and the spoon that scoops and pours solids. What
// they compute (ends, angles, amounts, temperatures) is model/LabTools.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/LabTools.h"
#include "app/Interface/model/Pouring.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pondrak::labblock {

Atom iBase_iinit(ScriptObject* receiver, MethodEnv* env);

using bench::kNaN;
using bench::Ops;

namespace {

bool isNone(Atom value)
{
    return isNullOrUndefined(value);
}

// The common fields every bench item takes from its constructor's arguments.
void takeItemFields(const Ops& ops, Atom self, Atom model, Atom lab, Atom name)
{
    ops.field(self, "iName", ops.str(textOf(name, ops.env)));
    ops.field(self, "iLabs", lab);
    ops.field(self, "cDv", model);
    ops.field(self, "iType", ops.str(ops.text(model, "cType")));
}

// One more instance of a tool class: its class's count, kept in the class's static field.
double nextSign(const Ops& ops, const char* className)
{
    Atom cls = blockClass(className, ops.env);
    double count = ops.num(cls, "iSignAll");
    count = (std::isnan(count) ? 0 : count) + 1;
    ops.setNum(cls, "iSignAll", count);
    return count;
}

// No instance of a tool class is made before its class is.
Atom startSignCount(ClassClosure* cls, MethodEnv* env)
{
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "iSignAll", env), numberAtom(env, 0));
    return undefinedAtom;
}

// --- The tube's geometry

double displayScale(const Ops& ops)
{
    return coreOf(ops.env)->atomToNumber(ops.call(blockClass("Window", ops.env), "getRes"));
}

lab::TubeVessel tubeVessel(const Ops& ops, Atom vessel)
{
    Atom art = ops.get(vessel, "iD");
    lab::TubeVessel seen;
    seen.x = ops.num(vessel, "x");
    seen.y = ops.num(vessel, "y");
    seen.artX = ops.num(art, "x");
    seen.artY = ops.num(art, "y");
    seen.artScaleX = ops.num(art, "scaleX");
    seen.artScaleY = ops.num(art, "scaleY");
    Atom glass = ops.is(vessel, "iType", "TT") ? ops.get(art, "Device_1") : undefinedAtom;
    Atom stopper = isNone(glass) ? undefinedAtom : ops.get(glass, "Str");
    seen.stopperShown = !isNone(stopper) && ops.flag(stopper, "visible");
    return seen;
}

// Where the tube's children go, in local units times the display scale r.
struct TubeLayout {
    lab::TubePoint d1, d2;
    double r;
};

lab::TubePoint endAt(const Ops& ops, Atom self, Atom vessel, double r)
{
    return lab::tubeEnd(tubeVessel(ops, vessel), ops.num(self, "x"), ops.num(self, "y"), r);
}

void place(const Ops& ops, Atom clip, lab::TubePoint at, double r)
{
    ops.setNum(clip, "x", at.x / r);
    ops.setNum(clip, "y", at.y / r);
}

// Puts both end markers, the joints, the body and the destination marker on the two ends and
// turns the body from the first towards the second.
void layOut(const Ops& ops, Atom self, const TubeLayout& layout)
{
    Atom body = ops.get(self, "d3");
    ops.setNum(body, "rotation", lab::tubeRotation(layout.d1, layout.d2, ops.num(body, "rotation")));
    lab::TubePoint marker { layout.d2.x, layout.d2.y + 120 };
    place(ops, ops.get(self, "d1"), layout.d1, layout.r);
    place(ops, ops.get(self, "d2"), layout.d2, layout.r);
    place(ops, body, layout.d1, layout.r);
    place(ops, ops.get(self, "y1"), layout.d1, layout.r);
    place(ops, ops.get(self, "y2"), layout.d2, layout.r);
    place(ops, ops.get(self, "movDes"), marker, layout.r);
}

void listenOnStage(const Ops& ops, Atom self, const char* type, const char* method, bool on)
{
    Atom stage = ops.stageOf(self);
    if (isNone(stage))
        return;
    if (on)
        ops.listen(stage, type, self, method);
    else
        ops.unlisten(stage, type, self, method);
}

// The position of the link to another vessel's model in a vessel model's list, or -1: the
// position cLink returned moves when an earlier link of the same vessel goes, so the list
// itself is asked when the tube is deleted.
double linkPosition(Atom from, Atom to)
{
    auto* source = isNone(from) ? nullptr : dynamic_cast<lab::script::DeviceObject*>(atomToScriptObject(from));
    auto* target = isNone(to) ? nullptr : dynamic_cast<lab::script::DeviceObject*>(atomToScriptObject(to));
    if (!source || !target || !source->device || !target->device)
        return -1;
    const auto& links = source->device->links();
    for (size_t i = 0; i < links.size(); ++i) {
        if (links[i] == target->device)
            return double(i);
    }
    return -1;
}

void unlinkModel(const Ops& ops, Atom from, Atom to)
{
    Atom model = ops.get(from, "cDv");
    double position = linkPosition(model, ops.get(to, "cDv"));
    if (position >= 0)
        ops.call(model, "cDisLink", { ops.number(position) });
}

// --- Transfers of matter

bool isFluid(const Ops& ops, Atom matter)
{
    double state = ops.num(matter, "cState");
    return state == 2 || state == 4;
}

// The first matter of a name in a stack, or null.
Atom matterNamed(const Ops& ops, Atom stack, const std::string& name)
{
    for (Atom m : bench::Each { arrayOf(stack) }) {
        if (!isNone(m) && ops.text(m, "cName") == name)
            return m;
    }
    return nullObjectAtom;
}

// Moves a mass of a matter into a group: it joins matter of the same name there, at the
// mixed temperature, or becomes new matter of the group's domain.
void moveInto(const Ops& ops, Atom from, double mass, Atom group, bool joinSameName)
{
    ops.setNum(from, "cMass", ops.num(from, "cMass") - mass);
    std::string name = ops.text(from, "cName");
    double temp = ops.num(from, "cTemp");
    Atom same = joinSameName ? matterNamed(ops, ops.get(group, "cStack"), name) : nullObjectAtom;
    if (!isNone(same)) {
        double held = ops.num(same, "cMass");
        ops.setNum(same, "cTemp", lab::mixedTemperature(ops.num(same, "cTemp"), held, temp, mass));
        ops.setNum(same, "cMass", held + mass);
        return;
    }
    Atom domain = ops.get(group, "cFather");
    Atom key = ops.call(domain, "cCreatMatter", { ops.str(name), ops.number(mass), ops.number(temp) });
    Atom made = ops.at(ops.get(domain, "cCore"), textOf(key, ops.env));
    ops.call(group, "cAddSub", { made, ops.number(1) });
}

} // namespace

// --- iTube

Atom iTube_iinit(ScriptObject* receiver, Atom model, Atom lab, Atom name, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iDvId1", undefinedAtom);
    ops.field(self, "iDvId2", ops.number(kNaN));
    for (const char* name : { "iDv1", "iDv2", "leakToObj" })
        ops.field(self, name, nullObjectAtom);
    iBase_iinit(receiver, env);
    ops.call(self, "addFrameScript", { ops.number(0), ops.get(self, "frame1") });
    takeItemFields(ops, self, model, lab, name);
    iTube_iInit(receiver, env);
    ops.field(self, "iIsIgn", falseAtom);
    ops.setFlag(self, "visible", false);
    Atom first = ops.get(self, "d1");
    Atom second = ops.get(self, "d2");
    ops.setNum(second, "height", 100);
    ops.setNum(first, "height", 100);
    Atom marker = ops.get(self, "movDes");
    ops.setFlag(marker, "mouseEnabled", false);
    ops.setFlag(marker, "mouseChildren", false);
    ops.setFlag(first, "visible", false);
    ops.setFlag(second, "visible", false);
    // The tube is not on the display list yet: the controller is found from the bench.
    double count = bench::nextOfType(ops, ops.controller(lab), ops.text(self, "iType"));
    ops.field(self, "iUID", ops.str("Tube" + textOf(ops.number(count), env)));
    return undefinedAtom;
}

Atom iTube_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iTube_iLinkUp(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom box = ops.get(ops.get(self, "iLabs"), "iBox");
    iTube_iLinkTo1(receiver, ops.at(box, ops.text(self, "iDvNm1")), env);
    Atom second = ops.get(self, "iDvNm2");
    if (isNone(second))
        return undefinedAtom;
    iTube_iLinkTo2(receiver, ops.at(box, textOf(second, env)), env);
    ops.gotoAndStop(ops.get(self, "movDes"), ops.number(1));
    return undefinedAtom;
}

// A touch on the waiting tube picks up its free end; a touch anywhere else cancels the tube.
Atom iTube_dolink(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom stage = ops.stageOf(self);
    Atom lab = ops.get(self, "iLabs");
    bool hit = !isNone(stage)
        && ops.truthy(ops.call(self, "hitTestPoint", { ops.get(stage, "mouseX"), ops.get(stage, "mouseY"), falseAtom }));
    if (!hit) {
        ops.setNum(lab, "iDoLink", 0);
        return iTube_iDelete(receiver, true, env);
    }
    ops.field(self, "iLinking", trueAtom);
    ops.setNum(lab, "iDoLink", 2);
    ops.set(lab, "iTheLink", self);
    ops.call(ops.get(self, "movDes"), "gotoAndPlay", { ops.number(14) });
    listenOnStage(ops, self, "mouseUp", "stoplink", true);
    return undefinedAtom;
}

// The free end let go away from any vessel: it goes back beside the first end.
Atom iTube_stoplink(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iLinking", falseAtom);
    ops.call(ops.get(self, "movDes"), "gotoAndPlay", { ops.number(1) });
    iTube_private_initTube(receiver, env);
    ops.setNum(ops.get(self, "iLabs"), "iDoLink", 0);
    listenOnStage(ops, self, "mouseUp", "stoplink", false);
    return undefinedAtom;
}

Atom iTube_iLinkTo1(ScriptObject* receiver, Atom dev, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(dev, "iSetLid", { trueAtom });
    listenOnStage(ops, self, "mouseDown", "dolink", true);
    ops.field(self, "iDv1", dev);
    ops.setFlag(self, "visible", true);
    ops.call(ops.controller(self), "iDoDark", { falseAtom });
    iTube_private_initTube(receiver, env);
    ops.call(ops.get(self, "iLabs"), "iSortDepth");
    return undefinedAtom;
}

// The tube with only its first end attached: the free end rests 100 to its right.
Atom iTube_private_initTube(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setFlag(ops.get(self, "d2"), "visible", true);
    double r = displayScale(ops);
    TubeLayout layout;
    layout.r = r;
    layout.d1 = endAt(ops, self, ops.get(self, "iDv1"), r);
    layout.d2 = { layout.d1.x + 100 * r, layout.d1.y + 1 };
    ops.setNum(ops.child(self, { "d3", "d" }), "height", 100);
    layOut(ops, self, layout);
    return undefinedAtom;
}

Atom iTube_iLinkTo2(ScriptObject* receiver, Atom dev, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setFlag(ops.get(self, "d2"), "visible", false);
    ops.call(dev, "iSetLid", { trueAtom });
    listenOnStage(ops, self, "mouseUp", "stoplink", false);
    ops.field(self, "iDv2", dev);
    Atom first = ops.get(ops.get(self, "iDv1"), "cDv");
    Atom second = ops.get(dev, "cDv");
    ops.field(self, "iDvId1", ops.call(first, "cLink", { second }));
    ops.field(self, "iDvId2", ops.number(coreOf(env)->atomToNumber(ops.call(second, "cLink", { first }))));
    Atom lab = ops.get(self, "iLabs");
    ops.playSound(lab, "inmIr", 1, kNaN);
    ops.call(lab, "iSortDepth");
    listenOnStage(ops, self, "mouseDown", "dolink", false);
    return undefinedAtom;
}

// Each frame while the free end is dragged or the tube is linked: both ends follow.
Atom iTube_private_iProgLink(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom first = ops.get(self, "iDv1");
    if (isNone(first))
        return undefinedAtom;
    double r = displayScale(ops);
    TubeLayout layout;
    layout.r = r;
    layout.d1 = endAt(ops, self, first, r);
    Atom second = ops.get(self, "iDv2");
    if (!isNone(second)) {
        double glass = ops.num(ops.child(second, { "iD", "Device_1" }), "alpha")
            + ops.num(ops.child(first, { "iD", "Device_1" }), "alpha");
        ops.setNum(self, "alpha", glass * 0.5);
        layout.d2 = endAt(ops, self, second, r);
    } else {
        layout.d2 = { ops.num(self, "mouseX") * r, ops.num(self, "mouseY") * r - 120 };
    }
    ops.setNum(ops.child(self, { "d3", "d" }), "height", lab::tubeLength(layout.d1, layout.d2, r));
    ops.listen(ops.get(self, "btnClose"), "mouseDown", self, "dodelete");
    layOut(ops, self, layout);
    return undefinedAtom;
}

Atom iTube_dodelete(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iTube_iDelete(receiver, true, env);
}

// The close button sits between the ends of the previous frame.
Atom iTube_private_iProgLabel(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom first = ops.get(self, "d1");
    Atom second = ops.get(self, "d2");
    Atom button = ops.get(self, "btnClose");
    ops.setNum(button, "x", (ops.num(first, "x") + ops.num(second, "x")) * 0.5);
    ops.setNum(button, "y", (ops.num(first, "y") + ops.num(second, "y")) * 0.5);
    return undefinedAtom;
}

// Takes the tube off the bench: both stoppers released, the two models' links to each other
// removed. A tube already deleted stays as it is, so its vessels' stopper counts do not fall
// twice.
Atom iTube_iDelete(ScriptObject* receiver, bool, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "iLife"))
        return undefinedAtom;
    Atom first = ops.get(self, "iDv1");
    Atom second = ops.get(self, "iDv2");
    if (!isNone(first))
        ops.call(first, "iSetLid", { falseAtom });
    listenOnStage(ops, self, "mouseDown", "dolink", false);
    listenOnStage(ops, self, "mouseUp", "stoplink", false);
    if (!isNone(first) && !isNone(second)) {
        unlinkModel(ops, first, second);
        ops.call(second, "iSetLid", { falseAtom });
        unlinkModel(ops, second, first);
    }
    ops.field(self, "iLife", falseAtom);
    ops.call(ops.get(self, "iLabs"), "iRemove", { self });
    return undefinedAtom;
}

Atom iTube_iInit(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom iTube_iProg(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "iLife"))
        return undefinedAtom;
    iTube_private_iProgLabel(receiver, env);
    iTube_private_iProgShine(receiver, env);
    Atom first = ops.get(self, "iDv1");
    Atom second = ops.get(self, "iDv2");
    if (!isNone(second) || ops.flag(self, "iLinking"))
        iTube_private_iProgLink(receiver, env);
    if (!isNone(first) && !isNone(second) && (!ops.flag(first, "iLife") || !ops.flag(second, "iLife")))
        iTube_iDelete(receiver, true, env);
    return undefinedAtom;
}

Atom iTube_private_iProgShine(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool shining = ops.get(ops.get(self, "iLabs"), "shineObj") == self;
    return iTube_iShine(receiver, boolAtom(shining), env);
}

Atom iTube_iShine(ScriptObject*, Atom, MethodEnv*) { return undefinedAtom; }
Atom iTube_frame1(ScriptObject*, MethodEnv*) { return undefinedAtom; }

// --- iDropper

Atom iDropper_iinit(ScriptObject* receiver, Atom model, Atom lab, Atom name, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iSign", ops.number(kNaN));
    ops.field(self, "iTapTime", ops.number(5));
    ops.field(self, "iTapMt", ops.number(1));
    ops.field(self, "pre_y", ops.number(kNaN));
    ops.field(self, "leakToObj", undefinedAtom);
    ops.field(self, "act", ops.number(0));
    iBase_iinit(receiver, env);
    ops.field(self, "iName", ops.str(textOf(name, env)));
    ops.field(self, "iSign", ops.number(nextSign(ops, "iDropper")));
    takeItemFields(ops, self, model, lab, name);
    ops.field(self, "iUID", ops.str("Dropper" + textOf(ops.get(self, "iSign"), env)));
    ops.setFlag(ops.get(self, "iShadow"), "mouseEnabled", false);
    ops.setFlag(self, "mouseEnabled", false);
    ops.gotoAndStop(ops.child(self, { "iD", "Ball" }), ops.number(2));
    Atom stop = ops.get(self, "stopAction");
    ops.call(ops.get(self, "iAction"), "addFrameScript", { ops.number(0), stop, ops.number(16), stop });
    return undefinedAtom;
}

Atom iDropper_cinit(ClassClosure* cls, MethodEnv* env)
{
    return startSignCount(cls, env);
}

Atom iDropper_stopAction(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.call(ops.get(receiver->toAtom(), "iAction"), "stop");
    return undefinedAtom;
}

Atom iDropper_iStart(ScriptObject* receiver, Atom target, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setFlag(ops.get(self, "iAction"), "visible", true);
    ops.field(self, "leakToObj", target);
    listenOnStage(ops, self, "touchMove", "ActionMove", true);
    return undefinedAtom;
}

Atom iDropper_iStop(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "leakToObj", nullObjectAtom);
    listenOnStage(ops, self, "touchMove", "ActionMove", false);
    return undefinedAtom;
}

// The squeeze: only the dropper tool's own touch moves the bulb, and not while the take-up or
// the release plays.
Atom iDropper_ActionMove(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.num(event, "touchPointID") != ops.num(ops.controller(self), "iDRTID"))
        return undefinedAtom;
    Atom action = ops.get(self, "iAction");
    bool full = ops.flag(self, "isSucked");
    double frame = ops.num(action, "currentFrame");
    if (full ? frame < 17 : frame > 16)
        return undefinedAtom;
    double dropperY = ops.num(self, "y");
    double stageY = ops.num(event, "stageY");
    ops.field(self, "pre_y", ops.number(full ? dropperY - 40 : dropperY + 30));
    lab::DropperSqueeze squeeze = lab::dropperSqueeze(full, dropperY, stageY);
    using Action = lab::DropperSqueeze::Action;
    switch (squeeze.action) {
    case Action::None:
        return undefinedAtom;
    case Action::Frame:
        ops.field(self, "act", ops.number(full ? squeeze.frame - 17 : squeeze.frame));
        ops.gotoAndStop(action, ops.number(squeeze.frame));
        return undefinedAtom;
    case Action::TakeUp:
    case Action::Release:
        break;
    }
    bool takeUp = squeeze.action == Action::TakeUp;
    ops.call(action, "gotoAndPlay", { ops.number(squeeze.frame) });
    ops.field(self, "isSucked", boolAtom(takeUp));
    ops.field(self, "pre_y", ops.number(stageY));
    if (takeUp)
        iDropper_iTrySuck(receiver, env);
    else
        iDropper_iTryLeak(receiver, env);
    ops.gotoAndStop(ops.child(self, { "iD", "Ball" }), ops.number(takeUp ? 1 : 2));
    return undefinedAtom;
}

namespace {

// The controller's amount display shows the volume of the vessels that have one.
void showAmount(const Ops& ops, Atom dropper, Atom vessel)
{
    static const char* const kMeasured[] = { "Beaker1", "Awl", "Beaker2", "Awl2", "Boiler", "Boiler2" };
    std::string type = ops.text(vessel, "iType");
    bool measured = false;
    for (const char* each : kMeasured)
        measured = measured || type == each;
    if (!measured)
        return;
    Atom amount = ops.get(ops.controller(dropper), "Ams");
    if (ops.num(amount, "iN") == 1)
        return;
    ops.call(amount, "iSet", { vessel });
    ops.call(amount, "iStart", { ops.number(2) });
    ops.call(amount, "iMag");
}

} // namespace

// Takes up 5 mL of every liquid and dissolved substance of the vessel below, never more than
// the vessel holds; what joins matter of its name in the dropper mixes its temperature by mass.
Atom iDropper_iTrySuck(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom vessel = ops.get(self, "leakToObj");
    if (isNone(vessel))
        return undefinedAtom;
    showAmount(ops, self, vessel);
    ops.report(ops.get(self, "iLabs"), "SUCK", { ops.get(vessel, "iUID") });
    Atom own = ops.get(ops.get(self, "cDv"), "cMt");
    double volume = ops.num(self, "iTapTime");
    for (Atom s : bench::Each { arrayOf(ops.child(vessel, { "cDv", "cMt", "cStack" })) }) {
        if (isNone(s) || !isFluid(ops, s))
            continue;
        double mass = lab::transferableMass(volume * ops.num(s, "cDensity"), ops.num(s, "cMass"));
        if (mass > 0)
            moveInto(ops, s, mass, own, true);
    }
    return undefinedAtom;
}

// Releases 5 mL of every liquid and dissolved substance the dropper holds into the container
// below, never more than it holds.
Atom iDropper_iTryLeak(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom vessel = ops.get(self, "leakToObj");
    if (isNone(vessel))
        return undefinedAtom;
    showAmount(ops, self, vessel);
    if (!ops.is(vessel, "iGenr", "Container"))
        return undefinedAtom;
    Atom target = ops.child(vessel, { "cDv", "cMt" });
    double volume = ops.num(self, "iTapTime");
    bool told = false;
    for (Atom s : bench::Each { arrayOf(ops.child(self, { "cDv", "cMt", "cStack" })) }) {
        if (isNone(s) || !(ops.num(s, "cMass") > 0) || !isFluid(ops, s))
            continue;
        if (!told) {
            Atom lab = ops.get(self, "iLabs");
            ops.playSound(lab, "inmTap", 1, kNaN);
            ops.report(lab, "LEAK", { ops.get(vessel, "iUID") });
            told = true;
        }
        moveInto(ops, s, lab::transferableMass(volume * ops.num(s, "cDensity"), ops.num(s, "cMass")), target, true);
    }
    return undefinedAtom;
}

// A dropper made as a bench item has no update of its own.
Atom iDropper_iProg(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom iDropper_iDelete(ScriptObject* receiver, bool, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "iLife"))
        return undefinedAtom;
    iDropper_iStop(receiver, env);
    Atom parent = ops.get(self, "parent");
    if (!isNone(parent))
        ops.call(parent, "removeChild", { self });
    ops.field(self, "iLife", falseAtom);
    return undefinedAtom;
}

// --- iSpoon

Atom iSpoon_iinit(ScriptObject* receiver, Atom model, Atom lab, Atom name, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iTapMt", ops.number(1));
    ops.field(self, "iSign", ops.number(kNaN));
    iBase_iinit(receiver, env);
    ops.field(self, "iName", ops.str(textOf(name, env)));
    ops.field(self, "iSign", ops.number(nextSign(ops, "iSpoon")));
    takeItemFields(ops, self, model, lab, name);
    ops.field(self, "iUID", ops.str("Spoon" + textOf(ops.get(self, "iSign"), env)));
    Atom label = ops.make("iLabel", { self });
    ops.field(self, "iLb", label);
    ops.setNum(label, "y", -160);
    ops.setNum(label, "x", -55);
    ops.call(self, "addChild", { label });
    ops.setFlag(self, "buttonMode", true);
    iSpoon_iInit(receiver, env);
    ops.field(self, "iTapTime", ops.number(0));
    ops.field(self, "iTapMt", ops.number(1));
    ops.setFlag(ops.get(self, "TB"), "visible", false);
    return undefinedAtom;
}

Atom iSpoon_cinit(ClassClosure* cls, MethodEnv* env)
{
    return startSignCount(cls, env);
}

Atom iSpoon_iInit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom multitouch = definitionOf("glimt.ui.Multitouch", env);
    ops.set(multitouch, "inputMode", ops.get(definitionOf("glimt.ui.MultitouchInputMode", env), "GESTURE"));
    ops.listen(self, "gestureRotate", self, "iRotate");
    Atom handle = ops.get(self, "Btn");
    ops.listen(handle, "mouseDown", self, "iGoStep");
    ops.listen(handle, "mouseUp", self, "iDoStep");
    return undefinedAtom;
}

Atom iSpoon_iProg(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "iLife"))
        return undefinedAtom;
    bool shown = ops.flag(ops.get(self, "iLabs"), "iShowDevice");
    if (ops.flag(self, "visible") != shown)
        ops.setFlag(self, "visible", shown);
    ops.call(ops.own(self, "iLb"), "iProg");
    iSpoon_private_iProgLabel(receiver, env);
    return iSpoon_private_iProgTB(receiver, env);
}

namespace {

double heldVolume(const Ops& ops, Atom spoon)
{
    return coreOf(ops.env)->atomToNumber(ops.call(ops.child(spoon, { "cDv", "cMt" }), "cGetTotalMVol"));
}

} // namespace

// The content display shows while the spoon holds anything that is not a gas.
Atom iSpoon_private_iProgTB(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom display = ops.get(self, "TB");
    double volume = heldVolume(ops, self);
    if (!ops.flag(display, "visible") && volume > 0)
        ops.setFlag(display, "visible", true);
    if (ops.flag(display, "visible") && volume <= 0)
        ops.setFlag(display, "visible", false);
    return undefinedAtom;
}

Atom iSpoon_private_iProgLabel(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom iSpoon_iGoStep(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iSpoon_iDrag(receiver, env);
}

Atom iSpoon_iDoStep(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iSpoon_iStopDrag(receiver, env);
}

Atom iSpoon_startDrag_Press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iSpoon_iDrag(receiver, env);
}

Atom iSpoon_stopDrag_Release(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iSpoon_iStopDrag(receiver, env);
}

Atom iSpoon_iDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "startDrag", { falseAtom });
    ops.setFlag(ops.get(self, "iLabs"), "iDrag", true);
    return undefinedAtom;
}

// A turn scoops or pours by its angle; the gesture's start ends a drag first, which takes a
// spoon let go off the desk away, and a spoon taken away moves nothing more.
Atom iSpoon_iRotate(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.is(event, "phase", "begin"))
        iSpoon_iStopDrag(receiver, env);
    if (!ops.flag(self, "iLife"))
        return undefinedAtom;
    double step = ops.num(event, "rotation");
    Atom art = ops.get(self, "iD");
    ops.setNum(art, "rotation", lab::spoonArtRotation(ops.num(art, "rotation"), step));
    double volume = heldVolume(ops, self);
    ops.setNum(ops.child(self, { "TB", "TV" }), "height", volume / 5 * 180);
    lab::SpoonTurn turn = lab::spoonTurn(step, volume);
    if (turn.action == lab::SpoonTurn::Action::None)
        return undefinedAtom;
    ops.field(self, "iTapTime", ops.number(turn.amount));
    if (turn.action == lab::SpoonTurn::Action::Scoop)
        return iSpoon_iTrySuck(receiver, env);
    return iSpoon_iTryLeak(receiver, env);
}

// Let go on the desk the spoon stays; anywhere else it leaves the bench with its model.
Atom iSpoon_iStopDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    ops.call(lab, "iSortDepth");
    ops.call(self, "stopDrag");
    ops.field(self, "iFirst", trueAtom);
    ops.setFlag(lab, "iDrag", false);
    if (ops.truthy(ops.call(lab, "iHitDsk", { self })))
        return undefinedAtom;
    return iSpoon_iDelete(receiver, true, env);
}

Atom iSpoon_iDelete(ScriptObject* receiver, bool, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "iLife"))
        return undefinedAtom;
    Atom model = ops.get(self, "cDv");
    ops.call(ops.child(model, { "cMt", "cFather" }), "cRemove2", { ops.get(model, "cName") });
    ops.call(ops.get(self, "iLabs"), "iRemove", { self });
    ops.field(self, "iLife", falseAtom);
    return undefinedAtom;
}

namespace {

bool tipOver(const Ops& ops, Atom spoon, Atom item)
{
    Atom art = ops.get(item, "iD");
    Atom area = isNone(art) ? undefinedAtom : ops.get(art, "iHitObj");
    return !isNone(area) && ops.truthy(ops.call(area, "hitTestObject", { ops.get(spoon, "TapHit") }));
}

} // namespace

// Scoops the turn's amount of every solid of the first container under the tip, never more
// of each than the container holds.
Atom iSpoon_iTrySuck(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom own = ops.child(self, { "cDv", "cMt" });
    double amount = ops.ownNum(self, "iTapTime");
    for (Atom e : bench::tableItems(ops, ops.get(self, "iLabs"))) {
        if (isNone(e) || !ops.flag(e, "iLife") || !ops.is(e, "iGenr", "Container") || !tipOver(ops, self, e))
            continue;
        for (Atom s : bench::Each { arrayOf(ops.child(e, { "cDv", "cMt", "cStack" })) }) {
            if (isNone(s) || ops.num(s, "cState") != 1)
                continue;
            double mass = lab::transferableMass(amount, ops.num(s, "cMass"));
            if (mass > 0)
                moveInto(ops, s, mass, own, false);
        }
        break;
    }
    return undefinedAtom;
}

Atom iSpoon_iSpread(ScriptObject*, Atom, Atom, Atom, MethodEnv*) { return undefinedAtom; }

// Pours the turn's share of everything the spoon holds into each vessel under its tip, each
// from what is left; with none under it the share is spilled.
Atom iSpoon_iTryLeak(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double share = std::min(ops.ownNum(self, "iTapTime"), 1.0);
    ArrayObject* held = arrayOf(ops.child(self, { "cDv", "cMt", "cStack" }));
    bool poured = false;
    for (Atom e : bench::tableItems(ops, ops.get(self, "iLabs"))) {
        if (isNone(e) || !ops.flag(e, "iLife"))
            continue;
        std::string type = ops.text(e, "iType");
        if (type == "SteelStand" || type == "Spoon" || type == "Dropper" || type == "Heater")
            continue;
        Atom model = ops.get(e, "cDv");
        Atom group = isNone(model) ? undefinedAtom : ops.get(model, "cMt");
        if (isNone(group) || !tipOver(ops, self, e))
            continue;
        poured = true;
        for (Atom s : bench::Each { held }) {
            double mass = isNone(s) ? 0 : share * ops.num(s, "cMass");
            if (mass > 0)
                moveInto(ops, s, mass, group, false);
        }
    }
    if (poured)
        return undefinedAtom;
    for (Atom s : bench::Each { held }) {
        if (isNone(s))
            continue;
        double mass = share * ops.num(s, "cMass");
        if (!(mass > 0))
            continue;
        ops.setNum(s, "cMass", ops.num(s, "cMass") - mass);
        iSpoon_iSpread(receiver, ops.number(mass), ops.get(s, "cColor"), ops.get(s, "cState"), env);
    }
    return undefinedAtom;
}

} // namespace pondrak::labblock
