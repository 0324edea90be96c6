// The welcome tutorial of a first launch (iWelcome): the first tap, the controller's start, the
// steps that the controller and the shelf move on, and the clip's leaving at its end.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/Tutorial.h"

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

void addTutorialFrameScript(const Ops& ops, Atom clip, int frame, const char* method)
{
    ops.call(clip, "addFrameScript", { ops.number(frame - 1), ops.get(clip, method) });
}

} // namespace

Atom iWelcome_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Made standing on frame 1, where it waits for its first tap once it is on the stage.
Atom iWelcome_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    Atom self = receiver->toAtom();
    for (const lab::tutorial::Step& step : lab::tutorial::kSteps)
        addTutorialFrameScript(ops, self, step.frame, step.frame == lab::tutorial::kStartFrame ? "frame42" : "frameStep");
    addTutorialFrameScript(ops, self, lab::tutorial::kLastFrame, "frame546");
    ops.call(self, "stop");
    ops.listen(self, "addedToStage", self, "added");
    return undefinedAtom;
}

Atom iWelcome_added(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.listen(ops.stageOf(self), "touchTap", self, "btnd");
    return undefinedAtom;
}

// The first tap anywhere: a haptic impact, and the introduction plays on.
Atom iWelcome_btnd(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.unlisten(ops.stageOf(self), "touchTap", self, "btnd");
    bench::hapticTap(ops, "IMPACT");
    ops.call(self, "play");
    return undefinedAtom;
}

// The introduction ends by starting the controller, which the document left stopped. The clip
// then waits for the next tap before it shows the first step: no action of the laboratory plays
// it on from here. From now on the steps' cards lie over the controls they point at, so the clip
// takes no touches: the taught actions reach the controls under it.
Atom iWelcome_frame42(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(ops.controller(self), "iStart");
    ops.call(self, "stop");
    ops.setFlag(self, "mouseEnabled", false);
    ops.setFlag(self, "mouseChildren", false);
    ops.listen(ops.stageOf(self), "touchTap", self, "goOn");
    return undefinedAtom;
}

// The tap after the controller's start: once, and only while the clip still waits on frame 42.
Atom iWelcome_goOn(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.unlisten(ops.stageOf(self), "touchTap", self, "goOn");
    if (ops.num(self, "currentFrame") == lab::tutorial::kStartFrame)
        ops.call(self, "play");
    return undefinedAtom;
}

// A step: the clip waits until the action it teaches plays it on.
Atom iWelcome_frameStep(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// The end: the clip leaves the display in the frame it reaches its last.
Atom iWelcome_frame546(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    Atom parent = ops.get(self, "parent");
    if (!isNullOrUndefined(parent))
        ops.call(parent, "removeChild", { self });
    return undefinedAtom;
}

} // namespace pondrak::labblock
