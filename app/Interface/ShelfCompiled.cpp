// The controller's substance shelf: listing by category and search, scrolling and taking a
// bottle. What is listed, in which order and under which headers, and how the row moves, is
// model/Shelf; these bodies read the database and drive the menu's clips by name.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/BlockSupport.h"
#include "app/Interface/model/Shelf.h"

#include "vm/core/ClassClosure.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace pondrak::labblock {

// The bodies here call these five directly in C++, while pCD is reached by name through ops.call.
Atom iPan_private_iScroll(ScriptObject* receiver, MethodEnv* env);
Atom iPan_private_hideSearch(ScriptObject* receiver, MethodEnv* env);
Atom iPan_stopMove(ScriptObject* receiver, MethodEnv* env);
Atom iPan_doAlp(ScriptObject* receiver, MethodEnv* env);
Atom iPan_pHideAlp(ScriptObject* receiver, bool show, MethodEnv* env);

namespace {

using bench::Ops;

// Calls the function named by which on the Window class and converts its result to a number;
// getRes scales the note, the scrollbar and the thumb's base, getRes2 the bottles.
double shelfWindowRes(const Ops& ops, const char* which)
{
    return coreOf(ops.env)->atomToNumber(ops.call(blockClass("Window", ops.env), which));
}

// The value passes through the core's string conversion first, so numbers are accepted as well as
// strings; makeShelfBottle relies on this when a state of 2 has to become the key "ptn2".
std::string shelfText(const Ops& ops, Atom value)
{
    return textOf(coreOf(ops.env)->atomToString(value)->toAtom(), ops.env);
}

// The keys of a table; none for null, as a for-in loop reads it.
std::vector<Atom> shelfKeys(Atom table)
{
    return isNullOrUndefined(table) ? std::vector<Atom> {} : keysOf(atomToScriptObject(table));
}

// The row is looked up by name at each use and not kept, because a frame change of iCreator can
// replace its clips.
Atom shelfRow(const Ops& ops, Atom self)
{
    return ops.get(ops.get(self, "iCreator"), "ele");
}

// Frame 3 is the page pCD builds. The drag handlers let frame 4 glide too, but keep its row
// position in elex2 instead of elex.
double shelfCreatorFrame(const Ops& ops, Atom self)
{
    return ops.num(ops.get(self, "iCreator"), "currentFrame");
}

// The substance table read for one build: each entry of the database's table as the shelf
// model sees it.
void readShelfEntries(const Ops& ops, Atom database, int category, std::vector<lab::shelf::Entry>& entries)
{
    Atom table = ops.get(database, "SDb");
    for (Atom key : shelfKeys(table)) {
        lab::shelf::Entry e;
        // The table key and nm are separate: the record is found by key, while cLoad and the
        // htmlnm lookup go by nm, so the two must not be swapped.
        e.key = shelfText(ops, key);
        Atom record = ops.at(table, e.key);
        e.nm = shelfText(ops, ops.get(record, "nm"));
        e.aname = shelfText(ops, ops.get(record, "aname"));
        Atom nm = ops.str(e.nm);
        e.state = coreOf(ops.env)->atomToNumber(ops.call(database, "cLoad", { nm, ops.str("cState") }));
        e.tp = shelfText(ops, ops.call(database, "cLoad", { nm, ops.str("tp") }));
        Atom star = ops.get(record, "star");
        e.star = !isNullOrUndefined(star) && ops.truthy(star);
        Atom rank = ops.get(record, "rank");
        // A missing rank keeps the entry's default; converted, null would become 0 and undefined
        // would become NaN, and both would pass for a read rank.
        if (!isNullOrUndefined(rank))
            e.rank = coreOf(ops.env)->atomToNumber(rank);
        // Only a search build reads the formula text, and only an organic build reads the group
        // tag below, so the other categories are spared those script lookups for each substance.
        if (category == lab::shelf::kSearch)
            e.html = shelfText(ops, ops.get(ops.at(table, e.nm), "htmlnm"));
        if (category == lab::shelf::kOrganic && e.organic())
            e.tag = shelfText(ops, ops.call(database, "cLoad", { nm, ops.str("tag") }));
        entries.push_back(std::move(e));
    }
}

// The bottle's label: the formula text, or the ring glyph of the database's glyph table at its
// size.
Atom shelfLabel(const Ops& ops, Atom database, Atom html, bool organic)
{
    Atom glyph = ops.call(database, "iSb", { html });
    if (isNullOrUndefined(glyph))
        return ops.call(blockClass("CGN", ops.env), "Ch2", { html, ops.number(organic ? -3 : 0) });
    // The database gives a factor and not a size: a factor of 2 yields a font size of 70.
    double size = coreOf(ops.env)->atomToNumber(ops.call(database, "iSbs", { html })) * 35;
    return ops.str("<font size='" + shelfText(ops, ops.number(size)) + "'>" + shelfText(ops, glyph) + "</font>");
}

// Looks up the bottle's properties by substance name, picks the script class by bottle kind and
// constructs it. The caller stores, scales, places and adds the result to the row.
Atom makeShelfBottle(const Ops& ops, Atom self, Atom database, const lab::shelf::Entry& entry, lab::shelf::Bottle bottle)
{
    Atom table = ops.get(database, "SDb");
    Atom record = ops.at(table, entry.key);
    Atom nm = ops.str(entry.nm);
    Atom html = ops.str(shelfText(ops, ops.get(ops.at(table, entry.nm), "htmlnm")));
    Atom state = ops.call(database, "cLoad", { nm, ops.str("cState") });
    Atom colour = ops.call(database, "cLoad", { nm, ops.str("Col") });
    // A substance without a colour is drawn white, and one without a pattern for its current state
    // gets pattern 1, so the constructor is not handed null for either.
    if (isNullOrUndefined(colour))
        colour = ops.number(0xFFFFFF);
    std::string patternKey = "ptn" + shelfText(ops, state);
    Atom pattern = ops.call(database, "cLoad", { nm, ops.str(patternKey) });
    if (isNullOrUndefined(pattern))
        pattern = ops.number(1);
    Atom alpha = ops.call(database, "cLoad", { nm, ops.str("Alp") });
    Atom mass = ops.str(shelfText(ops, ops.get(record, "mm")));
    const char* cls = "iElement4";
    Atom tenth = ops.number(1);
    // Organic bottles are iElement4 and take 1 as their tenth argument; the other kinds take the
    // record's access value there.
    if (bottle != lab::shelf::Bottle::Organic) {
        static const char* const kClasses[] = { "iElement1", "iElement2", "iElement3" };
        // The kind's numeric value selects the class, value 1 giving iElement1 and value 3
        // iElement3, so the order of the enumerators and of this array must change together.
        cls = kClasses[int(bottle) - 1];
        tenth = ops.get(record, "access");
    }
    Atom cAtom = blockClass(cls, ops.env);
    // Slot 0 holds the receiver and is not counted in argc. The arguments are slots 1 to 11, in
    // the order the script constructors take them.
    Atom argv[12] = { cAtom, shelfLabel(ops, database, html, entry.organic()), mass, state, ops.get(ops.get(self, "iStage"), "myLab"),
        self, colour, pattern, alpha, nm, tenth, ops.str(entry.tp) };
    // With 10 arguments the call ends at the tenth value; a liquid passes 11, which adds entry.tp
    // from the last slot.
    int32_t argc = bottle == lab::shelf::Bottle::Liquid ? 11 : 10;
    return atomToScriptObject(cAtom)->construct(argc, argv);
}

// Applies the header the model chose for one bottle. Unchanged leaves the section as the
// constructor made it, and Letter writes the text without touching the visibility.
void setShelfHeader(const Ops& ops, Atom self, Atom bottle, const lab::shelf::Header& header, int category)
{
    using Look = lab::shelf::Header::Look;
    Atom section = ops.get(bottle, "alphabetSec");
    switch (header.look) {
    case Look::Unchanged:
        return;
    case Look::Hidden:
        if (category == lab::shelf::kOrganic)
            ops.setText(ops.get(section, "alphabet2"), "text", "");
        // The text is emptied as well as hidden because pHideAlp decides by text: a header with
        // letters left in it would reappear as soon as the thumb is pressed.
        ops.setText(ops.get(section, "alphabet"), "text", "");
        ops.setFlag(section, "visible", false);
        return;
    case Look::Letter:
        ops.setText(ops.get(section, "alphabet"), "text", header.text);
        return;
    case Look::Group: {
        Atom name = ops.call(self, "localTag", { ops.str(header.text) });
        // The language decides which of the two fields carries the group name. The other is
        // emptied so that no second name shows beside it, and resizeBar runs once both texts are
        // in place.
        bool second = lab::shelf::groupInSecondText(ops.language());
        ops.set(ops.get(section, second ? "alphabet2" : "alphabet"), "text", name);
        ops.setText(ops.get(section, second ? "alphabet" : "alphabet2"), "text", "");
        ops.call(bottle, "resizeBar");
        return;
    }
    }
}

// The bottles of the last build leave; the menu shows a fresh shelf page.
void clearShelf(const Ops& ops, Atom self)
{
    Atom bottles = ops.get(self, "iEle");
    // The keys are copied before the loop, so changing the table inside it is harmless to the
    // iteration.
    for (Atom key : shelfKeys(bottles)) {
        ScriptObject* table = atomToScriptObject(bottles);
        Atom bottle = table->getAtomProperty(key);
        if (isNullOrUndefined(bottle))
            continue;
        ops.call(bottle, "iDelete");
        // The slot is emptied but its key stays. After a build of 30 bottles and then one of 12,
        // ele12 to ele29 remain as null entries, which is why loops over iEle must skip null.
        table->setAtomProperty(key, nullObjectAtom);
    }
}

// Reads the database, lets the model choose and order the items, then creates their clips. Both
// lists belong to the caller, so that they can be destroyed normally when a script called from
// here throws.
void listShelf(const Ops& ops, Atom self, std::vector<lab::shelf::Entry>& entries, std::vector<lab::shelf::Item>& items)
{
    const int category = int(ops.num(self, "iRankTp"));
    Atom database = ops.get(ops.get(self, "iStage"), "myDb");
    readShelfEntries(ops, database, category, entries);
    std::string typed;
    if (category == lab::shelf::kSearch)
        typed = ops.text(ops.get(self, "myTextField"), "text");
    // The same scale goes into the model's layout and onto each clip; with two different values
    // the computed x positions would no longer fit the drawn widths.
    const double scale = shelfWindowRes(ops, "getRes2");
    items = lab::shelf::build(entries, category, typed, scale);
    Atom row = shelfRow(ops, self);
    Atom bottles = ops.get(self, "iEle");
    for (size_t w = 0; w < items.size(); ++w) {
        const lab::shelf::Item& item = items[w];
        Atom bottle = makeShelfBottle(ops, self, database, entries[item.entry], item.bottle);
        // Keys restart at ele0 for each build, so a new bottle takes over the slot that clearShelf
        // emptied.
        ops.setAt(bottles, "ele" + std::to_string(w), bottle);
        setShelfHeader(ops, self, bottle, item.header, category);
        ops.setNum(bottle, "scaleY", scale);
        ops.setNum(bottle, "scaleX", scale);
        ops.setNum(bottle, "x", item.x);
        ops.setNum(bottle, "y", lab::shelf::kRowY);
        ops.call(row, "addChild", { bottle });
    }
}

// iScroll, scmd and scmm all take the base from here. They have to agree on it, since one turns a
// row position into a thumb position and another turns it back.
double shelfThumbBase(const Ops& ops)
{
    return lab::ShelfRow::thumbBase(shelfWindowRes(ops, "getRes"));
}

Atom shelfThumb(const Ops& ops, Atom self)
{
    return ops.child(self, { "iCreator", "Scroll", "ScrollB" });
}

// Undoes the two stage listeners added by pDrag. They sit on the stage so that the finger is still
// followed after it leaves the bottle; both pRel and cCreateTap must remove them.
void unlistenRowDrag(const Ops& ops, Atom self)
{
    Atom stage = ops.get(self, "stage");
    ops.unlisten(stage, "mouseMove", self, "pMove");
    ops.unlisten(stage, "mouseUp", self, "pRel");
}

// Stores the category and the starting row position before calling pCD, which reads both: iRankTp
// selects the listing and elex places the row. In the other order the new page would open with the
// old category and scroll position.
void setCategory(const Ops& ops, ScriptObject* receiver, int category, bool hideField)
{
    Atom self = receiver->toAtom();
    ops.setNum(self, "iRankTp", category);
    ops.setNum(self, "elex", lab::ShelfRow::kLeft);
    if (hideField)
        iPan_private_hideSearch(receiver, ops.env);
    if (category == lab::shelf::kSolid)
        bench::moveWelcomeOnFrom(ops, self, 322);
    ops.call(self, "pCD", { ops.number(2) });
}

// Leaving the search by a tab has to hide the native text field explicitly, because it is drawn
// above the display list and does not vanish with the menu's frame.
void setTabCategory(const Ops& ops, ScriptObject* receiver, int category)
{
    setCategory(ops, receiver, category, true);
}

// With category 0 the call changes nothing and builds no page; otherwise it switches like a tab
// but leaves the search field as it is.
void setQuietCategory(const Ops& ops, ScriptObject* receiver, int category)
{
    if (ops.num(receiver->toAtom(), "iRankTp") != 0)
        setCategory(ops, receiver, category, false);
}

} // namespace

