// The compiled methods of iDevice: the view of one vessel over its model, its construction,
// per-frame update, depth look and removal, and the stack of its substance layers.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/BenchGeometry.h"

#include <cmath>
#include <limits>

namespace pondrak::labblock {

// Both are called by iDevice_iinit. The hand's state comes after the base part because
// initVesselHand sends the vessel's iHitObj2 clip to a frame, so that clip must be there by then.
Atom iBase_iinit(ScriptObject* receiver, MethodEnv* env);
void initVesselHand(const bench::Ops& ops, Atom self);

using bench::kNaN;
using bench::Ops;

namespace {


// The body that shows: the explosion clip once the vessel has exploded, else the vessel.
Atom shownBody(const Ops& ops, Atom self)
{
    // iProgZax moves the clip returned here, so once iIsExp is set the tilt shifts the explosion
    // clip and leaves iD where it stood.
    return ops.flag(self, "iIsExp") ? ops.get(self, "iExp") : ops.get(self, "iD");
}

void setScale(const Ops& ops, Atom clip, double scale)
{
    ops.setNum(clip, "scaleX", scale);
    ops.setNum(clip, "scaleY", scale);
}

} // namespace

// Builds the view in a fixed order: plain defaults, the base part, the links to laboratory and
// model, then clips and listeners. iType comes from the model, and the UID, the clip frames and
// the size table all depend on it, so nothing that reads the type may move above that step.
Atom iDevice_iinit(ScriptObject* receiver, Atom model, Atom lab, Atom name, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    for (const char* zero : { "iHt", "iWater", "iCircle", "iValueX" })
        ops.field(self, zero, ops.number(0));
    ops.field(self, "iValue", ops.number(1));
    ops.field(self, "glimttime", ops.number(-5));
    // NaN marks that no rest offset is known yet; iProgZax writes the first one. The lift and
    // lower steps take this field as their rest offset.
    ops.field(self, "Zaxy", ops.number(kNaN));
    ops.field(self, "iEffect", ops.str(""));
    ops.field(self, "iLinked", ops.str(""));
    // While isLeging is set, iProgZax leaves the body's position alone, so a new vessel keeps the
    // raised position given further down until RaiseDown reaches the rest offset and clears the
    // flag.
    ops.field(self, "isLeging", trueAtom);
    for (const char* off : { "iHasWater", "isSmall", "isSmallOpen", "iIsLid", "iIsCap", "iIsTube", "iIsLink",
             "iReadytoPour", "iPouring", "iPouringReported", "iIsLeak", "iZoomed", "iBlasted", "iMove" })
        ops.field(self, off, falseAtom);
    for (const char* channel : { "mSc", "mFlameStream", "mDrop" })
        ops.field(self, channel, ops.makeDefinition("glimt.media.SoundChannel"));
    ops.field(self, "mSt", ops.makeDefinition("glimt.media.SoundTransform", { ops.number(1), ops.number(0) }));

    iBase_iinit(receiver, env);
    ops.field(self, "iName", ops.str(textOf(name, env)));
    ops.field(self, "iLabs", lab);
    ops.field(self, "iPans", ops.controller(lab));

    // Model and view point at each other from here on: the view reads type, contents and readings
    // through cDv, and the model reaches its view through iDv.
    ops.field(self, "cDv", model);
    ops.set(model, "iDv", self);
    ops.field(self, "iType", ops.str(ops.text(model, "cType")));
    // A type without a prefix yields a null pointer, which is stored as a null iUID rather than as
    // an empty string.
    String* uid = iDevice_private_GetUID(receiver, env);
    ops.field(self, "iUID", uid ? uid->toAtom() : nullObjectAtom);

    // iBox maps the text of a portion's cSignReturn to its layer view. An entry has three states
    // that iProgSub tells apart: missing (no view made yet), null (the view was removed) and a
    // live view.
    ops.field(self, "iBox", ops.makeDefinition("glimt.utils.Dictionary", { trueAtom }));
    ops.field(self, "iCtn", ops.makeDefinition("glimt.display.MovieClip"));

    Atom label = ops.make("iLabel", { self });
    ops.setNum(label, "x", -55);
    ops.setNum(label, "y", -130);
    ops.field(self, "iLb", label);
    ops.call(self, "addChild", { label });

    Atom body = ops.get(self, "iD");
    // The layer container sits inside the body's iSubInst, so the layers take on the body's scale
    // and the contents' alpha set by changeScale.
    ops.call(ops.get(body, "iSubInst"), "addChild", { ops.get(self, "iCtn") });

    Atom touch = ops.get(body, "iHitObj");
    // The listeners sit on the body's hit clip, not on the vessel, whose own mouseEnabled is
    // switched off below. Lifting the finger applies a tool through MouseRelease, while touching
    // starts the hold and drag.
    ops.listen(touch, "mouseUp", self, "MouseRelease");
    ops.listen(touch, "touchBegin", self, "iTouchBegin");
    ops.listen(ops.child(self, { "iPour", "btnPour" }), "touchBegin", self, "iDragPour");

    Atom type = ops.get(self, "iType");
    Atom trace = definitionOf("trace", env);
    // Slot 0 of the argument array is the receiver and is not counted, hence a count of 1 with two
    // entries.
    Atom argv[] = { undefinedAtom, type };
    atomToScriptObject(trace)->call(1, argv);
    // The type's name serves as the frame label in each of these clips, so a new type needs a
    // frame of that name in all five.
    for (Atom clip : { ops.get(body, "Device_1"), ops.get(self, "iShadow"), ops.get(body, "Device_2"),
             ops.get(body, "Device_3"), ops.get(body, "Blurs") })
        ops.gotoAndStop(clip, type);

    // The body starts 10 above its origin, as if lifted. Type TT clears isLeging at once, so the
    // first iProgZax already puts its body at the tilt offset.
    ops.setNum(body, "y", -10);
    if (ops.is(self, "iType", "TT"))
        ops.field(self, "isLeging", falseAtom);

    // mouseEnabled stops events only for the object itself, so the hit clip inside the body still
    // receives touches. The shadow also loses mouseChildren, so nothing within it can catch one.
    for (Atom each : { self, ops.get(self, "iHitObj"), ops.get(self, "iShadow"), ops.get(self, "iHitObj2") })
        ops.setFlag(each, "mouseEnabled", false);
    ops.setFlag(ops.get(self, "iShadow"), "mouseChildren", false);

    iDevice_iSetLid(receiver, false, env);
    lab::VesselSize size = lab::vesselSize(ops.text(self, "iType"));
    // Types for which the table does not set the size keep the false given to isSmall above.
    if (size.setsSmall)
        ops.field(self, "isSmall", boolAtom(size.isSmall));
    // The prefix is only a test that the type is in the table; the fixed language keeps the answer
    // the same whatever language the laboratory uses.
    if (!lab::vesselPrefix(ops.text(self, "iType"), "en").empty())
        ops.field(self, "isSmallOpen", boolAtom(size.isSmallOpen));
    // A frame of 0 means the type has no hit shape of its own, and iHitObj stays at the frame it
    // is on.
    if (size.hitFrame)
        ops.gotoAndStop(ops.get(self, "iHitObj"), ops.number(size.hitFrame));

    ops.field(self, "iIsLeak", falseAtom);
    for (const char* zero : { "iHt", "iCircle", "iNumber", "iWater" })
        ops.field(self, zero, ops.number(0));
    // iTestHitDev highlights only objects of this genre as pour targets.
    ops.field(self, "iGenr", ops.str("Container"));
    initVesselHand(ops, self);
    // iDelete takes this 1 back with a -1; the two calls must stay paired or the laboratory's
    // vessel count drifts.
    ops.call(lab, "iDvNumSet", { ops.number(1) });
    return undefinedAtom;
}

// The prefix of the type in the laboratory's language and the count of vessels of the type
// made so far; a type outside the table has none and is not counted.
String* iDevice_private_GetUID(ScriptObject* receiver, MethodEnv* env)
{
    // The prefix is looked up before nextOfType is called, so an unlisted type uses up no number.
    // If the prefix is "A" and nextOfType returns 3, the result is "A3".
    Ops ops(env);
    Atom self = receiver->toAtom();
    std::string type = ops.text(self, "iType");
    std::string prefix = lab::vesselPrefix(type, ops.language());
    if (prefix.empty())
        return nullptr;
    double count = bench::nextOfType(ops, ops.get(self, "iPans"), type);
    return coreOf(env)->atomToString(ops.str(prefix + textOf(ops.number(count), env)));
}

// The update of one frame. Most work is done only while iLife is set, but the tilt and the copy of
// iLife to the model run regardless, so the model also learns that the vessel has ended.
Atom iDevice_iProg(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.flag(self, "iLife")) {
        Atom body = ops.get(self, "iD");
        // The iRef clip shifts against the vessel at half its distance: at x = 200 it stands at
        // -100.
        ops.setNum(ops.get(body, "iRef"), "x", ops.num(self, "x") * -0.5);
        double period = ops.num(ops.get(ops.get(self, "iLabs"), "cDm"), "sCircle");
        // The layers are rescanned once per sCircle frames. With a period of 4, the scan runs on
        // frame 1, iCircle climbs to 4 by the end of frame 4, and frame 5 resets it to 0 and scans
        // again.
        if (ops.num(self, "iCircle") >= period)
            ops.field(self, "iCircle", ops.number(0));
        ops.set(ops.get(self, "cDv"), "cLid", ops.get(self, "iIsLid"));
        if (ops.num(self, "iCircle") == 0) {
            // iProgSub adds to both values portion by portion, so each scan must start from 0;
            // otherwise the layers would climb higher with every scan.
            ops.field(self, "iNumber", ops.number(0));
            ops.field(self, "iHt", ops.number(0));
            iDevice_private_iScanSub(receiver, env);
            iDevice_private_iSweep(receiver, env);
        }
        ops.field(self, "iCircle", ops.number(ops.num(self, "iCircle") + 1));
        ops.call(ops.get(self, "iLb"), "iProg");
        iDevice_private_iProgExp(receiver, env);
        iDevice_private_iLeak(receiver, env);
        iDevice_private_iScanMix(receiver, env);
    }
    // With the magnified view open, or with the vessel off the display list, the offsets keep
    // their last values.
    if (!isNullOrUndefined(ops.get(self, "parent")) && !ops.flag(self, "iZoomed"))
        iDevice_private_iProgZax(receiver, env);
    ops.set(ops.get(self, "cDv"), "cLife", ops.get(self, "iLife"));
    return undefinedAtom;
}

