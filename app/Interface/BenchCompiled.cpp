// The compiled methods of iBase and iLab: the base of the item views, and the bench scene with
// its table of items, its selection and tool modes, its per-frame walk, its hit tests, linking
// and stacking order.

#include "app/Interface/BenchSupport.h"

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pondrak::playerlib {
// Base constructors that iBase_iinit and iLab_iinit call directly; they must match the parent
// classes handed to createScriptClass in makeBenchClasses.
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
Atom glimt_display_Sprite_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::kNaN;
using bench::Ops;

using bench::tableItems;

// The items of the bench's table in creation order, then any entry put in the table by other
// means in the table's own order; null entries included, as the walks skip them themselves.
bench::Each bench::tableItems(const Ops& ops, Atom lab)
{
    Atom box = ops.get(lab, "iBox");
    // iCreate appends to "_order" and iRemove takes nothing out, so removed items still come back
    // from here and a walk has to look at iLife itself.
    ArrayObject* order = arrayOf(ops.own(lab, "_order"));
    ArrayObject* items = newArray(ops.env);
    ScriptObject* table = atomToScriptObject(box);
    for (uint32_t i = 0; order && i < order->get_length(); ++i)
        push(items, ops.at(box, textOf(order->getUintProperty(i), ops.env)));
    // nextNameIndex(0) starts the enumeration and an index of 0 ends it. Each key is compared with
    // the whole order list, so the cost grows with the square of the item count.
    for (int32_t index = table->nextNameIndex(0); index > 0; index = table->nextNameIndex(index)) {
        Atom key = table->nextName(index);
        bool known = false;
        for (uint32_t i = 0; order && i < order->get_length() && !known; ++i)
            known = textOf(order->getUintProperty(i), ops.env) == textOf(key, ops.env);
        if (!known)
            push(items, table->nextValue(index));
    }
    // The result is a fresh array, so a walk that creates or deletes items goes on over the list
    // as it stood at the start.
    return { items };
}

namespace {

bool isNothing(Atom value)
{
    return isNullOrUndefined(value);
}

// iRemove clears iLife but leaves the entry in the table, so this flag is what tells a standing
// item from a removed one.
bool alive(const Ops& ops, Atom item)
{
    return !isNothing(item) && ops.flag(item, "iLife");
}

bool hitsPoint(const Ops& ops, Atom area, Atom x, Atom y)
{
    // The false asks for the bounding box rather than the drawn shape; iHitDsk passes true for the
    // opposite.
    return ops.truthy(ops.call(area, "hitTestPoint", { x, y, falseAtom }));
}

bool overlaps(const Ops& ops, Atom a, Atom b)
{
    return ops.truthy(ops.call(a, "hitTestObject", { b }));
}

// The first alive container whose area of the given name holds the point; null when none.
Atom containerAt(const Ops& ops, Atom lab, const char* area, Atom x, Atom y, bool skipPouring)
{
    // The walk is in creation order, so where two containers overlap at the point the older one
    // wins, whichever is drawn on top.
    for (Atom e : tableItems(ops, lab)) {
        if (!alive(ops, e) || !ops.is(e, "iGenr", "Container"))
            continue;
        // Lets the point tests pass over a container that is itself pouring, so that it is not
        // found as its own target.
        if (skipPouring && ops.flag(e, "iPouring"))
            continue;
        if (hitsPoint(ops, ops.get(e, area), x, y))
            return e;
    }
    return nullObjectAtom;
}

} // namespace

// --- iBase

Atom iBase_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The fields get their starting values before the MovieClip constructor runs, in the order of
    // script classes, where field initialisers come before the super call.
    ops.field(self, "iNumber", ops.number(kNaN));
    ops.field(self, "py", ops.number(kNaN));
    ops.field(self, "cDv", undefinedAtom);
    ops.field(self, "iLink", undefinedAtom);
    ops.field(self, "px", undefinedAtom);
    for (const char* name : { "iLife", "iCap", "iFirst", "Forb" })
        ops.field(self, name, trueAtom);
    // Items that later set this flag are deleted by iClear in every mode and shifted by
    // iCleanMove.
    ops.field(self, "iIsExp", falseAtom);
    ops.field(self, "iGenr", ops.str(""));
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    // One factor serves both axes, so the view keeps its proportions.
    Atom scale = ops.call(blockClass("Window", env), "getResBase");
    ops.set(self, "scaleY", scale);
    ops.set(self, "scaleX", scale);
    return undefinedAtom;
}

