// The compiled methods of iStructure and iTripod: the supports that hold a heater below and a
// vessel above, carry them when they move, and make the vessel the heater's target.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/BenchGeometry.h"

#include <cmath>
#include <limits>

namespace pondrak::labblock {

// Runs the life of two lab supports: set-up, dragging, linking, tilt and deletion. Helpers shared
// by both classes sit in the unnamed namespace, and each class adds its own offsets and art. The
// state they share is iLinkBox, where slot 0 is the object at the foot and slot 1 the one held
// above; leakToObj on a held object names what it acts on. A press adds stage listeners, the first
// mouse move starts the drag, and the release settles, selects or deletes the support. Whatever
// changes position, scale or tilt is followed by iDragLink, which recomputes where held objects
// stand from the support's current values.
Atom iBase_iinit(ScriptObject* receiver, MethodEnv* env);

using bench::kNaN;
using bench::Ops;

namespace {


// The factor that link offsets are multiplied by before use: an offset written as 5 * r becomes 10
// when getRes gives 2. Each call goes through the script class, so methods read it once and keep
// it in r.
double screenRes(const Ops& ops)
{
    return coreOf(ops.env)->atomToNumber(ops.call(blockClass("Window", ops.env), "getRes"));
}

// What every support sets up first: its defaults, the base, its names and its model.
void constructSupport(const Ops& ops, ScriptObject* receiver, Atom model, Atom lab, Atom name)
{
    // The defaults go in before iBase_iinit runs, the name, lab, model and type after it. iLinkBox
    // is not made here; each constructor adds it afterwards, and setRecord must not run before
    // that.
    Atom self = receiver->toAtom();
    ops.field(self, "iIsLink", falseAtom);
    ops.field(self, "iValue", ops.number(1));
    ops.field(self, "iValueX", ops.number(0));
    // NaN marks a tilt that has not been computed yet; tiltOffset turns it into 0 until
    // tiltSupport stores a real number.
    ops.field(self, "Zaxy", ops.number(kNaN));
    ops.field(self, "iMove", falseAtom);
    ops.field(self, "mDrop", ops.makeDefinition("glimt.media.SoundChannel"));
    iBase_iinit(receiver, ops.env);
    ops.field(self, "iName", ops.str(textOf(name, ops.env)));
    ops.field(self, "iLabs", lab);
    ops.field(self, "cDv", model);
    ops.field(self, "iType", ops.str(ops.text(model, "cType")));
    // iFirst marks a support that has not been put down yet. It decides whether a release counts
    // as a first placement, and it is cleared by iStopDrag or iSetDown.
    ops.field(self, "iFirst", trueAtom);
    ops.field(self, "iLife", trueAtom);
}

// The report label: the word of the language and the count of supports of the type.
void nameSupport(const Ops& ops, Atom self, const char* english, const char* chinese)
{
    // Reads iLabs and iType, so constructSupport has to come first. The number follows the word
    // without a space: a count of 2 in English gives "Tripod2".
    double count = bench::nextOfType(ops, ops.controller(ops.get(self, "iLabs")), ops.text(self, "iType"));
    std::string language = ops.language();
    // A language other than en or zh gives no word, and iUID is then left unset here.
    const char* word = language == "en" ? english : language == "zh" ? chinese : nullptr;
    if (word)
        ops.field(self, "iUID", ops.str(word + textOf(ops.number(count), ops.env)));
}

// Keeps the returned channel in mDrop, replacing the one held there before.
void playLinkSound(const Ops& ops, Atom self)
{
    ops.field(self, "mDrop",
        ops.playSound(ops.get(self, "iLabs"), "inmIr", ops.ownNum(self, "iValue"), ops.ownNum(self, "iValueX")));
}

// Builds one slot of iLinkBox: objs is the held object, point its offset as [x, y], and lk the
// display object whose position iStructure_iDragLink adds to that offset. The offset must already
// include the screen factor, since it is not multiplied by it again later.
Atom linkRecord(const Ops& ops, Atom object, double px, double py, Atom anchor)
{
    Atom record = ops.makeDefinition("Object");
    ops.set(record, "objs", object);
    ArrayObject* point = newArray(ops.env);
    push(point, ops.number(px));
    push(point, ops.number(py));
    ops.set(record, "point", point->toAtom());
    ops.set(record, "lk", anchor);
    return record;
}

// The record at a position of the link list, or null when it is empty.
Atom recordAt(const Ops& ops, Atom self, uint32_t index)
{
    // A missing list, an index past its end, a hole and an undefined entry all come back as null,
    // so callers have a single case to test.
    ArrayObject* list = arrayOf(ops.get(self, "iLinkBox"));
    if (!list || index >= list->get_length())
        return nullObjectAtom;
    Atom record = list->getUintProperty(index);
    return isNullOrUndefined(record) ? nullObjectAtom : record;
}

// Needs iLinkBox to exist, unlike recordAt. Writing slot 1 of an empty list stretches it to length
// 2, and slot 0 then reads as null through recordAt. Unlinking stores null in place instead of
// removing the entry, so slot numbers keep their meaning.
void setRecord(const Ops& ops, Atom self, uint32_t index, Atom record)
{
    arrayOf(ops.get(self, "iLinkBox"))->setUintProperty(index, record);
}

// The object in a slot, or null when the slot is empty.
Atom heldAt(const Ops& ops, Atom self, uint32_t index)
{
    Atom record = recordAt(ops, self, index);
    return isNullOrUndefined(record) ? nullObjectAtom : ops.get(record, "objs");
}

// Index 0 is the x offset and 1 the y offset. The record must not be null; callers check that
// first.
double pointOf(const Ops& ops, Atom record, uint32_t index)
{
    return coreOf(ops.env)->atomToNumber(arrayOf(ops.get(record, "point"))->getUintProperty(index));
}

// True when the slot is taken by some other object. An empty slot and a slot that already holds
// this same object both give false, so linking an object again to its own place is not reported as
// a clash.
bool scanLink(const Ops& ops, Atom self, Atom object, Atom index)
{
    Atom record = recordAt(ops, self, uint32_t(coreOf(ops.env)->atomToNumber(index)));
    return !isNullOrUndefined(record) && ops.get(record, "objs") != object;
}

// Shifts the art against the lab's rolling values, scaled by a factor taken from the support's y.
// With a factor of 0.5, rollingX 10 and rollingY 4, the offset is x -5, y 2: x runs against the
// roll, y with it.
void tiltSupport(const Ops& ops, Atom self)
{
    Atom lab = ops.get(self, "iLabs");
    double k = lab::tiltFactor(ops.num(self, "y"));
    double zx = -(k * ops.num(lab, "rollingX"));
    double zy = k * ops.num(lab, "rollingY");
    // Stored as well as applied, because iDragLink adds the same offset to what the support holds;
    // without it held objects would drift from the art.
    ops.field(self, "Zaxx", ops.number(zx));
    ops.field(self, "Zaxy", ops.number(zy));
    // Both clips get the same offset so that the blur stays aligned with the art.
    for (const char* part : { "Device_1", "Blurs" }) {
        Atom clip = ops.get(self, part);
        ops.setNum(clip, "x", zx);
        ops.setNum(clip, "y", zy);
    }
}

// Reapplies the look for the current x and y to the art and its blur. The drag methods call this
// before iDragLink, which multiplies by the art's scale.
void supportLook(const Ops& ops, Atom self)
{
    Atom art = ops.get(self, "Device_1");
    Atom blur = ops.get(self, "Blurs");
    bench::applySupportLook(ops, self, ops.num(self, "x"), ops.num(self, "y"), { art, blur }, art, blur, art);
}

void hideHighlights(const Ops& ops, Atom self)
{
    ops.setFlag(ops.get(self, "movLeak"), "visible", false);
    ops.setFlag(ops.get(self, "movLeak2"), "visible", false);
}

// A support's per-frame tick: its highlights off unless it is the tool's target, then the tilt.
void supportTick(const Ops& ops, Atom self)
{
    // The tilt is not done here: each iProg calls its iProgZax straight after this.
    if (ops.get(ops.get(self, "iLabs"), "shineObj") != self)
        hideHighlights(ops, self);
}

// Listens on the stage, not on the support, so the drag goes on and ends properly when the pointer
// leaves the art. The press itself moves nothing; startMove_Press does that on the first mouse
// move. The handler names must match those in stopListening.
void listenForDrag(const Ops& ops, Atom self)
{
    Atom stage = ops.stageOf(self);
    ops.listen(stage, "mouseUp", self, "stopDrag_Release");
    ops.listen(stage, "mouseMove", self, "startMove_Press");
}

void stopListening(const Ops& ops, Atom self)
{
    Atom stage = ops.stageOf(self);
    // A support that is not on the display list has no stage to take the listeners from.
    if (isNullOrUndefined(stage))
        return;
    ops.unlisten(stage, "mouseUp", self, "stopDrag_Release");
    ops.unlisten(stage, "mouseMove", self, "startMove_Press");
}

// Ends a support's drag: a tap selects it; a new support tells the controller its choice is
// placed, and one put down above y 300 is to be deleted (true).
bool releaseSupport(const Ops& ops, Atom self)
{
    // Must run before settleSupport: a tap is told from a drag by iMove, which startMove_Press
    // sets and settleSupport clears.
    ops.call(self, "stopDrag");
    stopListening(ops, self);
    if (!ops.flag(self, "iFirst")) {
        if (!ops.ownFlag(self, "iMove"))
            ops.set(ops.get(self, "iLabs"), "iSelected", self);
        return false;
    }
    ops.call(ops.controller(self), "iReset");
    // The limit counts for a new support alone: dropped at y 250 it is to be deleted, at y 300 it
    // stays. An older support returned false above, whatever its y.
    return ops.num(self, "y") < 300;
}

void settleSupport(const Ops& ops, Atom self)
{
    Atom lab = ops.get(self, "iLabs");
    // Cleared so that the next press counts as a tap until the mouse moves again.
    ops.field(self, "iMove", falseAtom);
    ops.call(lab, "iSortDepth");
    ops.setFlag(lab, "iDrag", false);
}

// The tilt offset of the support's art; 0 before its first tick.
double tiltOffset(const Ops& ops, Atom self, const char* name)
{
    // A NaN would pass through the whole sum in iDragLink and leave the held object without a
    // usable position.
    double offset = ops.ownNum(self, name);
    return std::isnan(offset) ? 0 : offset;
}

// A support's deletion takes what it holds with it.
void deleteSupport(const Ops& ops, Atom self)
{
    // Handles the support's model entry, found by its cName. The held objects are left to
    // deleteHeld, which both iDelete methods run last.
    Atom lab = ops.get(self, "iLabs");
    ops.call(ops.get(lab, "cDm"), "cRemove2", { ops.str(ops.text(ops.get(self, "cDv"), "cName")) });
}

void deleteHeld(const Ops& ops, Atom self)
{
    Atom lab = ops.get(self, "iLabs");
    // Each held object goes through its own iDelete, so its own clean-up runs too.
    for (Atom record : bench::Each { bench::linkRecords(ops, ops.get(self, "iLinkBox")) })
        ops.call(ops.get(record, "objs"), "iDelete");
    // Takes back the 1 that the support's constructor added through iDvNumSet.
    ops.call(lab, "iDvNumSet", { ops.number(-1) });
    ops.field(self, "iLife", falseAtom);
}

} // namespace

// --- iStructure

Atom iStructure_iinit(ScriptObject* receiver, Atom model, Atom lab, Atom name, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iIsSteelRing", trueAtom);
    // The ring is made once here, and iStructure_iDoSteelRing later in this constructor puts it on
    // the art.
    ops.field(self, "iSr", ops.make("iSteelRing", { self }));
    constructSupport(ops, receiver, model, lab, name);
    iStructure_iInit(receiver, env);
    ops.field(self, "iLinkBox", newArray(env)->toAtom());
    iStructure_iDoSteelRing(receiver, trueAtom, env);
    ops.call(lab, "iDvNumSet", { ops.number(1) });
    for (const char* part : { "movLeak", "movLeak2", "Blurs" })
        ops.setFlag(ops.get(self, part), "mouseEnabled", false);
    ops.field(self, "iGenr", ops.str("Structure"));
    // Other types of this class get no label here. The test depends on iType, which
    // constructSupport has set by now.
    if (ops.is(self, "iType", "SteelStand"))
        nameSupport(ops, self, "Steel stand", "铁架台");
    return undefinedAtom;
}

Atom iStructure_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Presses are taken from the iHit clip, whereas the tripod listens on its art.
Atom iStructure_iInit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.listen(ops.get(self, "iHit"), "mouseDown", self, "startDrag_Press");
    return undefinedAtom;
}

