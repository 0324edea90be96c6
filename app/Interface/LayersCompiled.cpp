// The compiled methods of the substance layers (iSub), their tags (iLabel, iLabelBg) and the
// small widgets: iBtnCo, iLS, iFire, iOut, iDebug, iRulerNum and iSpotlight. What they compute
// is in model/Layers; these bodies read and write the clips.

#include "app/Interface/BenchSupport.h"

#include "api/display/EventSystem.h"
#include "app/CoreScript/model/ChemicalDatabase.h"
#include "app/Interface/model/Layers.h"
#include "app/Interface/model/Motion.h"
#include "player/script/PlayerAvmCore.h"

#include <cmath>

namespace pondrak::playerlib {
// The bodies below call the base constructor directly, once in each class's own constructor. Where
// fields are given starting values first, the base constructor therefore already finds them set.
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::kNaN;
using bench::Ops;

namespace {

// A clip tinted with a colour: a colour transform whose colour is set (multipliers 0, the RGB
// as offsets).
void tintLayerClip(const Ops& ops, Atom clip, double colour)
{
    // The assignment replaces the clip's whole colour transform. Callers that also want an alpha
    // set it after this call, and that order has to be kept.
    Atom transform = ops.makeDefinition("glimt.geom.ColorTransform");
    ops.setNum(transform, "color", lab::toUint32(colour));
    ops.set(ops.get(clip, "transform"), "colorTransform", transform);
}

double numberOf(const Ops& ops, Atom value)
{
    return coreOf(ops.env)->atomToNumber(value);
}

// Two things depend on this answer: the base width a view takes in its constructor, and where and
// how large the surface is drawn.
bool isTestTube(const Ops& ops, Atom container)
{
    return ops.is(container, "iType", "TT");
}

// The water of the contents a layer is in. A portion learns its group on the model's first step
// after it was added; until then the container's contents are that group.
Atom waterOf(const Ops& ops, Atom self)
{
    Atom group = ops.get(ops.get(self, "cM"), "cG");
    if (isNullOrUndefined(group))
        group = ops.child(ops.get(self, "iCtn"), { "cDv", "cMt" });
    // The result can be null or undefined, so both callers test the water before reading its
    // volume.
    return ops.call(group, "cGetWater");
}

// The volume a layer shows: its own, or for a dissolved substance the water's it sits in.
double shownVolumeSource(const Ops& ops, Atom self)
{
    // A dissolved substance fills the water it is in, so 5 mL dissolved in 100 mL of water is
    // drawn as 100. A liquid or solid of 5 mL is drawn as 5. If no water is found, a dissolved
    // substance falls back on its own volume.
    Atom portion = ops.get(self, "cM");
    if (ops.num(portion, "cState") == 4) {
        Atom water = waterOf(ops, self);
        if (!isNullOrUndefined(water))
            return ops.num(water, "cVol");
    }
    return ops.num(portion, "cVol");
}

// The drawn parts all hang under the one clip Sub, which lets a fade change the alpha of Sub alone
// while each part keeps its own.
Atom subChild(const Ops& ops, Atom self, const char* name)
{
    return ops.get(ops.get(self, "Sub"), name);
}

// Undoes a listen on the view's own enterFrame. The method name must be the one that was given to
// listen, or the step keeps running each frame.
void stopFrameListener(const Ops& ops, Atom self, const char* method)
{
    ops.unlisten(self, "enterFrame", self, method);
}

} // namespace

// --- iSub

Atom iSub_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// The fields get plain starting values, then the base constructor runs, then the real portion and
// container go in. The refresh at the end reads cM, iCtn, iLife and iF, so all four must be set
// before it.
Atom iSub_iinit(ScriptObject* receiver, ::lab::script::MatterObject* matter, Atom container, MethodEnv* env)
{
    // A missing portion is stored as the script's null, not as undefined.
    Atom portion = matter ? matter->toAtom() : nullObjectAtom;
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iCtn", undefinedAtom);
    for (const char* unknown : { "iWdth", "last_vol" })
        ops.field(self, unknown, ops.number(kNaN));
    for (const char* zero : { "iPreState", "realSize" })
        ops.field(self, zero, ops.number(0));
    ops.field(self, "mSd", ops.makeDefinition("Object"));
    // This flame is not put on the display here. The view counts as burning only when the flame's
    // parent is the view itself, so a flame that is merely held in iF does not count.
    ops.field(self, "iF", ops.make("iFire"));
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.call(self, "addFrameScript", { ops.number(0), ops.get(self, "frame1") });
    ops.field(self, "cM", portion);
    ops.field(self, "iCtn", container);
    ops.field(self, "iLife", trueAtom);
    ops.field(self, "iFlag", falseAtom);
    ops.field(self, "iIsIgn", falseAtom);
    // The first refresh runs before the width is known and leaves the body as wide as drawn.
    iSub_iRefresh(receiver, env);
    // Up to here iWdth is NaN, which DoSize takes as the sign to leave the widths alone.
    ops.field(self, "iWdth", ops.number(lab::layerBaseWidth(isTestTube(ops, container))));
    return undefinedAtom;
}

Atom iSub_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// One step of the view. The life check comes first because it can end the view. Then a burning
// flame gets its next particle, a changed state gets its new look, and last come the steps that
// belong to the state. The constructor calls this once and newevt calls it on each frame of
// growth.
Atom iSub_iRefresh(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    iSub_iScanLife(receiver, env);
    // A view that ended shows its empty frame: nothing of a look is left to draw.
    if (!ops.flag(self, "iLife"))
        return undefinedAtom;
    Atom portion = ops.get(self, "cM");
    Atom fire = ops.get(self, "iF");
    // A flame counts as burning by its parent, so one that was taken off the view gets no more
    // particles even while iF still holds it.
    if (!isNullOrUndefined(fire) && ops.get(fire, "parent") == self)
        ops.call(fire, "iProg");
    double state = ops.num(portion, "cState");
    // iPreState starts at 0, which is none of the four states drawn here, so the first refresh of
    // a portion in state 1 to 4 sets up its look. After that iShow runs from here only when the
    // state differs from the last one shown.
    if (ops.num(self, "iPreState") != state) {
        iSub_iShow(receiver, env);
        ops.field(self, "iPreState", ops.number(state));
    }
    // The surface step has to follow DoSize, because it reads the height of bac1 and may copy the
    // width of bac2, and DoSize writes both.
    if (state == 1) {
        iSub_private_DoIf(receiver, env);
        iSub_private_DoSize(receiver, env);
        iSub_private_DoSurf2(receiver, env);
        iSub_private_DoMist(receiver, env);
    } else if (state == 2) {
        iSub_private_DoBubble(receiver, env);
        iSub_private_DoSize(receiver, env);
        iSub_private_DoSurf(receiver, env);
        iSub_private_DoEva(receiver, env);
    } else if (state == 3) {
        // A gas has no body height and no surface to follow, so its flame is the one thing
        // updated.
        iSub_private_DoIf(receiver, env);
    } else if (state == 4) {
        iSub_private_DoBubble(receiver, env);
        iSub_private_DoPrec(receiver, env);
        iSub_private_DoSize(receiver, env);
        iSub_private_DoSurf(receiver, env);
        // The alpha depends on the water's volume as well as the portion's, so it is worked out on
        // each refresh and not just when the state changes. It also has to come after iShow, which
        // replaces the colour transform of the same clip.
        Atom water = waterOf(ops, self);
        if (!isNullOrUndefined(water)) {
            double alpha = lab::dissolvedAlpha(
                ops.num(portion, "cAlp4"), ops.num(portion, "cVol"), ops.num(water, "cVol"), ops.num(portion, "cSolu"));
            ops.setNum(subChild(ops, self, "SubColor"), "alpha", alpha);
        }
    }
    // Written only while it is still off, so later refreshes do not set the property again.
    if (ops.flag(self, "iLife") && !ops.flag(self, "cacheAsBitmap"))
        ops.setFlag(self, "cacheAsBitmap", true);
    return undefinedAtom;
}

// The look of the state: the frame, its pattern and its tint; a new solid, gas or dissolved
// look fades in.
Atom iSub_iShow(ScriptObject* receiver, MethodEnv* env)
{
    // The states map to frames 1 to 2, 2 to 3, 3 to 4 and 4 to 3. Liquid and dissolved share frame
    // 3, so a change between them enters no new frame and skips the entry steps, while the tint
    // below is still renewed.
    Ops ops(env);
    Atom self = receiver->toAtom();
    double frame = ops.num(self, "currentFrame");
    // A view that has ended is put back on frame 1, and nothing is read from its portion.
    if (!ops.flag(self, "iLife")) {
        if (frame != 1)
            ops.gotoAndStop(self, ops.number(1));
        return undefinedAtom;
    }
    Atom portion = ops.get(self, "cM");
    double state = ops.num(portion, "cState");
    // Answers true only if the frame really changed. It compares with the frame read at the top,
    // so it gives a meaningful answer once per call of iShow.
    auto enter = [&](double look) {
        if (frame == look)
            return false;
        ops.gotoAndStop(self, ops.number(look));
        return true;
    };
    // Sub starts fully transparent, and Colorchange raises it frame by frame until the fade
    // reports that it is done.
    auto fadeIn = [&] {
        ops.listen(self, "enterFrame", self, "Colorchange");
        ops.setNum(ops.get(self, "Sub"), "alpha", 0);
    };
    if (state == 2) {
        if (enter(3)) {
            // The bubbles start invisible. DoBubble raises their alpha to 1 when the model raises
            // one of its flags.
            ops.setNum(subChild(ops, self, "Bubble"), "alpha", 0);
            Atom pattern = subChild(ops, self, "SubPtn");
            ops.gotoAndStop(pattern, ops.get(portion, "cPtn2"));
            ops.set(pattern, "alpha", ops.get(portion, "cAlp2"));
        }
        // This stands outside the entry block so that a liquid coming from the dissolved look,
        // already on frame 3, still gets its own colour.
        Atom colour = subChild(ops, self, "SubColor");
        tintLayerClip(ops, colour, ops.num(portion, "cColor"));
        ops.setNum(colour, "alpha", lab::liquidColourAlpha(ops.num(portion, "cAlp"), ops.num(portion, "cAlp2")));
    } else if (state == 1) {
        if (enter(2)) {
            // A new solid does not fade in, because DoSize makes it grow from nothing instead.
            // DoSize also lowers cNew, so the refresh has to call iShow before DoSize for the flag
            // to be seen here.
            if (!ops.flag(portion, "cNew"))
                fadeIn();
            ops.gotoAndStop(subChild(ops, self, "SubPt"), ops.get(portion, "cPtn1"));
        }
        Atom colour = subChild(ops, self, "SubColor");
        tintLayerClip(ops, colour, ops.num(portion, "cColor"));
        ops.set(colour, "alpha", ops.get(portion, "cAlp"));
    } else if (state == 3) {
        if (enter(4))
            fadeIn();
        Atom colour = subChild(ops, self, "SubColor");
        double tint = ops.num(portion, "cColor");
        // A gas whose colour gives an alpha of 0 is left untinted. The alpha is still written, so
        // the colour clip goes transparent and does not keep an earlier value.
        double alpha = lab::gasTintAlpha(lab::toUint32(tint));
        if (alpha > 0)
            tintLayerClip(ops, colour, tint);
        ops.setNum(colour, "alpha", alpha);
    } else if (state == 4) {
        if (enter(3)) {
            ops.setNum(subChild(ops, self, "Bubble"), "alpha", 0);
            fadeIn();
        }
        // Only the tint is set here. The alpha of this clip follows from the dilution, and
        // iSub_iRefresh sets it later in the same step.
        tintLayerClip(ops, subChild(ops, self, "SubColor"), ops.num(portion, "cSoluColor"));
    }
    return undefinedAtom;
}

// Runs on each enterFrame from the moment iShow starts a fade, and takes itself off when the fade
// is done.
Atom iSub_Colorchange(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom portion = ops.get(self, "cM");
    Atom body = ops.get(self, "Sub");
    // Mixing wins over dissolved. DoBubble lowers cMix, so the mixing kind applies only to frames
    // between the raising of the flag and the refresh that takes it up.
    lab::FadeKind kind = ops.flag(portion, "cMix") ? lab::FadeKind::Mixing
        : ops.num(portion, "cState") == 4      ? lab::FadeKind::Dissolved
                                               : lab::FadeKind::Plain;
    // A missing body is counted as already opaque, with an alpha of 1, and nothing is written to
    // it.
    lab::FadeStep step = lab::fadeInStep(isNullOrUndefined(body) ? 1 : ops.num(body, "alpha"), kind);
    if (!isNullOrUndefined(body))
        ops.setNum(body, "alpha", step.alpha);
    if (step.done)
        stopFrameListener(ops, self, "Colorchange");
    return undefinedAtom;
}

// The height is that of bac1 as it is drawn now, so a layer that is still growing reports its
// present height and not its final one. A layer that takes no room gives 0 before any clip is
// read.
double iSub_iGetHt(ScriptObject* receiver, double mode, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool alive = ops.flag(self, "iLife");
    double state = ops.num(ops.get(self, "cM"), "cState");
    if (!lab::layerTakesRoom(alive, state))
        return 0;
    double height = ops.num(ops.child(self, { "Sub", "SubMuch", "bac1" }), "height");
    return lab::layerStackShare(alive, state, height, mode);
}

// The flame is taken off while the view still knows it. iLife is lowered before the container is
// told, so a life check made during that call finds the view already ended and does not remove it
// a second time.
Atom iSub_iRemove(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom fire = ops.get(self, "iF");
    if (!isNullOrUndefined(fire) && ops.get(fire, "parent") == self)
        ops.call(self, "removeChild", { fire });
    ops.field(self, "iLife", falseAtom);
    ops.gotoAndStop(self, ops.number(1));
    // The container is given the view's iName, not the view itself, to know which one to drop.
    ops.call(ops.get(self, "iCtn"), "iRemove", { ops.get(self, "iName") });
    return undefinedAtom;
}

// Does nothing for a view that has already ended or whose portion still lives. Otherwise the fade
// is stopped first, so that Colorchange does not go on working on an ended view, and then the view
// removes itself.
Atom iSub_iScanLife(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "iLife") || ops.flag(ops.get(self, "cM"), "cLife"))
        return undefinedAtom;
    stopFrameListener(ops, self, "Colorchange");
    return iSub_iRemove(receiver, env);
}

