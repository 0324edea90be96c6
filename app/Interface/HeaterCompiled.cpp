// The compiled methods of iHeater and iHeaterCap: the lamp and the burner that heat the vessel
// their stand or tripod holds above them, and the cap that puts a lit one out.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/BenchGeometry.h"

#include <cmath>
#include <limits>

namespace pondrak::labblock {

// Runs the heaters and their cap on the bench, from press to release, and passes a lit heater's
// heat to the vessel above. A press puts listeners on the stage; the first move lifts the art, and
// the release drops it, looks for a support and may delete the heater. iProg does the recurring
// work: the tilt offset, then the heat. The art's height is shared between that tilt and the
// RaiseUp and RaiseDown listeners, with isLeging saying which of them owns it. The cap has the
// simpler drag and ends by asking the lab what it was dropped on.
Atom iBase_iinit(ScriptObject* receiver, MethodEnv* env);

using bench::kNaN;
using bench::Ops;

namespace {


// The art of each heater type: its frame unlit and lit, its blur and shadow frame.
struct HeaterArt {
    int unlit, lit, blur;
};

// For a type other than 1 or 2 it returns false and leaves art unwritten, so a caller may read art
// only after a true result.
bool heaterArt(double type, HeaterArt& art)
{
    if (type == 1)
        art = { 1, 2, 1 };
    else if (type == 2)
        art = { 3, 4, 2 };
    else
        return false;
    return true;
}

// Lights the flame's frames; the flame takes no touches.
void showLit(const Ops& ops, Atom self, const HeaterArt& art)
{
    Atom picture = ops.get(self, "iD");
    // The lit frame comes first: the flame and blur clips are looked up afterwards, on the frame
    // then showing.
    ops.gotoAndStop(picture, ops.number(art.lit));
    ops.gotoAndStop(ops.get(picture, "Blurs"), ops.number(art.blur));
    Atom fire = ops.get(picture, "iFire");
    ops.setFlag(fire, "mouseEnabled", false);
    ops.setFlag(fire, "mouseChildren", false);
}

void playDrop(const Ops& ops, Atom self)
{
    // The sound goes out with the scale and pan that changeScale last stored, so it matches where
    // the heater stands. What playSound returns is kept in mDrop.
    ops.field(self, "mDrop",
        ops.playSound(ops.get(self, "iLabs"), "inmDropHeater", ops.ownNum(self, "iValue"), ops.ownNum(self, "iValueX")));
}

// Lifting or deleting a heater frees it from its stand or tripod.
void freeFromSupport(const Ops& ops, Atom self)
{
    // With no support linked nothing happens, so iDelete can call this again after iDrag has
    // already freed the heater.
    Atom support = ops.get(self, "iLink");
    if (isNullOrUndefined(support))
        return;
    ops.field(self, "iIsLink", falseAtom);
    // The support is told while iLink still holds it; the reference is cleared only afterwards.
    ops.call(support, "iDisLink", { self });
    ops.field(self, "iLink", nullObjectAtom);
}

} // namespace

Atom iHeater_iinit(ScriptObject* receiver, Atom model, Atom lab, Atom name, Atom type, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // These are starting values set ahead of the base initialiser. Type, name and capacity are
    // replaced further down; a heater of unknown type keeps the capacity of 800.
    ops.field(self, "iIsIgn", falseAtom);
    ops.field(self, "iHeaterType", ops.number(1));
    ops.field(self, "MaxCap", ops.number(800));
    ops.field(self, "iIsLink", falseAtom);
    ops.field(self, "iLinked", ops.str(""));
    ops.field(self, "leakToObj", nullObjectAtom);
    ops.field(self, "iValue", ops.number(1));
    ops.field(self, "iValueX", ops.number(0));
    // There is no tilt offset until iProgZax has run once.
    ops.field(self, "Zaxy", ops.number(kNaN));
    // While this is true, iProgZax leaves the art alone. It stays so until the first RaiseDown has
    // finished.
    ops.field(self, "isLeging", trueAtom);
    ops.field(self, "iMove", falseAtom);
    ops.field(self, "mDrop", ops.makeDefinition("glimt.media.SoundChannel"));
    iBase_iinit(receiver, env);
    ops.setFlag(self, "mouseEnabled", false);
    ops.field(self, "iName", ops.str(textOf(name, env)));
    ops.field(self, "iHeaterType", ops.number(coreOf(env)->atomToNumber(type)));
    ops.field(self, "iLabs", lab);
    ops.field(self, "cDv", model);
    ops.field(self, "iType", ops.str(ops.text(model, "cType")));
    iHeater_iInit(receiver, env);
    ops.field(self, "iGenr", ops.str("Heater"));
    ops.field(self, "iIsIgn", falseAtom);
    Atom art = ops.get(self, "iD");
    // The art takes no touches because the press is meant for iHitObj, where iHeater_iInit puts
    // its listener.
    ops.setFlag(art, "mouseEnabled", false);
    ops.setFlag(art, "mouseChildren", false);
    ops.setFlag(ops.get(self, "movLeak"), "visible", false);
    ops.setFlag(ops.get(self, "iShadow"), "mouseEnabled", false);
    // Counts this heater in at the lab; iDelete counts it out with -1.
    ops.call(lab, "iDvNumSet", { ops.number(1) });

    HeaterArt look;
    double kind = ops.num(self, "iHeaterType");
    // An unknown type stops here, already counted and listening but with no frame chosen and no
    // iUID.
    if (!heaterArt(kind, look))
        return undefinedAtom;
    ops.gotoAndStop(art, ops.number(look.unlit));
    Atom controller = ops.controller(lab);
    double count = bench::nextOfType(ops, controller, ops.text(self, "iType"));
    std::string language = ops.language();
    const char* word = kind == 2 ? (language == "zh" ? "酒精喷灯" : language == "en" ? "Busen burner" : nullptr)
                                 : (language == "zh" ? "酒精灯" : language == "en" ? "Alcohol lamp" : nullptr);
    // In a language other than the two listed, word is null and iUID is not set here. Otherwise
    // the number is appended directly: a count of 2 gives "Alcohol lamp2".
    if (word)
        ops.field(self, "iUID", ops.str(word + textOf(ops.number(count), env)));
    ops.gotoAndStop(ops.get(self, "iShadow"), ops.number(look.blur));
    ops.gotoAndStop(ops.get(art, "Blurs"), ops.number(look.blur));
    // iHeatDv feeds this into the heat calculation, so the two types heat differently from the
    // same place.
    ops.field(self, "MaxCap", ops.number(kind == 2 ? 1000 : 500));
    return undefinedAtom;
}

Atom iHeater_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iHeater_iInit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.listen(ops.get(self, "iHitObj"), "mouseDown", self, "startDrag_Press");
    return undefinedAtom;
}