// Turns the laboratory's tilt into the resting offset of body and shadow. With a factor of 0.5,
// rollingX 10 and rollingY 10, the offset is x = -5 and y = 5, and the shadow goes to x = -5 and y
// = 10.
Atom iDevice_private_iProgZax(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    double k = lab::tiltFactor(ops.num(self, "y"));
    double zx = -(k * ops.num(lab, "rollingX"));
    double zy = k * ops.num(lab, "rollingY");
    // Stored even when the body is not moved below, because iTouchMove takes Zaxx for the carried
    // body and the lift steps take Zaxy.
    ops.field(self, "Zaxx", ops.number(zx));
    ops.field(self, "Zaxy", ops.number(zy));
    // In these three states other code places the body: the lift and lower steps, the stand that
    // holds it, or the pour. Writing the offset here would fight with them on each frame.
    if (!ops.flag(self, "isLeging") && !ops.flag(self, "iIsLink") && !ops.flag(self, "iPouring")) {
        Atom body = shownBody(ops, self);
        ops.setNum(body, "x", zx);
        ops.setNum(body, "y", zy);
    }
    Atom shadow = ops.get(self, "iShadow");
    ops.setNum(shadow, "y", zy + 5);
    ops.setNum(shadow, "x", zx);
    return undefinedAtom;
}

