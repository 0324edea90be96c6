// The compiled methods of the shelf's bottles iElement1 to iElement4: one set of bodies, told
// by a member's table row how that member differs (where its label is, which patches it tints,
// its tutorial step and sounds on take-out, whether it highlights).

#include "app/Interface/BenchSupport.h"

#include "api/display/EventSystem.h"
#include "app/CoreScript/model/ChemicalDatabase.h"
#include "player/script/PlayerAvmCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pondrak::playerlib {
// Builds the shelf's bottles and turns a press on one into a tap, a take-out or a shelf drag. A
// constructor stores the script fields, sets label and tint, and listens for the press on the
// child Btn. The press adds move and release listeners on the stage; moves then call the bottle's
// iDrag or the shelf's pDrag, and the release calls iTap if no move was counted. The handlers
// share px, iMp and inMoving on the bottle and reach the shelf through iPans. The macros near the
// end generate the entry points that pass each class's Member row to the shared bodies.
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

struct Member {
    bool labelInMovText;   // iElement1: the label is movText.SubName
    bool labelCached;      // SubName.cacheAsBitmap
    bool patternFrame;     // SubPt shows frame iPt
    bool patternCached;    // SubPt.cacheAsBitmap
    bool shadowTinted;     // ShadowCol tinted as iColorPan
    double tutorialFrame;  // the tutorial clip's frame that plays on take-out (0: none)
    const char* secondSound; // played after msdPickUp on take-out (null: none)
};

// The initialisers are positional, so a field added to or moved within Member has to change at the
// same place in all four rows.
constexpr Member kSolid { true, false, true, true, true, 363, "msdPickUpSolid" };
constexpr Member kLiquid { false, true, false, true, true, 257, "msdPickUpLiquid" };
constexpr Member kGas { false, true, false, false, false, 0, nullptr };
// The organic constructor does its own caching and pattern frame, so from this row only the label
// place, the shadow tint and the two take-out fields are read.
constexpr Member kOrganic { false, true, true, false, true, 0, nullptr };

std::string withoutUnderscores(const std::string& text)
{
    // The test runs byte by byte, which suits UTF-8 because an underscore never occurs inside a
    // multi-byte character. "H_2O" becomes "H2O".
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != '_'; });
    return out;
}

// The ECMAScript ToUint32 of a number.
double toUint32(double value)
{
    // NaN and both infinities convert to 0, as ECMAScript requires; fmod would give NaN for them.
    if (!std::isfinite(value))
        return 0;
    double n = std::fmod(std::trunc(value), 4294967296.0);
    // fmod keeps the sign of its first operand, so a negative remainder is moved up into range: -1
    // becomes 4294967295.
    return n < 0 ? n + 4294967296.0 : n;
}

Atom labelField(const Ops& ops, Atom self, const Member& member)
{
    // For the solid bottle the label sits one level deeper, inside movText, so code that handles
    // labels of several classes must come through here.
    return member.labelInMovText ? ops.child(self, { "movText", "SubName" }) : ops.get(self, "SubName");
}