Atom iStructure_startDrag_Press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iStructure_iDrag(receiver, env);
}

// Pressing a selected stand deselects it at once. If the release turns out to be a tap,
// releaseSupport selects it again; after a drag it stays deselected.
Atom iStructure_iDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    listenForDrag(ops, self);
    Atom lab = ops.get(self, "iLabs");
    if (ops.get(lab, "iSelected") == self)
        ops.set(lab, "iSelected", nullObjectAtom);
    return undefinedAtom;
}

// Runs on every mouse move while the button is held. The scale is refreshed before the held
// objects are placed, because their positions depend on it.
Atom iStructure_startMove_Press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // False keeps the distance between the pointer and the stand's origin, so the stand does not
    // jump to the pointer.
    ops.call(self, "startDrag", { falseAtom });
    if (!ops.flag(self, "iFirst"))
        bench::closeCreator(ops, ops.controller(self));
    iStructure_private_changeScale(receiver, env);
    iStructure_iDragLink(receiver, env);
    // Tells releaseSupport that this was a drag, so the stand is not selected on release.
    ops.field(self, "iMove", trueAtom);
    return undefinedAtom;
}

Atom iStructure_stopDrag_Release(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iStructure_iStopDrag(receiver, env);
}

// A new stand dropped too high is deleted before anything is settled. Otherwise the held objects
// are placed once more at the final position.
Atom iStructure_iStopDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool first = ops.flag(self, "iFirst");
    if (releaseSupport(ops, self))
        return iStructure_iDelete(receiver, false, env);
    if (first)
        ops.field(self, "iFirst", falseAtom);
    settleSupport(ops, self);
    return iStructure_iDragLink(receiver, env);
}

