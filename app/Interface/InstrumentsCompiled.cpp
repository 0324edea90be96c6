// The controller's hand-held instruments: the freezer and the igniter, which work at the touch
// point; the pH panel and the thermometer, dragged clips that read the vessel under them every
// frame; the glass rod and the dropper, dragged until they settle on a vessel. Each instrument
// belongs to the touch that started it: its follow and release handlers ignore every other
// touch, so two fingers hold two instruments at once. Each contact with a vessel records one
// report step. The geometry and tables are model/Instruments.

#include "abc/labblock.h"
#include "app/Interface/BenchSupport.h"

#include <cmath>
#include "app/Interface/BlockSupport.h"
#include "app/Interface/model/Instruments.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScriptObject.h"

namespace pondrak::labblock {

namespace {

using bench::Ops;
using lab::Instrument;

Atom instrumentBench(const Ops& ops, Atom controller)
{
    // The bench is looked up through the controller each time and never kept, so a handler works
    // on whatever bench the stage holds when it runs.
    return ops.get(ops.get(controller, "iStage"), "myLab");
}

// Whether the event's touch is the one that holds the instrument (the script language's loose
// equality of the two values).
bool instrumentOwnedBy(const Ops& ops, Atom controller, const char* touchField, Atom event)
{
    // The stop handlers write 0 into the touch field, so after a release a late move or end of the
    // old touch, say touch 5, no longer matches. The core answers with an atom, hence the
    // comparison with trueAtom.
    return coreOf(ops.env)->equals(ops.get(event, "touchPointID"), ops.get(controller, touchField)) == trueAtom;
}

// The freezer's touch field is an integer: the event's touch is compared as one.
bool freezerOwnedBy(const Ops& ops, Atom controller, Atom event)
{
    AvmCore* core = coreOf(ops.env);
    // Both sides go through the language's integer conversion, so a number 3 and a string "3"
    // count as the same touch, and an undefined field counts as 0.
    return core->atomToInt32(ops.get(event, "touchPointID")) == core->atomToInt32(ops.get(controller, "iFRZTID"));
}

// The instrument's mark on the lab menu, changed only while the menu shows the page that
// carries the marks.
void showInstrumentMark(const Ops& ops, Atom controller, Instrument instrument, bool shown)
{
    Atom menu = ops.get(controller, "iMenu");
    // On another page the call does nothing, so the mark keeps the state it had; callers need not
    // know which page the menu is on.
    if (ops.num(menu, "currentFrame") != lab::kMarksPage)
        return;
    ops.setFlag(ops.get(menu, lab::instrumentRow(instrument).menuMark), "visible", shown);
}

void reportInstrumentContact(const Ops& ops, Atom bench, Instrument instrument, Atom view)
{
    // Callers make this call while their contact flag is still down and raise the flag right
    // after. That order is what keeps a vessel held under the tool for a hundred frames down to
    // one step.
    ops.report(bench, lab::instrumentRow(instrument).reportWord, { ops.get(view, "iUID") });
}

// The bench flag of the instrument: toggled or set by its start, as the instrument's row says.
// Whether the start goes on.
bool raiseInstrumentFlag(const Ops& ops, Atom bench, Instrument instrument)
{
    const lab::InstrumentRow& row = lab::instrumentRow(instrument);
    // A row marked Set gives true whatever the flag was. Any other row flips it: a flag that is
    // down comes up and the start goes on, while a flag that is up goes down and the result is
    // false.
    bool on = row.startFlag == lab::StartFlag::Set || !ops.flag(bench, row.benchFlag);
    // The flag is written before the caller sees the result, so a start that returns early on
    // false has already left the flag lowered.
    ops.setFlag(bench, row.benchFlag, on);
    return on;
}

// The instrument's listeners: on the stage its touch's moves (when it follows them) and end,
// and on the controller the frames (when it tests the bench every frame).
struct InstrumentHandlers {
    // A null name means the instrument has no listener of that kind; bindInstrument skips it.
    const char* move;
    const char* end;
    const char* frame;
};

// Binding and unbinding read the same table and the same targets, so whatever a start adds its
// release takes away. A listener added elsewhere by hand would not be covered.
void bindInstrument(const Ops& ops, Atom controller, const InstrumentHandlers& handlers, bool on)
{
    // The touch listeners sit on the stage, not on the instrument's clip, so the finger is
    // followed and its lift is noticed wherever on the stage it has gone.
    Atom stage = ops.get(controller, "stage");
    auto bind = [&](Atom target, const char* type, const char* handler) {
        if (!handler)
            return;
        if (on)
            ops.listen(target, type, controller, handler);
        else
            ops.unlisten(target, type, controller, handler);
    };
    bind(stage, "touchMove", handlers.move);
    bind(stage, "touchEnd", handlers.end);
    bind(controller, "enterFrame", handlers.frame);
}

// The freezer and the igniter split the work in two: the move handler only stores the touch point,
// and the frame handler tests the bench with it. A finger held still therefore keeps acting.
constexpr InstrumentHandlers kFreezerHandlers { "moveFrz", "stopFrz", "moveFrz2" };
constexpr InstrumentHandlers kIgniterHandlers { "moveIgn", "stopIgn", "moveIgn2" };
// No move handler is needed here, because the platform's touch drag carries the clip and the frame
// handler tests the clip itself.
constexpr InstrumentHandlers kPhPanelHandlers { nullptr, "stoppH", "movepH" };
constexpr InstrumentHandlers kThermometerHandlers { nullptr, "stopDt", "moveDt" };
// The rod and the dropper test the bench inside their move handler, so nothing happens to them
// here while the finger rests.
constexpr InstrumentHandlers kGlassRodHandlers { "moveGr", "stopGr", nullptr };
constexpr InstrumentHandlers kDropperHandlers { "moveDr", "stopDr", nullptr };

// A bench sound played from its start: once, or as good as endlessly for a tool's stream.
Atom playInstrumentSound(const Ops& ops, Atom bench, const char* key, int32_t loops)
{
    Atom sound = ops.get(ops.get(bench, "mSd"), key);
    // The result is the playing channel. Starts keep it for a tool's stream, which has to be
    // panned and stopped later, and drop it for a one-shot sound.
    return ops.call(sound, "play", { ops.number(0), ops.number(loops) });
}

// A tool's sound stream: stopped, or panned after the finger. A stream the mixer could not start
// is null and has nothing to stop or pan.
void stopInstrumentStream(const Ops& ops, Atom controller, const char* field)
{
    // The field keeps its channel after the stop. When the flame has gone out through
    // iPan_iStopIgn, the igniter's release therefore finds the same channel here again.
    Atom channel = ops.get(controller, field);
    if (!isNullOrUndefined(channel))
        ops.call(channel, "stop");
}

void panInstrumentStream(const Ops& ops, Atom controller, const char* field, double volume, double stageX)
{
    Atom channel = ops.get(controller, field);
    if (isNullOrUndefined(channel))
        return;
    // The transform carries volume and pan together and replaces the old one whole, so the volume
    // has to be passed again with every move even though only the pan changes.
    ops.set(channel, "soundTransform",
        ops.makeDefinition("glimt.media.SoundTransform", { ops.number(volume), ops.number(lab::toolSoundPan(stageX)) }));
}

// The vessel the bench shows lit up as a target goes back to its plain look.
void resetInstrumentShine(const Ops& ops, Atom bench)
{
    Atom shine = ops.get(bench, "shineObj");
    if (isNullOrUndefined(shine))
        return;
    ops.setNum(ops.get(shine, "movLeak"), "alpha", 1);
    // Clearing the field makes the reset happen once: a second call finds null and returns before
    // touching a vessel.
    ops.set(bench, "shineObj", nullObjectAtom);
}

// The start shared by the dragged instruments: the controller's activity, the menu closed and
// the bench's selection and highlight cleared.
void beginDraggedInstrument(const Ops& ops, Atom controller)
{
    ops.call(controller, "iActivate", { trueAtom });
    ops.call(controller, "doCreatetool");
    Atom bench = instrumentBench(ops, controller);
    ops.set(bench, "iSelected", nullObjectAtom);
    ops.set(bench, "shineObj", nullObjectAtom);
}

void dragInstrument(const Ops& ops, Atom clip, Atom touchPoint, bool on)
{
    // The drag is tied to one touch, so another finger does not pull the clip. The true locks the
    // clip to the touch point and the null leaves the drag without bounds.
    if (on)
        ops.call(clip, "startTouchDrag", { touchPoint, trueAtom, nullObjectAtom });
    else
        ops.call(clip, "stopTouchDrag", { touchPoint });
}

void placeInstrumentAtPointer(const Ops& ops, Atom controller, Atom clip)
{
    // The position comes from the pointer as the controller sees it, in the controller's own
    // coordinates, and not from the event's stage coordinates.
    ops.setNum(clip, "x", ops.num(controller, "mouseX"));
    ops.setNum(clip, "y", ops.num(controller, "mouseY"));
}

void gotoInstrumentFrame(const Ops& ops, Atom clip, double frame)
{
    ops.gotoAndStop(clip, ops.number(frame));
}

// The dropper let go, by its touch or without it: hidden, stopped and unbound. Its contact flag
// is cleared too, so that the next use parks it on the first vessel it meets.
void releaseDropper(const Ops& ops, Atom controller, Atom touchPoint)
{
    // The field is zeroed first, so the touch has to arrive as an argument: reading iDRTID further
    // down would give 0 and the drag would be stopped for the wrong touch.
    ops.setNum(controller, "iDRTID", 0);
    ops.call(controller, "iActivate", { falseAtom });
    Atom dropper = ops.get(controller, "iDr");
    dragInstrument(ops, dropper, touchPoint, false);
    ops.setFlag(dropper, "visible", false);
    Atom bench = instrumentBench(ops, controller);
    resetInstrumentShine(ops, bench);
    showInstrumentMark(ops, controller, Instrument::Dropper, false);
    // The dropper is stopped whether or not it was parked on a vessel; iDring is not asked first.
    ops.call(dropper, "iStop");
    ops.setFlag(bench, "iDr", false);
    ops.setFlag(controller, "iDring", false);
    bindInstrument(ops, controller, kDropperHandlers, false);
}

} // namespace

// --- The freezer

Atom iPan_d_frz(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "doCreatetool");
    // The point is stored at the start because the frame handler reads it on the next frame, which
    // may come before the finger has moved at all.
    ops.set(self, "iFrzTX", ops.get(event, "stageX"));
    ops.setNum(self, "iFrzTY", ops.num(event, "stageY"));
    ops.call(self, "iActivate", { trueAtom });
    ops.set(self, "iFRZTID", ops.get(event, "touchPointID"));
    Atom bench = instrumentBench(ops, self);
    ops.set(bench, "iSelected", nullObjectAtom);
    // When the start has just switched the flag off, it ends here: no mark, no sound, no spraying
    // frame and no listeners.
    if (!raiseInstrumentFlag(ops, bench, Instrument::Freezer))
        return undefinedAtom;
    showInstrumentMark(ops, self, Instrument::Freezer, true);
    playInstrumentSound(ops, bench, "inmFrz", 0);
    gotoInstrumentFrame(ops, ops.get(self, "iFrz"), double(lab::FreezerFrame::Spraying));
    // The channel is kept on the controller so that iPan_moveFrz can pan it and iPan_stopFrz can
    // silence it.
    ops.set(self, "mFreezeStream", playInstrumentSound(ops, bench, "inmFreeze", lab::kToolSoundLoops));
    bindInstrument(ops, self, kFreezerHandlers, true);
    return undefinedAtom;
}

