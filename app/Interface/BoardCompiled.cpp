// The compiled methods of the widgets over the bench's items: the control board of the selected
// item (its page per kind, its fade, the ring's heat readout), the stand's ring and its gauze,
// and the magnifying lens. What they compute is in model/Board.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/Board.h"

namespace pondrak::playerlib {
// The base class's constructor; each widget's iinit below has to call it itself.
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

// The scene-wide objects the widgets reach by name on the display list's root: "pPan" the
// controller, "myLab" the bench.
Atom sceneObject(const Ops& ops, Atom view, const char* name)
{
    // Goes through the view's root, so the view has to be on the display list when this is called.
    return ops.get(ops.get(view, "root"), name);
}

// The buttons are looked up by name on the board as it stands, so the board must already be on the
// frame that holds them. The handlers are methods of the board, not of the button.
void bindButtons(const Ops& ops, Atom board, const std::vector<lab::BoardButton>& buttons)
{
    for (const lab::BoardButton& b : buttons)
        ops.listen(ops.get(board, b.button), "mouseDown", board, b.handler);
}

// Frame scripts by frame number (from 1).
void addBoardFrameScript(const Ops& ops, Atom clip, int frame, const char* method)
{
    // addFrameScript counts frames from 0 while the callers count from 1, so frame 10 is passed as
    // 9.
    ops.call(clip, "addFrameScript", { ops.number(frame - 1), ops.listener(clip, method) });
}

} // namespace

// --- iControl

Atom iControl_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // The board starts without an item, flagged hidden and at alpha 0, so the first iSet that
    // brings an item fades it in from nothing. Both axes take the one scale that Window's getRes
    // returns.
    Ops ops(env);
    Atom self = receiver->toAtom();
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.field(self, "iDv", undefinedAtom);
    addBoardFrameScript(ops, self, lab::kBoardVesselFrame, "frame2");
    addBoardFrameScript(ops, self, lab::kBoardFunnelFrame, "frame10");
    iControl_private_iHide(receiver, env);
    ops.setNum(self, "alpha", 0);
    Atom scale = ops.call(blockClass("Window", env), "getRes");
    ops.set(self, "scaleX", scale);
    ops.set(self, "scaleY", scale);
    return undefinedAtom;
}

Atom iControl_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Opens the board on an item, or starts closing it when the item is null or undefined. The item is
// stored before that test, so iProg, which reads iDv every frame, stops following the old item as
// soon as the board is told to close.
Atom iControl_iSet(ScriptObject* receiver, Atom item, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iDv", item);
    if (isNullOrUndefined(item))
        return iControl_private_iHide(receiver, env);
    ops.set(self, "x", ops.get(item, "x"));
    ops.set(self, "y", ops.get(item, "y"));
    lab::BoardPage page = lab::boardPage(ops.text(item, "iType"));
    // The jump to the page comes before the binding, because the buttons are found by name among
    // the clip's present children.
    ops.gotoAndStop(self, ops.str(page.label));
    bindButtons(ops, self, page.buttons);
    return iControl_private_iDisplay(receiver, env);
}

Atom iControl_private_iDisplay(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The fade itself runs in iProg, through timer, once per frame. This listener drives it and
    // iProg takes it off when the fade reports that it is no longer running, so each showing has
    // to put it on again.
    ops.listen(self, "enterFrame", self, "timer");
    ops.field(self, "iVisible", trueAtom);
    Atom item = ops.get(self, "iDv");
    // Only a heater has the lamp clip to set: frame 2 while it is ignited, frame 1 while it is
    // not.
    if (ops.is(item, "iType", "Heater"))
        ops.gotoAndStop(ops.get(self, "movLit"), ops.number(ops.flag(item, "iIsIgn") ? 2 : 1));
    return iControl_private_iElude(receiver, env);
}

// The board is put on its item once; only a ring is followed every frame.
Atom iControl_private_iElude(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom item = ops.get(self, "iDv");
    ops.set(self, "x", ops.get(item, "x"));
    ops.set(self, "y", ops.get(item, "y"));
    return undefinedAtom;
}