// Rebuilds the shelf page from iRankTp and elex. The argument is only a gate: 2 and 3 run the same
// steps, and any other value returns before anything is touched.
Atom iPan_pCD(ScriptObject* receiver, Atom n, MethodEnv* env)
{
    Ops ops(env);
    AvmCore* core = coreOf(env);
    if (core->equals(n, ops.number(2)) != trueAtom && core->equals(n, ops.number(3)) != trueAtom)
        return undefinedAtom;
    Atom self = receiver->toAtom();
    Atom creator = ops.get(self, "iCreator");
    ops.setFlag(creator, "mouseEnabled", false);
    // The old bottles get their iDelete while the page they stand on still exists, before the
    // frame jumps below.
    clearShelf(ops, self);
    // The detour through frame 1 makes frame 3 be entered anew even if the menu already stands
    // there; a jump to the current frame would keep the old clips.
    ops.gotoAndStop(creator, ops.number(1));
    ops.gotoAndStop(creator, ops.number(3));
    const double res = shelfWindowRes(ops, "getRes");
    for (const char* name : { "movNote", "Scroll" }) {
        Atom clip = ops.get(creator, name);
        ops.setNum(clip, "scaleY", res);
        ops.setNum(clip, "scaleX", res);
    }
    // Restores the remembered scroll position: setCategory and rankSearch reset it to the left
    // start, while refreshSearch leaves it, so typing does not reset it.
    ops.set(shelfRow(ops, self), "x", ops.get(self, "elex"));
    ops.setNum(self, "gomovesp", 0);
    Atom scrollbar = ops.get(creator, "Scroll");
    ops.listen(scrollbar, "mouseDown", self, "scmd");
    // The tabs are wired only after the jump, since the tab bar has to be the one of the newly
    // entered frame.
    iPan_doAlp(receiver, env);
    ops.setFlag(scrollbar, "visible", true);

    // The listing reads the database through scripts: a script error leaves this frame without
    // destructors, so the C++ lists live in this scope and the error is thrown on after it.
    Exception* thrown = nullptr;
    // The count is copied out because the lists are gone by the time ztotal is set. After a script
    // error neither ztotal nor the thumb is updated.
    size_t placed = 0;
    {
        std::vector<lab::shelf::Entry> entries;
        std::vector<lab::shelf::Item> items;
        thrown = bench::scriptError(core, [&] { listShelf(ops, self, entries, items); });
        placed = items.size();
    }
    if (thrown)
        core->throwException(thrown);
    ops.setNum(self, "ztotal", double(placed));
    // The thumb comes last, as its place depends on the row's width, which is final only when all
    // bottles have been added.
    iPan_private_iScroll(receiver, env);
    return undefinedAtom;
}