// Moves of the holding touch only update the stored point and the pan of the sound. The freezing
// itself is left to iPan_moveFrz2.
Atom iPan_moveFrz(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!freezerOwnedBy(ops, self, event))
        return undefinedAtom;
    ops.set(self, "iFrzTX", ops.get(event, "stageX"));
    ops.setNum(self, "iFrzTY", ops.num(event, "stageY"));
    panInstrumentStream(ops, self, "mFreezeStream", lab::kFreezerVolume, ops.num(event, "stageX"));
    return undefinedAtom;
}

// Runs every frame while the freezer is bound and needs no touch check, since iPan_moveFrz lets
// only the holding touch change the stored point.
Atom iPan_moveFrz2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom bench = instrumentBench(ops, self);
    Atom vessel = ops.call(bench, "iHitToolPoint", { ops.get(self, "iFrzTX"), ops.get(self, "iFrzTY") });
    if (isNullOrUndefined(vessel)) {
        // Lowering the flag over empty bench is what lets the next vessel count as a new contact.
        ops.setFlag(self, "iFrzing", false);
        return undefinedAtom;
    }
    // The vessel is told on every frame of the contact, not just the first, so it is driven for as
    // long as the spray stays on it.
    ops.call(vessel, "iDoFrz", { trueAtom });
    ops.set(self, "FrzObj", vessel);
    if (!ops.flag(self, "iFrzing"))
        reportInstrumentContact(ops, bench, Instrument::Freezer, vessel);
    ops.setFlag(self, "iFrzing", true);
    return undefinedAtom;
}