// Clears only the wanted state. The alpha and the clip's own visible property are left to iProg,
// so the board fades out instead of vanishing at once.
Atom iControl_private_iHide(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).field(receiver->toAtom(), "iVisible", falseAtom);
    return undefinedAtom;
}

// One frame of the board's life: first the fade, then, for a ring only, the position and heat
// readout. The ring part runs even on the frame that ends the fade, because taking off the
// listener does not leave the method.
Atom iControl_iProg(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // iVisible is the state asked for by iDisplay or iHide, visible is what the clip shows now;
    // the step moves alpha and visible from the second towards the first.
    lab::BoardFade fade
        = lab::boardFadeStep(ops.num(self, "alpha"), ops.ownFlag(self, "iVisible"), ops.flag(self, "visible"));
    ops.setNum(self, "alpha", fade.alpha);
    ops.setFlag(self, "visible", fade.visible);
    if (!fade.running)
        ops.unlisten(self, "enterFrame", self, "timer");
    // After iSet with null there is no item, yet the fade above still has to go on, so the test
    // comes after it.
    Atom ring = ops.get(self, "iDv");
    if (isNullOrUndefined(ring) || !ops.is(ring, "iType", "SteelRing"))
        return undefinedAtom;
    Atom stand = ops.get(ring, "iStr");
    Atom drawing = ops.get(stand, "Device_1");
    // The place is worked out from the positions of the stand and the ring and from the scale of
    // the stand's drawing, so the board stays beside the ring at any drawing size.
    lab::RingReadout place = lab::ringReadout(ops.num(stand, "x"), ops.num(stand, "y"), ops.num(ring, "x"),
        ops.num(ring, "y"), ops.num(drawing, "scaleX"), ops.num(drawing, "scaleY"));
    // The height follows the ring whether or not a heater is linked; x is set further down, only
    // when there is one.
    ops.setNum(self, "y", place.y);
    Atom links = ops.get(stand, "iLinkBox");
    // Only the first link of the stand is looked at. A missing box, link or object each becomes
    // undefined and falls through to the one test below, so a stand without links is treated like
    // one whose first link is not a heater.
    Atom link = isNullOrUndefined(links) ? undefinedAtom : ops.at(links, "0");
    Atom heater = isNullOrUndefined(link) ? undefinedAtom : ops.get(link, "objs");
    if (isNullOrUndefined(heater) || !ops.is(heater, "iType", "Heater")) {
        // Without a heater there is no heat to show, so the board goes to its first frame in place
        // of the readout page.
        ops.gotoAndStop(self, ops.number(1));
        return undefinedAtom;
    }
    // The page is chosen before Board and txtNum are looked up, since a clip's children depend on
    // its frame.
    ops.gotoAndStop(self, ops.str("SteelRing"));
    ops.gotoAndStop(ops.get(self, "Board"), ops.number(place.backgroundFrame));
    ops.setNum(self, "x", place.x);
    // The number is rewritten only while the ring is being dragged, which startDrag_press and
    // stopDrag_press mark in iMove. It comes from the ring's height and the heater's MaxCap.
    if (ops.flag(ring, "iMove"))
        ops.setText(ops.get(self, "txtNum"), "text", lab::ringHeatText(ops.num(ring, "y"), ops.num(heater, "MaxCap")));
    return undefinedAtom;
}

// Takes the event that the listener passes and drops it, since iProg has no parameter for it.
Atom iControl_timer(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iControl_iProg(receiver, env);
}

namespace {

// The clear, light and tube buttons end by closing the board: the bench's selection is cleared.
void closeBoard(const Ops& ops, Atom board)
{
    ops.set(sceneObject(ops, board, "myLab"), "iSelected", nullObjectAtom);
}

// Shared by the two frame scripts: the clip is stopped on the frame first, so the buttons bound
// are those of the frame it rests on.
void bindFrameButtons(ScriptObject* receiver, int frame, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    bindButtons(ops, self, lab::boardFrameButtons(frame));
}

} // namespace