Atom iBase_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// --- iLab

Atom iLab_iinit(ScriptObject* receiver, Atom domain, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iBox", ops.makeDefinition("Object"));
    // Item names in the order of creation. The walks go by this list first, and so the hit tests
    // that stop at the first match depend on it.
    ops.field(self, "_order", newArray(env)->toAtom());
    for (const char* name : { "iDrag", "iTap", "iShowHelp", "iIsIgn", "iIsFrz", "ipH", "iGr", "iDt", "iDr", "iIsTube",
             "iIsLid" })
        ops.field(self, name, falseAtom);
    ops.field(self, "iShowDevice", trueAtom);
    for (const char* name : { "iDoLink", "iDvNum", "rollingX", "rollingY", "iStoreTime" })
        ops.field(self, name, ops.number(0));
    ops.field(self, "iPhase", ops.number(1));
    ops.field(self, "iFmlBox", ops.str(""));
    ops.field(self, "iDsk", ops.make("iDesk"));
    ops.field(self, "iDeviceBox", ops.makeDefinition("glimt.display.MovieClip"));
    ops.field(self, "LabSo", ops.call(definitionOf("glimt.net.SharedObject", env), "getLocal", { ops.str("Alembra_Lab50") }));
    ops.field(self, "iFmls", ops.make("iFml"));
    ops.field(self, "iCtrl", ops.make("iControl"));
    ops.field(self, "mSd", ops.makeDefinition("glimt.utils.Dictionary"));
    ops.field(self, "LoadLoader", ops.makeDefinition("glimt.net.URLLoader"));
    // The Sprite constructor has to run before the addChild calls below, which need a working
    // display container.
    playerlib::glimt_display_Sprite_iinit(receiver, env);
    ops.field(self, "cDm", domain);

    Atom desk = ops.get(self, "iDsk");
    ops.setNum(desk, "x", 512);
    ops.setNum(desk, "y", 384);
    ops.gotoAndStop(desk, ops.number(1));
    Atom board = ops.get(self, "iFmls");
    ops.setNum(board, "x", 512);
    ops.setNum(board, "y", 220);
    Atom layer = ops.get(self, "iDeviceBox");
    // The layer itself takes no mouse events, while its children still do. A click beside the
    // items can thus reach the desk, whose listener cancels the selection.
    ops.setFlag(layer, "mouseEnabled", false);
    // addChild puts each one on top of the last: desk lowest, then the items' layer, the control,
    // and the formula board above them all.
    for (Atom each : { desk, layer, ops.get(self, "iCtrl"), board })
        ops.call(self, "addChild", { each });
    // The report is handed the bench itself, so it is made after the domain, the fields and the
    // display children are in place.
    ops.field(self, "myReport", ops.make("iReport", { domain, self }));
    ops.setFlag(ops.get(self, "iCtrl"), "visible", false);
    ops.listen(desk, "click", self, "d_cancelAll");

    // Pairs of the key that playSound is given and the class that is instantiated. The two can
    // differ, as "inmTap" plays mDrip. A new row also needs its class in makeBenchClasses.
    static const char* const kSounds[][2] = { { "inmLeak", "mLeak" }, { "inmSLeak", "mSLeak" }, { "inmWater", "mWater" },
        { "inmTap", "mDrip" }, { "inmTap2", "mDrip2" }, { "inmLight", "mLight" }, { "inmDrop", "mDrop" },
        { "inmDropHeater", "mDropHeater" }, { "inmIgn", "mIgn" }, { "inmIr", "mIr" }, { "inmRing", "mRing" },
        { "inmPreIgn", "mPreIgn" }, { "inmFrz", "mFrz" }, { "inmFrzed", "mFrzed" }, { "inmClear", "mClear" },
        { "inmDelete", "mDelete" }, { "inmFlame", "mFlame" }, { "inmFlame2", "mFlame2" }, { "inmFreeze", "mFreeze" },
        { "inmReset", "mReset" }, { "inmAch", "mAch" } };
    Atom bank = ops.get(self, "mSd");
    // Every sound is instantiated once here and kept in the bank under its key, rather than made
    // at each playing.
    for (const auto& [key, sound] : kSounds)
        ops.setAt(bank, key, ops.make(sound));
    return undefinedAtom;
}