Atom iPan_stopFrz(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!freezerOwnedBy(ops, self, event))
        return undefinedAtom;
    // The id is dropped before the clean-up, and the listeners go last. The checks above have
    // already used the event's touch, so nothing below needs the field.
    ops.setNum(self, "iFRZTID", 0);
    ops.call(self, "iActivate", { falseAtom });
    stopInstrumentStream(ops, self, "mFreezeStream");
    gotoInstrumentFrame(ops, ops.get(self, "iFrz"), double(lab::FreezerFrame::Idle));
    Atom bench = instrumentBench(ops, self);
    ops.setFlag(bench, "iFrz", false);
    ops.set(bench, "shineObj", nullObjectAtom);
    showInstrumentMark(ops, self, Instrument::Freezer, false);
    bindInstrument(ops, self, kFreezerHandlers, false);
    return undefinedAtom;
}

Atom iPan_d_frz2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    // Only marks the controller active; it takes no touch, raises no bench flag and binds no
    // listener.
    ops.call(receiver->toAtom(), "iActivate", { trueAtom });
    return undefinedAtom;
}

// --- The igniter

Atom iPan_d_ign(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "iActivate", { trueAtom });
    ops.set(self, "iIgnTX", ops.get(event, "stageX"));
    ops.setNum(self, "iIgnTY", ops.num(event, "stageY"));
    Atom bench = instrumentBench(ops, self);
    ops.set(bench, "iSelected", nullObjectAtom);
    ops.call(self, "doCreatetool");
    if (!raiseInstrumentFlag(ops, bench, Instrument::Igniter))
        return undefinedAtom;
    showInstrumentMark(ops, self, Instrument::Igniter, true);
    playInstrumentSound(ops, bench, "inmPreIgn", 0);
    gotoInstrumentFrame(ops, ops.get(self, "iFlm"), double(lab::FlameFrame::Lit));
    // The holding touch is recorded only once the start is known to go on, and before the
    // listeners are bound, so the first move or end event already finds its owner.
    ops.set(self, "iIGNTID", ops.get(event, "touchPointID"));
    ops.set(self, "mFlameStream", playInstrumentSound(ops, bench, "inmFlame", lab::kToolSoundLoops));
    bindInstrument(ops, self, kIgniterHandlers, true);
    return undefinedAtom;
}