// The label in white on the bottle's plate; a formula too long for the plate (Al2(SO4)3,
// Ba(OH)2) is set smaller until it fits, rather than cut at the plate's edge.
void setLabel(const Ops& ops, Atom self, const Member& member, String* label, MethodEnv* env)
{
    Atom field = labelField(ops, self, member);
    std::string text = withoutUnderscores(utf8(label, env));
    // The text goes in at its own sizes first, because textWidth below has to measure the unscaled
    // label.
    ops.setText(field, "htmlText", "<font color='#FFFFFF'>" + text + "</Font>");
    // The plate is 58 pixels wide in the bottle's drawing; the next bottle stands 63 further on.
    constexpr double kPlateRoom = 54;
    // The narrower of the two limits wins: a field 58 wide leaves 52, while one 80 wide is held to
    // 54.
    double room = std::min(ops.num(field, "width") - 6, kPlateRoom);
    double wide = ops.num(field, "textWidth");
    // The comparisons are written negated so that a NaN width also leaves the label as first set,
    // and a room of zero or less never reaches the division.
    if (!(wide > room) || !(room > 0))
        return;
    // The formula's rich text sets its own sizes (large letters, small digits): each is scaled.
    double ratio = room / wide;
    // Rebuilds the markup piece by piece, replacing only the numbers inside size attributes. With
    // room 54 and a text 72 wide the ratio is 0.75: size 20 becomes 15, 13 becomes 9 (9.75 rounded
    // down), and 8 would give 6 but is held at 7.
    std::string fitted;
    const std::string mark = "size='";
    size_t from = 0;
    for (size_t at; (at = text.find(mark, from)) != std::string::npos;) {
        size_t digits = at + mark.size();
        size_t end = text.find('\'', digits);
        // An attribute without a closing quote ends the scan; the rest of the text is then copied
        // unchanged after the loop.
        if (end == std::string::npos)
            break;
        double size = std::strtod(text.substr(digits, end - digits).c_str(), nullptr);
        fitted += text.substr(from, digits - from) + std::to_string(int(std::max(7.0, std::floor(size * ratio))));
        // Scanning resumes at the closing quote, not after it, so the quote is copied with the
        // next piece.
        from = end;
    }
    fitted += text.substr(from);
    ops.setText(field, "htmlText", "<font color='#FFFFFF'>" + fitted + "</Font>");
}

void setTint(const Ops& ops, Atom self, const Member& member, Atom colour, Atom alpha)
{
    Atom transform = ops.makeDefinition("glimt.geom.ColorTransform");
    // The colour may arrive as any script value; it is made a number and then wrapped to an
    // unsigned 32-bit one before it is stored.
    ops.setNum(transform, "color", toUint32(coreOf(ops.env)->atomToNumber(colour)));
    double opacity = coreOf(ops.env)->atomToNumber(alpha);
    for (const char* patch : { "iColorPan", "ShadowCol" }) {
        // A bottle whose row has no shadow tint keeps its ShadowCol untouched, in colour and in
        // opacity alike.
        if (std::string(patch) == "ShadowCol" && !member.shadowTinted)
            continue;
        Atom clip = ops.get(self, patch);
        // Both patches are given the same transform object; the opacity is not part of it and is
        // set on each clip separately.
        ops.set(ops.get(clip, "transform"), "colorTransform", transform);
        ops.setNum(clip, "alpha", opacity);
    }
}

Atom stageListener(ScriptObject* receiver, bool move, MethodEnv* env)
{
    // Adding and removing both take their function from here, with the same method and field
    // names, because removeEventListener only finds the function that was added.
    return move ? keptListener(receiver, "startMove_Press", "_moveListener", env)->toAtom()
                : keptListener(receiver, "stopMove_Press", "_releaseListener", env)->toAtom();
}

void listenToStage(const Ops& ops, ScriptObject* receiver, bool on, bool moveToo)
{
    // The listeners sit on the stage rather than on the bottle, so moves and the release still
    // arrive when the pointer has left the bottle.
    Atom stage = ops.stageOf(receiver->toAtom());
    const char* verb = on ? "addEventListener" : "removeEventListener";
    if (moveToo)
        ops.call(stage, verb, { ops.str("mouseMove"), stageListener(receiver, true, ops.env) });
    ops.call(stage, verb, { ops.str("mouseUp"), stageListener(receiver, false, ops.env) });
}

// Constructor step 1, the fields.
void setFields(const Ops& ops, Atom self, String* label, Atom state, Atom lab, Atom pan, Atom pattern, Atom key, Atom isNew)
{
    ops.field(self, "iRNm", label ? label->toAtom() : nullStringAtom);
    ops.field(self, "iNm", key);
    ops.field(self, "iPans", pan);
    ops.field(self, "iLabs", lab);
    // A boolean for iElement1 to iElement3, but a number for iElement4, whose constructor passes
    // the converted flag.
    ops.field(self, "iIsNew", isNew);
    ops.field(self, "inMoving", falseAtom);
    ops.field(self, "iSt", state);
    ops.field(self, "iPt", pattern);
    // Counts move events. stopMove reads it to tell a tap from a drag and sets it back to zero.
    ops.field(self, "iMp", ops.number(0));
}