Atom iHeater_startDrag_Press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iHeater_iDrag(receiver, env);
}

Atom iHeater_iDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom stage = ops.stageOf(self);
    // Listening on the stage keeps the drag alive when the pointer outruns the heater.
    ops.listen(stage, "mouseUp", self, "stopDrag_Release");
    ops.listen(stage, "mouseMove", self, "stopDrag_Move");
    Atom lab = ops.get(self, "iLabs");
    ops.setFlag(lab, "iDrag", true);
    if (ops.get(lab, "iSelected") == self)
        ops.set(lab, "iSelected", nullObjectAtom);
    // The link is dropped on the press itself, before any move. A plain click therefore relies on
    // iTestHit at the release to link the heater again.
    freeFromSupport(ops, self);
    return undefinedAtom;
}

Atom iHeater_stopDrag_Move(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Runs on the first move only, since iMove is set below. Starting the drag here rather than on
    // the press lets a click without a move count as a selection.
    if (!ops.ownFlag(self, "iMove")) {
        ops.set(ops.get(self, "iLabs"), "iSelected", nullObjectAtom);
        // False means the centre is not locked to the pointer: the heater keeps the offset at
        // which it was grabbed.
        ops.call(self, "startDrag", { falseAtom });
        iHeater_private_iRaise(receiver, env);
        if (!ops.flag(self, "iFirst"))
            bench::closeCreator(ops, ops.controller(self));
    }
    // iProgZax does not move the art while it is raised, so its sideways tilt is applied here; the
    // height belongs to RaiseUp.
    ops.set(ops.get(self, "iD"), "x", ops.own(self, "Zaxx"));
    ops.field(self, "iMove", trueAtom);
    // The look depends on the position, so it is worked out again on every move; -999 stands for
    // the heater's own y.
    return iHeater_private_changeScale(receiver, -999, env);
}

Atom iHeater_stopDrag_Release(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iHeater_iStopDrag(receiver, env);
}