Atom iPan_moveIgn(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!instrumentOwnedBy(ops, self, "iIGNTID", event))
        return undefinedAtom;
    ops.set(self, "iIgnTX", ops.get(event, "stageX"));
    ops.setNum(self, "iIgnTY", ops.num(event, "stageY"));
    panInstrumentStream(ops, self, "mFlameStream", lab::kIgniterVolume, ops.num(event, "stageX"));
    return undefinedAtom;
}

Atom iPan_moveIgn2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom bench = instrumentBench(ops, self);
    // Stage y grows downwards, so subtracting the offset tests a point above the finger, where the
    // flame is, and not the spot the finger covers.
    Atom target = ops.call(bench, "iHitToolPointHeat",
        { ops.get(self, "iIgnTX"), ops.number(ops.num(self, "iIgnTY") - lab::kFlameAbove) });
    if (isNullOrUndefined(target)) {
        // Without a contact to end there is nothing to undo, and the early return keeps the flame
        // clip from being sent to its lit frame again on each idle frame.
        if (!ops.flag(self, "iIgning"))
            return undefinedAtom;
        // Leaving a target returns the clip to the lit frame from whichever one the contact had
        // led to: out, blast or more.
        gotoInstrumentFrame(ops, ops.get(self, "iFlm"), double(lab::FlameFrame::Lit));
        ops.setFlag(self, "iIgning", false);
        // A vessel left may explode again on its next contact.
        Atom left = ops.get(self, "IgnObj");
        // The igniter's target need not be a vessel, so the kind of the remembered object is
        // checked before a container's flag is written on it.
        if (ops.is(left, "iGenr", "Container"))
            ops.setFlag(left, "iBlasted", false);
        return undefinedAtom;
    }
    ops.call(target, "iDoIgn", { trueAtom });
    // The target is remembered because the frame that notices the leaving gets null from the hit
    // test and could not otherwise tell which vessel was left.
    ops.set(self, "IgnObj", target);
    if (!ops.flag(self, "iIgning"))
        reportInstrumentContact(ops, bench, Instrument::Igniter, target);
    ops.setFlag(self, "iIgning", true);
    return undefinedAtom;
}

// Ends the hold in full, also after iPan_iStopIgn has already put the flame out: the id and the
// listeners are still there then, and only this handler removes them.
Atom iPan_stopIgn(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!instrumentOwnedBy(ops, self, "iIGNTID", event))
        return undefinedAtom;
    ops.setNum(self, "iIGNTID", 0);
    ops.call(self, "iActivate", { falseAtom });
    stopInstrumentStream(ops, self, "mFlameStream");
    gotoInstrumentFrame(ops, ops.get(self, "iFlm"), double(lab::FlameFrame::Idle));
    showInstrumentMark(ops, self, Instrument::Igniter, false);
    Atom bench = instrumentBench(ops, self);
    ops.set(bench, "shineObj", nullObjectAtom);
    ops.setFlag(bench, "iIgn", false);
    bindInstrument(ops, self, kIgniterHandlers, false);
    return undefinedAtom;
}

// The flame went out on the vessel: the igniter shows it out and falls silent, while its touch
// and listeners stay until the finger lifts; leaving the vessel lights it again.
Atom iPan_iStopIgn(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The contact flag iIgning and the touch id are left as they are. Because iIgning is still up,
    // iPan_moveIgn2 sees the leaving as the end of a contact and sends the clip back to its lit
    // frame.
    ops.setFlag(instrumentBench(ops, self), "iIgn", false);
    ops.call(self, "iActivate", { falseAtom });
    stopInstrumentStream(ops, self, "mFlameStream");
    Atom flame = ops.get(self, "iFlm");
    // The frame is set only when it differs, so repeated calls do not send the clip to the frame
    // it already shows.
    if (ops.num(flame, "currentFrame") != double(lab::FlameFrame::Out))
        gotoInstrumentFrame(ops, flame, double(lab::FlameFrame::Out));
    showInstrumentMark(ops, self, Instrument::Igniter, false);
    return undefinedAtom;
}