Atom iLab_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iLab_get_iSelected(ScriptObject* receiver, MethodEnv* env)
{
    return Ops(env).get(receiver->toAtom(), "iSelect");
}

Atom iLab_set_iSelected(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iSelect", value);
    // iObject keeps the last item selected even after the selection is cleared, so code that works
    // on the current object, such as the filling with a mixture, still finds it.
    if (!isNothing(value))
        ops.field(self, "iObject", value);
    // The control is told of null as well, so that it learns of a cleared selection.
    ops.call(ops.get(self, "iCtrl"), "iSet", { value });
    return undefinedAtom;
}

bool iLab_get_iIgn(ScriptObject* receiver, MethodEnv* env)
{
    return Ops(env).flag(receiver->toAtom(), "iIsIgn");
}

// Ignite and freeze modes exclude each other.
Atom iLab_set_iIgn(ScriptObject* receiver, bool value, MethodEnv* env)
{
    Ops(env).field(receiver->toAtom(), "iIsIgn", boolAtom(value));
    // The other setter is called with false, and a setter given false calls nothing further, so
    // the two cannot recurse endlessly. Switching one mode off leaves the other as it is.
    if (value)
        iLab_set_iFrz(receiver, false, env);
    return undefinedAtom;
}

bool iLab_get_iFrz(ScriptObject* receiver, MethodEnv* env)
{
    return Ops(env).flag(receiver->toAtom(), "iIsFrz");
}

Atom iLab_set_iFrz(ScriptObject* receiver, bool value, MethodEnv* env)
{
    Ops(env).field(receiver->toAtom(), "iIsFrz", boolAtom(value));
    if (value)
        iLab_set_iIgn(receiver, false, env);
    return undefinedAtom;
}

Atom iLab_cancelAll(ScriptObject* receiver, MethodEnv* env)
{
    // With nothing selected the setter is skipped, so repeated clicks on the desk do not call the
    // control again.
    if (!isNothing(iLab_get_iSelected(receiver, env)))
        iLab_set_iSelected(receiver, nullObjectAtom, env);
    return undefinedAtom;
}

Atom iLab_cancelAll2(ScriptObject* receiver, MethodEnv* env)
{
    return iLab_cancelAll(receiver, env);
}

Atom iLab_d_cancelAll(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iLab_cancelAll2(receiver, env);
}

Atom iLab_iDoPhase(ScriptObject* receiver, double n, MethodEnv* env)
{
    Ops ops(env);
    ops.field(receiver->toAtom(), "iPhase", ops.number(n));
    return undefinedAtom;
}

// The controller's refresh button shows while anything counted stands on the bench.
Atom iLab_iDvNumSet(ScriptObject* receiver, double delta, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The argument is a change and not a new total: with a count of 1, a delta of -1 gives 0 and
    // hides the button, while a delta of 1 gives 2 and leaves it showing.
    double count = ops.num(self, "iDvNum") + delta;
    ops.field(self, "iDvNum", ops.number(count));
    Atom refresh = ops.child(ops.controller(self), { "bset", "pRefresh" });
    ops.setFlag(refresh, "visible", count != 0);
    return undefinedAtom;
}

Atom iLab_iCreate(ScriptObject* receiver, Atom name, Atom kind, Atom model, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // A missing kind becomes the empty string, which matches none of the classes below, so no view
    // is made.
    std::string word = isNothing(kind) ? std::string() : textOf(kind, env);
    std::string key = textOf(name, env);
    Atom box = ops.get(self, "iBox");
    // Stays undefined for an unknown kind, and the registration below is then skipped.
    Atom view = undefinedAtom;
    // Class names are passed as constants: the names of properties are interned from them.
    const char* plain = word == "iDevice" ? "iDevice" : word == "iStructure" ? "iStructure" : word == "iTripod" ? "iTripod"
        : word == "iTube" ? "iTube" : word == "iDropper" ? "iDropper" : word == "iSpoon" ? "iSpoon" : nullptr;
    // The views share one constructor order: model, bench, name. The heaters add a fourth
    // argument, 1 or 2, since both kinds use the class iHeater.
    if (plain)
        view = ops.make(plain, { model, self, name });
    else if (word == "iHeater1" || word == "iHeater2")
        view = ops.make("iHeater", { model, self, name, ops.number(word == "iHeater1" ? 1 : 2) });
    else if (word == "iHeaterCap") {
        view = ops.make("iHeaterCap", { model, self, name });
        // The cap is set beside its model: for a model at (100, 300) it lands at (180, 320).
        ops.setNum(view, "x", ops.num(model, "x") + 80);
        ops.setNum(view, "y", ops.num(model, "y") + 20);
    }
    if (!isNothing(view)) {
        // A new view is registered in three places that must agree: the table for lookup by name,
        // "_order" for the walks, and the layer for drawing and for the stacking in iSortDepth.
        ops.setAt(box, key, view);
        push(arrayOf(ops.own(self, "_order")), name);
        ops.call(ops.get(self, "iDeviceBox"), "addChild", { view });
    }
    // The kind is kept as it was given, so the two heaters remain distinguishable as "iHeater1"
    // and "iHeater2" although they share a class.
    ops.set(ops.at(box, key), "iKind", kind);
    return undefinedAtom;
}