// Size, darkening, focus and sound follow the height on the screen.
Atom iDevice_private_changeScale(ScriptObject* receiver, double y, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // -999 stands for the vessel's own y, as passed while dragging; ref passes the height of the
    // stand instead.
    double at = y == -999 ? ops.num(self, "y") : y;
    lab::DepthLook look = lab::vesselDepthLook(ops.num(self, "x"), at);
    Atom body = ops.get(self, "iD");
    setScale(ops, body, look.scale);
    setScale(ops, ops.get(self, "iShadow"), look.scale);
    ops.set(ops.get(body, "transform"), "colorTransform", bench::brightnessColor(ops, look.brightness));
    Atom contents = ops.get(body, "iSubInst");
    // Below a scale of 0.7 the contents fade along with the size, so 0.6 gives alpha 0.6; from 0.7
    // upward they are fully opaque.
    ops.setNum(contents, "alpha", look.scale < 0.7 ? look.scale : 1);
    // The blurred picture and the sharp glass cross-fade: a blur of 0.25 shows Blurs at 0.25 and
    // both glass clips at 0.75.
    ops.setNum(ops.get(body, "Blurs"), "alpha", look.blur);
    ops.setNum(ops.get(body, "Device_1"), "alpha", 1 - look.blur);
    ops.setNum(ops.get(body, "Device_2"), "alpha", 1 - look.blur);
    // Kept as volume and pan for later sounds: iDrop plays the put-down sound with these two
    // values.
    ops.field(self, "iValue", ops.number(look.scale));
    ops.field(self, "iValueX", ops.number(look.pan));
    // A sound channel takes up new settings only when a transform is assigned to it, so a fresh
    // one is made at each change.
    Atom flame = ops.get(self, "mFlameStream");
    if (!isNullOrUndefined(flame))
        ops.set(flame, "soundTransform",
            ops.makeDefinition("glimt.media.SoundTransform", { ops.number(look.scale), ops.number(look.pan) }));
    return undefinedAtom;
}