Atom iPan_iBlastIgn(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom flame = ops.get(receiver->toAtom(), "iFlm");
    // Only a plainly lit flame changes. One that is idle, out, or already at the blast or more
    // frame stays where it is.
    if (ops.num(flame, "currentFrame") == double(lab::FlameFrame::Lit))
        gotoInstrumentFrame(ops, flame, double(lab::FlameFrame::Blast));
    return undefinedAtom;
}

Atom iPan_iMoreIgn(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom flame = ops.get(receiver->toAtom(), "iFlm");
    // The same condition as in iPan_iBlastIgn makes the two exclude each other: whichever comes
    // first holds until the clip is back at its lit frame.
    if (ops.num(flame, "currentFrame") == double(lab::FlameFrame::Lit))
        gotoInstrumentFrame(ops, flame, double(lab::FlameFrame::More));
    return undefinedAtom;
}

// --- The pH panel

Atom iPan_d_ph(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    beginDraggedInstrument(ops, self);
    if (!raiseInstrumentFlag(ops, instrumentBench(ops, self), Instrument::PhPanel))
        return undefinedAtom;
    showInstrumentMark(ops, self, Instrument::PhPanel, true);
    Atom panel = ops.get(self, "ipH");
    // The opening plays on its own. iPan_movepH begins to measure only when it finds the clip at
    // its ready frame, so a vessel already under the panel waits for the opening to finish.
    ops.call(panel, "gotoAndPlay", { ops.number(double(lab::PhFrame::Opening)) });
    placeInstrumentAtPointer(ops, self, panel);
    Atom touchPoint = ops.get(event, "touchPointID");
    dragInstrument(ops, panel, touchPoint, true);
    // The panel is on the display list only while it is in use; iPan_stoppH removes it again, so
    // the two calls have to stay paired.
    ops.call(self, "addChild", { panel });
    ops.set(self, "iPHTID", touchPoint);
    bindInstrument(ops, self, kPhPanelHandlers, true);
    return undefinedAtom;
}

// The panel's current frame serves as the state of the measurement: ready, then measuring, then
// reading. Each call looks at the frame, starts the next stage if it can, and draws a value only
// at the reading frame.
Atom iPan_movepH(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom bench = instrumentBench(ops, self);
    Atom panel = ops.get(self, "ipH");
    Atom vessel = ops.call(bench, "iHitTool", { panel });
    if (isNullOrUndefined(vessel)) {
        // The clip goes back to its ready frame once, when the contact ends. That discards the old
        // reading or error, so the next vessel is measured from the start.
        if (ops.flag(self, "iPhing")) {
            ops.setFlag(self, "iPhing", false);
            gotoInstrumentFrame(ops, panel, double(lab::PhFrame::Ready));
        }
        return undefinedAtom;
    }
    if (!ops.flag(self, "iPhing"))
        reportInstrumentContact(ops, bench, Instrument::PhPanel, vessel);
    ops.setFlag(self, "iPhing", true);
    // The contents are asked for water only from the ready frame. With no water the clip stops at
    // its error frame, which is not played on from here until the panel leaves the vessel.
    if (ops.num(panel, "currentFrame") == double(lab::PhFrame::Ready)) {
        Atom water = ops.call(ops.child(vessel, { "cDv", "cMt" }), "cGetWater");
        if (isNullOrUndefined(water))
            ops.gotoAndStop(panel, ops.str("error"));
        else
            ops.call(panel, "gotoAndPlay", { ops.number(double(lab::PhFrame::Measuring)) });
    }
    // The frame is read afresh, since the lines above may have just moved the clip. While the
    // measuring still plays, no value is fetched.
    if (ops.num(panel, "currentFrame") != double(lab::PhFrame::Reading))
        return undefinedAtom;
    // The value is clamped once and then used for the colour and for both pointers, so that they
    // agree and stay within the scale.
    double p = lab::clampedPh(coreOf(env)->atomToNumber(ops.call(vessel, "getpH")));
    Atom colour = ops.makeDefinition("glimt.geom.ColorTransform");
    ops.set(colour, "color", ops.number(double(lab::phColor(p))));
    Atom bar = ops.get(panel, "movColor");
    Atom pointer = ops.get(panel, "movPointer");
    Atom pointer2 = ops.get(panel, "movPointer2");
    // The bar's alpha decides for all three parts, which gain 0.1 a frame together. A bar at 0.75
    // goes to 0.85 and then holds, as it is no longer below 0.8.
    if (ops.num(bar, "alpha") < 0.8) {
        for (Atom part : { bar, pointer, pointer2 })
            ops.setNum(part, "alpha", ops.num(part, "alpha") + 0.1);
    }
    // The colour keeps the bar's alpha: a transform's alpha is part of it, and the bar fades in
    // with the pointers.
    ops.set(colour, "alphaMultiplier", ops.get(bar, "alpha"));
    ops.set(ops.get(bar, "transform"), "colorTransform", colour);
    ops.setNum(pointer, "x", lab::phPointerX(p));
    ops.setNum(pointer2, "x", lab::phPointerX(p));
    return undefinedAtom;
}