Atom iLab_iRemove(ScriptObject* receiver, Atom item, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Deselecting comes first, so the control lets go of the item before it leaves the display.
    // This happens even when another item was the selected one.
    iLab_set_iSelected(receiver, nullObjectAtom, env);
    ops.call(ops.get(self, "iDeviceBox"), "removeChild", { item });
    // The item stays in iBox and "_order"; the cleared flag is what makes the hit tests and
    // iSortDepth pass over it.
    ops.setFlag(item, "iLife", false);
    Atom model = ops.get(item, "cDv");
    // A view may have no model. When it has one, the model is marked dead along with the view.
    if (!isNothing(model))
        ops.setFlag(model, "cLife", false);
    return undefinedAtom;
}

Atom iLab_iClear(ScriptObject* receiver, Atom mode, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // A mode left undefined becomes NaN, which equals neither 1 nor 2: just the iIsExp items go,
    // and the bench then takes the branch that starts a new report.
    double kind = coreOf(env)->atomToNumber(mode);
    bool deleted = false;
    for (Atom e : tableItems(ops, self)) {
        if (isNothing(e))
            continue;
        // Mode 2 takes every living item as well. iIsExp items are deleted in any mode, with no
        // look at iLife.
        if (ops.flag(e, "iIsExp") || (kind == 2 && ops.flag(e, "iLife"))) {
            ops.call(e, "iDelete", { trueAtom });
            deleted = true;
        }
    }
    // The sound comes once after the walk, however many items went, and not at all when nothing
    // was deleted.
    if (deleted)
        ops.playSound(self, kind == 2 ? "inmReset" : "inmClear", 1, kNaN);
    iLab_set_iSelected(receiver, nullObjectAtom, env);
    // Mode 1 merely notes the cleaning in the current report; any other mode clears the rolling
    // state and begins a new report.
    if (kind == 1) {
        ops.report(self, "CLEAN", {});
    } else {
        ops.call(ops.controller(self), "iRollingClear");
        ops.call(ops.get(self, "myReport"), "NewReport");
    }
    return undefinedAtom;
}

// Once per frame: the bench saved every 31 frames, every item's own update (removed ones do
// nothing) and a newly found formula. The save comes first, while the world stands as its
// last step left it: a lit heater's heat of this frame, taken by the contents before their step
// turns it into boiling, would be saved as liquid above its boiling point.
Atom iLab_iProg(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double time = ops.ownNum(self, "iStoreTime") + 1;
    ops.field(self, "iStoreTime", ops.number(time));
    // Counting from 0, thirty calls bring the counter to 30 without a save; the next one makes it
    // 31, saves and starts again from 0.
    if (time > 30) {
        iLab_iStore(receiver, env);
        ops.field(self, "iStoreTime", ops.number(0));
    }
    for (Atom e : tableItems(ops, self)) {
        if (!isNothing(e))
            ops.call(e, "iProg");
    }
    iLab_iFmlShow(receiver, env);
    return undefinedAtom;
}