// Category 0 has no tab: the tab bar stays as it is.
Atom iPan_doAlp(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom tabs = ops.child(self, { "iCreator", "iTS" });
    int frame = lab::shelf::tabFrame(int(ops.num(self, "iRankTp")));
    if (frame > 0)
        ops.gotoAndStop(tabs, ops.number(frame));
    // Tab and handler numbers part at the fifth tab: go5 calls rank7, the starred list.
    const std::pair<const char*, const char*> wiring[] = { { "go1", "rank1" }, { "go2", "rank2" }, { "go3", "rank3" },
        { "go4", "rank4" }, { "go5", "rank7" }, { "goSearch", "rankSearch" } };
    for (const auto& [tab, handler] : wiring)
        ops.listen(ops.get(tabs, tab), "mouseDown", self, handler);
    return undefinedAtom;
}

// The category tabs hide the search field; rank5 and rank6, which nothing else calls, take
// their category only when one is chosen already.
#define LAB_SHELF_TAB(method, category, choose)                                  \
    Atom iPan_##method(ScriptObject* receiver, Atom, MethodEnv* env)             \
    {                                                                            \
        choose(Ops(env), receiver, lab::shelf::category);                        \
        return undefinedAtom;                                                    \
    }
// Each use defines one mouse handler that ignores its event. The number in the method name is not
// the category; the second macro argument names that.
LAB_SHELF_TAB(rank1, kOrganic, setTabCategory)
LAB_SHELF_TAB(rank2, kSolid, setTabCategory)
LAB_SHELF_TAB(rank3, kLiquid, setTabCategory)
LAB_SHELF_TAB(rank4, kGas, setTabCategory)
LAB_SHELF_TAB(rank7, kStarred, setTabCategory)
LAB_SHELF_TAB(rank5, kNothing, setQuietCategory)
LAB_SHELF_TAB(rank6, kSearch, setQuietCategory)
#undef LAB_SHELF_TAB

