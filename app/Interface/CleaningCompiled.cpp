// The controller's operations of one area: wiping up after an explosion (the sponge shown, dragged
// to the right and let go) and clearing the bench (the sweep that carries the debris off and
// deletes it, and the reset command of the lab menu). The steps are lab::wipeStep and
// lab::sweepFrame.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/Cleaning.h"

namespace pondrak::labblock {

using bench::Ops;

namespace {

Atom cleaningBench(const Ops& ops, Atom pan)
{
    return ops.get(ops.get(pan, "iStage"), "myLab");
}

// The brush hidden at its rest, out of reach of a press.
void parkBrush(const Ops& ops, Atom pan, Atom brush)
{
    ops.setFlag(brush, "visible", false);
    ops.setNum(brush, "x", lab::kBrushRestX);
    ops.unlisten(brush, "mouseDown", pan, "cleandown");
}

} // namespace

Atom iPan_doExp(ScriptObject* receiver, Atom view, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom brush = ops.get(self, "mClean");
    ops.setFlag(brush, "visible", true);
    ops.listen(brush, "mouseDown", self, "cleandown");
    ops.listen(view, "mouseDown", self, "cleandown");
    return undefinedAtom;
}

// A press on the sponge or the exploded device: the sponge follows the finger to the right only.
Atom iPan_cleandown(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom brush = ops.get(self, "mClean");
    ops.setNum(self, "mcleanX", ops.num(self, "mouseX"));
    ops.setNum(self, "minitcleanX", ops.num(brush, "x"));
    lab::WipeBounds range = lab::wipeBounds(ops.num(brush, "x"), ops.num(brush, "y"));
    Atom bounds = ops.makeDefinition("glimt.geom.Rectangle",
        { ops.number(range.x), ops.number(range.y), ops.number(range.width), ops.number(range.height) });
    ops.call(brush, "startDrag", { falseAtom, bounds });
    Atom stage = ops.get(self, "stage");
    ops.listen(stage, "mouseMove", self, "cleanmove");
    ops.listen(stage, "mouseUp", self, "cleanup");
    return undefinedAtom;
}

// Each move right of the press passes the pointer's travel since the last step to the bench.
Atom iPan_cleanmove(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double pointer = ops.num(self, "mouseX");
    lab::WipeStep step = lab::wipeStep(
        ops.num(ops.get(self, "mClean"), "x"), ops.num(self, "minitcleanX"), pointer, ops.num(self, "mcleanX"));
    if (!step.passed)
        return undefinedAtom;
    ops.call(cleaningBench(ops, self), "iCleanMove", { ops.number(step.step) });
    ops.setNum(self, "mcleanX", pointer);
    return undefinedAtom;
}

Atom iPan_cleanup(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(ops.get(self, "mClean"), "stopDrag");
    if (lab::releaseStartsSweep(ops.num(self, "mouseX"), ops.num(self, "mcleanX")))
        ops.call(self, "Clean");
    Atom stage = ops.get(self, "stage");
    ops.unlisten(stage, "mouseMove", self, "cleanmove");
    ops.unlisten(stage, "mouseUp", self, "cleanup");
    return undefinedAtom;
}

Atom iPan_Clean(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.unlisten(ops.get(self, "mClean"), "mouseDown", self, "cleandown");
    ops.listen(self, "enterFrame", self, "cleanevent");
    return undefinedAtom;
}

// One frame of the sweep: the brush eases towards the right edge, the debris moves by the swept
// step, and past the end the exploded views are deleted and the brush rests again.
Atom iPan_cleanevent(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom brush = ops.get(self, "mClean");
    lab::SweepFrame frame = lab::sweepFrame(ops.num(self, "cleaningx"), ops.num(brush, "x"));
    ops.setNum(self, "cleaningx", frame.swept);
    ops.setNum(brush, "x", frame.brushX);
    Atom benchView = cleaningBench(ops, self);
    ops.call(benchView, "iCleanMove", { ops.number(frame.step) });
    if (!frame.done)
        return undefinedAtom;
    ops.call(benchView, "iClear", { ops.number(1) });
    ops.setNum(self, "cleaningx", 0);
    ops.setFlag(brush, "visible", false);
    ops.setNum(brush, "x", lab::kBrushRestX);
    ops.unlisten(self, "enterFrame", self, "cleanevent");
    return undefinedAtom;
}

// The lab menu's reset: the bench, the formula board and the brush back to their rest. A sweep
// still running goes on from nothing swept and ends by itself.
Atom iPan_d_ac(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom welcome = ops.get(ops.get(self, "root"), "iWc");
    if (ops.num(welcome, "currentFrame") == 463)
        ops.call(welcome, "play");
    parkBrush(ops, self, ops.get(self, "mClean"));
    ops.setNum(self, "cleaningx", 0);
    Atom benchView = cleaningBench(ops, self);
    ops.call(ops.get(benchView, "iFmls"), "iClear");
    ops.call(benchView, "iClear", { ops.number(2) });
    ops.call(ops.child(benchView, { "iDsk", "iReset" }), "gotoAndPlay", { ops.number(2) });
    return undefinedAtom;
}

} // namespace pondrak::labblock