// Takes the vessel apart from the inside out: layers, links and sounds first, then the model's
// entries in its domain, and the laboratory's own reference last. With sound it plays the delete
// sound, without it it reports DELETE; iStopDrag uses the first for a new vessel dropped over the
// menu.
Atom iDevice_iDelete(ScriptObject* receiver, bool sound, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    if (sound)
        ops.playSound(lab, "inmDelete", 1, kNaN);
    else
        ops.report(lab, "DELETE", { ops.get(self, "iUID") });
    ops.field(self, "iIsExp", falseAtom);
    ops.call(ops.child(self, { "iD", "airBubble" }), "Stop");
    // Must run while the model still has its contents, since iClearSub finds the views through the
    // model's shown portions.
    iDevice_private_iClearSub(receiver, env);
    iDevice_private_iClearLink(receiver, env);
    iDevice_private_iClearSoundStream(receiver, env);
    Atom model = ops.get(self, "cDv");
    Atom contents = ops.get(model, "cMt");
    Atom domain = ops.get(contents, "cFather");
    // Contents with no cFather belong to no domain and have nothing to leave. Otherwise the vessel
    // and its contents are registered under separate names, and both must go.
    if (!isNullOrUndefined(domain)) {
        ops.call(domain, "cRemove2", { ops.get(model, "cName") });
        ops.call(domain, "cRemove2", { ops.get(contents, "cName") });
    }
    ops.call(ops.get(ops.get(self, "iPans"), "Ams"), "iClose");
    ops.call(lab, "iDvNumSet", { ops.number(-1) });
    ops.call(lab, "iRemove", { self });
    return undefinedAtom;
}

// Empties the vessel but keeps it on the bench. The layer views are not touched here; that is left
// to the scans that iProg runs.
Atom iDevice_iClear(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(ops.get(self, "cDv"), "cClear");
    Atom body = ops.get(self, "iD");
    ops.call(ops.get(body, "airBubble"), "Stop");
    ops.gotoAndStop(ops.get(body, "iEffect"), ops.number(1));
    ops.gotoAndStop(ops.get(body, "EleEffect"), ops.number(1));
    ops.report(ops.get(self, "iLabs"), "CLEARSUB", { ops.get(self, "iUID") });
    return undefinedAtom;
}

// The reading is the model's own; the view keeps no copy. The conversion follows the script's
// rules, so undefined becomes NaN and null becomes 0.
double iDevice_iGetTemp(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    return coreOf(env)->atomToNumber(ops.call(ops.get(receiver->toAtom(), "cDv"), "cGetTemp"));
}

double iDevice_getpH(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    return coreOf(env)->atomToNumber(ops.call(ops.get(receiver->toAtom(), "cDv"), "cGetpH"));
}

// Sets an absolute angle, so repeated calls do not add up and false always brings the body
// upright.
Atom iDevice_iRot(ScriptObject* receiver, bool tilted, MethodEnv* env)
{
    Ops ops(env);
    ops.setNum(ops.get(receiver->toAtom(), "iD"), "rotation", tilted ? 30 : 0);
    return undefinedAtom;
}

// A stand that carries the vessel puts its body and shadow back at rest and gives it the
// depth of the stand's height.
Atom iDevice_ref(ScriptObject* receiver, double y, MethodEnv* env)
{
    // These are the values iProgZax would give with no tilt: the body at 0, 0 and the shadow 5
    // below it.
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom body = ops.get(self, "iD");
    ops.setNum(body, "x", 0);
    ops.setNum(body, "y", 0);
    Atom shadow = ops.get(self, "iShadow");
    ops.setNum(shadow, "x", 0);
    ops.setNum(shadow, "y", 5);
    return iDevice_private_changeScale(receiver, y, env);
}