// Code 1 puts obj at the base, code 2 in the ring; a heater at the base heats what the ring
// holds, a funnel in the ring drains into what the base holds.
Atom iStructure_iLinkTo(ScriptObject* receiver, Atom obj, Atom code, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double kind = coreOf(env)->atomToNumber(code);
    double r = screenRes(ops);
    if (kind == 1) {
        // The offset is counted from the stand's parent, the anchor in this record, not from the
        // ring.
        setRecord(ops, self, 0, linkRecord(ops, obj, 5 * r, 10 * r, ops.get(self, "parent")));
        ops.set(obj, "iLink", self);
        playLinkSound(ops, self);
        Atom ringHeld = heldAt(ops, self, 1);
        if (ops.is(obj, "iType", "Heater") && !isNullOrUndefined(ringHeld))
            ops.set(obj, "leakToObj", ringHeld);
        if (!isNullOrUndefined(ringHeld) && ops.is(ringHeld, "iType", "Funnel"))
            ops.set(ringHeld, "leakToObj", obj);
    } else if (kind == 2) {
        // The iType TT gets its own offset and ring frame 2, and is turned through iRot; anything
        // else uses frame 1.
        bool tube = ops.is(obj, "iType", "TT");
        bool funnel = ops.is(obj, "iType", "Funnel");
        Atom ring = ops.get(self, "iSr");
        // A heater or a tripod gets no slot in the ring.
        if (!ops.is(obj, "iType", "Heater") && !ops.is(obj, "iType", "Tripod")) {
            setRecord(ops, self, 1, linkRecord(ops, obj, tube ? 79 * r : 100 * r, tube ? 73 * r : 0, ring));
            ops.set(obj, "iLink", self);
            playLinkSound(ops, self);
        }
        // iStructure_iDisLink hides this clip again, so the two lists of types must agree.
        if (funnel || tube)
            ops.setFlag(ops.child(obj, { "iD", "Device_1", "Str" }), "visible", true);
        ops.gotoAndStop(ring, ops.number(tube ? 2 : 1));
        if (tube)
            ops.call(obj, "iRot", { trueAtom });
        Atom base = heldAt(ops, self, 0);
        if (!isNullOrUndefined(base)) {
            if (ops.is(base, "iType", "Heater"))
                ops.set(base, "leakToObj", obj);
            else if (funnel)
                ops.set(obj, "leakToObj", base);
        }
    }
    return iStructure_iDragLink(receiver, env);
}