void listenToButton(const Ops& ops, Atom self)
{
    // The handler is named on the bottle but attached to Btn, so the press still arrives for
    // bottles that have their own mouseEnabled switched off.
    ops.listen(ops.get(self, "Btn"), "mouseDown", self, "startTap_Press");
}

// iElement1 to iElement3.
Atom constructBottle(const Member& member, ScriptObject* receiver, String* label, Atom state, Atom lab, Atom pan,
    Atom colour, Atom pattern, Atom alpha, Atom key, Atom flag, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The MovieClip initialiser comes before any child such as SubPt or SubName is looked up.
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    setFields(ops, self, label, state, lab, pan, pattern, key, boolAtom(ops.truthy(flag)));
    // The pattern's frame is chosen before the clip is cached as a bitmap further down. The row
    // decides: iElement1 shows frame iPt, the other two leave the clip's frame alone.
    if (member.patternFrame)
        ops.gotoAndStop(ops.get(self, "SubPt"), pattern);
    setLabel(ops, self, member, label, env);
    if (member.labelCached)
        ops.setFlag(ops.get(self, "SubName"), "cacheAsBitmap", true);
    setTint(ops, self, member, colour, alpha);
    ops.setFlag(self, "mouseEnabled", false);
    if (member.patternCached)
        ops.setFlag(ops.get(self, "SubPt"), "cacheAsBitmap", true);
    ops.setFlag(ops.get(self, "iColorPan"), "cacheAsBitmap", true);
    listenToButton(ops, self);
    return undefinedAtom;
}

Atom startTap(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Touching a bottle halts a shelf that is still gliding, before the press position is taken.
    ops.call(ops.own(self, "iPans"), "stopMove");
    // The position is in the bottle's own coordinates, the same ones startMove compares it with.
    ops.field(self, "px", ops.get(self, "mouseX"));
    listenToStage(ops, receiver, true, true);
    return undefinedAtom;
}

Atom iDragBottle(const Member& member, ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom pan = ops.own(self, "iPans");
    // The shelf is brought to rest and its press released before the bottle is handed over, so the
    // shelf does not go on scrolling under the take-out.
    ops.setNum(pan, "movesp", 0);
    ops.call(pan, "pRel", { ops.number(0) });
    // Both stage listeners go before the hand-over: further moves would otherwise call iDrag again
    // for the same press, and the release would run stopMove.
    listenToStage(ops, receiver, false, true);
    Atom creator = ops.get(pan, "iCreator");
    // The creator's note is put back to frame 1 only while the creator itself stands on frame 3.
    if (ops.num(creator, "currentFrame") == 3)
        ops.gotoAndStop(ops.get(creator, "movNote"), ops.number(1));
    // The welcome tutorial is on the display list only on the first launch; later there is
    // none to move on.
    if (member.tutorialFrame != 0) {
        Atom tutorial = ops.call(ops.get(self, "root"), "getChildByName", { ops.str("iWc") });
        // The frame has to match exactly, so the tutorial moves on only if it is waiting for this
        // kind of bottle: 363 for a solid, 257 for a liquid. On any other frame the take-out
        // leaves it alone.
        if (!isNullOrUndefined(tutorial) && ops.num(tutorial, "currentFrame") == member.tutorialFrame)
            ops.call(tutorial, "play");
    }
    ops.call(pan, "cCreateTap", { self });
    ops.call(ops.get(pan, "msdPickUp"), "play");
    if (member.secondSound)
        ops.call(ops.get(pan, member.secondSound), "play");
    return undefinedAtom;
}