// Switching on forces the fully blurred look, and the next changeScale replaces it. Switching off
// computes the look again from the vessel's own height instead of restoring saved values.
Atom iDevice_iBlur(ScriptObject* receiver, bool on, MethodEnv* env)
{
    Ops ops(env);
    Atom body = ops.get(receiver->toAtom(), "iD");
    if (!on)
        return iDevice_private_changeScale(receiver, -999, env);
    ops.setNum(ops.get(body, "Blurs"), "alpha", 1);
    ops.setNum(ops.get(body, "Device_1"), "alpha", 0);
    ops.setNum(ops.get(body, "Device_2"), "alpha", 0);
    return undefinedAtom;
}

// Stopper bookkeeping: the tube ends attached, the stopper shown while any is.
Atom iDevice_iSetLid(ScriptObject* receiver, bool on, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iIsLid", boolAtom(on));
    ops.field(self, "iIsTube", boolAtom(on));
    // The count decides whether the stopper shows. Two calls with true give 2, one with false
    // gives 1 and the stopper stays, the next gives 0 and hides it. A call with false at 0 leaves
    // the count at 0, so it cannot go negative.
    double ends = ops.num(self, "iLidNum");
    if (on) {
        ops.field(self, "iIsCap", falseAtom);
        ends += 1;
    } else if (ends != 0) {
        ends -= 1;
    }
    ops.field(self, "iLidNum", ops.number(ends));
    Atom glass = ops.child(self, { "iD", "Device_2" });
    ops.setFlag(ops.get(glass, "iCap"), "visible", ends != 0);
    // Lid and stopper share the vessel's mouth, so the lid is hidden while a stopper shows. It is
    // not shown again here when the last end goes; iLidUp does that.
    if (ends != 0)
        ops.setFlag(ops.get(glass, "iLid"), "visible", false);
    return undefinedAtom;
}

// --- The layer stack

// From the last shown portion (the bottom) up: each view placed on what is below it, dissolved
// portions at the water's level.
Atom iDevice_private_iScanSub(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iHasWater", falseAtom);
    // The last entry is the bottom layer, hence the backward walk. Without an array the index
    // starts at -1 and the loop is skipped; it must be signed for that and for the end test.
    ArrayObject* shown = arrayOf(ops.child(self, { "cDv", "cMt", "cStackShow" }));
    for (int32_t d = shown ? int32_t(shown->get_length()) - 1 : -1; d >= 0; --d)
        iDevice_private_iProgSub(receiver, shown->getUintProperty(uint32_t(d)), env);
    Atom box = ops.get(self, "iBox");
    for (Atom view : bench::Each { bench::valuesOf(ops, box) }) {
        if (!isNullOrUndefined(view))
            ops.call(view, "iSweep");
    }
    // Cleared only after the loop, so a dissolved portion met before the water is still placed at
    // the level of the previous scan.
    if (!ops.flag(self, "iHasWater"))
        ops.field(self, "iWater", ops.number(0));
    return undefinedAtom;
}