namespace {

// A reaction newly seen in a vessel, for the achievement book: its formula, its kind, and each
// product as a product made and a chemical met. Each reaction is told once until another one
// comes, whether or not the board shows it.
void reportReaction(const Ops& ops, Atom lab, Atom domain, const std::string& id)
{
    // iFmlShow runs every frame and may find the same id still waiting, so without this comparison
    // one reaction would be reported again and again. Just the last id is remembered: the run A,
    // B, A is reported three times.
    if (id.empty() || id == ops.text(lab, "iAchFml"))
        return;
    ops.setText(lab, "iAchFml", id);
    Atom record = ops.at(ops.child(domain, { "cDbs", "RDb" }), id);
    // The formula is reported before the record is checked, so a reaction missing from the
    // database still counts as a formula but brings no kind or products.
    reportDiscovery(ops, lab, id, "f");
    if (isNullOrUndefined(record))
        return;
    reportDiscovery(ops, lab, ops.text(record, "Type"), "s");
    for (Atom product : bench::Each { arrayOf(ops.get(record, "cP")) }) {
        std::string name = textOf(product, ops.env);
        // In the terms of iAch_iUnAch, "p" looks for a goal named after the product, while "c"
        // counts the name among the chemicals found. A product "NaCl" would try the goal "pNaCl"
        // and then count once as a chemical.
        reportDiscovery(ops, lab, name, "p");
        reportDiscovery(ops, lab, name, "c");
    }
}

} // namespace

Atom iLab_iFmlShow(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom domain = ops.get(self, "cDm");
    Atom board = ops.get(self, "iFmls");
    // With the board switched off the achievements still go on. The waiting id is not cleared, so
    // it can be shown if the option is switched on while it is still there.
    if (!ops.flag(domain, "sFml")) {
        reportReaction(ops, self, domain, ops.text(domain, "cFmlBoxId"));
        ops.setNum(board, "alpha", 0);
        return undefinedAtom;
    }
    if (ops.num(board, "alpha") != 1)
        ops.setNum(board, "alpha", 1);
    std::string id = ops.text(domain, "cFmlBoxId");
    reportReaction(ops, self, domain, id);
    // iFmlBox holds the id last shown. The same reaction found again is neither announced nor
    // shown a second time until a different one has taken its place.
    if (id.empty() || id == ops.text(self, "iFmlBox"))
        return undefinedAtom;
    ops.field(self, "iFmlBox", ops.str(id));
    ops.playSound(self, "inmAch", 1, kNaN);
    ops.call(board, "iShowFml", { ops.str(id), ops.get(domain, "cFmlBoxIdD") });
    // The domain's id and its companion value are emptied after the board has received both.
    // Clearing them earlier would hand the board nothing; leaving them would keep the id waiting.
    ops.setText(domain, "cFmlBoxId", "");
    ops.set(domain, "cFmlBoxIdD", nullObjectAtom);
    Atom controller = ops.controller(self);
    if (ops.num(ops.get(controller, "iCreator"), "currentFrame") == 3)
        ops.call(controller, "doblack2", { ops.number(0) });
    return undefinedAtom;
}

Atom iLab_accelRollingAvg(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom picture = ops.child(self, { "iDsk", "Bmp" });
    // The desk picture shifts against rollingX and along rollingY: values of 0.5 and -0.2 place it
    // at x -15, y -4. At 0, the starting value of both, it rests at the origin.
    ops.setNum(picture, "x", ops.num(self, "rollingX") * -30);
    ops.setNum(picture, "y", ops.num(self, "rollingY") * 20);
    return undefinedAtom;
}

// --- Hit tests

Atom iLab_iHitDev(ScriptObject* receiver, Atom item, MethodEnv* env)
{
    Ops ops(env);
    Atom x = ops.get(item, "x");
    Atom y = ops.get(item, "y");
    // Finds what a dropped item can attach to: a container, a structure, the structure's ring, or
    // null. The first structure touched settles the answer, even when it refuses and a later one
    // would be free.
    for (Atom e : tableItems(ops, receiver->toAtom())) {
        if (!alive(ops, e) || e == item)
            continue;
        if (ops.is(e, "iGenr", "Container")) {
            // Containers are tested with the item's own position, structures with its touch area.
            // A container that is a lid is passed over, and an item that is a tube matches no
            // container.
            if (hitsPoint(ops, ops.get(e, "iHitObj2"), x, y) && !ops.flag(e, "iIsLid") && !ops.flag(item, "iIsTube"))
                return e;
            continue;
        }
        if (!ops.is(e, "iGenr", "Structure"))
            continue;
        bool tripod = ops.is(e, "iType", "Tripod");
        Atom touch = ops.get(item, "iHitObj");
        if (overlaps(ops, ops.get(e, "iHitObj2"), touch)) {
            // iScanLink is asked with 0 for the base and with 1 for the ring; a true answer counts
            // as the place being taken.
            bool taken = ops.truthy(ops.call(e, "iScanLink", { item, ops.number(0) }));
            // A tripod's base is never offered here. Heaters find it through iHitForHeater
            // instead.
            return taken || tripod ? nullObjectAtom : e;
        }
        Atom ring = ops.get(e, "iSr");
        if (overlaps(ops, ring, touch)) {
            bool taken = ops.truthy(ops.call(e, "iScanLink", { item, ops.number(1) }));
            bool refused = tripod && (ops.is(item, "iType", "Funnel") || ops.is(item, "iType", "TT"));
            // The ring object itself is returned, not the structure, so the caller can tell a hit
            // on the ring from one on the base. A tripod's ring takes neither a "Funnel" nor a
            // "TT".
            return taken || refused ? nullObjectAtom : ring;
        }
    }
    return nullObjectAtom;
}