// Sweeping is just the life check: it removes the view if its portion has ended and changes
// nothing otherwise.
Atom iSub_iSweep(ScriptObject* receiver, MethodEnv* env)
{
    return iSub_iScanLife(receiver, env);
}

Atom iSub_iClear(ScriptObject*, MethodEnv*) { return undefinedAtom; }

// The body's height follows the volume against the vessel's capacity; a new portion, or one
// that rose by more than 10 mL, grows there frame by frame.
Atom iSub_private_DoSize(ScriptObject* receiver, MethodEnv* env)
{
    // Two volumes are kept. last_vol is the last one drawn at rest, and realSize is the one drawn
    // while growing. From 20 mL to 25 the body jumps to 25 at once. From 20 to 35 the rise is 15,
    // so it is drawn from 20 and climbs.
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom portion = ops.get(self, "cM");
    Atom container = ops.get(self, "iCtn");
    double capacity = ops.num(ops.get(container, "cDv"), "cVol");
    double volume = shownVolumeSource(ops, self);
    bool adding = ops.ownFlag(self, "isAdding");
    // realSize is still 0 from the constructor, so a new portion is first drawn from a volume of
    // 0. The flag is lowered here so that the next refresh does not start the growth again.
    if (ops.flag(portion, "cNew")) {
        adding = true;
        ops.field(self, "isAdding", trueAtom);
        ops.listen(self, "enterFrame", self, "newevt");
        ops.setFlag(portion, "cNew", false);
    } else if (!adding && lab::growthStarts(volume, ops.ownNum(self, "last_vol"))) {
        adding = true;
        ops.field(self, "isAdding", trueAtom);
        // Growth starts from the volume last drawn at rest, so the body does not drop before it
        // rises. A further rise during growth starts nothing new, because newevt reads the target
        // volume again on each frame.
        ops.field(self, "realSize", ops.own(self, "last_vol"));
        ops.listen(self, "enterFrame", self, "newevt");
    }
    // While growing, last_vol is left as it was, and newevt brings it up to date at the end.
    double drawn = volume;
    if (adding)
        drawn = ops.ownNum(self, "realSize");
    else
        ops.field(self, "last_vol", ops.number(volume));

    // Only the middle piece is stretched. The bottom and top keep their heights and are not
    // distorted, and the pieces are placed from the bottom upward.
    Atom pieces = subChild(ops, self, "SubMuch");
    Atom bottom = ops.get(pieces, "bac3");
    Atom middle = ops.get(pieces, "bac1");
    Atom top = ops.get(pieces, "bac2");
    ops.setNum(middle, "height", lab::layerBodyHeight(drawn, capacity));
    lab::LayerPieces place = lab::stackLayerPieces(ops.num(bottom, "y"), ops.num(bottom, "height"), ops.num(middle, "height"));
    ops.setNum(middle, "y", place.middleY);
    // The middle reaches upward from its y, so the top sits one middle height above that. With
    // middleY at -5 and a height of 40 the top goes to -45.
    ops.setNum(top, "y", place.middleY - ops.num(middle, "height"));
    // The width follows the tilt of the vessel, which is read from its Device_1 clip on each
    // refresh.
    double rotation = ops.num(ops.child(container, { "iD", "Device_1" }), "rotation");
    double width = lab::layerBodyWidth(ops.num(self, "iWdth"), rotation);
    // This is the case during the constructor's own refresh, when iWdth is not yet known. Writing
    // NaN to the clips would lose the width they were drawn with.
    if (std::isnan(width))
        return undefinedAtom;
    for (Atom piece : { top, bottom, middle })
        ops.setNum(piece, "width", width);
    return undefinedAtom;
}