// The item is cleared while iDv still names it. iDisplay then puts the frame listener back, so
// that a fade can run once closeBoard has dropped the selection.
Atom iControl_iClear(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(ops.get(self, "iDv"), "iClear");
    iControl_private_iDisplay(receiver, env);
    closeBoard(ops, self);
    return undefinedAtom;
}

Atom iControl_iLit(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom item = ops.get(self, "iDv");
    // Passes the opposite of the present state: an unlit heater gets true. iDisplay reads iIsIgn
    // again afterwards, so the lamp shows what the heater made of the call and not what was asked
    // for.
    ops.call(item, "iDoIgn", { boolAtom(!ops.flag(item, "iIsIgn")) });
    iControl_private_iDisplay(receiver, env);
    closeBoard(ops, self);
    return undefinedAtom;
}

// The order matters: the controller makes the tube, the board's item is handed to the bench in
// iDoLink1, and only then is iInitLink called. Closing comes last, because the item is read from
// the board's own iDv.
Atom iControl_iAddTube(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(sceneObject(ops, self, "pPan"), "cCreateTubeSuper");
    Atom bench = sceneObject(ops, self, "myLab");
    ops.set(bench, "iDoLink1", ops.get(self, "iDv"));
    ops.call(bench, "iInitLink");
    iControl_private_iDisplay(receiver, env);
    closeBoard(ops, self);
    return undefinedAtom;
}

Atom iControl_iAddChemical(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(sceneObject(ops, self, "pPan"), "pCD", { ops.number(2) });
    closeBoard(ops, self);
    return undefinedAtom;
}

// Only turns the board to its Save page; the item and the selection stay as they are.
Atom iControl_iStore(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops(env).gotoAndStop(receiver->toAtom(), Ops(env).str("Save"));
    return undefinedAtom;
}

// Every kind removes itself; the selection is left to the deleted item.
Atom iControl_iDelete(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.call(ops.get(receiver->toAtom(), "iDv"), "iDelete");
    return undefinedAtom;
}

// Run by the player when the clip reaches the frame, so the frame's buttons are bound however the
// board got there.
Atom iControl_frame2(ScriptObject* receiver, MethodEnv* env)
{
    bindFrameButtons(receiver, lab::kBoardVesselFrame, env);
    return undefinedAtom;
}

Atom iControl_frame10(ScriptObject* receiver, MethodEnv* env)
{
    bindFrameButtons(receiver, lab::kBoardFunnelFrame, env);
    return undefinedAtom;
}

// --- iSteelRing and its gauze

Atom iSteelRing_iinit(ScriptObject* receiver, Atom stand, MethodEnv* env)
{
    // The ring and its gauze refer to each other: the ring keeps the gauze in iAwgs, and the gauze
    // gets the ring as its constructor argument and keeps it in iStl.
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The gauze is made before the ring's own clip.
    Atom gauze = ops.make("iAwg", { self });
    ops.field(self, "iAwgs", gauze);
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.call(self, "addFrameScript", { ops.number(0), ops.listener(self, "frame1") });
    ops.field(self, "iGenr", ops.str("SteelRing"));
    ops.field(self, "iType", ops.str("SteelRing"));
    ops.field(self, "iStr", stand);
    ops.setNum(gauze, "x", lab::kGauzeX);
    ops.gotoAndStop(gauze, ops.number(1));
    // Only the grip starts a drag; a press on the gauze is handled by the gauze's own listener and
    // takes it off.
    ops.listen(ops.get(self, "iHitObj"), "mouseDown", self, "startDrag_press");
    ops.call(self, "addChild", { gauze });
    ops.call(self, "stop");
    return undefinedAtom;
}

