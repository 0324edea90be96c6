// The compiled methods of the pour dragger iDragger and the amount indicator iAms: the dragger
// carries a shelf bottle to a vessel, tilts over it and reads the amount from the finger's
// height (model/PourAmount); the indicator follows a vessel's total volume while something is
// added to it.

#include "app/Interface/BenchSupport.h"

#include "api/display/EventSystem.h"
#include "app/CoreScript/model/ChemicalDatabase.h"
#include "app/Interface/model/PourAmount.h"
#include "player/script/PlayerAvmCore.h"

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

// --- The amount indicator.

// The layout clips of the pour's look rest on their two layouts: frame 1 (small) and frame 6
// (wide); played from either, they run to the other one (frame 10 runs on to 1).
void restAmountLayouts(const Ops& ops, Atom indicator)
{
    for (const char* name : { "backs", "txtGroup" }) {
        Atom clip = ops.get(indicator, name);
        if (isNullOrUndefined(clip))
            continue;
        // Reading the method as a property gives a function bound to this clip, so it can serve as
        // a frame script without a listener of the indicator.
        Atom stop = ops.get(clip, "stop");
        // addFrameScript counts frames from 0, while gotoAndStop and currentFrame count from 1:
        // the indices 0 and 5 are frames 1 and 6.
        ops.call(clip, "addFrameScript", { ops.number(0), stop, ops.number(5), stop });
        ops.call(clip, "stop");
    }
}

} // namespace

// The base constructor runs first because it attaches the symbol's children, and restAmountLayouts
// looks up two of them by name.
Atom iAms_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iIsDraw", falseAtom);
    ops.field(self, "iN", ops.number(0));
    ops.field(self, "iTime", ops.number(0));
    ops.field(self, "iDv", nullObjectAtom);
    ops.call(self, "addFrameScript", { ops.number(0), ops.listener(self, "frame1") });
    ops.call(self, "stop");
    restAmountLayouts(ops, self);
    return undefinedAtom;
}

Atom iAms_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Binds the indicator to a vessel's view. This must come before iMag, whose frame handler reads
// iDv. The x set here stays during that run; domag renews y alone.
Atom iAms_iSet(ScriptObject* receiver, Atom view, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iDv", view);
    ops.set(self, "x", ops.get(view, "x"));
    ops.set(self, "y", ops.get(view, "y"));
    return undefinedAtom;
}

// Shows the indicator at frame n but starts no frame listener. During a drag the texts come from
// iDragger_private_iDo; the running volume needs iMag as well.
Atom iAms_iStart(ScriptObject* receiver, double n, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iN", ops.number(n));
    ops.setFlag(self, "visible", true);
    ops.gotoAndStop(self, ops.number(n));
    return undefinedAtom;
}

// The count restarts here because iClose leaves iTime as it is: a run closed half way would
// otherwise shorten the next one.
Atom iAms_iMag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iTime", ops.number(0));
    ops.listen(self, "enterFrame", self, "domag");
    return undefinedAtom;
}

Atom iAms_domag(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom view = ops.own(self, "iDv");
    double volume = coreOf(env)->atomToNumber(ops.call(ops.child(view, { "cDv", "cMt" }), "cGetTotalMVol"));
    ops.setText(ops.get(self, "txtAmount"), "text", lab::numberText(lab::shownVolume(volume)));
    ops.setText(ops.get(self, "txtAmount1"), "text", "mL");
    // y grows downwards, so subtracting the view's iHt lifts the indicator: a view at y 300 with
    // iHt 40 puts it at 260.
    ops.setNum(self, "y", ops.num(view, "y") - ops.num(view, "iHt"));
    double time = ops.ownNum(self, "iTime") + 1;
    ops.field(self, "iTime", ops.number(time));
    // The test comes after the increment and is strict, so with a limit of N frames the call N + 1
    // closes the indicator.
    if (time > lab::kAmountIndicatorFrames) {
        ops.field(self, "iTime", ops.number(0));
        ops.call(self, "iClose");
    }
    return undefinedAtom;
}

// Ends a run of domag, but is also called by the dragger after a plain iStart, when no frame
// listener was added; the removal has to tolerate that. The bound view in iDv is kept.
Atom iAms_iClose(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setFlag(self, "visible", false);
    ops.unlisten(self, "enterFrame", self, "domag");
    ops.field(self, "iN", ops.number(0));
    return undefinedAtom;
}