// One frame of growth. It moves realSize toward the present volume, then refreshes the whole view,
// so the flame and the other steps of the state advance on these frames too.
Atom iSub_newevt(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "isAdding", trueAtom);
    double volume = shownVolumeSource(ops, self);
    lab::GrowthStep step = lab::growthStep(ops.ownNum(self, "realSize"), volume);
    ops.field(self, "realSize", ops.number(step.shown));
    // last_vol takes the full volume before the refresh below. With the old value still in place,
    // DoSize would see the same rise once more and start the growth again.
    if (step.done) {
        ops.field(self, "last_vol", ops.number(volume));
        ops.field(self, "isAdding", falseAtom);
        stopFrameListener(ops, self, "newevt");
    }
    return iSub_iRefresh(receiver, env);
}

namespace {

// Reads sizes that DoSize has just written, so it has to run after it in the same refresh.
void placeSurface(const Ops& ops, Atom self)
{
    Atom surface = subChild(ops, self, "SubSurface");
    Atom pieces = subChild(ops, self, "SubMuch");
    lab::SurfacePlace place
        = lab::surfacePlace(ops.num(ops.get(pieces, "bac1"), "height"), isTestTube(ops, ops.get(self, "iCtn")));
    ops.setFlag(surface, "visible", true);
    ops.setNum(surface, "y", place.y);
    ops.setNum(surface, "scaleX", place.scale);
    ops.setNum(surface, "scaleY", place.scale);
    // Comes after the two scales, so that the width of the top piece is the one that stays.
    if (place.takesTopWidth)
        ops.set(surface, "width", ops.get(ops.get(pieces, "bac2"), "width"));
}

// A one-shot effect the model raised: the clip stops on (or plays from) its frame, shows in the
// colour given, and the flag is lowered.
void showRaisedEffect(const Ops& ops, Atom self, const char* clipName, const char* colourName, const char* flagName,
    bool plays)
{
    // Both effects begin at frame 2. Lowering the flag at the end matters most for the clip that
    // plays: with the flag still raised, each refresh would send it back to frame 2.
    Atom portion = ops.get(self, "cM");
    Atom clip = subChild(ops, self, clipName);
    ops.call(clip, plays ? "gotoAndPlay" : "gotoAndStop", { ops.number(2) });
    ops.setFlag(clip, "visible", true);
    tintLayerClip(ops, clip, ops.num(portion, colourName));
    ops.setFlag(portion, flagName, false);
}

} // namespace

