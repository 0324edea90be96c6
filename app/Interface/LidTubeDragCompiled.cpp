// The controller's operations of one area: dragging lids and connecting tubes from the equipment
// strip onto vessels. The strip's button carries a ghost picture under the finger and raises the
// bench's flag; the vessel that receives the release consumes the flag (it closes itself, or asks
// for a real tube), and the release reaching the stage afterwards takes the ghost and the flag
// down wherever the finger was lifted.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

using bench::Ops;

namespace {

// One of the two carries: the controller's ghost, the bench's flag and the stage's listener
// that ends it.
struct GhostCarry {
    const char* ghost;
    const char* flag;
    const char* stop;
};
constexpr GhostCarry kLidCarry { "iLid", "iIsLid", "DragLidStop" };
constexpr GhostCarry kTubeCarry { "iTube", "iIsTube", "DragTubeStop" };

Atom ghostBench(const Ops& ops, Atom controller)
{
    return ops.get(ops.get(controller, "iStage"), "myLab");
}

void startGhostCarry(const Ops& ops, Atom controller, const GhostCarry& carry)
{
    Atom ghost = ops.get(controller, carry.ghost);
    ops.setFlag(ghost, "visible", true);
    // Centred: the ghost's origin follows the pointer, with no bounds.
    ops.call(ghost, "startDrag", { trueAtom });
    ops.setFlag(ghostBench(ops, controller), carry.flag, true);
    ops.listen(ops.get(controller, "stage"), "mouseUp", controller, carry.stop);
}

void endGhostCarry(const Ops& ops, Atom controller, const GhostCarry& carry)
{
    Atom ghost = ops.get(controller, carry.ghost);
    ops.setFlag(ghost, "visible", false);
    ops.call(ghost, "stopDrag");
    ops.setFlag(ghostBench(ops, controller), carry.flag, false);
    ops.unlisten(ops.get(controller, "stage"), "mouseUp", controller, carry.stop);
}

// The strip's button: once per arming, the carry starts and the create menu closes with its
// backdrop.
Atom takeGhostFromStrip(ScriptObject* receiver, MethodEnv* env, const GhostCarry& carry)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    if (!ops.flag(controller, "seton"))
        return undefinedAtom;
    ops.setFlag(controller, "seton", false);
    startGhostCarry(ops, controller, carry);
    ops.call(controller, "closeCreate");
    ops.call(controller, "doblack1", { ops.number(0) });
    return undefinedAtom;
}

} // namespace

Atom iPan_cDragLid(ScriptObject* receiver, Atom, MethodEnv* env) { return takeGhostFromStrip(receiver, env, kLidCarry); }
Atom iPan_cDragTube(ScriptObject* receiver, Atom, MethodEnv* env) { return takeGhostFromStrip(receiver, env, kTubeCarry); }

Atom iPan_private_DragLid(ScriptObject* receiver, MethodEnv* env)
{
    startGhostCarry(Ops(env), receiver->toAtom(), kLidCarry);
    return undefinedAtom;
}

Atom iPan_private_DragTube(ScriptObject* receiver, MethodEnv* env)
{
    startGhostCarry(Ops(env), receiver->toAtom(), kTubeCarry);
    return undefinedAtom;
}

Atom iPan_DragLidStop(ScriptObject* receiver, Atom, MethodEnv* env)
{
    endGhostCarry(Ops(env), receiver->toAtom(), kLidCarry);
    return undefinedAtom;
}

Atom iPan_DragTubeStop(ScriptObject* receiver, Atom, MethodEnv* env)
{
    endGhostCarry(Ops(env), receiver->toAtom(), kTubeCarry);
    return undefinedAtom;
}

} // namespace pondrak::labblock