// Places one portion's view at the running index iNumber and height iHt, then advances both for
// the portion above it. It relies on iScanSub calling it from the bottom up.
Atom iDevice_private_iProgSub(ScriptObject* receiver, Atom portion, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    std::string key = textOf(ops.call(portion, "cSignReturn"), env);
    Atom box = ops.get(self, "iBox");
    Atom view = ops.at(box, key);
    Atom layers = ops.get(self, "iCtn");
    double index = ops.num(self, "iNumber");
    // A first meeting only creates the view and inserts it at the current index. It adds no height
    // and takes no index until the next scan finds it in iBox.
    if (view == undefinedAtom) {
        Atom made = ops.make("iSub", { portion, self });
        ops.setAt(box, key, made);
        ops.setText(made, "iName", key);
        ops.call(layers, "addChildAt", { made, ops.number(std::trunc(index)) });
        return undefinedAtom;
    }
    // Null is what iRemove leaves behind, so a removed key is skipped and gets no second view.
    if (view == nullObjectAtom)
        return undefinedAtom;
    // The display list is touched only when the order has changed, which spares a reorder on most
    // scans of a settled vessel.
    if (coreOf(env)->atomToNumber(ops.call(layers, "getChildIndex", { view })) != index)
        ops.call(layers, "setChildIndex", { view, ops.number(std::trunc(index)) });
    // y grows downward on the screen, so 40 of layers below puts this view at -40.
    ops.setNum(view, "y", -ops.num(self, "iHt"));
    double state = ops.num(portion, "cState");
    bool mixed = ops.flag(portion, "cIsMix");
    // The level is the lower edge of the water layer, taken before its own height is added. With
    // 10 of solid beneath, iWater is -10 and dissolved portions are drawn from there.
    if (ops.is(portion, "cName", "H2O") && state == 2) {
        ops.field(self, "iHasWater", trueAtom);
        ops.field(self, "iWater", ops.get(view, "y"));
    }
    if (state == 4 && !mixed)
        ops.set(view, "y", ops.get(self, "iWater"));
    // Called after y is set and before iLife is tested, since the refresh may end the layer.
    ops.call(view, "iRefresh");
    // A layer whose portion died ends itself in its refresh and leaves the stack: it takes no
    // place there, so the views above it keep indexes within the stack.
    if (!ops.flag(view, "iLife"))
        return undefinedAtom;
    // Dissolved and mixed portions take up no height of their own. For the others, an iHt of 10
    // and a layer height of 25 give 35, so the next view stands at -35.
    if (state != 4 && !mixed)
        ops.field(self, "iHt", ops.number(ops.num(self, "iHt") + coreOf(env)->atomToNumber(ops.call(view, "iGetHt", { ops.number(2) }))));
    // Counted for dissolved and mixed views too: they add no height but still hold a place among
    // the container's children.
    ops.field(self, "iNumber", ops.number(index + 1));
    return undefinedAtom;
}

Atom iDevice_private_iClearSub(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ArrayObject* shown = arrayOf(ops.child(self, { "cDv", "cMt", "cStackShow" }));
    Atom box = ops.get(self, "iBox");
    // Walking from the end keeps the remaining indexes valid even if removing a view shortens the
    // list of shown portions.
    for (int32_t d = shown ? int32_t(shown->get_length()) - 1 : -1; d >= 0; --d) {
        Atom portion = shown->getUintProperty(uint32_t(d));
        Atom view = ops.at(box, textOf(ops.call(portion, "cSignReturn"), env));
        if (!isNullOrUndefined(view))
            ops.call(view, "iRemove");
    }
    return undefinedAtom;
}

// Runs after the layers are placed. Each view checks its own life through iScanLife, and null
// entries left by iRemove are passed over.
Atom iDevice_private_iSweep(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom box = ops.get(receiver->toAtom(), "iBox");
    for (Atom view : bench::Each { bench::valuesOf(ops, box) }) {
        if (!isNullOrUndefined(view))
            ops.call(view, "iScanLife");
    }
    return iDevice_private_iDoClearance(receiver, env);
}

// Asks the runtime to collect what ended, once per scan, by opening two local connections;
// whatever they answer is dropped.
Atom iDevice_private_iDoClearance(ScriptObject*, MethodEnv* env)
{
    Ops ops(env);
    // A connect throws when its name is already taken, which a later scan can run into, so the
    // calls go through tried.
    ops.tried([&] {
        Atom first = ops.makeDefinition("glimt.net.LocalConnection");
        Atom second = ops.makeDefinition("glimt.net.LocalConnection");
        ops.call(first, "connect", { ops.str("gc1") });
        ops.call(second, "connect", { ops.str("gc2") });
    });
    return undefinedAtom;
}

// Takes a layer view off the display but keeps its key with a null value, which iProgSub reads as
// removed. An unknown key or a second call for the same one does nothing.
Atom iDevice_iRemove(ScriptObject* receiver, String* key, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom box = ops.get(self, "iBox");
    std::string name = utf8(key, env);
    Atom view = ops.at(box, name);
    if (isNullOrUndefined(view))
        return undefinedAtom;
    ops.call(ops.get(self, "iCtn"), "removeChild", { view });
    ops.setAt(box, name, nullObjectAtom);
    return undefinedAtom;
}

// Redraws the living layers where they stand; order, heights and water level change only in
// iScanSub.
Atom iDevice_iSubRefresh(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom box = ops.get(receiver->toAtom(), "iBox");
    for (Atom view : bench::Each { bench::valuesOf(ops, box) }) {
        if (!isNullOrUndefined(view) && ops.flag(view, "iLife"))
            ops.call(view, "iRefresh");
    }
    return undefinedAtom;
}

} // namespace pondrak::labblock