// A solid shows its surface on every refresh, without asking the portion.
Atom iSub_private_DoSurf2(ScriptObject* receiver, MethodEnv* env)
{
    placeSurface(Ops(env), receiver->toAtom());
    return undefinedAtom;
}

Atom iSub_private_DoSurf(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Hidden first and shown again only if the portion is marked, so a layer that is no longer at
    // the surface loses it on its next refresh.
    ops.setFlag(subChild(ops, self, "SubSurface"), "visible", false);
    if (ops.flag(ops.get(self, "cM"), "cIsSurf"))
        placeSurface(ops, self);
    return undefinedAtom;
}

// Stirring shows the mixing bubbles, a raised bubbling flag the light ones; either fades out
// by 0.01 a frame.
Atom iSub_private_DoBubble(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom portion = ops.get(self, "cM");
    Atom bubble = subChild(ops, self, "Bubble");
    // Lowers the flag it answers, so the model has to raise it again for the bubbles to be
    // renewed.
    auto raise = [&](double frame, const char* flagName) {
        ops.gotoAndStop(bubble, ops.number(frame));
        ops.setFlag(bubble, "visible", true);
        ops.setNum(bubble, "alpha", 1);
        ops.setFlag(portion, flagName, false);
    };
    // Stirring comes first. If both flags are raised, cBubbleD stays raised and is taken up by a
    // later refresh that finds cMix lowered.
    if (ops.flag(portion, "cMix")) {
        raise(2, "cMix");
    } else if (ops.flag(portion, "cBubbleD")) {
        raise(1, "cBubbleD");
    } else {
        ops.gotoAndStop(bubble, ops.number(1));
        ops.setFlag(bubble, "visible", false);
    }
    double alpha = ops.num(bubble, "alpha");
    if (alpha <= 0 && ops.flag(bubble, "visible"))
        ops.setFlag(bubble, "visible", false);
    else
        ops.setNum(bubble, "alpha", alpha - 0.01);
    return undefinedAtom;
}