Atom iPan_stoppH(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Past this check the panel is known to belong to this touch, so it was added by iPan_d_ph and
    // can be removed below.
    if (!instrumentOwnedBy(ops, self, "iPHTID", event))
        return undefinedAtom;
    ops.setNum(self, "iPHTID", 0);
    ops.call(self, "iActivate", { falseAtom });
    // The igniter's clip is put to rest only when no finger holds the igniter: a flame lit by
    // another finger stays lit.
    if (coreOf(env)->equals(ops.get(self, "iIGNTID"), ops.number(0)) == trueAtom)
        gotoInstrumentFrame(ops, ops.get(self, "iFlm"), double(lab::FlameFrame::Idle));
    Atom panel = ops.get(self, "ipH");
    // The touch is taken from the event because iPHTID has already been zeroed.
    dragInstrument(ops, panel, ops.get(event, "touchPointID"), false);
    gotoInstrumentFrame(ops, panel, double(lab::PhFrame::Closed));
    ops.setNum(panel, "x", 0);
    ops.setNum(panel, "y", 0);
    showInstrumentMark(ops, self, Instrument::PhPanel, false);
    ops.call(self, "removeChild", { panel });
    Atom bench = instrumentBench(ops, self);
    resetInstrumentShine(ops, bench);
    ops.setFlag(bench, "ipH", false);
    bindInstrument(ops, self, kPhPanelHandlers, false);
    return undefinedAtom;
}

double iPan_private_getpHColor(ScriptObject*, double p, MethodEnv*)
{
    // The number goes to the colour table as it comes; unlike iPan_movepH, this does not clamp it
    // first.
    return double(lab::phColor(p));
}

Atom iPan_d_ph2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    // Like iPan_d_frz2, this only marks the controller active and leaves the touch, the flag and
    // the listeners alone.
    ops.call(receiver->toAtom(), "iActivate", { trueAtom });
    return undefinedAtom;
}

// --- The thermometer

Atom iPan_d_dt(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    beginDraggedInstrument(ops, self);
    // The result is not used: the thermometer's start goes on whatever the flag has become, and so
    // do those of the rod and the dropper.
    raiseInstrumentFlag(ops, instrumentBench(ops, self), Instrument::Thermometer);
    showInstrumentMark(ops, self, Instrument::Thermometer, true);
    Atom meter = ops.get(self, "iDt");
    placeInstrumentAtPointer(ops, self, meter);
    Atom touchPoint = ops.get(event, "touchPointID");
    dragInstrument(ops, meter, touchPoint, true);
    ops.set(self, "iDTTID", touchPoint);
    // The meter is shown and hidden instead of being added and removed like the pH panel, so it
    // keeps its place in the display order between uses.
    ops.setFlag(meter, "visible", true);
    bindInstrument(ops, self, kThermometerHandlers, true);
    return undefinedAtom;
}

// Tests the dragged clip itself against the bench each frame. The temperature is asked for anew on
// every frame of the contact, so the reading follows a vessel that warms or cools.
Atom iPan_moveDt(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom bench = instrumentBench(ops, self);
    Atom meter = ops.get(self, "iDt");
    Atom vessel = ops.call(bench, "iHitTool", { meter });
    Atom reading = ops.get(meter, "Value");
    if (isNullOrUndefined(vessel)) {
        // The reading is hidden once, as the contact ends; over empty bench the following frames
        // change nothing.
        if (ops.flag(self, "iDting")) {
            ops.setFlag(self, "iDting", false);
            ops.setFlag(reading, "visible", false);
        }
        return undefinedAtom;
    }
    if (!ops.flag(self, "iDting"))
        reportInstrumentContact(ops, bench, Instrument::Thermometer, vessel);
    ops.setFlag(self, "iDting", true);
    ops.setFlag(reading, "visible", true);
    // The reading to a tenth of a degree, halves up: its box beside the "°C" holds a few
    // digits, and a thermometer shows no more than it can tell.
    double temperature = coreOf(env)->atomToNumber(ops.call(vessel, "iGetTemp"));
    // Adding 0.5 before the floor sends halves towards the larger number: 23.46 becomes 235.1,
    // then 235, and shows 23.5, while -0.25 becomes -2 and shows -0.2. A value that is not finite
    // is passed on as it is.
    double shown = std::isfinite(temperature) ? std::floor(temperature * 10 + 0.5) / 10 : temperature;
    // The number is turned into text by the script's own rules, so a whole value such as 25 shows
    // without a decimal.
    ops.set(ops.get(reading, "txtVal"), "text", ops.str(textOf(ops.number(shown), env)));
    return undefinedAtom;
}