Atom iLab_iHitForHeater(ScriptObject* receiver, Atom heater, MethodEnv* env)
{
    Ops ops(env);
    Atom placement = ops.get(heater, "iHitObj2");
    for (Atom e : tableItems(ops, receiver->toAtom())) {
        if (!alive(ops, e) || e == heater)
            continue;
        // The two supports keep their base under different area names, and any other type gets
        // null here and is skipped.
        const char* area = ops.is(e, "iType", "SteelStand") ? "iHitObj2" : ops.is(e, "iType", "Tripod") ? "iHitObj" : nullptr;
        if (!area || !overlaps(ops, ops.get(e, area), placement))
            continue;
        // The first support touched decides: when its place is taken the answer is null, without a
        // look at further supports.
        return ops.truthy(ops.call(e, "iScanLink", { heater, ops.number(0) })) ? nullObjectAtom : e;
    }
    return nullObjectAtom;
}

Atom iLab_iHitTripod(ScriptObject* receiver, Atom tripod, MethodEnv* env)
{
    Ops ops(env);
    int32_t hit = 0;
    Atom by = undefinedAtom;
    for (Atom e : tableItems(ops, receiver->toAtom())) {
        by = e;
        if (isNothing(e) || !ops.is(e, "iGenr", "Heater") || !ops.flag(e, "iLife"))
            continue;
        if (overlaps(ops, ops.get(tripod, "iHitObj"), ops.get(e, "iHitObj2")) && e != tripod) {
            hit = 2;
            // A heater already linked elsewhere does not count: the walk goes on and hit falls
            // back to 0. The result is therefore 2 for a free heater under the tripod and 0 in all
            // other cases.
            if (ops.text(e, "iLinked").empty())
                break;
        }
        hit = 0;
    }
    Atom answer = ops.makeDefinition("Object");
    ops.set(answer, "isHit", AvmCore::intToAtom(hit));
    ops.set(answer, "byObj", by);
    return answer;
}

bool iLab_iHitHeater(ScriptObject* receiver, Atom cap, MethodEnv* env)
{
    Ops ops(env);
    for (Atom e : tableItems(ops, receiver->toAtom())) {
        if (isNothing(e) || !ops.is(e, "iType", "Heater") || !ops.flag(e, "iIsIgn"))
            continue;
        if (overlaps(ops, e, cap) || overlaps(ops, cap, e)) {
            // The test also acts: the first lit heater touching the cap is told iDoIgn with false,
            // and the walk ends there, so one call affects at most one heater.
            ops.call(e, "iDoIgn", { falseAtom });
            return true;
        }
    }
    return false;
}

bool iLab_iHitDsk(ScriptObject* receiver, Atom item, MethodEnv* env)
{
    Ops ops(env);
    Atom area = ops.child(receiver->toAtom(), { "iDsk", "hitObj" });
    // The true tests the drawn shape of the area, so a point inside its bounding box but off the
    // shape is no hit.
    return ops.truthy(ops.call(area, "hitTestPoint", { ops.get(item, "x"), ops.get(item, "y"), trueAtom }));
}

bool iLab_iHitCm(ScriptObject* receiver, Atom item, MethodEnv* env)
{
    Ops ops(env);
    std::string type = ops.text(item, "iType");
    static const char* const kJars[] = { "Beaker1", "Beaker2", "Awl", "Awl2", "Boiler", "Boiler2", "GasBottle" };
    // The type must equal one of the names exactly. It is checked first, so for other items the
    // controller is not consulted at all.
    if (std::none_of(std::begin(kJars), std::end(kJars), [&](const char* jar) { return type == jar; }))
        return false;
    if (ops.num(ops.get(ops.controller(receiver->toAtom()), "iCreator"), "currentFrame") != 4)
        return false;
    // The limit itself is outside: y 239 is a hit, y 240 is not.
    return ops.num(item, "y") < 240;
}