Atom iAms_iMagn(ScriptObject*, MethodEnv*) { return undefinedAtom; }

// Script of frame 1, registered in the constructor, which holds the clip whenever the playhead
// comes back there.
Atom iAms_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// --- The pour dragger.

namespace {

Atom dragRoot(const Ops& ops, Atom self)
{
    return ops.get(self, "root");
}

Atom dragBench(const Ops& ops, Atom self)
{
    return ops.get(dragRoot(ops, self), "myLab");
}

// NaN from the constructor until iSet stores the bottle's state. The callers use it both as a
// number for frames and to choose a pose.
double dragState(const Ops& ops, Atom self)
{
    return ops.ownNum(self, "iType");
}

// Reads the fields db and nm, so iSet has to store both before it asks. A result that is not text
// counts as not organic, and the comparison is case-sensitive.
bool dragOrganic(const Ops& ops, Atom self)
{
    Atom found = ops.call(ops.own(self, "db"), "cLoad", { ops.own(self, "nm"), ops.str("tp") });
    return isText(found) && textOf(found, ops.env) == "Organic";
}

// The pose, unlike the bare state, takes account of organic bottles. iGo, iGoBack and iStopDrag
// all derive their segment from it, so they stay in the same part of the timeline.
double dragPose(const Ops& ops, Atom self)
{
    return lab::pourPose(dragState(ops, self), dragOrganic(ops, self));
}

// The layer is a child of the vessel, not of the dragger, so hiding the dragger does not hide it.
// iGo shows it, and iGo, iGoBack and iStopDrag switch it off.
Atom previewLayer(const Ops& ops, Atom target)
{
    return ops.child(target, { "iD", "PreSub" });
}

// The stage is the source because iSet turns off the dragger's own mouse input, and because moves
// and releases must arrive wherever the pointer is.
void dragListen(const Ops& ops, Atom self, const char* type, const char* method, bool on)
{
    Atom stage = ops.stageOf(self);
    if (on)
        ops.listen(stage, type, self, method);
    else
        ops.unlisten(stage, type, self, method);
}

// The look of the bottle for its pose: its sample tinted in the shelf bottle's colour and its
// label. State 0 has no look of its own.
Atom chooseDragLook(const Ops& ops, Atom self, Atom element, double state, bool organic, Atom label, double labelOffset)
{
    // Organic bottles are handled before the state is looked at: the look rests on frame 4 and the
    // state picks the frame of its parts. For state 2 the dragger goes to segment 4, the look to
    // frame 4 and PsCol, texture and light to frame 2. The jump comes first, as a timeline child
    // can be read only on frames that hold it.
    if (organic) {
        ops.gotoAndStop(self, ops.number(lab::pourSegmentStart(4)));
        Atom look = ops.get(self, "iInner4");
        ops.gotoAndStop(look, ops.number(4));
        for (const char* part : { "PsCol", "texture", "light" })
            ops.gotoAndStop(ops.get(look, part), ops.number(state));
        Atom field = ops.child(look, { "movText2", "txtName" });
        ops.set(field, "htmlText", label);
        // The one look that applies labelOffset; the others leave the field where the symbol has
        // it.
        ops.setNum(field, "y", labelOffset);
        return look;
    }
    // The two states share their steps but not their child names: state 1 has SubPt and a label
    // inside movText, state 2 has SubPtn and the label directly in the look.
    if (state == 1 || state == 2) {
        Atom look = ops.get(self, state == 1 ? "iInner1" : "iInner2");
        Atom sample = ops.get(look, "PsCol");
        ops.gotoAndStop(look, ops.number(state));
        ops.gotoAndStop(sample, ops.number(state));
        // Copies the frame on which the shelf bottle's own SubPt stands, so the dragged sample
        // shows the same one. Both sides count from 1, so no shift is needed.
        ops.gotoAndStop(ops.get(sample, state == 1 ? "SubPt" : "SubPtn"), ops.get(ops.get(element, "SubPt"), "currentFrame"));
        Atom field = state == 1 ? ops.child(look, { "movText", "txtName" }) : ops.get(look, "txtName");
        ops.set(field, "htmlText", label);
        return look;
    }
    if (state == 3) {
        Atom look = ops.get(self, "iInner3");
        ops.gotoAndStop(look, ops.number(3));
        ops.gotoAndStop(ops.get(look, "PsCol"), ops.number(3));
        ops.set(ops.get(look, "txtName"), "htmlText", label);
        return look;
    }
    // Reached by a bottle that is not organic and whose state is none of 1, 2 and 3. iSet then
    // skips the tint.
    return nullObjectAtom;
}

void takeBottleColour(const Ops& ops, Atom clip, Atom element)
{
    // The whole colorTransform is handed over, its alpha part included, so a caller that wants
    // another alpha on the same clip must set it afterwards.
    Atom patch = ops.get(element, "iColorPan");
    ops.set(ops.get(clip, "transform"), "colorTransform", ops.get(ops.get(patch, "transform"), "colorTransform"));
}

// Where the dragger stands while it pours into the target.
void standOverTarget(const Ops& ops, Atom self, Atom target)
{
    ops.setNum(self, "x", ops.num(target, "x") + lab::kPourPoseDx);
    ops.setNum(self, "y", ops.num(target, "y") + lab::kPourPoseDy);
}

} // namespace