// Slot 0 is the base and slot 1 the ring, one less than the codes iStructure_iLinkTo takes.
bool iStructure_iScanLink(ScriptObject* receiver, Atom obj, Atom index, MethodEnv* env)
{
    return scanLink(Ops(env), receiver->toAtom(), obj, index);
}

// Undoes the effects between the two held objects first and empties the slot last, since the
// partner is looked up through the slots. An object found in neither slot changes no record.
Atom iStructure_iDisLink(ScriptObject* receiver, Atom obj, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.is(obj, "iType", "Heater")) {
        ops.set(obj, "leakToObj", nullObjectAtom);
    } else if (ops.is(obj, "iType", "Funnel") || ops.is(obj, "iType", "TT")) {
        if (ops.is(obj, "iType", "TT"))
            ops.call(obj, "iRot", { falseAtom });
        ops.setFlag(ops.child(obj, { "iD", "Device_1", "Str" }), "visible", false);
        ops.set(obj, "leakToObj", nullObjectAtom);
    }
    // A funnel in the ring loses its target whichever object is being unlinked.
    Atom ringHeld = heldAt(ops, self, 1);
    if (!isNullOrUndefined(ringHeld) && ops.is(ringHeld, "iType", "Funnel"))
        ops.set(ringHeld, "leakToObj", nullObjectAtom);
    Atom base = heldAt(ops, self, 0);
    // Taking a container away stops a heater at the base from acting on it.
    if (ops.is(obj, "iGenr", "Container") && !isNullOrUndefined(base) && ops.is(base, "iType", "Heater"))
        ops.set(base, "leakToObj", nullObjectAtom);
    for (uint32_t index : { 0u, 1u }) {
        if (heldAt(ops, self, index) == obj) {
            setRecord(ops, self, index, nullObjectAtom);
            break;
        }
    }
    return undefinedAtom;
}