// The search tab: the shelf lists the hits, and the native field opens over the tab bar's box.
Atom iPan_rankSearch(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setNum(self, "iRankTp", lab::shelf::kSearch);
    ops.setNum(self, "elex", lab::ShelfRow::kLeft);
    // The page is built first, because the box measured below belongs to the tab bar that pCD
    // brings up and sets to the search tab.
    ops.call(self, "pCD", { ops.number(3) });
    Atom box = ops.child(self, { "iCreator", "iTS", "txtSearch2" });
    // The native field is positioned in stage coordinates, so the box's own origin (0, 0) is
    // converted before it becomes the viewport's corner.
    Atom corner = ops.call(box, "localToGlobal", { ops.makeDefinition("glimt.geom.Point", { ops.number(0), ops.number(0) }) });
    Atom field = ops.get(self, "myTextField");
    ops.set(field, "stage", ops.get(self, "stage"));
    // The viewport is 60 wider than the box: a box 200 wide gives a field 260 wide, at the same
    // height.
    ops.set(field, "viewPort",
        ops.makeDefinition("glimt.geom.Rectangle",
            { ops.get(corner, "x"), ops.get(corner, "y"), ops.number(ops.num(box, "width") + 60), ops.get(box, "height") }));
    ops.setFlag(field, "visible", true);
    ops.call(field, "assignFocus");
    // Each change of the text rebuilds the whole page through refreshSearch. The field is not part
    // of that page and is not reassigned.
    ops.listen(field, "change", self, "refreshSearch");
    return undefinedAtom;
}