Atom iSub_private_DoPrec(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The precipitate clip is stopped on its frame, whereas the mist of a solid plays on from it.
    if (ops.flag(ops.get(self, "cM"), "cPrec"))
        showRaisedEffect(ops, self, "movPre", "cPrecColor", "cPrec", false);
    return undefinedAtom;
}

Atom iSub_private_DoMist(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(ops.get(self, "cM"), "cMist"))
        return undefinedAtom;
    Atom trace = definitionOf("trace", env);
    // The first slot is the receiver and is not counted, so the call passes 1 although the array
    // holds two entries.
    Atom argv[] = { undefinedAtom, ops.str("Mist") };
    atomToScriptObject(trace)->call(1, argv);
    showRaisedEffect(ops, self, "movMist", "cMistColor", "cMist", true);
    return undefinedAtom;
}

// Evaporation shows the vessel's smoke while the model reports it; the vessel reads the amount
// before it is reset.
Atom iSub_private_DoEva(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom portion = ops.get(self, "cM");
    Atom container = ops.get(self, "iCtn");
    // cEva is an amount, not a flag. It is set to 0 only after the container's call has returned,
    // because that call is given this view and can reach the amount through it.
    if (ops.num(portion, "cEva") > 0) {
        ops.call(container, "doEffect", { self, ops.str("Smoke") });
        ops.setNum(portion, "cEva", 0);
    } else {
        ops.call(container, "doEffect", { self, ops.str("") });
    }
    return undefinedAtom;
}

// A raised ignition lights a new flame over the layer (when the bench shows flames); a flame
// whose fire ended goes. A fire raised again while one burns replaces it, so no flame is left
// behind that the view no longer holds.
Atom iSub_private_DoIf(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom portion = ops.get(self, "cM");
    Atom container = ops.get(self, "iCtn");
    Atom fire = ops.get(self, "iF");
    bool burning = !isNullOrUndefined(fire) && ops.get(fire, "parent") == self;
    // The portion must also be alive, so an ignition raised by one that has ended lights nothing.
    if (ops.flag(portion, "cIsIgn") && ops.flag(portion, "cLife")) {
        // When the bench shows no flames, this returns with cIsIgn still raised, so the ignition
        // is taken up as soon as a refresh finds the switch on.
        if (!ops.flag(ops.child(container, { "iLabs", "cDm" }), "sIgn"))
            return undefinedAtom;
        if (burning)
            ops.call(self, "removeChild", { fire });
        ops.field(self, "iIsIgn", trueAtom);
        Atom flame = ops.make("iFire");
        ops.field(self, "iF", flame);
        ops.call(container, "doEffect", { self, ops.str("Glow") });
        // Tint first, then alpha, because the tint replaces the flame's whole colour transform.
        tintLayerClip(ops, flame, ops.num(portion, "cIgnCol"));
        ops.setNum(flame, "alpha", lab::flameAlpha(ops.num(portion, "cIgnAlp")));
        ops.setNum(flame, "scaleY", 0.5);
        ops.call(self, "addChild", { flame });
        // With the flag lowered, the next refresh takes the flame off unless the model has raised
        // the ignition again by then.
        ops.setFlag(portion, "cIsIgn", false);
        return undefinedAtom;
    }
    if (!burning)
        return undefinedAtom;
    ops.call(container, "doEffect", { self, ops.str("") });
    ops.field(self, "iIsIgn", falseAtom);
    ops.call(self, "removeChild", { fire });
    return undefinedAtom;
}

// --- iLabel

Atom iLabel_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

namespace {

// isShow and the visibility of the holder change together here, so the field can be trusted to
// tell what is on screen. Board stays hidden in both cases.
void showTags(const Ops& ops, Atom self, bool shown)
{
    ops.field(self, "isShow", boolAtom(shown));
    ops.setFlag(ops.own(self, "iBg"), "visible", shown);
    ops.setFlag(ops.get(self, "Board"), "visible", false);
}

} // namespace

Atom iLabel_iinit(ScriptObject* receiver, Atom view, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iDv", undefinedAtom);
    ops.field(self, "isShow", trueAtom);
    ops.field(self, "iDAList", ops.makeDefinition("glimt.utils.Dictionary", { trueAtom }));
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Atom holder = ops.makeDefinition("glimt.display.Sprite");
    // The holder has to be in iBg before the tags are hidden below, because hiding writes to the
    // clip it finds there.
    ops.field(self, "iBg", holder);
    ops.field(self, "iDv", view);
    ops.field(self, "iBox", ops.makeDefinition("glimt.utils.Dictionary"));
    ops.call(self, "addChild", { holder });
    iLabel_private_hideLabel(receiver, env);
    // The tags lie over the vessel, so they are kept out of mouse handling altogether.
    ops.setFlag(self, "mouseEnabled", false);
    ops.setFlag(self, "mouseChildren", false);
    return undefinedAtom;
}