// What the stand holds follows it, at its anchor's place in the stand's art, and takes the
// stand's depth.
Atom iStructure_iDragLink(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ArrayObject* records = bench::linkRecords(ops, ops.get(self, "iLinkBox"));
    if (records->get_length() == 0)
        return undefinedAtom;
    double r = screenRes(ops);
    Atom art = ops.get(self, "Device_1");
    // These are the offsets the art was last shifted by, so iProgZax has to tilt before it calls
    // this method.
    double zx = tiltOffset(ops, self, "Zaxx");
    double zy = tiltOffset(ops, self, "Zaxy");
    for (Atom record : bench::Each { records }) {
        Atom o = ops.get(record, "objs");
        Atom anchor = ops.get(record, "lk");
        bool funnel = ops.is(o, "iType", "Funnel");
        double dx = funnel ? 8 : 0;
        double dy = funnel ? 32 * r : 0;
        // Example with screen factor 1, scale 1, no tilt, the stand at (400, 600) and the ring at
        // (-90, -200): a plain vessel with offset (100, 0) lands at (410, 400). A funnel adds (8,
        // 32) and lands at (418, 432), and a TT with offset (79, 73) at (389, 473).
        ops.setNum(o, "x", ops.num(self, "x") + ops.num(art, "scaleX") * (r * ops.num(anchor, "x") + pointOf(ops, record, 0) + dx + zx));
        ops.setNum(o, "y", ops.num(self, "y") + ops.num(art, "scaleY") * (r * ops.num(anchor, "y") + pointOf(ops, record, 1) + dy + zy));
        ops.call(o, "ref", { ops.get(self, "y") });
    }
    return undefinedAtom;
}

// Acts on true alone; false records the flag and leaves the ring as it is.
Atom iStructure_iDoSteelRing(ScriptObject* receiver, Atom flag, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool on = ops.truthy(flag);
    ops.field(self, "iIsSteelRing", boolAtom(on));
    if (!on)
        return undefinedAtom;
    Atom ring = ops.get(self, "iSr");
    // The ring is a child of Device_1, so these are art coordinates that scale with the art.
    // iStructure_iDragLink reads them back as the anchor of slot 1, so moving the ring moves what
    // it holds.
    ops.setNum(ring, "x", -90);
    ops.setNum(ring, "y", -200);
    ops.setFlag(ring, "visible", true);
    ops.call(ops.get(self, "Device_1"), "addChild", { ring });
    return undefinedAtom;
}

// Per frame: highlights, then tilt, then the held objects, which need the new tilt.
Atom iStructure_iProg(ScriptObject* receiver, MethodEnv* env)
{
    supportTick(Ops(env), receiver->toAtom());
    return iStructure_private_iProgZax(receiver, env);
}

// Only 0 has an effect here, and it turns the highlights off; other kinds are ignored.
Atom iStructure_iShine(ScriptObject* receiver, Atom kind, MethodEnv* env)
{
    Ops ops(env);
    if (coreOf(env)->atomToNumber(kind) == 0)
        hideHighlights(ops, receiver->toAtom());
    return undefinedAtom;
}