Atom iDragger_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iHasSnap", falseAtom);
    ops.field(self, "M", ops.number(bench::kNaN));
    ops.field(self, "iType", ops.number(bench::kNaN));
    ops.field(self, "tapy", ops.number(0));
    ops.field(self, "iHt", ops.number(0));
    Atom stop = ops.listener(self, "frameStop");
    Atom hide = ops.listener(self, "frameHide");
    ops.call(self, "addFrameScript", { ops.number(0), stop });
    // Two scripts for each of the four poses: one holds the clip at the wait frame, the other
    // hides it at the end of the segment. The - 1 turns a frame number into the index
    // addFrameScript expects: if start plus offset is 30, the script goes to index 29.
    for (double pose = 1; pose <= 4; ++pose) {
        double start = lab::pourSegmentStart(pose);
        ops.call(self, "addFrameScript",
            { ops.number(start + lab::kPourWaitOffset - 1), stop, ops.number(start + lab::kPourEndOffset - 1), hide });
    }
    ops.call(self, "stop");
    ops.setFlag(self, "visible", false);
    return undefinedAtom;
}

Atom iDragger_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Prepares the dragger for one bottle and has to run before iDrag, which reads the field e set
// here. The fields e, db and nm are stored first because dragOrganic depends on the last two, and
// the organic answer then decides both label size and look.
Atom iDragger_iSet(ScriptObject* receiver, ScriptObject* bottle, ScriptObject* databaseObject, MethodEnv* env)
{
    Ops ops(env);
    AvmCore* core = coreOf(env);
    Atom self = receiver->toAtom();
    Atom element = bottle ? bottle->toAtom() : nullObjectAtom;
    Atom database = databaseObject ? databaseObject->toAtom() : nullObjectAtom;
    ops.field(self, "e", element);
    ops.field(self, "db", database);
    Atom name = core->atomToString(ops.get(element, "iNm"))->toAtom();
    ops.field(self, "nm", name);
    bool organic = dragOrganic(ops, self);
    double sizeDelta = organic ? -3 : 0;

    Atom label;
    double labelOffset = 0;
    // A null answer from iSb selects the database's htmlnm text, adjusted by sizeDelta. Otherwise
    // the label is built from iSb's text at a size from iSbs: a size of 2 gives font size 70 and
    // an offset of -20.
    if (isNullOrUndefined(ops.call(database, "iSb", { name }))) {
        Atom html = core->atomToString(ops.call(database, "cLoad", { name, ops.str("htmlnm") }))->toAtom();
        label = callMethod(blockClass("CGN", env), "Ch2", env, { html, ops.number(sizeDelta) });
    } else {
        double size = core->atomToNumber(ops.call(database, "iSbs", { name }));
        std::string glyph = textOf(core->atomToString(ops.call(database, "iSb", { name }))->toAtom(), env);
        label = ops.str("<font size='" + lab::numberText(size * 35) + "'>" + glyph + "</font>");
        labelOffset = -(size * 10);
    }

    double state = core->atomToNumber(ops.get(element, "iSt"));
    ops.field(self, "iType", ops.number(state));
    // The way to the segment passes the empty rest frame, so that the look is made afresh,
    // its named children with it: the player's jump back from a later segment keeps the clip
    // it finds at a depth and leaves a clip it makes again without its children.
    ops.gotoAndStop(self, ops.number(1));
    // This uses the bare state, not the pose; for an organic bottle chooseDragLook then moves on
    // to segment 4.
    ops.gotoAndStop(self, ops.number(lab::pourSegmentStart(state)));
    Atom look = chooseDragLook(ops, self, element, state, organic, label, labelOffset);

    // Both tests are needed: an organic bottle in state 0 does have a look, and a state above 3
    // that is not organic has none.
    if (state != 0 && !isNullOrUndefined(look)) {
        Atom sample = ops.get(look, "PsCol");
        // The tint goes to the patch inside the sample, while the alpha goes to the sample as a
        // whole.
        takeBottleColour(ops, ops.get(sample, "iColorPan"), element);
        ops.set(sample, "alpha", ops.get(ops.get(element, "iColorPan"), "alpha"));
    }
    // The clip travels at the pointer. With mouse input off for it and its children, mouse events
    // go to what lies beneath.
    ops.setFlag(self, "mouseEnabled", false);
    ops.setFlag(self, "mouseChildren", false);
    // The release is listened for from here on, not from iDrag, so letting go between the two
    // calls still ends in iStopDrag.
    dragListen(ops, self, "mouseUp", "cancel", true);
    return undefinedAtom;
}