Atom iLabel_private_showLabel(ScriptObject* receiver, MethodEnv* env)
{
    showTags(Ops(env), receiver->toAtom(), true);
    return undefinedAtom;
}

Atom iLabel_private_hideLabel(ScriptObject* receiver, MethodEnv* env)
{
    showTags(Ops(env), receiver->toAtom(), false);
    return undefinedAtom;
}

// Tags show while the controller's label switch is on, and only on containers.
Atom iLabel_iProg(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool shown = ops.ownFlag(self, "isShow");
    // Only the boolean true counts as on. Any other value, undefined included, hides the tags.
    if (ops.get(ops.controller(self), "iShowLabel") == trueAtom) {
        if (ops.is(ops.own(self, "iDv"), "iGenr", "Container") && !shown)
            iLabel_private_showLabel(receiver, env);
    } else if (shown) {
        iLabel_private_hideLabel(receiver, env);
    }
    // The field is read again because the branches above may have changed it. Tags that were just
    // switched on are thus built in this same step.
    if (ops.ownFlag(self, "isShow"))
        iLabel_private_iShow(receiver, env);
    return undefinedAtom;
}

// Refreshes the living tags and forgets the removed ones, makes a tag for each layer with mass
// that has none, and stacks them upward, the highest layer lowest.
Atom iLabel_private_iShow(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom box = ops.own(self, "iBox");
    // The keys are walked from the collector's memory: the tags' steps are scripts.
    ArrayObject* keys = newArray(env);
    for (Atom key : keysOf(atomToScriptObject(box)))
        push(keys, key);
    for (Atom key : bench::Each { keys }) {
        // A forgotten tag leaves its key behind with null as its value. Such keys are passed over
        // here and can be filled again further down.
        Atom tag = ops.at(box, textOf(key, env));
        if (isNullOrUndefined(tag))
            continue;
        // iLife is tested before the tag's step, so a tag that ends itself during iProg is
        // forgotten on the next pass.
        if (ops.flag(tag, "iLife"))
            ops.call(tag, "iProg");
        else
            ops.setAt(box, textOf(key, env), nullObjectAtom);
    }
    Atom view = ops.own(self, "iDv");
    ArrayObject* stack = arrayOf(ops.child(view, { "cDv", "cMt", "cStack" }));
    ArrayObject* tags = newArray(env);
    std::vector<double> heights;
    // The index is signed so that the countdown can end below 0. Without a stack it starts at -1
    // and the loop does not run.
    for (int32_t i = stack ? int32_t(stack->get_length()) - 1 : -1; i >= 0; --i) {
        // Written as a negated comparison so that a mass of NaN is skipped as well as 0 or less.
        if (!(ops.num(stack->getUintProperty(uint32_t(i)), "cMass") > 0))
            continue;
        // A tag belongs to a position in the stack, not to a substance: iBg0 shows whatever layer
        // is at index 0 at the time.
        std::string key = "iBg" + std::to_string(i);
        Atom tag = ops.at(box, key);
        if (isNullOrUndefined(tag)) {
            tag = ops.make("iLabelBg", { view, ops.number(i) });
            // The tag goes into the box so the next pass finds it, and into the holder so it is
            // displayed. The refreshing loop has already run, so a new tag gets its texts on the
            // next pass.
            ops.setAt(box, key, tag);
            ops.call(ops.own(self, "iBg"), "addChild", { tag });
        }
        push(tags, tag);
        // tags and heights are filled in step, because the positions worked out below are matched
        // to the tags by index.
        heights.push_back(ops.num(tag, "height"));
    }
    lab::LabelStack placed = lab::stackLabels(heights);
    for (uint32_t i = 0; i < tags->get_length(); ++i)
        ops.setNum(tags->getUintProperty(i), "y", placed.ys[i]);
    Atom board = ops.get(self, "Board");
    if (placed.sizesBoard) {
        Atom middle = ops.get(board, "lm");
        ops.setNum(middle, "height", placed.boardMiddleHeight);
        // The upper edge moves up as the middle grows: a height of 60 puts it at -55. The height
        // is read back from the clip that was just set.
        ops.setNum(ops.get(board, "lu"), "y", 5 - ops.num(middle, "height"));
    }
    ops.setFlag(board, "visible", false);
    return undefinedAtom;
}

// --- iLabelBg

Atom iLabelBg_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// The four state colours are copied from the contents' cFather once, when the tag is made. A tag
// does not follow a later change of them.
Atom iLabelBg_iinit(ScriptObject* receiver, Atom view, double index, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    static const char* const colours[] = { "iColk1", "iColk2", "iColk3", "iColk4" };
    for (const char* colour : colours)
        ops.field(self, colour, ops.number(kNaN));
    ops.field(self, "ids", ops.number(kNaN));
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.field(self, "iDv", view);
    ops.field(self, "ids", ops.number(index));
    Atom domain = ops.child(view, { "cDv", "cMt", "cFather" });
    static const char* const stateColours[] = { "sCol1", "sCol2", "sCol3", "sCol4" };
    for (int i = 0; i < 4; ++i)
        ops.field(self, colours[i], ops.number(ops.num(domain, stateColours[i])));
    ops.field(self, "iLife", trueAtom);
    return undefinedAtom;
}