Atom iLab_iHitTap(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // Goes by the mouse position on the bench, not by the item passed in. Pouring containers are
    // included here and in iHitTool, unlike in the two tests by point.
    return containerAt(ops, self, "iHitObj2", ops.get(self, "mouseX"), ops.get(self, "mouseY"), false);
}

Atom iLab_iHitTool(ScriptObject* receiver, Atom item, MethodEnv* env)
{
    Ops ops(env);
    return containerAt(ops, receiver->toAtom(), "iHitObj2", ops.get(item, "x"), ops.get(item, "y"), false);
}

Atom iLab_iHitToolPoint(ScriptObject* receiver, Atom x, Atom y, MethodEnv* env)
{
    return containerAt(Ops(env), receiver->toAtom(), "iHitObj2", x, y, true);
}

Atom iLab_iHitToolPointDr(ScriptObject* receiver, Atom x, Atom y, MethodEnv* env)
{
    // Differs from iHitToolPoint in the area alone: iHitObj in place of iHitObj2.
    return containerAt(Ops(env), receiver->toAtom(), "iHitObj", x, y, true);
}

Atom iLab_iHitToolPointHeat(ScriptObject* receiver, Atom x, Atom y, MethodEnv* env)
{
    Ops ops(env);
    for (Atom e : tableItems(ops, receiver->toAtom())) {
        if (!alive(ops, e))
            continue;
        // Containers and heaters are tested in one walk, so where both lie under the point the one
        // created first is returned. A heater answers with iHitObj, a container with iHitObj2.
        if (ops.is(e, "iGenr", "Container") && hitsPoint(ops, ops.get(e, "iHitObj2"), x, y))
            return e;
        if (ops.is(e, "iGenr", "Heater") && hitsPoint(ops, ops.get(e, "iHitObj"), x, y))
            return e;
    }
    return nullObjectAtom;
}

Atom iLab_iCleanMove(ScriptObject* receiver, double dx, MethodEnv* env)
{
    Ops ops(env);
    for (Atom e : tableItems(ops, receiver->toAtom())) {
        if (!isNothing(e) && ops.flag(e, "iIsExp"))
            ops.setNum(e, "x", ops.num(e, "x") + dx);
    }
    return undefinedAtom;
}

// --- Linking and stacking

Atom iLab_iLink(ScriptObject* receiver, Atom support, Atom item, Atom code, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(support, "iLinkTo", { item, code });
    // The link is kept on both sides. iSortDepth reads the item's iLink to choose its group, so it
    // must be set before the sort at the end of this method.
    ops.set(item, "iLink", support);
    ops.report(self, "PUT", { ops.get(support, "iUID"), ops.get(item, "iUID") });
    // A heater under a tripod keeps its iLink but is not flagged as linked, while the tripod is.
    bool heaterUnderTripod = ops.is(support, "iType", "Tripod") && ops.is(item, "iType", "Heater");
    ops.setFlag(item, "iIsLink", !heaterUnderTripod);
    ops.setFlag(support, "iIsLink", true);
    return iLab_iSortDepth(receiver, env);
}

Atom iLab_iInitLink(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom tube = ops.get(self, "iTheLink");
    Atom first = ops.get(self, "iDoLink1");
    Atom trace = definitionOf("trace", env);
    // The first entry is the receiver, which the count passed to call leaves out: two arguments,
    // three entries.
    Atom argv[] = { undefinedAtom, tube, first };
    atomToScriptObject(trace)->call(2, argv);
    // Joins the tube's first end; iCreateLink joins the second. iTheLink and iDoLink1 have to be
    // set before this runs, and iDoLink2 before iCreateLink.
    ops.call(tube, "iLinkTo1", { first });
    return undefinedAtom;
}

Atom iLab_iCreateLink(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(ops.get(self, "iTheLink"), "iLinkTo2", { ops.get(self, "iDoLink2") });
    ops.report(self, "LINKTUBE", { ops.get(ops.get(self, "iDoLink1"), "iUID"), ops.get(ops.get(self, "iDoLink2"), "iUID") });
    return undefinedAtom;
}