// The shelf bottle is hidden while its copy travels; iStopDrag shows it again. The argument true
// locks the clip's origin to the pointer.
Atom iDragger_iDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setFlag(ops.own(self, "e"), "visible", false);
    ops.setFlag(self, "visible", true);
    ops.call(self, "startDrag", { trueAtom });
    dragListen(ops, self, "mouseMove", "domove", true);
    return undefinedAtom;
}

// Runs on stage moves. A vessel under the dragger goes to iGo even when it is already the target,
// since iGo then refreshes the amount. With no vessel, iGoBack runs if one was held; otherwise
// startDrag alone moves the clip.
Atom iDragger_domove(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom target = ops.call(dragBench(ops, self), "iHitTap", { self });
    if (!isNullOrUndefined(target))
        ops.call(self, "iGo", { target });
    else if (!isNullOrUndefined(ops.own(self, "iHasObj")))
        ops.call(self, "iGoBack");
    return undefinedAtom;
}

// Takes a vessel as the pour target. It does nothing while the controller's iTap is off, which is
// how iStopDrag leaves it.
Atom iDragger_iGo(ScriptObject* receiver, Atom target, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom pan = ops.controller(self);
    if (!ops.flag(pan, "iTap"))
        return undefinedAtom;
    Atom current = ops.own(self, "iHasObj");
    // Same vessel as before: just read the amount. With isSnap on, tdo does that reading for the
    // same mouse move, so it is not done twice.
    if (coreOf(env)->equals(target, current) == trueAtom) {
        if (!ops.flag(pan, "isSnap"))
            iDragger_private_iDo(receiver, env);
        return undefinedAtom;
    }
    Atom amount = ops.get(pan, "Ams");
    // The pointer can pass from one vessel straight to another without iGoBack, so the old
    // vessel's layer is hidden here, before iHasObj is overwritten.
    if (!isNullOrUndefined(current)) {
        ops.setFlag(previewLayer(ops, current), "visible", false);
        ops.call(amount, "iClose");
    }
    // Plays from the start of the segment until the frameStop script at its wait frame holds the
    // clip.
    ops.call(self, "gotoAndPlay", { ops.number(lab::pourSegmentStart(dragPose(ops, self))) });
    ops.field(self, "iHasObj", target);
    if (isNullOrUndefined(target))
        return undefinedAtom;
    standOverTarget(ops, self, target);
    // From here the dragger stays over the vessel and the pointer's height sets the amount;
    // iGoBack starts the drag again.
    ops.call(self, "stopDrag");
    Atom preview = previewLayer(ops, target);
    ops.setFlag(preview, "visible", true);
    // States count from 0 and frames from 1, so state 2 shows frame 3.
    ops.gotoAndStop(preview, ops.number(dragState(ops, self) + 1));
    // Placed first and shown second, so the indicator does not appear at its last position.
    ops.call(amount, "iSet", { target });
    ops.call(amount, "iStart", { ops.number(1) });
    dragListen(ops, self, "mouseMove", "tdo", true);
    return undefinedAtom;
}