Atom iLabelBg_iProg(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom contents = ops.child(ops.own(self, "iDv"), { "cDv", "cMt" });
    double index = ops.num(self, "ids");
    Atom layer = isNullOrUndefined(contents) ? nullObjectAtom : ops.at(ops.get(contents, "cStack"), textOf(ops.number(index), env));
    // The tag ends when the contents are gone, when no layer is left at its index, or when the
    // mass is negative. A mass of exactly 0 keeps it.
    if (isNullOrUndefined(layer) || ops.num(layer, "cMass") < 0)
        return iLabelBg_private_remove(receiver, env);
    Atom state = ops.call(contents, "cShow", { ops.number(index), ops.str("cState") });
    // The controller's LabelType picks an entry of sLbAry, and that entry names the value shown in
    // the second line. It is looked up on each step, so a changed choice appears on the tag's next
    // one.
    Atom keys = ops.get(ops.get(contents, "cFather"), "sLbAry");
    Atom kind = ops.get(ops.controller(self), "LabelType");
    Atom key = ops.at(keys, textOf(kind, env));
    ops.field(self, "iLbk1", ops.str(textOf(key, env)));
    double colours[4];
    static const char* const names[] = { "iColk1", "iColk2", "iColk3", "iColk4" };
    // Entry 0 holds the colour of state 1, so the order of the names must match the order of the
    // states.
    for (int i = 0; i < 4; ++i)
        colours[i] = ops.ownNum(self, names[i]);
    // The contents show every number as its display text ("1"); the state is compared by its
    // number, so that only the states 1 to 4 choose a colour and anything else is black.
    double colour = lab::labelStateColour(numberOf(ops, state), colours);
    Atom name = ops.get(self, "txtName");
    std::string shownName = lab::subscriptDigits(textOf(ops.call(contents, "cShow", { ops.number(index), ops.str("cRName") }), env));
    ops.setText(name, "text", shownName);
    Atom format = ops.makeDefinition("glimt.text.TextFormat");
    // The length is taken from the text field, which counts characters. The size of the
    // std::string counts bytes and would be larger for a name with characters outside ASCII.
    ops.setNum(format, "size", lab::labelNameSize(size_t(ops.num(ops.get(name, "text"), "length"))));
    ops.set(name, "defaultTextFormat", format);
    ops.setNum(name, "textColor", lab::labelTextColour(colour));
    ops.setText(ops.get(self, "txtL1"), "text",
        textOf(ops.call(contents, "cShow", { ops.number(index), ops.own(self, "iLbk1") }), env));
    return undefinedAtom;
}

// The tag only marks itself as ended and leaves the display. iLabel sees the mark on its next pass
// and forgets it.
Atom iLabelBg_private_remove(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iLife", falseAtom);
    Atom parent = ops.get(self, "parent");
    if (!isNullOrUndefined(parent))
        ops.call(parent, "removeChild", { self });
    return undefinedAtom;
}

// --- iBtnCo: the pressed look while held, the release animation after a release anywhere.

Atom iBtnCo_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iBtnCo_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.call(self, "addFrameScript", { ops.number(0), ops.get(self, "frame1") });
    // May be null at this point, in which case buttonStage looks for the stage again at the first
    // press.
    ops.field(self, "iStage", ops.get(self, "stage"));
    ops.listen(self, "mouseDown", self, "md");
    return undefinedAtom;
}

Atom iBtnCo_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

namespace {

// The stage the button was made on; a button made before it joined the stage takes the one it
// is pressed on, so that its release is still heard.
Atom buttonStage(const Ops& ops, Atom self)
{
    // Once found, the stage is kept. The release handler is then taken off the same stage it was
    // put on, even if the button has moved or left the display meanwhile. The result can still be
    // null, so both callers test it.
    Atom stage = ops.own(self, "iStage");
    if (isNullOrUndefined(stage)) {
        stage = ops.get(self, "stage");
        ops.field(self, "iStage", stage);
    }
    return stage;
}

} // namespace

Atom iBtnCo_md(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.gotoAndStop(self, ops.number(2));
    Atom stage = buttonStage(ops, self);
    // The release is listened for on the stage, because the pointer may have left the button by
    // the time it is let go.
    if (!isNullOrUndefined(stage))
        ops.listen(stage, "mouseUp", self, "mu");
    return undefinedAtom;
}

Atom iBtnCo_mu(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom stage = buttonStage(ops, self);
    // Taken off on each release, so a release that does not follow a press on this button does not
    // start the animation.
    if (!isNullOrUndefined(stage))
        ops.unlisten(stage, "mouseUp", self, "mu");
    ops.call(self, "gotoAndPlay", { ops.number(3) });
    return undefinedAtom;
}

// --- iLS: the frame of the laboratory's language. A language the text has no frame for keeps
// the first frame, the English one, instead of failing the panel that holds the text.

Atom iLS_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iLS_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    // Stops before the search, so a text with no matching label rests on its first frame and does
    // not play through the languages.
    ops.call(self, "stop");
    std::string language = ops.language();
    ArrayObject* labels = arrayOf(ops.get(self, "currentLabels"));
    for (Atom label : bench::Each { labels }) {
        // The label is looked up before the jump, because a jump to a label the clip lacks would
        // raise an error. The language is read once, when the text is made.
        if (ops.text(label, "name") == language) {
            ops.gotoAndStop(self, ops.str(language));
            return undefinedAtom;
        }
    }
    return undefinedAtom;
}

// --- iFire

Atom iFire_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iFire_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // iN counts the particles made so far and also numbers their keys in iBox.
    ops.field(self, "iN", ops.number(0));
    ops.field(self, "iBox", ops.makeDefinition("glimt.utils.Dictionary"));
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    // The flame lies over the layer and must not take the mouse from what is beneath it.
    ops.setFlag(self, "mouseEnabled", false);
    ops.setFlag(self, "mouseChildren", false);
    return undefinedAtom;
}