Atom iHeater_iStopDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    Atom stage = ops.stageOf(self);
    // The heater may have left the display list by now, in which case there is no stage to remove
    // the listeners from.
    if (!isNullOrUndefined(stage)) {
        ops.unlisten(stage, "mouseUp", self, "stopDrag_Release");
        ops.unlisten(stage, "mouseMove", self, "stopDrag_Move");
    }
    bool moved = ops.ownFlag(self, "iMove");
    // Must run while iMove is still set, because iDrop reads it to decide on the sound; the field
    // is cleared near the end.
    if (moved)
        iHeater_private_iDrop(receiver, env);
    ops.call(self, "stopDrag");
    ops.setFlag(ops.get(self, "iShadow"), "visible", true);
    ops.setNum(ops.get(self, "iD"), "alpha", 1);
    ops.call(lab, "iSortDepth");
    if (ops.flag(self, "iFirst")) {
        // A heater fresh from the creator resets it on its first release. Let go above y 300 it
        // counts as not placed and is deleted with its sound: 299 goes, 300 stays.
        ops.call(ops.controller(self), "iReset");
        if (ops.num(self, "y") < 300)
            return iHeater_iDelete(receiver, true, env);
        playDrop(ops, self);
    } else if (!moved) {
        // A release without a move is a click, which selects the heater.
        ops.set(lab, "iSelected", self);
    }
    ops.setFlag(lab, "iDrag", false);
    // Comes after the drop and the stopDrag, so the lab tests the heater at its final position.
    iHeater_iTestHit(receiver, env);
    ops.field(self, "iFirst", falseAtom);
    ops.field(self, "iMove", falseAtom);
    double y = ops.num(self, "y");
    // Positions 0 and 768 themselves are still on the bench. Beyond them the heater goes without a
    // sound, and iDelete also undoes a link that iTestHit may just have made.
    if (y > 768 || y < 0)
        iHeater_iDelete(receiver, false, env);
    return undefinedAtom;
}

Atom iHeater_iTestHit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    Atom support = ops.call(lab, "iHitForHeater", { self });
    // With no stand or tripod in reach the heater simply stays unlinked where it was put down.
    if (!isNullOrUndefined(support))
        ops.call(lab, "iLink", { support, self, ops.number(1) });
    return undefinedAtom;
}

Atom iHeater_iProg(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // iDelete clears iLife, so a deleted heater neither tilts nor heats if it is still called.
    if (!ops.flag(self, "iLife"))
        return undefinedAtom;
    // The tilt is updated whether the heater is lit or not; only the heating depends on the flame.
    iHeater_private_iProgZax(receiver, env);
    if (ops.flag(self, "iIsIgn"))
        iHeater_iHeatDv(receiver, env);
    return undefinedAtom;
}

Atom iHeater_iHeatDv(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom vessel = ops.get(self, "leakToObj");
    // A lit heater with nothing above it burns without effect.
    if (isNullOrUndefined(vessel))
        return undefinedAtom;
    // The heat comes from the heater's capacity and the heights of heater and vessel, and goes to
    // the vessel's model in cDv rather than to its picture.
    double heat = lab::heaterHeat(ops.num(self, "MaxCap"), ops.num(self, "y"), ops.num(vessel, "y"));
    ops.call(ops.get(vessel, "cDv"), "cHeat", { ops.number(heat) });
    return undefinedAtom;
}

Atom iHeater_iDoIgn(ScriptObject* receiver, Atom flag, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool on = ops.truthy(flag);
    bool lit = ops.flag(self, "iIsIgn");
    Atom lab = ops.get(self, "iLabs");
    HeaterArt art;
    bool known = heaterArt(ops.num(self, "iHeaterType"), art);
    // Reports, sounds and frames belong to a change of state. Lighting a lit heater, or putting
    // out an unlit one, only writes the same flag again.
    if (!lit && on) {
        ops.report(lab, "IGNITE", { ops.get(self, "iUID") });
        ops.playSound(lab, "inmIgn", 0.4, 0);
        if (known)
            showLit(ops, self, art);
        ops.playSound(lab, "inmIgn", 1, kNaN);
    } else if (lit && !on) {
        ops.report(lab, "DISIGNITE", { ops.get(self, "iUID") });
        if (known) {
            Atom picture = ops.get(self, "iD");
            ops.gotoAndStop(picture, ops.number(art.unlit));
            ops.gotoAndStop(ops.get(picture, "Blurs"), ops.number(art.blur));
        }
    }
    ops.field(self, "iIsIgn", boolAtom(on));
    return undefinedAtom;
}

Atom iHeater_iDoIgn2(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    HeaterArt art;
    // Lights the heater without a report or a sound and without looking at its former state,
    // unlike iDoIgn.
    if (heaterArt(ops.num(self, "iHeaterType"), art))
        showLit(ops, self, art);
    ops.field(self, "iIsIgn", trueAtom);
    return undefinedAtom;
}