Atom iPan_refreshSearch(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.call(receiver->toAtom(), "pCD", { ops.number(3) });
    return undefinedAtom;
}

// Creates the one native field that later searches share. It starts invisible and without a stage;
// rankSearch supplies the stage and the viewport before showing it.
Atom iPan_private_initSearch(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom field = ops.makeDefinition("glimt.text.StageText");
    ops.setFlag(field, "editable", true);
    ops.setText(field, "fontFamily", "SF UI Display Medium");
    ops.setNum(field, "fontSize", 15);
    ops.setNum(field, "color", 0x0A5EAF);
    ops.setText(field, "textAlign", "left");
    ops.setText(field, "autoCapitalize", "all");
    ops.setNum(field, "maxChars", 15);
    ops.setText(field, "returnKeyLabel", "done");
    ops.setFlag(field, "autoCorrect", false);
    ops.setText(field, "locale", "en-US");
    ops.setFlag(field, "visible", false);
    ops.setText(field, "text", "");
    ops.field(receiver->toAtom(), "myTextField", field);
    return undefinedAtom;
}

// Only the visibility changes. The typed text stays in the field, so the next search build reads
// it again.
Atom iPan_private_hideSearch(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.setFlag(ops.get(receiver->toAtom(), "myTextField"), "visible", false);
    return undefinedAtom;
}