// One more particle, until the flame has its 30. The particle is a symbol of the movie's library.
Atom iFire_iProg(ScriptObject* receiver, MethodEnv* env)
{
    // Adds at most one particle per call. iSub calls it once per refresh while the flame is on the
    // view, so a full flame takes 30 refreshes.
    Ops ops(env);
    Atom self = receiver->toAtom();
    double made = ops.ownNum(self, "iN");
    if (!(made < lab::kFlameParticles))
        return undefinedAtom;
    // The lookup allows for a missing symbol, so that the failure can be reported under the
    // symbol's name.
    Atom particleClass = definitionIfAny("iFireInd", env);
    if (isNullOrUndefined(particleClass))
        throwNotBuilt(env, "iFireInd");
    Atom math = definitionOf("Math", env);
    // Three separate statements fix the order of the draws. Inside the argument list of
    // flameParticle, C++ would leave that order open, and the same random sequence could give
    // different flames.
    double tall = numberOf(ops, ops.call(math, "random"));
    double across = numberOf(ops, ops.call(math, "random"));
    double opaque = numberOf(ops, ops.call(math, "random"));
    // The single slot is the class itself and is not counted as an argument, hence the 0 passed to
    // construct.
    Atom argv[1] = { particleClass };
    Atom particle = atomToScriptObject(particleClass)->construct(0, argv);
    // The keys run from f0 to f29.
    ops.setAt(ops.own(self, "iBox"), "f" + textOf(ops.number(made), env), particle);
    lab::FlameParticle look = lab::flameParticle(across, tall, opaque);
    ops.setNum(particle, "x", look.x);
    ops.setNum(particle, "scaleY", look.scaleY);
    ops.setNum(particle, "alpha", look.alpha);
    ops.call(self, "addChild", { particle });
    // Counted only after the particle is on the display, so a failure on the way does not use up a
    // number.
    ops.field(self, "iN", ops.number(made + 1));
    return undefinedAtom;
}

// --- iOut: the options strip. Its label switch is the controller's, the one the content
// labels read, so that the strip shows and hides them.

Atom iOut_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iOut_iinit(ScriptObject* receiver, Atom document, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iStage", undefinedAtom);
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    ops.field(self, "iStage", document);
    Atom toggle = ops.get(self, "pShowLabel");
    ops.listen(toggle, "mouseDown", self, "show_Label");
    ops.setNum(self, "x", 916);
    ops.setNum(self, "y", 716);
    // Transparent rather than invisible, because an invisible clip would get no mouseDown and the
    // switch could not be turned on.
    ops.setNum(toggle, "alpha", 0);
    return undefinedAtom;
}

namespace {

// Returns the new value, so a caller can show the state without reading the property again.
bool toggleSwitch(const Ops& ops, Atom owner, const char* name)
{
    bool on = !ops.flag(owner, name);
    ops.setFlag(owner, name, on);
    return on;
}

} // namespace

Atom iOut_show_Label(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The controller is looked up by its name in the document on each click, so nothing here
    // depends on its being there when the strip is made.
    Atom controller = ops.call(ops.get(self, "iStage"), "getChildByName", { ops.str("pPan") });
    bool on = toggleSwitch(ops, controller, "iShowLabel");
    // The mark is drawn from the value just set, which keeps the strip and the controller's switch
    // in agreement after a click.
    ops.setNum(ops.get(self, "pShowLabel"), "alpha", on ? 1 : 0);
    return undefinedAtom;
}

// This switch and the next belong to the document's myLab, not to the controller that holds the
// label switch. Neither changes the look of the strip.
Atom iOut_show_Help(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    toggleSwitch(ops, ops.get(ops.get(receiver->toAtom(), "iStage"), "myLab"), "iShowHelp");
    return undefinedAtom;
}

Atom iOut_show_Device(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    toggleSwitch(ops, ops.get(ops.get(receiver->toAtom(), "iStage"), "myLab"), "iShowDevice");
    return undefinedAtom;
}

// --- iDebug, iRulerNum, iSpotlight: clips without behaviour.

Atom iDebug_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
Atom iDebug_iinit(ScriptObject* receiver, MethodEnv* env) { return playerlib::glimt_display_MovieClip_iinit(receiver, env); }
// Accepts the text and drops it, so script calls to it still work but print nothing.
Atom iDebug_static_iTrace(ClassClosure*, String*, MethodEnv*) { return undefinedAtom; }

Atom iRulerNum_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
Atom iRulerNum_iinit(ScriptObject* receiver, MethodEnv* env) { return playerlib::glimt_display_MovieClip_iinit(receiver, env); }

Atom iSpotlight_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
Atom iSpotlight_iinit(ScriptObject* receiver, MethodEnv* env) { return playerlib::glimt_display_MovieClip_iinit(receiver, env); }

// The classes of the layers and the small widgets, all over the player library's MovieClip.
void makeLayerClasses(MethodEnv* env, ScriptObject* global)
{
    // The cast holds only when the environment runs on the player's own core, which is what
    // provides the event system and the built-in MovieClip class.
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    // A class added to this group needs its index in this list, because the loop is what creates
    // it in the script's global object with MovieClip as its base.
    for (uint32_t index : { classIndex_iFire, classIndex_iSub, classIndex_iLabel, classIndex_iLabelBg,
             classIndex_iBtnCo, classIndex_iLS, classIndex_iOut, classIndex_iDebug, classIndex_iRulerNum,
             classIndex_iSpotlight })
        createScriptClass(env, global, index, clip);
}

} // namespace pondrak::labblock