// Puts the stand in place without a drag. With iFirst cleared, a later release is not treated as a
// first placement and the y 300 limit no longer applies.
Atom iStructure_iSetDown(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).field(receiver->toAtom(), "iFirst", falseAtom);
    iStructure_private_iProgZax(receiver, env);
    return iStructure_private_changeScale(receiver, env);
}

// A stand does not look for a partner when it is put down; the tripod's method of this name does.
Atom iStructure_iTestHit(ScriptObject*, MethodEnv*) { return undefinedAtom; }

// The flag argument is ignored. The stand leaves the lab and the selection before its held objects
// are deleted, and iLife turns false at the very end.
Atom iStructure_iDelete(ScriptObject* receiver, bool, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    deleteSupport(ops, self);
    ops.report(lab, "DELETE", { ops.get(self, "iUID") });
    ops.call(lab, "iRemove", { self });
    ops.set(lab, "iSelected", nullObjectAtom);
    deleteHeld(ops, self);
    return undefinedAtom;
}

Atom iStructure_private_changeScale(ScriptObject* receiver, MethodEnv* env)
{
    supportLook(Ops(env), receiver->toAtom());
    return undefinedAtom;
}

// The tilt comes first because iStructure_iDragLink reads the offsets it stores.
Atom iStructure_private_iProgZax(ScriptObject* receiver, MethodEnv* env)
{
    tiltSupport(Ops(env), receiver->toAtom());
    return iStructure_iDragLink(receiver, env);
}

// --- iTripod

Atom iTripod_iinit(ScriptObject* receiver, Atom model, Atom lab, Atom name, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Must be set before the first iTripod_private_Hg, which reads it back to restore the clip
    // movGn.
    ops.field(self, "isGn", falseAtom);
    constructSupport(ops, receiver, model, lab, name);
    iTripod_iInit(receiver, env);
    ops.field(self, "iLinkBox", newArray(env)->toAtom());
    ops.call(lab, "iDvNumSet", { ops.number(1) });
    ops.field(self, "iGenr", ops.str("Structure"));
    nameSupport(ops, self, "Tripod", "三脚架");
    // The art stands on its first frame, without a heater, until one comes under it.
    ops.gotoAndStop(ops.get(self, "Device_1"), ops.number(1));
    return undefinedAtom;
}

Atom iTripod_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iTripod_iInit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.listen(ops.get(self, "Device_1"), "mouseDown", self, "startDrag_Press");
    return undefinedAtom;
}

Atom iTripod_startDrag_Press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iTripod_iDrag(receiver, env);
}

// Unlike the stand, a press leaves the current selection alone.
Atom iTripod_iDrag(ScriptObject* receiver, MethodEnv* env)
{
    listenForDrag(Ops(env), receiver->toAtom());
    return undefinedAtom;
}

// Moving the tripod leaves its heater behind; the vessel on top travels with it.
Atom iTripod_startMove_Press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "startDrag", { falseAtom });
    if (!ops.flag(self, "iFirst"))
        bench::closeCreator(ops, ops.controller(self));
    iTripod_private_changeScale(receiver, env);
    // The first move empties slot 0, so later moves of the same drag find no heater and skip this.
    // Unlinking also clears the heater's target and returns the art to frame 1.
    Atom heater = heldAt(ops, self, 0);
    if (!isNullOrUndefined(heater))
        iTripod_iDisLink(receiver, heater, env);
    iTripod_iDragLink(receiver, env);
    ops.field(self, "iMove", trueAtom);
    return undefinedAtom;
}

Atom iTripod_stopDrag_Release(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iTripod_iStopDrag(receiver, env);
}

Atom iTripod_iStopDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool first = ops.flag(self, "iFirst");
    if (releaseSupport(ops, self))
        return iTripod_iDelete(receiver, false, env);
    // The drop sound belongs to the first placement; moving a tripod that already stands is silent
    // here.
    if (first)
        ops.field(self, "mDrop",
            ops.playSound(ops.get(self, "iLabs"), "inmDropHeater", ops.ownNum(self, "iValue"), ops.ownNum(self, "iValueX")));
    settleSupport(ops, self);
    ops.field(self, "iFirst", falseAtom);
    iTripod_iDragLink(receiver, env);
    iTripod_iTestHit(receiver, env);
    // Read after iTripod_iTestHit, because a link with code 0 moves the tripod onto the heater.
    // The bounds hold for every release, not just the first, and the edges count as inside: x 1024
    // stays, x 1025 is deleted.
    double x = ops.num(self, "x");
    double y = ops.num(self, "y");
    if (x > 1024 || x < 0 || y > 768 || y < 0)
        iTripod_iDelete(receiver, false, env);
    return undefinedAtom;
}