Atom iPan_stopDt(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!instrumentOwnedBy(ops, self, "iDTTID", event))
        return undefinedAtom;
    ops.setNum(self, "iDTTID", 0);
    ops.call(self, "iActivate", { falseAtom });
    Atom meter = ops.get(self, "iDt");
    // As the id field is already 0 here, the drag is ended with the event's own touch.
    dragInstrument(ops, meter, ops.get(event, "touchPointID"), false);
    ops.setFlag(meter, "visible", false);
    Atom bench = instrumentBench(ops, self);
    resetInstrumentShine(ops, bench);
    showInstrumentMark(ops, self, Instrument::Thermometer, false);
    ops.setFlag(bench, "iDt", false);
    bindInstrument(ops, self, kThermometerHandlers, false);
    return undefinedAtom;
}

// --- The glass rod

Atom iPan_d_gr(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    beginDraggedInstrument(ops, self);
    raiseInstrumentFlag(ops, instrumentBench(ops, self), Instrument::GlassRod);
    showInstrumentMark(ops, self, Instrument::GlassRod, true);
    Atom rod = ops.get(self, "iGr");
    // The release does not straighten the rod, so the angle of the last stirring would still show
    // if the stick and its shadow were not turned back here.
    ops.setNum(ops.get(rod, "Rod"), "rotation", 0);
    ops.setFlag(ops.get(rod, "Rotation"), "visible", false);
    ops.setNum(ops.get(rod, "GrShadow"), "rotation", 0);
    placeInstrumentAtPointer(ops, self, rod);
    Atom touchPoint = ops.get(event, "touchPointID");
    dragInstrument(ops, rod, touchPoint, true);
    ops.set(self, "iGRTID", touchPoint);
    ops.setFlag(rod, "visible", true);
    bindInstrument(ops, self, kGlassRodHandlers, true);
    return undefinedAtom;
}

// The rod is in one of two states, told apart by iGring. Off a vessel the platform drags it with
// the finger; on a vessel it is parked and the finger's moves turn the stick instead.
Atom iPan_moveGr(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!instrumentOwnedBy(ops, self, "iGRTID", event))
        return undefinedAtom;
    Atom bench = instrumentBench(ops, self);
    Atom rod = ops.get(self, "iGr");
    Atom stick = ops.get(rod, "Rod");
    double fingerX = ops.num(event, "stageX");
    // The tested point lies below the finger by the rod's reach, so it is the lower part of the
    // rod that meets a vessel, not the hand holding it.
    Atom vessel = ops.call(bench, "iHitToolPoint",
        { ops.number(fingerX), ops.number(ops.num(event, "stageY") + lab::kRodReach) });
    if (isNullOrUndefined(vessel)) {
        if (!ops.flag(self, "iGring"))
            return undefinedAtom;
        ops.setFlag(self, "iGring", false);
        ops.setFlag(ops.get(rod, "Rotation"), "visible", false);
        ops.setNum(stick, "rotation", 0);
        // The drag was ended when the rod was parked, so it has to be handed back to the same
        // touch, or the rod would stay behind on the vessel.
        dragInstrument(ops, rod, ops.get(self, "iGRTID"), true);
        // The hit test has just returned nothing, so the vessel that must stop mixing is the one
        // remembered in iGringObj.
        ops.call(ops.child(self, { "iGringObj", "cDv" }), "cMix", { falseAtom });
        return undefinedAtom;
    }
    if (!ops.flag(self, "iGring")) {
        reportInstrumentContact(ops, bench, Instrument::GlassRod, vessel);
        ops.setFlag(self, "iGring", true);
        ops.setFlag(ops.get(rod, "Rotation"), "visible", true);
        // The drag ends before the rod is placed; otherwise the next move of the finger would pull
        // it off its parking place.
        dragInstrument(ops, rod, ops.get(self, "iGRTID"), false);
        lab::Point2 park = lab::rodParking(ops.num(vessel, "x"), ops.num(vessel, "y"), ops.num(ops.get(vessel, "iD"), "x"));
        ops.setNum(rod, "y", park.y);
        ops.setNum(rod, "x", park.x);
    }
    // The stirring is judged from the stick's angle before this move changes it. If the stick
    // stands at 5 and this move turns it to 8, the 5 is compared now and the 8 on the next move.
    // Writing the new angle first would change what is compared.
    lab::RodStir stir = lab::rodStir(ops.num(self, "pre_rt"), ops.num(stick, "rotation"));
    ops.call(ops.get(vessel, "cDv"), "cMix", { boolAtom(stir.mixes) });
    ops.setNum(self, "pre_rt", stir.previousAngle);
    ops.setNum(stick, "rotation", lab::rodAngle(fingerX, ops.num(vessel, "x")));
    // The shadow leans the opposite way by the same amount: a stick at 12 degrees gives a shadow
    // at -12.
    ops.setNum(ops.get(rod, "GrShadow"), "rotation", -ops.num(stick, "rotation"));
    // Renewed on every move over a vessel, so both the leaving branch and the release can find the
    // vessel that was last told to mix.
    ops.set(self, "iGringObj", vessel);
    return undefinedAtom;
}