// Nearer items (lower on the screen) over farther ones; everything on a stand and every free
// dropper over the free items and what stands on tripods.
Atom iLab_iSortDepth(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    struct Entry {
        Atom view;
        double y;
    };
    std::vector<Entry> lower, upper;
    int counted = 0;
    for (Atom e : tableItems(ops, self)) {
        if (isNothing(e))
            continue;
        Entry entry { e, ops.num(e, "y") };
        if (isNothing(ops.get(e, "iLink"))) {
            // Free droppers are not counted, so a bench holding nothing else keeps its present
            // order.
            if (ops.is(e, "iType", "Dropper")) {
                upper.push_back(entry);
            } else {
                lower.push_back(entry);
                ++counted;
            }
        } else {
            (ops.is(e, "iLinked", "Tripod") ? lower : upper).push_back(entry);
            ++counted;
        }
    }
    if (counted == 0)
        return undefinedAtom;
    auto byY = [](const Entry& a, const Entry& b) { return a.y < b.y; };
    // The stable sort keeps items of equal y in creation order, so they do not change places from
    // one sort to the next.
    std::stable_sort(lower.begin(), lower.end(), byY);
    std::stable_sort(upper.begin(), upper.end(), byY);
    // The groups are joined after sorting, so an item of the upper group covers the lower ones
    // whatever its y.
    lower.insert(lower.end(), upper.begin(), upper.end());
    Atom layer = ops.get(self, "iDeviceBox");
    for (const Entry& entry : lower) {
        // A removed item is no longer a child of the layer, and setChildIndex would throw for it.
        if (!alive(ops, entry.view))
            continue;
        // Moving the items to the top one after another leaves them in list order. With one at y
        // 100 and one at y 300, the first goes to the top, then the second goes above it, so the
        // lower on the screen covers the other.
        double top = ops.num(layer, "numChildren") - 1;
        ops.call(layer, "setChildIndex", { entry.view, ops.number(top) });
    }
    return undefinedAtom;
}

} // namespace pondrak::labblock

namespace pondrak::labblock {

// The widgets over the bench's items (BoardCompiled.cpp).
void makeBoardClasses(MethodEnv* env, ScriptObject* global, ClassClosure* clip);

// The bench's classes: the item views over MovieClip, the bench over Sprite, the library's
// sounds over Sound; then the widgets over the items.
void makeBenchClasses(MethodEnv* env, ScriptObject* global)
{
    // The cast is unchecked, so this must run on the player's own core, which holds the event
    // system and its display classes.
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    api::display::EventSystem& events = core->events();
    ClassClosure* clip = events.apiClass(api::display::ApiClass::MovieClip);
    // iBase has to exist before the item views below, which take it as their parent.
    ClassClosure* base = createScriptClass(env, global, classIndex_iBase, clip);
    createScriptClass(env, global, classIndex_iLab, events.apiClass(api::display::ApiClass::Sprite));
    for (uint32_t index : { classIndex_iDevice, classIndex_iHeater, classIndex_iHeaterCap, classIndex_iStructure,
             classIndex_iTripod, classIndex_iTube, classIndex_iDropper, classIndex_iSpoon })
        createScriptClass(env, global, index, base);
    createScriptClass(env, global, classIndex_iDesk, clip);
    ClassClosure* sound = events.apiClass(api::display::ApiClass::Sound);
    for (uint32_t index : { classIndex_mLeak, classIndex_mSLeak, classIndex_mWater, classIndex_mDrip, classIndex_mDrip2,
             classIndex_mLight, classIndex_mDrop, classIndex_mDropHeater, classIndex_mIgn, classIndex_mIr,
             classIndex_mRing, classIndex_mPreIgn, classIndex_mFrz, classIndex_mFrzed, classIndex_mClear,
             classIndex_mDelete, classIndex_mFlame, classIndex_mFlame2, classIndex_mFreeze, classIndex_mReset,
             classIndex_mAch })
        createScriptClass(env, global, index, sound);
    // These extend MovieClip directly and so have none of the fields that iBase_iinit sets up,
    // such as iLife or iLink.
    for (uint32_t index : { classIndex_iGlow_113, classIndex_iExp_38, classIndex_RTP_100, classIndex_iStream })
        createScriptClass(env, global, index, clip);
    makeBoardClasses(env, global, clip);
}

} // namespace pondrak::labblock