Atom iSteelRing_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iSteelRing_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// Records whether the ring holds its gauze and shows it: frame 2 with the gauze, frame 1 without.
Atom iSteelRing_iDoAwg(ScriptObject* receiver, Atom flag, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool on = ops.truthy(flag);
    ops.field(self, "iIsAwg", boolAtom(on));
    Atom gauze = ops.get(self, "iAwgs");
    if (on) {
        // The bench's flag is the reverse of the ring's: false says the gauze is now on the ring,
        // and iAwg sends true when it comes off.
        ops.call(ops.get(ops.get(self, "iStr"), "iLabs"), "iDoAwg", { falseAtom });
        ops.gotoAndStop(gauze, ops.number(2));
    } else {
        ops.gotoAndStop(gauze, ops.number(1));
    }
    return undefinedAtom;
}

// The ring does not remove itself but has its stand do it. The selection is cleared first, so the
// board no longer points at the ring when the stand drops it.
Atom iSteelRing_iDelete(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom stand = ops.get(receiver->toAtom(), "iStr");
    ops.set(ops.get(stand, "iLabs"), "iSelected", nullObjectAtom);
    ops.call(stand, "iDoSteelRing", { falseAtom });
    return undefinedAtom;
}

// A press on the grip selects the ring (the board opens on it) and drags it along the rod.
Atom iSteelRing_startDrag_press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Set before the selection, so the board already finds the ring moving when it opens and
    // writes the heat number.
    ops.field(self, "iMove", trueAtom);
    Atom bench = ops.get(ops.get(self, "iStr"), "iLabs");
    // A ring that is already selected is not selected again, which spares the board a second
    // opening.
    if (ops.get(bench, "iSelected") != self)
        ops.set(bench, "iSelected", self);
    // Listens on the stage and not on the ring, so a release is noticed even when the pointer has
    // left the grip.
    ops.listen(ops.stageOf(self), "mouseUp", self, "stopDrag_press");
    // A width of 0 leaves only vertical travel: x stays at kRingX and y runs from kRingTop to
    // kRingTop plus kRingTravel.
    Atom bounds = ops.makeDefinition("glimt.geom.Rectangle",
        { ops.number(lab::kRingX), ops.number(lab::kRingTop), ops.number(0), ops.number(lab::kRingTravel) });
    ops.call(self, "startDrag", { falseAtom, bounds });
    // Has the stand update its links on each frame of the drag, through iProg.
    ops.listen(self, "enterFrame", self, "iProg");
    return undefinedAtom;
}

// Undoes what the press set up: the move flag, the selection, the drag and both listeners.
Atom iSteelRing_stopDrag_press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iMove", falseAtom);
    Atom stand = ops.get(self, "iStr");
    ops.set(ops.get(stand, "iLabs"), "iSelected", nullObjectAtom);
    ops.call(self, "stopDrag");
    // One more update after the drag has ended, so the links settle on the ring's final place.
    ops.call(stand, "iDragLink");
    Atom stage = ops.stageOf(self);
    // A ring that is no longer on the display list has no stage to take the listener from.
    if (!isNullOrUndefined(stage))
        ops.unlisten(stage, "mouseUp", self, "stopDrag_press");
    ops.unlisten(self, "enterFrame", self, "iProg");
    return undefinedAtom;
}

Atom iSteelRing_iProg(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.call(ops.get(receiver->toAtom(), "iStr"), "iDragLink");
    return undefinedAtom;
}

// Keeps the ring that made it, the gauze's only way to the stand and the bench.
Atom iAwg_iinit(ScriptObject* receiver, Atom ring, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.field(self, "iStl", ring);
    ops.listen(self, "mouseDown", self, "startDrag_press");
    return undefinedAtom;
}

Atom iAwg_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// A press on the gauze takes it off its ring and tells the bench.
Atom iAwg_startDrag_press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom ring = ops.get(receiver->toAtom(), "iStl");
    // The ring is told first, so its flag and the gauze's frame are already changed when the bench
    // gets its notice.
    ops.call(ring, "iDoAwg", { falseAtom });
    ops.call(ops.get(ops.get(ring, "iStr"), "iLabs"), "iDoAwg", { trueAtom });
    return undefinedAtom;
}