// Undoes iGo when the pointer leaves the vessel. It needs iHasObj to be set, as domove makes sure,
// and clears it only after the preview layer has been reached through it.
Atom iDragger_iGoBack(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom pan = ops.controller(self);
    if (!ops.flag(pan, "iTap"))
        return undefinedAtom;
    ops.setFlag(previewLayer(ops, ops.own(self, "iHasObj")), "visible", false);
    ops.call(ops.get(pan, "Ams"), "iClose");
    ops.field(self, "iHasObj", nullObjectAtom);
    ops.gotoAndStop(self, ops.number(lab::pourSegmentStart(dragPose(ops, self))));
    ops.call(self, "startDrag", { trueAtom });
    return undefinedAtom;
}

Atom iDragger_tdo(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // iGoBack leaves this listener on the stage, so moves without a target arrive here and must be
    // ignored.
    if (isNullOrUndefined(ops.own(self, "iHasObj")))
        return undefinedAtom;
    if (ops.flag(ops.controller(self), "isSnap")) {
        ops.field(self, "iHasSnap", trueAtom);
        iDragger_private_iDo(receiver, env);
    } else if (ops.ownFlag(self, "iHasSnap")) {
        // iHasSnap records that an earlier move was read with isSnap on. When isSnap goes off the
        // target is forgotten once, so iGo treats the same vessel as a new one.
        ops.field(self, "iHasObj", nullObjectAtom);
        ops.field(self, "iHasSnap", falseAtom);
    }
    return undefinedAtom;
}

double iDragger_private_getFrame(ScriptObject*, double t, MethodEnv*)
{
    return lab::pourSegmentStart(t);
}

double iDragger_private_iPrecise(ScriptObject*, double x, MethodEnv*)
{
    return lab::preciseAmount(x);
}

// The amount from the finger's height over the target: the display's texts and place, the
// mass to pour and the preview layer inside the vessel.
Atom iDragger_private_iDo(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    AvmCore* core = coreOf(env);
    Atom self = receiver->toAtom();
    Atom target = ops.own(self, "iHasObj");
    double fingerY = ops.num(ops.stageOf(self), "mouseY");
    // For a zoomed vessel iHt keeps its last value, so the finger's height no longer changes the
    // amount, though the display still follows the finger.
    if (!ops.flag(target, "iZoomed"))
        ops.field(self, "iHt", ops.number(lab::fingerRaise(ops.num(target, "y"), fingerY)));
    double height = ops.num(ops.child(target, { "iD", "Device_3" }), "height");
    double capacity = core->atomToNumber(ops.child(target, { "cDv", "cVol" }));
    double amount = lab::preciseAmount(lab::pourSliderValue(ops.ownNum(self, "iHt"), height));

    Atom database = ops.get(dragRoot(ops, self), "myDb");
    Atom name = ops.get(ops.own(self, "e"), "iNm");
    // A value the database returns as undefined becomes NaN here, and null becomes 0; pourReading
    // receives either as it is.
    double density = core->atomToNumber(ops.call(database, "cLoad", { name, ops.str("cDensity") }));
    double molarMass = core->atomToNumber(ops.call(database, "cLoad", { name, ops.str("mm") }));
    lab::PourReading reading = lab::pourReading(
        dragState(ops, self), amount, { height, capacity, ops.is(target, "iType", "Watch") }, density, molarMass);

    Atom display = ops.get(ops.controller(self), "Ams");
    Atom group = ops.get(display, "txtGroup");
    ops.setText(ops.child(group, { "txt1", "txtAmount" }), "text", lab::numberText(reading.amount));
    ops.setText(ops.child(group, { "txt1", "txtAmount1" }), "text", reading.unit);
    ops.setText(ops.child(group, { "txt2", "txtAmount2" }), "text", reading.showsMoles ? lab::numberText(reading.moles) : "");
    ops.setText(ops.child(group, { "txt2", "txtAmount3" }), "text", reading.showsMoles ? "mol" : "");
    // iStopDrag hands M to AddChem, so the last reading before the release is the mass that gets
    // poured.
    ops.field(self, "M", ops.number(reading.mass));
    Atom backs = ops.get(display, "backs");
    // The frame of backs decides for both clips. They are started together and rest on the same
    // frames, so the texts stay in step with their background.
    if (reading.layoutSwitches && lab::amountLayoutTurns(amount, ops.num(backs, "currentFrame"))) {
        ops.call(backs, "play");
        ops.call(group, "play");
    }
    ops.set(display, "x", ops.get(target, "x"));
    ops.setNum(display, "y", fingerY);

    double h = reading.previewHeight;
    Atom preview = previewLayer(ops, target);
    Atom much = ops.get(preview, "SubMuch");
    Atom body = ops.get(much, "bac1");
    Atom bottom = ops.get(much, "bac3");
    // The layer is stacked upwards from bac3, each part placed from the one below, so the body's
    // height and y must be set before bac2 reads them. With h 40 and bac3 at y 0 and 5 high, the
    // surface goes to -40, the body to -5 and bac2 to -45.
    ops.setNum(body, "height", h);
    ops.setNum(ops.get(preview, "SubSurface"), "y", -h);
    ops.setNum(body, "y", ops.num(bottom, "y") - ops.num(bottom, "height"));
    ops.setNum(ops.get(much, "bac2"), "y", ops.num(body, "y") - ops.num(body, "height"));
    return undefinedAtom;
}