// A move within 50 units sideways pulls the bottle out once it is more than 20 below its
// origin; a wider one hands the press to the shelf, once.
Atom startMove(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Counted before any distance test, so even a tiny move keeps the release from being a tap.
    ops.field(self, "iMp", ops.number(ops.ownNum(self, "iMp") + 1));
    // Sideways distance from the press: pressed at 30, a pointer at 70 gives 40 and may still pull
    // the bottle out, while one at 85 gives 55 and drags the shelf.
    double d = std::fabs(ops.ownNum(self, "px") - ops.num(self, "mouseX"));
    bool moving = ops.ownFlag(self, "inMoving");
    if (d < 50) {
        // Called through the script property, so the class's own iDrag runs with its row. It
        // removes the stage listeners, which ends this press for the bottle.
        if (ops.num(self, "mouseY") > 20 && !moving)
            ops.call(self, "iDrag");
    } else if (!moving) {
        ops.call(ops.own(self, "iPans"), "pDrag", { ops.number(0) });
        // From here the shelf follows the pointer. The flag blocks a second pDrag and a late
        // take-out, and only the move listener is removed: the release must still reach stopMove
        // to clear the flag.
        ops.field(self, "inMoving", trueAtom);
        Atom stage = ops.stageOf(self);
        ops.call(stage, "removeEventListener", { ops.str("mouseMove"), stageListener(receiver, true, env) });
    }
    return undefinedAtom;
}

Atom stopMove(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "inMoving", falseAtom);
    // The move listener may already be gone after a shelf drag; removing one that is not
    // registered does nothing.
    listenToStage(ops, receiver, false, true);
    if (ops.ownNum(self, "iMp") == 0)
        ops.call(self, "iTap");
    ops.field(self, "iMp", ops.number(0));
    return undefinedAtom;
}

Atom tap(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // States of 5 and above open no detail panel, and neither does a state that converts to NaN.
    // The shelf receives the stored label with its underscores, the bottle and its key.
    if (coreOf(env)->atomToNumber(ops.own(self, "iSt")) < 5)
        ops.call(ops.own(self, "iPans"), "showDetail", { ops.get(self, "iRNm"), self, ops.get(self, "iNm") });
    return undefinedAtom;
}

Atom actListener(ScriptObject* receiver, MethodEnv* env)
{
    // The one source of the frame listener for activate, act and deleteBottle, so that the latter
    // two remove what the first added.
    return keptListener(receiver, "act", "_actListener", env)->toAtom();
}

Atom activate(ScriptObject* receiver, double n, MethodEnv* env)
{
    Ops ops(env);
    // Only the number is stored now; act reads it on a later frame, so a second call before the
    // highlight starts replaces the first number.
    ops.field(receiver->toAtom(), "iActiveNumber", ops.number(n));
    ops.call(receiver->toAtom(), "addEventListener", { ops.str("enterFrame"), actListener(receiver, env) });
    return undefinedAtom;
}

// The highlight starts once the bottle has been scrolled into view.
Atom act(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom parent = ops.get(self, "parent");
    // The position below adds up three levels of the display list, so a bottle without a parent
    // and grandparent waits for a later frame.
    if (isNullOrUndefined(parent) || isNullOrUndefined(ops.get(parent, "parent")))
        return undefinedAtom;
    double gx = ops.num(self, "x") + ops.num(parent, "x") + ops.num(ops.get(parent, "parent"), "x");
    // Bottle x 126 in a row at 0 inside a container at -120 gives 6 and waits; with the container
    // at -100 it gives 26 and plays. A NaN sum waits as well.
    if (!(gx > 20 && gx < 1000))
        return undefinedAtom;
    Atom label = ops.str("Con" + lab::numberText(ops.ownNum(self, "iActiveNumber")));
    ops.call(ops.get(self, "movActive"), "gotoAndPlay", { label });
    // The listener removes itself, so the highlight starts once per activation instead of
    // restarting on every frame.
    ops.call(self, "removeEventListener", { ops.str("enterFrame"), actListener(receiver, env) });
    return undefinedAtom;
}

Atom deleteBottle(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // A bottle may be deleted while still waiting to come into view. enterFrame also reaches clips
    // off the display list, so the listener would otherwise keep running and hold the bottle.
    ops.call(self, "removeEventListener", { ops.str("enterFrame"), actListener(receiver, env) });
    Atom parent = ops.get(self, "parent");
    if (!isNullOrUndefined(parent))
        ops.call(parent, "removeChild", { self });
    return undefinedAtom;
}

Atom testNew(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Only ever shows the mark; a bottle that is not new leaves iNew as the art has it.
    if (ops.ownFlag(self, "iIsNew"))
        ops.setFlag(ops.get(self, "iNew"), "visible", true);
    return undefinedAtom;
}