Atom iTripod_iTestHit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    // A result without a numeric isHit reads as NaN, fails the comparison and links nothing.
    if (ops.num(ops.call(lab, "iHitTripod", { self }), "isHit") > 0)
        ops.call(lab, "iLink", { self, ops.get(ops.call(lab, "iHitTripod", { self }), "byObj"), ops.number(0) });
    return undefinedAtom;
}

// Codes 0 and 1 take a heater (0: the tripod moves onto it, 1: it moves under the tripod),
// code 2 a vessel on top; while both are held the heater heats the vessel.
Atom iTripod_iLinkTo(ScriptObject* receiver, Atom obj, Atom code, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double kind = coreOf(env)->atomToNumber(code);
    double r = screenRes(ops);
    if (kind == 0 || kind == 1) {
        // The record marks slot 0 as taken; iTripod_iDragLink does not use its offset, since the
        // positions are set directly below.
        setRecord(ops, self, 0, linkRecord(ops, obj, 0, 1, ops.get(self, "parent")));
        ops.set(obj, "iLink", self);
        playLinkSound(ops, self);
        Atom top = heldAt(ops, self, 1);
        if (ops.is(obj, "iType", "Heater") && !isNullOrUndefined(top))
            ops.set(obj, "leakToObj", top);
        ops.setText(obj, "iLinked", "Tripod");
        // Needs the record to be stored already, because the art's frame is picked from the heater
        // in slot 0.
        iTripod_private_Hg(receiver, trueAtom, env);
        // Both codes give the same arrangement, with the heater 25 * r above the tripod's origin.
        // With r = 1, a heater at (300, 500) draws the tripod to (300, 525) under code 0; under
        // code 1 a tripod at (300, 525) puts the heater at (300, 500).
        if (kind == 0) {
            ops.set(self, "x", ops.get(obj, "x"));
            ops.setNum(self, "y", ops.num(obj, "y") + 25 * r);
        } else {
            ops.set(obj, "x", ops.get(self, "x"));
            ops.setNum(obj, "y", ops.num(self, "y") - 25 * r);
        }
    } else if (kind == 2 && !ops.is(obj, "iType", "Heater") && !ops.is(obj, "iType", "Tripod")) {
        bool small = ops.flag(obj, "isSmall");
        // With r = 1 a small vessel gets the offset (-5, -118), another (2, -110). The anchor is
        // null because iTripod_iDragLink does not read it.
        setRecord(ops, self, 1, linkRecord(ops, obj, small ? -5 : 2, (small ? -8 : 0) - 110 * r, nullObjectAtom));
        ops.set(obj, "iLink", self);
        iTripod_private_Gn(receiver, boolAtom(small), env);
        playLinkSound(ops, self);
        Atom heater = heldAt(ops, self, 0);
        if (!isNullOrUndefined(heater) && ops.is(heater, "iType", "Heater"))
            ops.set(heater, "leakToObj", obj);
    }
    ops.call(ops.get(self, "iLabs"), "iSortDepth");
    return iTripod_iDragLink(receiver, env);
}

bool iTripod_iScanLink(ScriptObject* receiver, Atom obj, Atom index, MethodEnv* env)
{
    return scanLink(Ops(env), receiver->toAtom(), obj, index);
}