// The bench's part in the gauze's moves: the ring keeps whether it holds its gauze and shows
// it, so the notice changes nothing on the bench.
Atom iLab_iDoAwg(ScriptObject*, Atom, MethodEnv*) { return undefinedAtom; }

// --- iZoomer

Atom iZoomer_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.field(self, "iMagd", undefinedAtom);
    // The closed frame and the rest frame of each mode share one stopping script. Without it the
    // opening that iZoomTo starts with gotoAndPlay would run past its rest.
    for (int frame : { lab::kLensClosedFrame, lab::lensMode(false).restFrame, lab::lensMode(true).restFrame })
        addBoardFrameScript(ops, self, frame, "frameStop");
    ops.call(self, "stop");
    return undefinedAtom;
}

Atom iZoomer_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iZoomer_frameStop(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

namespace {

// Puts the latest picture (and its frame) where the lens shows the target's part under it.
void placeLensPicture(const Ops& ops, Atom lens, Atom target)
{
    // Needs a picture that iMagnify has already stored. The picture and its frame get the same
    // point, so they stay together.
    Atom picture = ops.own(lens, "b");
    lab::LensPoint at = lab::lensPicturePlace(ops.ownFlag(lens, "Adding"), ops.num(lens, "x"), ops.num(lens, "y"),
        ops.num(target, "x"), ops.num(target, "y"), ops.num(picture, "width"), ops.num(picture, "height"));
    ops.setNum(picture, "x", at.x);
    ops.setNum(picture, "y", at.y);
    Atom frame = ops.get(lens, "b2");
    ops.setNum(frame, "x", at.x);
    ops.setNum(frame, "y", at.y);
}

} // namespace

// Opens the lens on a target for one finger. The target and the matrix have to be stored before
// iMagnify is called, which reads the matrix, and the frame listener goes on last, when everything
// domg uses is in place.
Atom iZoomer_iZoomTo(ScriptObject* receiver, Atom target, Atom touch, bool adding, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setFlag(self, "visible", true);
    // The finger's id is kept so that tm can ignore moves of any other finger.
    ops.field(self, "iTID", ops.get(touch, "touchPointID"));
    ops.field(self, "Adding", boolAtom(adding));
    lab::LensMode mode = lab::lensMode(adding);
    ops.call(self, "gotoAndPlay", { ops.number(mode.openFrame) });
    // When adding, the lens keeps to the target's x and follows the finger only up and down;
    // otherwise it takes both coordinates from the touch.
    ops.set(self, "x", adding ? ops.get(target, "x") : ops.get(touch, "stageX"));
    ops.set(self, "y", ops.get(touch, "stageY"));
    ops.listen(ops.stageOf(self), "touchMove", self, "tm");
    ops.field(self, "iMagd", target);
    // The bounds are measured in the bench's coordinates, not in the target's own.
    ops.field(self, "rect", ops.call(target, "getBounds", { sceneObject(ops, self, "myLab") }));
    Atom drawing = ops.child(target, { "iD", "Device_2" });
    // The matrix depends on the mode and on the size of the target's drawing, and is worked out
    // once per opening; every later picture reuses it.
    lab::LensMatrix m = lab::lensMatrix(adding, ops.num(drawing, "width"), ops.num(drawing, "height"));
    ops.field(self, "matrix",
        ops.makeDefinition("glimt.geom.Matrix",
            { ops.number(m.a), ops.number(0), ops.number(0), ops.number(m.d), ops.number(m.tx), ops.number(m.ty) }));
    iZoomer_iMagnify(receiver, ops.own(self, "iMagd"), env);
    ops.listen(self, "enterFrame", self, "domg");
    return undefinedAtom;
}

// A fresh picture of the target each call; shown only once the lens rests open.
Atom iZoomer_iMagnify(ScriptObject* receiver, Atom target, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The bitmap is transparent and its fill has a zero alpha byte, so what the target does not
    // cover stays see-through.
    Atom pixels = ops.makeDefinition("glimt.display.BitmapData",
        { ops.number(lab::kLensPictureWidth), ops.number(lab::kLensPictureHeight), trueAtom, ops.number(0x00FFFFFF) });
    ops.call(pixels, "draw", { target, ops.own(self, "matrix") });
    ops.field(self, "b", ops.makeDefinition("glimt.display.Bitmap", { pixels, ops.str("auto"), falseAtom }));
    // While the lens is still opening, the new picture is stored but the holder keeps what it had.
    if (!lab::lensShowsPicture(int(ops.num(self, "currentFrame"))))
        return undefinedAtom;
    Atom holder = ops.get(self, "mag");
    // Removing index 0 shifts the rest down, so the loop ends when the holder is empty and only
    // the fresh picture is added.
    while (ops.num(holder, "numChildren") > 0)
        ops.call(holder, "removeChildAt", { ops.number(0) });
    placeLensPicture(ops, self, target);
    ops.call(holder, "addChild", { ops.own(self, "b") });
    return undefinedAtom;
}

Atom iZoomer_tm(ScriptObject* receiver, Atom touch, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.num(touch, "touchPointID") != ops.ownNum(self, "iTID"))
        return undefinedAtom;
    Atom target = ops.own(self, "iMagd");
    ops.set(self, "x", ops.ownFlag(self, "Adding") ? ops.get(target, "x") : ops.get(touch, "stageX"));
    ops.set(self, "y", ops.get(touch, "stageY"));
    // Up to frame 2 the lens moves alone; after that the stored picture has to be placed again, as
    // its position depends on where the lens and the target stand.
    if (ops.num(self, "currentFrame") > 2)
        placeLensPicture(ops, self, target);
    // Tells domg that the picture was just placed, so it need not draw on the next frame.
    ops.field(self, "iMove", trueAtom);
    return undefinedAtom;
}