Atom iPan_stopGr(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!instrumentOwnedBy(ops, self, "iGRTID", event))
        return undefinedAtom;
    ops.setNum(self, "iGRTID", 0);
    ops.call(self, "iActivate", { falseAtom });
    Atom rod = ops.get(self, "iGr");
    dragInstrument(ops, rod, ops.get(event, "touchPointID"), false);
    ops.setFlag(rod, "visible", false);
    Atom bench = instrumentBench(ops, self);
    ops.setFlag(bench, "iGr", false);
    // A finger lifted over a vessel never reaches the leaving branch of iPan_moveGr, so the mixing
    // is ended here. If the rod had already left, the flag is down and the vessel has been told.
    if (ops.flag(self, "iGring")) {
        ops.setFlag(self, "iGring", false);
        ops.call(ops.child(self, { "iGringObj", "cDv" }), "cMix", { falseAtom });
    }
    resetInstrumentShine(ops, bench);
    showInstrumentMark(ops, self, Instrument::GlassRod, false);
    bindInstrument(ops, self, kGlassRodHandlers, false);
    return undefinedAtom;
}

// --- The dropper

Atom iPan_d_dr(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    beginDraggedInstrument(ops, self);
    raiseInstrumentFlag(ops, instrumentBench(ops, self), Instrument::Dropper);
    showInstrumentMark(ops, self, Instrument::Dropper, true);
    // The dropper shows itself on the first move of the touch, under the finger.
    Atom touchPoint = ops.get(event, "touchPointID");
    dragInstrument(ops, ops.get(self, "iDr"), touchPoint, true);
    // The touch is recorded before the listeners are bound, since iPan_moveDr ignores any event
    // whose touch does not match it.
    ops.set(self, "iDRTID", touchPoint);
    bindInstrument(ops, self, kDropperHandlers, true);
    return undefinedAtom;
}

// Follows the finger until the tested point meets a vessel, parks the dropper there and hands the
// vessel over, and takes the dropper back when that point leaves.
Atom iPan_moveDr(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!instrumentOwnedBy(ops, self, "iDRTID", event))
        return undefinedAtom;
    Atom dropper = ops.get(self, "iDr");
    ops.setFlag(dropper, "visible", true);
    double fingerX = ops.num(event, "stageX"), fingerY = ops.num(event, "stageY");
    // The dropper has a hit test of its own on the bench, unlike the other point tools, and tests
    // a point below the finger by its reach.
    Atom vessel = ops.call(instrumentBench(ops, self), "iHitToolPointDr",
        { ops.number(fingerX), ops.number(fingerY + lab::kDropperReach) });
    if (isNullOrUndefined(vessel)) {
        if (!ops.flag(self, "iDring"))
            return undefinedAtom;
        ops.setFlag(self, "iDring", false);
        ops.call(dropper, "iStop");
        // Whether the dropper holds something settles three things as it leaves: the frame its
        // action clip rests on, its offset from the finger, and whether that clip is hidden.
        bool sucked = ops.flag(dropper, "isSucked");
        Atom action = ops.get(dropper, "iAction");
        gotoInstrumentFrame(ops, action, sucked ? lab::kDropperHeldFrame : lab::kDropperEmptyFrame);
        lab::Point2 under = lab::dropperUnderFinger(fingerX, fingerY, sucked);
        // The dropper was standing at its parking place, so it is moved back under the finger
        // before the drag resumes.
        ops.setNum(dropper, "y", under.y);
        ops.setNum(dropper, "x", under.x);
        if (!sucked)
            ops.setFlag(action, "visible", false);
        dragInstrument(ops, dropper, ops.get(self, "iDRTID"), true);
        return undefinedAtom;
    }
    // Once parked the dropper's own handler takes the touch's moves.
    if (ops.flag(self, "iDring"))
        return undefinedAtom;
    ops.setFlag(self, "iDring", true);
    dragInstrument(ops, dropper, ops.get(self, "iDRTID"), false);
    lab::Point2 park = lab::dropperParking(ops.num(vessel, "x"), ops.num(vessel, "y"));
    ops.setNum(dropper, "y", park.y);
    ops.setNum(dropper, "x", park.x);
    // The dropper is started last, when its drag has ended and it stands at its parking place.
    ops.call(dropper, "iStart", { vessel });
    return undefinedAtom;
}

Atom iPan_stopDr(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!instrumentOwnedBy(ops, self, "iDRTID", event))
        return undefinedAtom;
    // The touch is read from the event and passed on, as the release zeroes the controller's field
    // first.
    releaseDropper(ops, self, ops.get(event, "touchPointID"));
    return undefinedAtom;
}

// The release without an event: no touch is checked, and whichever one holds the dropper is let
// go. Its id is read before the call, while the field still has it.
Atom iPan_stopDr2(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    releaseDropper(ops, self, ops.get(self, "iDRTID"));
    return undefinedAtom;
}

} // namespace pondrak::labblock