Atom iHeater_ref(ScriptObject* receiver, double y, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom art = ops.get(self, "iD");
    // Puts art and shadow back to their untilted places; -9 is the shadow's offset that iProgZax
    // also uses, so the two must agree.
    ops.setNum(art, "x", 0);
    ops.setNum(art, "y", 0);
    Atom shadow = ops.get(self, "iShadow");
    ops.setNum(shadow, "x", 0);
    ops.setNum(shadow, "y", -9);
    // The caller's y sets the depth look here, not the heater's own position, unless -999 is
    // passed.
    return iHeater_private_changeScale(receiver, y, env);
}

Atom iHeater_iSetDown(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).field(receiver->toAtom(), "iFirst", falseAtom);
    // Brings the tilt offsets up to date at once, without waiting for the next iProg.
    iHeater_private_iProgZax(receiver, env);
    return iHeater_private_changeScale(receiver, -999, env);
}

Atom iHeater_iDelete(ScriptObject* receiver, bool withSound, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    // Done before the lab removes the heater, so that the support does not keep a link to it.
    freeFromSupport(ops, self);
    ops.report(lab, "DELETE", { ops.get(self, "iUID") });
    ops.call(lab, "iDvNumSet", { ops.number(-1) });
    // Clears the lab's selection whichever item it holds.
    ops.set(lab, "iSelected", nullObjectAtom);
    // Cleared before iRemove, so an iProg call that still arrives does nothing.
    ops.field(self, "iLife", falseAtom);
    ops.call(lab, "iRemove", { self });
    if (withSound)
        ops.playSound(lab, "inmDelete", 1, kNaN);
    return undefinedAtom;
}

// The heater's depth look: its art fades towards the back besides blurring.
Atom iHeater_private_changeScale(ScriptObject* receiver, double y, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // -999 is a marker and not a position: it selects the heater's current y.
    double at = y == -999 ? ops.num(self, "y") : y;
    lab::DepthLook look = lab::supportDepthLook(ops.num(self, "x"), at);
    Atom art = ops.get(self, "iD");
    Atom color = bench::brightnessColor(ops, look.brightness);
    ops.setNum(art, "scaleX", look.scale);
    ops.setNum(art, "scaleY", look.scale);
    // Kept for playDrop, which passes both values to the sound.
    ops.field(self, "iValue", ops.number(look.scale));
    ops.field(self, "iValueX", ops.number(look.pan));
    // A scale of 0.8 gives an alpha of 0.72, and 0.7 gives 0.64. From 0.9 upwards the alpha is
    // left as it is.
    if (look.scale < 0.9)
        ops.setNum(art, "alpha", (look.scale + 0.1) * 0.8);
    // The blurred and the sharp picture cross-fade, their alphas adding up to 1: a blur of 0.3
    // leaves the sharp one at 0.7.
    ops.setNum(ops.get(art, "Blurs"), "alpha", look.blur);
    ops.setNum(ops.get(art, "Device"), "alpha", 1 - look.blur);
    ops.set(ops.get(art, "transform"), "colorTransform", color);
    Atom shadow = ops.get(self, "iShadow");
    ops.setNum(shadow, "scaleX", look.scale);
    ops.setNum(shadow, "scaleY", look.scale);
    return undefinedAtom;
}

Atom iHeater_private_iProgZax(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    double k = lab::tiltFactor(ops.num(self, "y"));
    // Sideways the art moves against the roll, up and down with it. A factor of 0.5 with rollingX
    // 4 and rollingY 6 gives offsets of -2 and 3, and puts the shadow at y -6.
    double zx = -(k * ops.num(lab, "rollingX"));
    double zy = k * ops.num(lab, "rollingY");
    ops.field(self, "Zaxx", ops.number(zx));
    ops.field(self, "Zaxy", ops.number(zy));
    // The art follows the tilt only while the heater stands free and is not lifted. During a lift
    // RaiseUp and RaiseDown set its height, and writing it here would undo their steps. The shadow
    // follows in every case.
    if (!ops.flag(self, "iIsLink") && !ops.ownFlag(self, "isLeging")) {
        Atom art = ops.get(self, "iD");
        ops.setNum(art, "x", zx);
        ops.setNum(art, "y", zy);
    }
    Atom shadow = ops.get(self, "iShadow");
    ops.setNum(shadow, "y", zy - 9);
    ops.setNum(shadow, "x", zx);
    return undefinedAtom;
}

Atom iHeater_private_iRaise(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The opposite animation is stopped first; with both running, one would add 3 and the other
    // subtract 3 on each frame and neither would finish.
    ops.unlisten(self, "enterFrame", self, "RaiseDown");
    ops.listen(self, "enterFrame", self, "RaiseUp");
    return undefinedAtom;
}