// A sideways swipe on a bottle: the row follows the finger within its bounds.
Atom iPan_pDrag(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // A new touch cancels the speed left over from an earlier glide.
    ops.setNum(self, "gomovesp", 0);
    Atom creator = ops.get(self, "iCreator");
    if (ops.num(creator, "currentFrame") == 3) {
        // The bounds are computed when the drag begins because they depend on the row's width,
        // which differs with each listing. pMove and traymove read them from rightx and leftx.
        lab::ShelfRow::Bounds b = lab::ShelfRow::bounds(ops.num(ops.get(creator, "ele"), "width"));
        ops.setNum(self, "rightx", b.rightx);
        ops.setNum(self, "leftx", b.leftx);
        Atom note = ops.get(creator, "movNote");
        if (ops.num(note, "currentFrame") != 1)
            ops.call(note, "gotoAndPlay", { ops.number(12) });
    }
    Atom stage = ops.get(self, "stage");
    ops.listen(stage, "mouseMove", self, "pMove");
    ops.listen(stage, "mouseUp", self, "pRel");
    return undefinedAtom;
}

Atom iPan_pMove(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom row = shelfRow(ops, self);
    // Dragging starts with the first movement and not with the press, so a plain tap never moves
    // the row. pIsMove then keeps startDrag from being called again until pRel clears it.
    if (!ops.flag(self, "pIsMove")) {
        Atom bounds = ops.makeDefinition("glimt.geom.Rectangle",
            { ops.get(self, "rightx"), ops.get(row, "y"), ops.get(self, "leftx"), ops.number(0) });
        // The false argument keeps the row at the point where it was grabbed instead of centring
        // it under the finger.
        ops.call(row, "startDrag", { falseAtom, bounds });
    }
    if (shelfCreatorFrame(ops, self) == 3)
        iPan_private_iScroll(receiver, env);
    ops.setFlag(self, "pIsMove", true);
    double x = ops.num(self, "mouseX");
    // The speed is the distance between the last two moves: from 100 to 112 gives 12. movex must
    // be overwritten after this subtraction, or the speed would always be 0.
    ops.setNum(self, "movesp", x - ops.num(self, "movex"));
    ops.setNum(self, "movex", x);
    return undefinedAtom;
}

// The end of a row drag: a quick release glides on.
Atom iPan_pRel(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom row = shelfRow(ops, self);
    ops.call(row, "stopDrag");
    double frame = shelfCreatorFrame(ops, self);
    // A release that is too slow gives 0, and the row then stays where it is. Otherwise traymove
    // carries it on frame by frame, on frames 3 and 4 only.
    double speed = lab::ShelfRow::releaseSpeed(ops.num(self, "movesp"));
    if (speed != 0 && (frame == 3 || frame == 4)) {
        ops.setNum(self, "gomovesp", speed);
        ops.listen(self, "enterFrame", self, "traymove");
    } else {
        ops.setNum(self, "gomovesp", 0);
        ops.setNum(self, "movesp", 0);
    }
    ops.setFlag(self, "pIsMove", false);
    if (frame == 3) {
        // Saves where the row was let go, so that the next pCD can put it back there; for the
        // other frames the position goes to elex2.
        ops.setNum(self, "elex", ops.num(row, "x"));
        iPan_private_iScroll(receiver, env);
    } else {
        ops.setNum(self, "elex2", ops.num(row, "x"));
    }
    unlistenRowDrag(ops, self);
    return undefinedAtom;
}