// A heater is reset fully, including its iLinked text and iIsLink flag, before the slots are
// searched.
Atom iTripod_iDisLink(ScriptObject* receiver, Atom obj, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.is(obj, "iType", "Heater")) {
        ops.set(obj, "leakToObj", nullObjectAtom);
        ops.set(obj, "iLink", nullObjectAtom);
        ops.setText(obj, "iLinked", "");
        ops.setFlag(obj, "iIsLink", false);
        iTripod_private_Hg(receiver, falseAtom, env);
    }
    // Whichever of the two leaves, the heater has nothing left to heat. This has to run while slot
    // 0 still holds it.
    Atom heater = heldAt(ops, self, 0);
    if (!isNullOrUndefined(heater) && ops.is(heater, "iType", "Heater"))
        ops.set(heater, "leakToObj", nullObjectAtom);
    for (uint32_t index : { 0u, 1u }) {
        if (heldAt(ops, self, index) == obj) {
            ops.set(obj, "iLink", nullObjectAtom);
            setRecord(ops, self, index, nullObjectAtom);
            // Slot 1 is the vessel's, so movGn goes out of sight along with it.
            if (index == 1)
                iTripod_private_Gn(receiver, falseAtom, env);
            break;
        }
    }
    return undefinedAtom;
}

// Moves the vessel in slot 1 and leaves a heater in slot 0 where it is.
Atom iTripod_iDragLink(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom record = recordAt(ops, self, 1);
    if (isNullOrUndefined(record))
        return undefinedAtom;
    Atom o = ops.get(record, "objs");
    Atom art = ops.get(self, "Device_1");
    double zx = tiltOffset(ops, self, "Zaxx");
    double zy = tiltOffset(ops, self, "Zaxy");
    // With scale 1, r = 1, no tilt and the tripod at (300, 525), a vessel lands at (305, 415) and
    // a small one at (298, 407); the 3 is added to x for both.
    ops.setNum(o, "x", ops.num(self, "x") + ops.num(art, "scaleX") * (pointOf(ops, record, 0) + 3 + zx));
    ops.setNum(o, "y", ops.num(self, "y") + ops.num(art, "scaleY") * (pointOf(ops, record, 1) + zy));
    ops.call(o, "ref", { ops.get(self, "y") });
    return undefinedAtom;
}

Atom iTripod_iProg(ScriptObject* receiver, MethodEnv* env)
{
    supportTick(Ops(env), receiver->toAtom());
    return iTripod_private_iProgZax(receiver, env);
}

Atom iTripod_iShine(ScriptObject* receiver, Atom kind, MethodEnv* env)
{
    if (coreOf(env)->atomToNumber(kind) == 0)
        hideHighlights(Ops(env), receiver->toAtom());
    return undefinedAtom;
}

// As for the stand, clearing iFirst makes later releases count as moves of a placed support.
Atom iTripod_iSetDown(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).field(receiver->toAtom(), "iFirst", falseAtom);
    iTripod_private_iProgZax(receiver, env);
    return iTripod_private_changeScale(receiver, env);
}

// Deletes a heater still linked in slot 0 as well as the vessel on top.
Atom iTripod_iDelete(ScriptObject* receiver, bool, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    deleteSupport(ops, self);
    ops.call(lab, "iRemove", { self });
    ops.set(lab, "iSelected", nullObjectAtom);
    ops.report(lab, "DELETE", { ops.get(self, "iUID") });
    deleteHeld(ops, self);
    return undefinedAtom;
}

// The art over an alcohol lamp (frame 2), any other heater (3) or none (1).
Atom iTripod_private_Hg(ScriptObject* receiver, Atom flag, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom art = ops.get(self, "Device_1");
    int frame = 1;
    if (ops.truthy(flag))
        frame = ops.num(heldAt(ops, self, 0), "iHeaterType") == 1 ? 2 : 3;
    ops.gotoAndStop(art, ops.number(frame));
    // A change of frame can bring in movGn with its own visibility, so the remembered state is
    // applied again.
    return iTripod_private_Gn(receiver, ops.own(self, "isGn"), env);
}

// Remembers the state in isGn as well as showing it, so that iTripod_private_Hg can repeat it
// after a frame change.
Atom iTripod_private_Gn(ScriptObject* receiver, Atom flag, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool on = ops.truthy(flag);
    ops.field(self, "isGn", boolAtom(on));
    ops.setFlag(ops.child(self, { "Device_1", "movGn" }), "visible", on);
    return undefinedAtom;
}

Atom iTripod_private_changeScale(ScriptObject* receiver, MethodEnv* env)
{
    supportLook(Ops(env), receiver->toAtom());
    return undefinedAtom;
}

// Tilts first, then places the vessel with the offsets just stored.
Atom iTripod_private_iProgZax(ScriptObject* receiver, MethodEnv* env)
{
    tiltSupport(Ops(env), receiver->toAtom());
    return iTripod_iDragLink(receiver, env);
}

} // namespace pondrak::labblock