Atom iHeater_private_iDrop(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.unlisten(self, "enterFrame", self, "RaiseUp");
    ops.listen(self, "enterFrame", self, "RaiseDown");
    // A drop without a move makes no sound, nor does one onto a support that is still linked.
    if (!ops.flag(self, "iIsLink") && ops.ownFlag(self, "iMove"))
        playDrop(ops, self);
    return undefinedAtom;
}

Atom iHeater_RaiseUp(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom art = ops.get(self, "iD");
    // The lifted art rests ten units above its tilted place. From 0 towards -10 it passes -3, -6,
    // -9 and -12, and the fifth frame sets it to -10 and ends the listener.
    double target = ops.ownNum(self, "Zaxy") - 10;
    if (ops.num(art, "y") > target) {
        ops.setNum(art, "y", ops.num(art, "y") - 3);
        // Takes the art's height over from iProgZax for as long as the heater is up.
        ops.field(self, "isLeging", trueAtom);
    } else {
        ops.setNum(art, "y", target);
        ops.unlisten(self, "enterFrame", self, "RaiseUp");
    }
    return undefinedAtom;
}

Atom iHeater_RaiseDown(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom art = ops.get(self, "iD");
    double rest = ops.ownNum(self, "Zaxy");
    if (rest > ops.num(art, "y")) {
        ops.setNum(art, "y", ops.num(art, "y") + 3);
    } else {
        // The steps of 3 can overshoot, so the last frame sets the exact rest: from -10 to 0 the
        // art passes -7, -4, -1 and 2 before it lands on 0.
        ops.setNum(art, "y", rest);
        // Hands the art back to iProgZax, which moves it with the tilt again from here on.
        ops.field(self, "isLeging", falseAtom);
        ops.unlisten(self, "enterFrame", self, "RaiseDown");
    }
    return undefinedAtom;
}

// --- iHeaterCap

Atom iHeaterCap_iinit(ScriptObject* receiver, Atom, Atom lab, Atom name, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The cap shares the base initialiser but, unlike a heater, is not counted through iDvNumSet
    // and gets no iUID here.
    iBase_iinit(receiver, env);
    ops.field(self, "iName", ops.str(textOf(name, env)));
    ops.field(self, "iLabs", lab);
    ops.field(self, "iType", ops.str("HeaterCap"));
    return iHeaterCap_iInit(receiver, env);
}

Atom iHeaterCap_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iHeaterCap_iInit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The cap listens on itself, whereas the heater listens on its iHitObj.
    ops.listen(self, "mouseDown", self, "startDrag_Press");
    return undefinedAtom;
}

Atom iHeaterCap_startDrag_Press(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    iHeaterCap_iDrag(receiver, env);
    // The release is awaited on the stage so that it is caught wherever the pointer is; iStopDrag
    // removes the listener again.
    ops.listen(ops.stageOf(self), "mouseUp", self, "stopDrag_Release");
    return undefinedAtom;
}

Atom iHeaterCap_iDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.call(receiver->toAtom(), "startDrag", { falseAtom });
    return undefinedAtom;
}

Atom iHeaterCap_stopDrag_Release(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iHeaterCap_iStopDrag(receiver, env);
}

// On a lit heater the cap puts it out and goes; elsewhere on the desk it stays; off the desk
// it goes.
Atom iHeaterCap_iStopDrag(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom lab = ops.get(self, "iLabs");
    Atom stage = ops.stageOf(self);
    if (!isNullOrUndefined(stage))
        ops.unlisten(stage, "mouseUp", self, "stopDrag_Release");
    ops.call(lab, "iSortDepth");
    ops.call(self, "stopDrag");
    // The heater test is made only over the desk. The cap does not call iDoIgn itself: it asks the
    // lab's iHitHeater and takes a true answer as the sign to go.
    if (ops.truthy(ops.call(lab, "iHitDsk", { self }))) {
        if (ops.truthy(ops.call(lab, "iHitHeater", { self })))
            ops.call(lab, "iRemove", { self });
    } else {
        ops.call(lab, "iRemove", { self });
    }
    return undefinedAtom;
}

Atom iHeaterCap_iProg(ScriptObject*, MethodEnv*) { return undefinedAtom; }

// The bench deletes every item it clears; the cap goes without a line of its own.
Atom iHeaterCap_iDelete(ScriptObject* receiver, bool, MethodEnv* env)
{
    Ops ops(env);
    // No count, report or sound accompanies the removal, and the flag for a sound is ignored.
    ops.call(ops.get(receiver->toAtom(), "iLabs"), "iRemove", { receiver->toAtom() });
    return undefinedAtom;
}

} // namespace pondrak::labblock