// Ends the drag, with or without a pour. The stage listeners go first, so no later move can change
// the target or the mass. Without a target the dragger vanishes at once; with one it stays visible
// until frameHide at the end of the segment.
Atom iDragger_iStopDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    dragListen(ops, self, "mouseMove", "tdo", false);
    dragListen(ops, self, "mouseMove", "domove", false);
    dragListen(ops, self, "mouseUp", "cancel", false);
    ops.call(self, "stopDrag");
    Atom element = ops.own(self, "e");
    ops.setFlag(element, "visible", true);
    Atom pan = ops.controller(self);
    Atom display = ops.get(pan, "Ams");
    Atom target = ops.own(self, "iHasObj");
    if (isNullOrUndefined(target)) {
        ops.setFlag(self, "visible", false);
        ops.call(display, "iClose");
    } else {
        ops.setFlag(previewLayer(ops, target), "visible", false);
        ops.call(display, "iClose");
        standOverTarget(ops, self, target);
        ops.set(dragBench(ops, self), "shineObj", nullObjectAtom);
        // Adds the substance at the release, before the pouring animation has played; the stream
        // that follows is for show.
        ops.call(pan, "AddChem", { target, ops.own(self, "M") });
        ops.field(self, "iHasObj", nullObjectAtom);
        // Skips the tilt, which iGo has already played, and enters the segment at its stream part.
        ops.call(self, "gotoAndPlay", { ops.number(lab::pourSegmentStart(dragPose(ops, self)) + lab::kPourStreamOffset) });
        double state = coreOf(env)->atomToNumber(ops.get(element, "iSt"));
        bool fluid = state == 2;
        // State 2 pours as a fluid, any other state as a powder.
        Atom stream = ops.get(self, fluid ? "Fluid" : "Powder");
        if (dragState(ops, self) != 0) {
            takeBottleColour(ops, stream, element);
            // Set after the tint, because the colour transform just assigned to this clip carries
            // an alpha of its own.
            ops.setNum(stream, "alpha", fluid ? 0.3 : 0.5);
        }
        ops.setFlag(stream, "visible", true);
        ops.call(stream, "play");
    }
    // Blocks iGo and iGoBack until the controller's flag is on again.
    ops.setFlag(pan, "iTap", false);
    return undefinedAtom;
}

Atom iDragger_iSetAms(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.set(ops.get(ops.controller(self), "Ams"), "y", ops.get(ops.stageOf(self), "mouseY"));
    return undefinedAtom;
}

// The stage's mouseUp handler. A release over a vessel does not abandon the pour but carries it
// out, as iStopDrag decides by iHasObj.
Atom iDragger_cancel(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "iStopDrag");
    return undefinedAtom;
}

Atom iDragger_frameStop(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// The stop matters as much as the hiding: a playing clip would run on into the frames after this
// segment.
Atom iDragger_frameHide(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.setFlag(receiver->toAtom(), "visible", false);
    ops.call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// The dragger and the indicator are clips of the player library's MovieClip.
void makePourClasses(MethodEnv* env, ScriptObject* global)
{
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    createScriptClass(env, global, classIndex_iAms, clip);
    createScriptClass(env, global, classIndex_iDragger, clip);
}

} // namespace pondrak::labblock