// One frame of the glide after a quick release.
Atom iPan_traymove(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom row = shelfRow(ops, self);
    double frame = shelfCreatorFrame(ops, self);
    // The model returns the next position, the reduced state of the speed and whether the glide is
    // over. All of it is written back, since the next frame starts again from the clip and
    // gomovesp.
    lab::ShelfRow::Glide g = lab::ShelfRow::glide(ops.num(row, "x"), ops.num(self, "gomovesp"), ops.num(self, "rightx"),
        frame == 3 || frame == 4);
    ops.setNum(row, "x", g.x);
    ops.setNum(self, "gomovesp", g.speed);
    // The listener lasts until the model reports a stop; left in place it would go on running at
    // every frame.
    if (g.stopped)
        ops.unlisten(self, "enterFrame", self, "traymove");
    ops.setNum(self, frame == 3 ? "elex" : "elex2", ops.num(row, "x"));
    if (frame == 3)
        iPan_private_iScroll(receiver, env);
    return undefinedAtom;
}

// Ends a glide at once. Clearing the speed alone would leave traymove being called each frame, so
// the listener goes too.
Atom iPan_stopMove(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setNum(self, "gomovesp", 0);
    ops.unlisten(self, "enterFrame", self, "traymove");
    return undefinedAtom;
}

// The thumb shows where the row is; a row that cannot scroll keeps its thumb at the start.
Atom iPan_private_iScroll(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom row = shelfRow(ops, self);
    // Derived afresh from the row's x and width on every call, with no stored thumb position that
    // could drift; scmm does the reverse with rowAt.
    double thumb = lab::ShelfRow::thumbAt(ops.num(row, "x"), ops.num(row, "width"), shelfThumbBase(ops));
    ops.setNum(shelfThumb(ops, self), "x", thumb);
    return undefinedAtom;
}

Atom iPan_private_iVisScroll(ScriptObject*, MethodEnv*) { return undefinedAtom; }

// The thumb pressed: the header letters show and the tab bar fades while it is dragged.
Atom iPan_scmd(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom note = ops.child(self, { "iCreator", "movNote" });
    if (ops.num(note, "currentFrame") != 1)
        ops.call(note, "gotoAndPlay", { ops.number(12) });
    iPan_pHideAlp(receiver, true, env);
    Atom thumb = shelfThumb(ops, self);
    ops.setNum(thumb, "alpha", 1);
    // A height of 0 confines the thumb to a horizontal line that starts at the base and is kWindow
    // long.
    Atom bounds = ops.makeDefinition("glimt.geom.Rectangle",
        { ops.number(shelfThumbBase(ops)), ops.number(0), ops.number(lab::ShelfRow::kWindow), ops.number(0) });
    ops.call(thumb, "startDrag", { falseAtom, bounds });
    Atom stage = ops.get(self, "stage");
    ops.listen(stage, "mouseMove", self, "scmm");
    ops.listen(stage, "mouseUp", self, "scmu");
    return undefinedAtom;
}

// While the thumb is dragged it leads and the row follows. iScroll is not called here, as it would
// write the position of the thumb being dragged.
Atom iPan_scmm(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom row = shelfRow(ops, self);
    ops.setNum(row, "x", lab::ShelfRow::rowAt(ops.num(shelfThumb(ops, self), "x"), ops.num(row, "width"), shelfThumbBase(ops)));
    return undefinedAtom;
}

// Reverses scmd step by step: headers hidden, tab bar back, drag ended, thumb at half opacity and
// both stage listeners removed.
Atom iPan_scmu(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    iPan_pHideAlp(receiver, false, env);
    Atom thumb = shelfThumb(ops, self);
    ops.call(thumb, "stopDrag");
    ops.setNum(thumb, "alpha", 0.5);
    Atom stage = ops.get(self, "stage");
    ops.unlisten(stage, "mouseMove", self, "scmm");
    ops.unlisten(stage, "mouseUp", self, "scmu");
    return undefinedAtom;
}