// Each frame of the open lens: a frame after the finger moved keeps the moved picture, any
// other draws a fresh one.
Atom iZoomer_domg(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.num(self, "currentFrame") <= 2)
        return undefinedAtom;
    // A move sets the flag, the next frame clears it without drawing, and the frame after that
    // draws again unless the finger has moved once more.
    if (ops.ownFlag(self, "iMove"))
        ops.field(self, "iMove", falseAtom);
    else
        iZoomer_iMagnify(receiver, ops.own(self, "iMagd"), env);
    return undefinedAtom;
}

// Closes the lens. Both listeners come off before the target is set to null, so neither tm nor
// domg runs without a target.
Atom iZoomer_iDisZoom(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom stage = ops.stageOf(self);
    if (!isNullOrUndefined(stage))
        ops.unlisten(stage, "touchMove", self, "tm");
    ops.unlisten(self, "enterFrame", self, "domg");
    ops.setFlag(self, "visible", false);
    ops.field(self, "iMagd", nullObjectAtom);
    ops.gotoAndStop(self, ops.number(lab::kLensClosedFrame));
    return undefinedAtom;
}

Atom iZoomer_iReZoom(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).setFlag(receiver->toAtom(), "visible", true);
    return undefinedAtom;
}

// Hides the lens without closing it: the target, the listeners and the frame stay, so iReZoom can
// bring it back by setting visible alone.
Atom iZoomer_iHideZoom(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).setFlag(receiver->toAtom(), "visible", false);
    return undefinedAtom;
}

Atom iZoomer_initZoom(ScriptObject*, MethodEnv*) { return undefinedAtom; }
Atom iZoomer_initZoom2(ScriptObject*, MethodEnv*) { return undefinedAtom; }

// The widgets' classes, all over MovieClip.
void makeBoardClasses(MethodEnv* env, ScriptObject* global, ClassClosure* clip)
{
    for (uint32_t index : { classIndex_iControl, classIndex_iSteelRing, classIndex_iAwg, classIndex_iZoomer })
        createScriptClass(env, global, index, clip);
}

} // namespace pondrak::labblock