String* noSubLine(String* text, MethodEnv* env)
{
    // The same stripping that setLabel applies, offered to script as a method of its own.
    return scriptText(env, withoutUnderscores(utf8(text, env)));
}

} // namespace

Atom iElement_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iElement_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return playerlib::glimt_display_MovieClip_iinit(receiver, env);
}

// The members that share every body but their constructor and take-out.
#define LAB_BOTTLE_BODIES(Class, member)                                                                         \
    Atom Class##_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }                                      \
    Atom Class##_iTap(ScriptObject* receiver, MethodEnv* env) { return tap(receiver, env); }                      \
    Atom Class##_iDrag(ScriptObject* receiver, MethodEnv* env) { return iDragBottle(member, receiver, env); }      \
    Atom Class##_startTap_Press(ScriptObject* receiver, Atom, MethodEnv* env) { return startTap(receiver, env); } \
    Atom Class##_stopMove_Press(ScriptObject* receiver, Atom, MethodEnv* env) { return stopMove(receiver, env); } \
    Atom Class##_startMove_Press(ScriptObject* receiver, Atom, MethodEnv* env) { return startMove(receiver, env); } \
    String* Class##_private_NoSubLine(ScriptObject*, String* text, MethodEnv* env) { return noSubLine(text, env); }

// For iElement1 to iElement3 only: iElement4 defines its own iDelete and iTestNew below and has no
// highlight, so using this macro for it would define those two twice.
#define LAB_HIGHLIGHTED_BODIES(Class)                                                                            \
    Atom Class##_iActive(ScriptObject* receiver, double n, MethodEnv* env) { return activate(receiver, n, env); } \
    Atom Class##_act(ScriptObject* receiver, Atom, MethodEnv* env) { return act(receiver, env); }                 \
    Atom Class##_iDelete(ScriptObject* receiver, MethodEnv* env) { return deleteBottle(receiver, env); }          \
    Atom Class##_iTestNew(ScriptObject* receiver, MethodEnv* env) { return testNew(receiver, env); }

LAB_BOTTLE_BODIES(iElement1, kSolid)
LAB_HIGHLIGHTED_BODIES(iElement1)
LAB_BOTTLE_BODIES(iElement2, kLiquid)
LAB_HIGHLIGHTED_BODIES(iElement2)
LAB_BOTTLE_BODIES(iElement3, kGas)
LAB_HIGHLIGHTED_BODIES(iElement3)
LAB_BOTTLE_BODIES(iElement4, kOrganic)

#undef LAB_BOTTLE_BODIES
#undef LAB_HIGHLIGHTED_BODIES

Atom iElement1_iinit(ScriptObject* receiver, String* label, String*, Atom state, Atom lab, Atom pan, Atom colour, Atom pattern,
    Atom alpha, Atom key, Atom flag, MethodEnv* env)
{
    // The second text argument is accepted for the script's signature and dropped, as in the other
    // three constructors.
    return constructBottle(kSolid, receiver, label, state, lab, pan, colour, pattern, alpha, key, flag, env);
}

// The eleventh argument, the type text, is kept and not read.
Atom iElement2_iinit(ScriptObject* receiver, String* label, String*, Atom state, Atom lab, Atom pan, Atom colour, Atom pattern,
    Atom alpha, Atom key, Atom flag, Atom type, MethodEnv* env)
{
    Ops(env).field(receiver->toAtom(), "iTp", type);
    return constructBottle(kLiquid, receiver, label, state, lab, pan, colour, pattern, alpha, key, flag, env);
}

Atom iElement3_iinit(ScriptObject* receiver, String* label, String*, Atom state, Atom lab, Atom pan, Atom colour, Atom pattern,
    Atom alpha, Atom key, Atom flag, MethodEnv* env)
{
    return constructBottle(kGas, receiver, label, state, lab, pan, colour, pattern, alpha, key, flag, env);
}