// With show true the headers appear and the tab bar fades out; with false it is the other way
// round.
Atom iPan_pHideAlp(ScriptObject* receiver, bool show, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    auto* organic = static_cast<ClassClosure*>(atomToScriptObject(blockClass("iElement4", env)));
    Atom bottles = ops.get(self, "iEle");
    for (Atom key : shelfKeys(bottles)) {
        Atom bottle = atomToScriptObject(bottles)->getAtomProperty(key);
        if (isNullOrUndefined(bottle))
            continue;
        Atom section = ops.get(bottle, "alphabetSec");
        bool empty = ops.text(ops.get(section, "alphabet"), "text").empty();
        // An iElement4 bottle may carry its group name in either field, so it counts as empty only
        // when both are. With "" in alphabet and a name in alphabet2 the header is still switched.
        if (organic->isTypeImpl(bottle))
            empty = empty && ops.text(ops.get(section, "alphabet2"), "text").empty();
        if (!empty)
            ops.setFlag(section, "visible", show);
    }
    Atom tabs = ops.child(self, { "iCreator", "iTS" });
    Atom ease = ops.get(definitionOf("gt.transitions.easing.Regular", env), "easeOut");
    // The fade starts from the current alpha, so releasing the thumb halfway through does not make
    // the bar jump. The last argument makes 0.3 a time in seconds.
    Atom tween = ops.makeDefinition("gt.transitions.Tween",
        { tabs, ops.str("alpha"), ease, ops.get(tabs, "alpha"), ops.number(show ? 0 : 1), ops.number(0.3), trueAtom });
    // The reference keeps the running tween from being garbage collected before it ends.
    ops.set(self, "alphaTween", tween);
    return undefinedAtom;
}

// A bottle pulled off the shelf: the row stops, a click is felt, and the pour dragger carries
// the bottle from under the finger.
Atom iPan_cCreateTap(ScriptObject* receiver, Atom el, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The row has to let go completely before the dragger takes over: drag, glide and stage
    // listeners all end here, otherwise the same finger would move the row and the bottle
    // together.
    ops.call(shelfRow(ops, self), "stopDrag");
    iPan_stopMove(receiver, env);
    unlistenRowDrag(ops, self);
    bench::hapticTap(ops, "CLICK");
    Atom tapper = ops.get(self, "iTapper");
    Atom stage = ops.get(self, "stage");
    ops.set(tapper, "x", ops.get(stage, "mouseX"));
    ops.set(tapper, "y", ops.get(stage, "mouseY"));
    // The dragger is placed at the pointer and given its bottle and database before iDrag starts
    // it.
    ops.call(tapper, "iSet", { el, ops.child(self, { "iStage", "myDomain", "cDbs" }) });
    ops.setFlag(self, "iTap", true);
    ops.call(tapper, "iDrag");
    return undefinedAtom;
}

// The list edit mode: each child of the row is told, and the menu's finish and edit buttons
// follow.
Atom iPan_do_edit(ScriptObject* receiver, Atom on, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bool editing = ops.truthy(on);
    ops.setFlag(self, "iEdit", editing);
    Atom creator = ops.get(self, "iCreator");
    Atom row = ops.get(creator, "ele");
    // The child count is read again on each turn, so the index stays within the row even if a
    // doEdit call removes a child.
    for (double i = 0; i < ops.num(row, "numChildren"); ++i)
        ops.call(ops.call(row, "getChildAt", { ops.number(i) }), "doEdit", { on });
    ops.set(ops.get(creator, "btnFinish"), "visible", on);
    // The edit button needs something to edit: an empty row hides it even outside edit mode, and a
    // row with one child shows it only while not editing.
    ops.setFlag(ops.get(creator, "btnEdit"), "visible", ops.num(row, "numChildren") >= 1 && !editing);
    return undefinedAtom;
}

} // namespace pondrak::labblock