// The organic bottle: a frame per state, the label autosized and raised over a ring glyph by
// ten units and ten more for each unit of the glyph's size factor above 1, the just-added
// animation started by the constructor's own iTestNew.
Atom iElement4_iinit(ScriptObject* receiver, String* label, String*, Atom state, Atom lab, Atom pan, Atom colour, Atom pattern,
    Atom alpha, Atom key, Atom flag, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    setFields(ops, self, label, state, lab, pan, pattern, key, ops.number(coreOf(env)->atomToNumber(flag)));
    // The frame is chosen before the children are fetched, because it decides which of them are on
    // the display list.
    ops.gotoAndStop(self, state);
    // In state 3 the pattern clip is not touched at all.
    if (coreOf(env)->atomToNumber(state) != 3)
        ops.gotoAndStop(ops.get(self, "SubPt"), pattern);
    Atom name = ops.get(self, "SubName");
    Atom section = ops.get(self, "alphabetSec");
    // Set before setLabel, which reads the field's width after putting the text in and fits the
    // label to it.
    ops.setText(name, "autoSize", "center");
    ops.setText(ops.get(section, "alphabet"), "autoSize", "left");
    ops.setText(ops.get(section, "alphabet2"), "autoSize", "left");
    setLabel(ops, self, kOrganic, label, env);
    Atom database = ops.child(lab, { "cDm", "cDbs" });
    Atom formula = coreOf(env)->atomToString(key)->toAtom();
    // A null answer means the formula has no ring glyph and the label stays where the art puts it.
    // Otherwise a size factor of 1 raises it by 10, 1.5 by 15 and 2 by 20.
    if (!isNullOrUndefined(ops.call(database, "iSb", { formula }))) {
        double size = coreOf(env)->atomToNumber(ops.call(database, "iSbs", { formula }));
        ops.setNum(name, "y", ops.num(name, "y") - ((size - 1) * 10 + 10));
    }
    ops.setFlag(name, "cacheAsBitmap", true);
    // The middle cell runs from x 14 to 116.5 and from y -8 to 8.5. Only it stretches both ways,
    // so the bar's ends keep their shape when resizeBar changes the width.
    Atom grid = ops.makeDefinition("glimt.geom.Rectangle", { ops.number(14), ops.number(-8), ops.number(102.5), ops.number(16.5) });
    ops.set(ops.get(section, "movBar"), "scale9Grid", grid);
    setTint(ops, self, kOrganic, colour, alpha);
    listenToButton(ops, self);
    // Has to come after setFields, since iTestNew reads iPans and iNm.
    ops.call(self, "iTestNew");
    return undefinedAtom;
}

// An organic bottle leaves the display list with the shelf container the controller clears.
Atom iElement4_iDelete(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom iElement4_iTestNew(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom pan = ops.own(self, "iPans");
    if (coreOf(env)->equals(ops.get(pan, "addedChem"), ops.get(self, "iNm")) == trueAtom) {
        // The shelf's note of the added chemical is used up here; without this, the next bottle
        // built with the same key would play the animation too.
        ops.setText(pan, "addedChem", "");
        ops.call(ops.get(self, "movBottle"), "gotoAndPlay", { ops.number(2) });
    }
    return undefinedAtom;
}

Atom iElement4_resizeBar(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom section = ops.get(receiver->toAtom(), "alphabetSec");
    // The bar follows the wider of the two texts: widths of 40 and 55 give a bar of 75.
    double width = std::max(ops.num(ops.get(section, "alphabet"), "width"), ops.num(ops.get(section, "alphabet2"), "width"));
    ops.setNum(ops.get(section, "movBar"), "width", width + 20);
    return undefinedAtom;
}

// The bottles' classes: iElement over MovieClip, its members over it.
void makeElementClasses(MethodEnv* env, ScriptObject* global)
{
    // The cast is unchecked, so this may only be called with an environment whose core is the
    // player's.
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    // The base is created first, because the four member classes are derived from the closure it
    // returns.
    ClassClosure* base = createScriptClass(env, global, classIndex_iElement, clip);
    for (uint32_t index : { classIndex_iElement1, classIndex_iElement2, classIndex_iElement3, classIndex_iElement4 })
        createScriptClass(env, global, index, base);
}

} // namespace pondrak::labblock
