// The substance note panel and the formula board of reactions found (model/SubstanceTexts).
//
// Texts are built in script strings while scripts run: an error a script raises leaves these
// frames without running destructors.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/BlockSupport.h"
#include "app/Interface/model/SubstanceTexts.h"

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"

namespace pondrak::playerlib {
// iFml_iinit runs this base constructor itself, once its own fields hold values. The note panel
// and its small clips go through bench::buildWithFrameScripts instead.
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

// Shared body of the frame 1 scripts below; a frame script has no result, so the script side gets
// undefined.
Atom stopNoteClip(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// Leaves both operands as they were. The caller has to store the returned String, as
// appendEquation does in iText.
String* joinText(MethodEnv* env, String* left, String* right)
{
    return coreOf(env)->concatStrings(left, right);
}

// --- The formula board's parts

Atom boardText(const Ops& ops, Atom board)
{
    return ops.child(board, { "movTxt", "pFml" });
}

// The bar sits inside movTxt, so it travels with the sheet; layOutBoard places it in the sheet's
// coordinates.
Atom boardBar(const Ops& ops, Atom board)
{
    return ops.child(board, { "movTxt", "movBar" });
}

// The bar's arrow played from frame 2 and the bar shown.
void showBoardBar(const Ops& ops, Atom board)
{
    Atom bar = boardBar(ops, board);
    // Frame 1 is the arrow's resting frame, where iFml_iClear and iFml_md stop it; playing from 2
    // steps past it.
    ops.call(ops.get(bar, "Arrow"), "gotoAndPlay", { ops.number(2) });
    ops.setFlag(bar, "visible", true);
}

// The text set to the board's HTML and sized to its lines.
void showBoardText(const Ops& ops, Atom board)
{
    Atom field = boardText(ops, board);
    ops.set(field, "htmlText", ops.own(board, "iText"));
    // The height is measured after the text is set, because it must be that of the new lines: a
    // textHeight of 40 makes the field 45 high. layOutBoard, the drag bounds and the glide all
    // work from this height.
    ops.setNum(field, "height", ops.num(field, "textHeight") + 5);
    ops.setFlag(field, "cacheAsBitmap", true);
}

// One equation added under the others, a line break between them.
void appendEquation(const Ops& ops, Atom board, String* equation)
{
    String* text = coreOf(ops.env)->atomToString(ops.own(board, "iText"));
    // The first equation gets no leading break: "A" stays "A", and adding "B" gives "A", a line
    // break, then "B".
    if (text->length() > 0)
        text = joinText(ops.env, text, scriptText(ops.env, "\n"));
    // Stored before the redraw, since showBoardText reads iText back from the board and does not
    // take the text as an argument.
    ops.field(board, "iText", joinText(ops.env, text, equation)->toAtom());
    showBoardText(ops, board);
}

// The equation of a reaction, from the database on the display root. No name has none: an
// empty saved board asks nothing of the database.
String* equationOf(const Ops& ops, Atom board, Atom name)
{
    // Splitting an empty saved string still yields one piece, the empty name, and this test
    // catches it. The kind is checked first, so only a string is measured here; a null name goes
    // on to the database call.
    if (atomKind(name) == kStringType && !isNullOrUndefined(name) && coreOf(ops.env)->atomToString(name)->length() == 0)
        return coreOf(ops.env)->atomToString(name);
    Atom database = ops.child(board, { "root", "myDb" });
    return coreOf(ops.env)->atomToString(ops.call(database, "iGetFml", { name }));
}

// The panel, its mask and the bar follow the text.
void layOutBoard(const Ops& ops, Atom board, bool sizePanel)
{
    Atom sheet = ops.get(board, "movTxt");
    Atom field = ops.get(sheet, "pFml");
    Atom panel = ops.get(sheet, "FmlBoard");
    Atom mask = ops.get(sheet, "FmlMask");
    // Order matters from here down: the panel's y comes from the text, then the mask and the bar
    // take theirs from the panel.
    ops.setNum(panel, "y", ops.num(field, "y") - lab::kBoardPanelAbove);
    if (sizePanel) {
        ops.setNum(panel, "height", ops.num(field, "height") + lab::kBoardPanelTaller);
        ops.setNum(mask, "height", ops.num(panel, "height"));
    }
    ops.setNum(mask, "y", ops.num(panel, "y"));
    // Uses the text height plus the same margin as the panel's sizing, not the panel's own height,
    // so the bar follows the text even when sizePanel is false. For a text 100 high it stands at
    // 100 + kBoardPanelTaller below the panel's y.
    ops.setNum(ops.get(sheet, "movBar"), "y", ops.num(field, "height") + lab::kBoardPanelTaller + ops.num(panel, "y"));
}

// The board is both the source of the event and the receiver of the method. Its motion is made of
// four such methods switched on and off by name: et shows, et2 counts idle frames, et3 hides and
// traymove glides.
void listenEachFrame(const Ops& ops, Atom board, const char* method, bool on)
{
    if (on)
        ops.listen(board, "enterFrame", board, method);
    else
        ops.unlisten(board, "enterFrame", board, method);
}

} // namespace

// --- iFml

Atom iFml_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iFml_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iText", ops.str(""));
    ops.field(self, "iList", newArray(env)->toAtom());
    ops.field(self, "iTime", ops.number(0));
    ops.field(self, "iFmlN", ops.number(0));
    // NaN is what an ActionScript Number variable holds before its first assignment.
    ops.field(self, "cmovex", ops.number(bench::kNaN));
    ops.field(self, "cgomovesp", ops.number(bench::kNaN));
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    // The text and the bar are looked up after the base constructor has run, not along with the
    // plain fields above.
    Atom field = boardText(ops, self);
    ops.setNum(field, "scrollV", 0);
    ops.setFlag(boardBar(ops, self), "visible", false);
    ops.setText(field, "autoSize", "center");
    ops.listen(self, "mouseDown", self, "md");
    ops.listen(field, "scroll", self, "onScroll");
    return undefinedAtom;
}

// Takes one found reaction: reports it to the bench, counts it, starts the showing and idle
// listeners, then adds its equation. The equation is fetched once and serves both the report and
// the board.
Atom iFml_iShowFml(ScriptObject* receiver, String* name, Atom act, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom nameAtom = name ? name->toAtom() : nullObjectAtom;
    String* equation = equationOf(ops, self, nameAtom);
    ops.report(ops.child(self, { "root", "myLab" }), "REACTION", { equation->toAtom(), act });
    double count = ops.ownNum(self, "iFmlN") + 1;
    ops.field(self, "iFmlN", ops.number(count));
    // On a first reaction with iHide still false the bar waits, and iFml_et shows it once the
    // sheet has arrived. On the second reaction it is shown at once. From the third on this step
    // does nothing more.
    if (count == 2 || (count == 1 && ops.ownFlag(self, "iHide")))
        showBoardBar(ops, self);
    listenEachFrame(ops, self, "et", true);
    listenEachFrame(ops, self, "et2", true);
    // News restarts the idle count, so the board gets its full time again however long it had
    // already waited.
    ops.field(self, "iTime", ops.number(0));
    appendEquation(ops, self, equation);
    // The list keeps the name, not the equation: iFml_iGetFml gives the names out and iFml_iLoad
    // fetches the equations again from them.
    push(static_cast<ArrayObject*>(atomToScriptObject(ops.own(self, "iList"))), nameAtom);
    return undefinedAtom;
}

// A saved board: the equations of the names, in their order, in place of what the board showed,
// and the saved count; the board stays hidden until the next reaction.
Atom iFml_iLoad(ScriptObject* receiver, String* names, double count, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom pieces = ops.call(names ? names->toAtom() : nullObjectAtom, "split", { ops.str(",") });
    ArrayObject* list = static_cast<ArrayObject*>(atomToScriptObject(pieces));
    // Emptied first, because appendEquation adds to whatever iText holds; without this the loaded
    // equations would follow the old ones.
    ops.field(self, "iText", ops.str(""));
    for (uint32_t i = 0; i < list->get_length(); ++i)
        appendEquation(ops, self, equationOf(ops, self, list->getUintProperty(i)));
    // Array's concat without arguments returns a shallow copy, so later reactions are pushed onto
    // an array of the board's own.
    ops.field(self, "iList", ops.call(pieces, "concat"));
    // The count is the caller's number and is not derived from the length of the list.
    ops.field(self, "iFmlN", ops.number(count));
    // A loaded count can jump straight past 2, for example to 5, so the test is for 2 or more,
    // where iFml_iShowFml, counting one by one, tests for exactly 2.
    if (count >= 2 || (count == 1 && ops.ownFlag(self, "iHide")))
        showBoardBar(ops, self);
    showBoardText(ops, self);
    Atom field = boardText(ops, self);
    // Puts the lower edge of the text at kBoardTextBottom + 1 whatever its height: a field 45 high
    // gets y = kBoardTextBottom - 44.
    ops.setNum(field, "y", lab::kBoardTextBottom + 1 - ops.num(field, "height"));
    ops.setNum(ops.get(self, "movTxt"), "y", lab::kBoardHiddenY);
    return undefinedAtom;
}

// The board emptied, its list of names with it, and slid away.
Atom iFml_iClear(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // With iHide false again, the next first reaction leaves the bar hidden until the sheet has
    // come down.
    ops.field(self, "iHide", falseAtom);
    ops.field(self, "iText", ops.str(""));
    ops.field(self, "iList", newArray(env)->toAtom());
    ops.field(self, "iFmlN", ops.number(0));
    Atom bar = boardBar(ops, self);
    ops.gotoAndStop(ops.get(bar, "Arrow"), ops.number(1));
    ops.setFlag(bar, "visible", false);
    ops.setText(boardText(ops, self), "htmlText", "");
    // et3 does the sliding over the coming frames. The idle count is taken off with it, since its
    // one task is to start that same hiding.
    listenEachFrame(ops, self, "et3", true);
    listenEachFrame(ops, self, "et2", false);
    return undefinedAtom;
}

// An Array's toString joins its entries with commas, so the names "a" and "b" come out as "a,b",
// the form iFml_iLoad splits. A name that itself holds a comma would come back as two.
String* iFml_iGetFml(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    return coreOf(env)->atomToString(ops.call(ops.own(receiver->toAtom(), "iList"), "toString"));
}

// The count as text, 3 as "3"; it is saved beside the names because iFml_iLoad takes the two
// separately.
String* iFml_iGetFmlN(ScriptObject* receiver, MethodEnv* env)
{
    return coreOf(env)->atomToString(Ops(env).own(receiver->toAtom(), "iFmlN"));
}

// Showing, each frame: the sheet comes down to its place and the text eases up under it.
Atom iFml_et(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom sheet = ops.get(self, "movTxt");
    Atom field = ops.get(sheet, "pFml");
    const double height = ops.num(field, "height");
    // The step is worked out from the positions on the display, so nothing else has to be carried
    // from one frame to the next.
    lab::BoardShowStep step = lab::boardShowStep(ops.num(sheet, "y"), ops.num(field, "y"), height);
    ops.setNum(sheet, "y", step.sheetY);
    ops.setNum(field, "y", step.textY);
    layOutBoard(ops, self, true);
    // Positions read back as the display keeps them.
    if (lab::boardShown(ops.num(sheet, "y"), ops.num(field, "y"), ops.num(field, "height"))) {
        // Records that the sheet has been fully down since the last clearing; iFml_iShowFml and
        // iFml_iLoad read it to decide whether a single reaction shows the bar.
        ops.field(self, "iHide", trueAtom);
        double count = ops.ownNum(self, "iFmlN");
        if (count == 2 || count == 1)
            showBoardBar(ops, self);
        // Ends the showing alone; et2 keeps counting and will hide the board in time.
        listenEachFrame(ops, self, "et", false);
    }
    iFml_private_Flip(receiver, env);
    return undefinedAtom;
}

// The idle count: the board hides itself after 360 frames without news or touch.
Atom iFml_et2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double idle = ops.ownNum(self, "iTime") + 1;
    ops.field(self, "iTime", ops.number(idle));
    // The comparison is strict: at a count equal to kBoardIdleFrames the board still stays, and
    // the next frame starts the hiding. The count goes back to 0 and et2 leaves as et3 takes over.
    if (idle > lab::kBoardIdleFrames) {
        ops.field(self, "iTime", ops.number(0));
        listenEachFrame(ops, self, "et3", true);
        listenEachFrame(ops, self, "et2", false);
    }
    return undefinedAtom;
}

// Hiding, each frame.
Atom iFml_et3(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom sheet = ops.get(self, "movTxt");
    lab::BoardHideStep step = lab::boardHideStep(ops.num(sheet, "y"));
    ops.setNum(sheet, "y", step.sheetY);
    if (step.done)
        listenEachFrame(ops, self, "et3", false);
    // While hiding, the panel and mask keep the heights they had; only their places and the bar's
    // follow the text.
    layOutBoard(ops, self, false);
    iFml_private_Flip(receiver, env);
    return undefinedAtom;
}

// A finger on the board: it can be pulled down as far as its text reaches.
Atom iFml_md(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "iTime", ops.number(0));
    // A glide still running would go on setting the sheet's y against the drag, so it is ended
    // before the drag begins.
    iFml_stopMove(receiver, env);
    ops.gotoAndStop(ops.get(boardBar(ops, self), "Arrow"), ops.number(1));
    Atom sheet = ops.get(self, "movTxt");
    // The rectangle is zero wide at the sheet's own x, so the drag is purely vertical. It reaches
    // from kBoardHiddenY down by the text height less 6: a text 106 high lets the sheet go 100
    // below its hidden place.
    Atom bounds = ops.makeDefinition("glimt.geom.Rectangle", { ops.get(sheet, "x"), ops.number(lab::kBoardHiddenY),
        ops.number(0), ops.number(ops.num(ops.get(sheet, "pFml"), "height") - 6) });
    // The false argument leaves the sheet where it was grabbed instead of centring it on the
    // pointer.
    ops.call(sheet, "startDrag", { falseAtom, bounds });
    Atom stage = ops.get(self, "stage");
    // Listening on the stage rather than the board catches a release or a move outside the board's
    // area. iFml_mu takes both listeners off again.
    ops.listen(stage, "mouseUp", self, "mu");
    ops.listen(stage, "mouseMove", self, "mm");
    return undefinedAtom;
}

// Moving the finger counts as touch: the speed is sampled and the idle count goes back to 0.
Atom iFml_mm(ScriptObject* receiver, Atom, MethodEnv* env)
{
    iFml_private_pMove(receiver, env);
    Ops(env).field(receiver->toAtom(), "iTime", Ops(env).number(0));
    return undefinedAtom;
}

Atom iFml_mu(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // The drag ends before iFml_pRel, which may hand the sheet over to the glide.
    ops.call(ops.get(self, "movTxt"), "stopDrag");
    iFml_pRel(receiver, undefinedAtom, env);
    Atom stage = ops.get(self, "stage");
    ops.unlisten(stage, "mouseUp", self, "mu");
    ops.unlisten(stage, "mouseMove", self, "mm");
    // The idle count may have removed itself when the board last hid, so a board pulled out by
    // hand needs it started again to hide later.
    listenEachFrame(ops, self, "et2", true);
    return undefinedAtom;
}

Atom iFml_private_pMove(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "pIsMove", trueAtom);
    // Read in the board's own coordinates; the drag moves the sheet inside the board, so it does
    // not disturb this reading.
    const double y = ops.num(self, "mouseY");
    // The speed is the distance since the previous move event: from 112 to 120 gives 8. movex,
    // which holds a vertical position, must be replaced after this line, or the difference would
    // be 0.
    ops.set(self, "movesp", ops.number(y - coreOf(env)->atomToNumber(ops.get(self, "movex"))));
    ops.set(self, "movex", ops.number(y));
    iFml_private_Flip(receiver, env);
    return undefinedAtom;
}

// The release: a quick pull glides on.
Atom iFml_pRel(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    std::optional<double> glide = lab::boardGlideSpeed(coreOf(env)->atomToNumber(ops.get(self, "movesp")));
    // An empty result means the last movement gives no glide; both speeds are then set to 0, so
    // the sheet rests where it was let go.
    if (glide) {
        ops.set(self, "gomovesp", ops.number(*glide));
        listenEachFrame(ops, self, "traymove", true);
    } else {
        ops.set(self, "gomovesp", ops.number(0));
        ops.set(self, "movesp", ops.number(0));
    }
    ops.field(self, "pIsMove", falseAtom);
    iFml_private_Flip(receiver, env);
    return undefinedAtom;
}

Atom iFml_traymove(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom sheet = ops.get(self, "movTxt");
    lab::BoardGlideStep step = lab::boardGlideStep(ops.num(sheet, "y"),
        coreOf(env)->atomToNumber(ops.get(self, "gomovesp")), ops.num(ops.get(sheet, "pFml"), "height"));
    ops.setNum(sheet, "y", step.sheetY);
    // The speed left over is the glide's only state between frames; the position is read from the
    // sheet again on the next one.
    ops.set(self, "gomovesp", ops.number(step.speed));
    if (step.done)
        listenEachFrame(ops, self, "traymove", false);
    iFml_private_Flip(receiver, env);
    return undefinedAtom;
}

// Ends a glide at once, and iFml_md calls it on a new touch. The speed goes to 0 as well as the
// listener being removed, so nothing is left over for a later glide.
Atom iFml_stopMove(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.set(self, "gomovesp", ops.number(0));
    iFml_private_Flip(receiver, env);
    listenEachFrame(ops, self, "traymove", false);
    return undefinedAtom;
}

// The arrow points up while the board is pulled all the way down.
Atom iFml_private_Flip(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom sheet = ops.get(receiver->toAtom(), "movTxt");
    // Depends on just the sheet's present y and the text height, so it can be called after any
    // change of either; the methods that move the sheet each frame end with it.
    bool down = lab::boardPulledDown(ops.num(sheet, "y"), ops.num(ops.get(sheet, "pFml"), "height"));
    // A scaleY of -1 mirrors the arrow top to bottom, and 1 puts it back.
    ops.setNum(ops.child(sheet, { "movBar", "Arrow" }), "scaleY", down ? -1 : 1);
    return undefinedAtom;
}

// The text never scrolls inside itself: the whole board moves instead.
Atom iFml_onScroll(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.setNum(boardText(ops, receiver->toAtom()), "scrollV", 0);
    return undefinedAtom;
}

// --- The note panel

namespace {

Atom noteDatabase(const Ops& ops, Atom panel)
{
    return ops.child(panel, { "root", "myDb" });
}

Atom noteController(const Ops& ops, Atom panel)
{
    return ops.child(panel, { "root", "pPan" });
}

// The database's record of the panel's substance.
Atom noteRecord(const Ops& ops, Atom panel)
{
    // Records are properties of SDb keyed by the panel's n. The key is interned because the VM
    // looks properties up by interned name.
    return ops.env->toplevel()->getPublicProperty(ops.get(noteDatabase(ops, panel), "SDb"),
        coreOf(ops.env)->internString(coreOf(ops.env)->atomToString(ops.get(panel, "n"))));
}

// The entry of a list at an index, as a script's subscript reads it.
Atom noteEntry(const Ops& ops, Atom list, double index)
{
    // The index becomes its interned text, 2 as "2", which is the name a subscript looks up.
    return ops.env->toplevel()->getPublicProperty(list, coreOf(ops.env)->internDouble(index));
}

// Call it after movInner has been sent to the frame that holds the button: the data page binds on
// frame 1 and the reactions page on frame 3.
void bindNoteButton(const Ops& ops, Atom panel, const char* button, const char* method)
{
    ops.listen(ops.child(panel, { "movInner", button }), "mouseDown", panel, method);
}

} // namespace

Atom Alembra_doc_panNote_247_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_panNote_247_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.field(receiver->toAtom(), "s", ops.number(bench::kNaN));
    ops.field(receiver->toAtom(), "i", undefinedAtom);
    // The fields above are set before the clip is built. Frame 1 stops the clip, and frame 9 fills
    // the card.
    bench::buildWithFrameScripts(receiver, env, { { 1, "frame1" }, { 9, "frame9" } });
    return undefinedAtom;
}

Atom Alembra_doc_panNote_247_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return stopNoteClip(receiver, env);
}

// The end of the opening: the card filled for the substance the controller noted, or for a
// mixture its components with their shares.
Atom Alembra_doc_panNote_247_frame9(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    AvmCore* core = coreOf(env);
    Atom panel = receiver->toAtom();
    ops.call(panel, "stop");
    Atom controller = noteController(ops, panel);
    // Two names are kept: n2 is the one shown for a mixture, n the key for the database and the
    // controller's lookups.
    ops.set(panel, "n2", core->atomToString(ops.get(controller, "noteName"))->toAtom());
    ops.set(panel, "n", core->atomToString(ops.get(controller, "noteName2"))->toAtom());
    Atom state = ops.call(noteDatabase(ops, panel), "cLoad", { ops.get(panel, "n"), ops.str("cState") });
    ops.setNum(panel, "s", core->atomToNumber(state));
    // A state other than 0 leads to the data page, where it also picks movState's frame; 0 is the
    // mixture, filled in below.
    if (ops.num(panel, "s") != 0)
        return Alembra_doc_panNote_247_dodata(receiver, nullObjectAtom, env);
    Atom inner = ops.get(panel, "movInner");
    ops.gotoAndStop(inner, ops.number(2));
    ops.gotoAndStop(ops.get(panel, "movBoard"), ops.number(3));
    String* name = Alembra_doc_panNote_247_NoSubLine(receiver, core->atomToString(ops.get(panel, "n2")), env);
    ops.set(ops.get(ops.get(panel, "movInner"), "txtName"), "htmlText", name->toAtom());
    Atom record = noteRecord(ops, panel);
    Atom components = ops.get(record, "mix");
    Atom shares = ops.get(record, "mixr");
    ops.set(panel, "t", ops.str(""));
    const double count = ops.num(components, "length");
    // mix and mixr run in parallel: the share at an index belongs to the component at the same
    // index, and the length of mix alone sets the number of lines.
    for (double index = 0; index < count; ++index) {
        ops.set(panel, "i", ops.number(index));
        // Builds one line from the pair: a component "salt" with share 20 gives "salt 20%" and a
        // line break.
        String* line = core->atomToString(noteEntry(ops, components, index));
        line = joinText(env, line, scriptText(env, " "));
        line = joinText(env, line, core->atomToString(noteEntry(ops, shares, index)));
        line = joinText(env, line, scriptText(env, "%\n"));
        ops.set(panel, "t", joinText(env, core->atomToString(ops.get(panel, "t")), line)->toAtom());
    }
    ops.set(ops.get(ops.get(panel, "movInner"), "txtDe"), "text", ops.get(panel, "t"));
    return undefinedAtom;
}

// Bound to btnData by the reactions page. The data method sets movBoard to frame 1 itself too, as
// it is also reached straight from frame 9.
Atom Alembra_doc_panNote_247_godata(ScriptObject* receiver, Atom e, MethodEnv* env)
{
    Ops ops(env);
    ops.gotoAndStop(ops.get(receiver->toAtom(), "movBoard"), ops.number(1));
    return Alembra_doc_panNote_247_dodata(receiver, e, env);
}

Atom Alembra_doc_panNote_247_goreactions(ScriptObject* receiver, Atom e, MethodEnv* env)
{
    Ops ops(env);
    // The board's frame is set here because Alembra_doc_panNote_247_doreactions moves only
    // movInner.
    ops.gotoAndStop(ops.get(receiver->toAtom(), "movBoard"), ops.number(2));
    return Alembra_doc_panNote_247_doreactions(receiver, e, env);
}

// The data page: name, state, molar mass, number of reactions, density, melting and boiling
// points and solubility.
Atom Alembra_doc_panNote_247_dodata(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    AvmCore* core = coreOf(env);
    Atom panel = receiver->toAtom();
    ops.gotoAndStop(ops.get(panel, "movBoard"), ops.number(1));
    Atom inner = ops.get(panel, "movInner");
    // The page is turned before its fields are looked up, so the lookups below find those of frame
    // 1.
    ops.gotoAndStop(inner, ops.number(1));
    ops.gotoAndStop(ops.get(inner, "movState"), ops.get(panel, "s"));
    Atom record = noteRecord(ops, panel);
    ops.set(ops.get(inner, "txtName"), "text", ops.get(record, "aname"));
    // Both buttons are bound before the molar mass is tested, so a record without one still leads
    // to its reactions and its star.
    bindNoteButton(ops, panel, "btnReactions", "goreactions");
    bindNoteButton(ops, panel, "btnStar", "dostar");
    Atom molarMass = ops.get(record, "mm");
    if (isNullOrUndefined(molarMass))
        return undefinedAtom;
    Atom name = ops.get(panel, "n");
    ops.set(ops.get(inner, "txtMo"), "text", molarMass);
    ops.set(ops.get(inner, "txtReaction"), "text", ops.number(core->atomToNumber(
        ops.call(noteController(ops, panel), "getFmlNumber", { name }))));
    ops.set(ops.get(inner, "txtDe"), "text", ops.call(noteDatabase(ops, panel), "cLoad", { name, ops.str("cDensity") }));
    Atom star = ops.get(record, "star");
    // A record with no star value leaves the button on the frame it has; otherwise frame 2 is
    // starred and frame 1 is not.
    if (!isNullOrUndefined(star))
        ops.gotoAndStop(ops.get(inner, "btnStar"), ops.number(ops.truthy(star) ? 2 : 1));
    // Every script value is read before the texts are made.
    Atom melting = ops.get(record, "mp");
    Atom boiling = ops.get(record, "bp");
    Atom solubility = ops.get(record, "solu");
    Atom meltingField = ops.get(inner, "txtMe");
    Atom boilingField = ops.get(inner, "txtBo");
    Atom solubilityField = ops.get(inner, "txtSo");
    String* language = core->atomToString(ops.get(blockClass("iLoc", env), "LG"));
    // Each point is passed as a number and as text: a value in words is NaN as a number but whole
    // as text. The temporary C++ strings are gone at the end of the statement, before the fields
    // are set.
    String* melted = scriptText(env, lab::pointText(core->atomToNumber(melting), utf8(core->atomToString(melting), env)));
    String* boiled = scriptText(env, lab::pointText(core->atomToNumber(boiling), utf8(core->atomToString(boiling), env)));
    String* solubilityText = nullptr;
    {
        // The inner block ends the life of the C++ string before the field setters run, leaving a
        // script string alone to carry the result out.
        std::optional<std::string> shown = lab::solubilityText(utf8(core->atomToString(name), env),
            core->atomToNumber(solubility), utf8(core->atomToString(solubility), env), utf8(language, env));
        if (shown)
            solubilityText = scriptText(env, *shown);
    }
    ops.set(meltingField, "text", melted->toAtom());
    ops.set(boilingField, "text", boiled->toAtom());
    // With no text to show, the field keeps its present content.
    if (solubilityText)
        ops.set(solubilityField, "text", solubilityText->toAtom());
    return undefinedAtom;
}

// The reactions page: the formula lines of the substance's reactions and their number.
Atom Alembra_doc_panNote_247_doreactions(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom panel = receiver->toAtom();
    Atom inner = ops.get(panel, "movInner");
    // Frame 3 comes first, as btnData, txtDe and txtReaction2 are then taken from that page.
    ops.gotoAndStop(inner, ops.number(3));
    bindNoteButton(ops, panel, "btnData", "godata");
    Atom controller = noteController(ops, panel);
    Atom name = ops.get(panel, "n");
    ops.set(ops.get(inner, "txtDe"), "htmlText", ops.call(controller, "getFml", { name }));
    ops.set(ops.get(inner, "txtReaction2"), "text",
        ops.number(coreOf(env)->atomToNumber(ops.call(controller, "getFmlNumber", { name }))));
    return undefinedAtom;
}

// The star toggled and saved in the database's star store.
Atom Alembra_doc_panNote_247_dostar(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom panel = receiver->toAtom();
    Atom record = noteRecord(ops, panel);
    Atom star = ops.get(record, "star");
    // A missing star counts as not starred, so the first tap stars the substance; after that true
    // and false alternate.
    bool starred = isNullOrUndefined(star) ? true : !ops.truthy(star);
    // The record in memory changes along with the saved star, so returning to the data page shows
    // the new state.
    ops.setFlag(record, "star", starred);
    ops.call(noteDatabase(ops, panel), "cSaveStar", { ops.get(panel, "n"), boolAtom(starred) });
    ops.gotoAndStop(ops.child(panel, { "movInner", "btnStar" }), ops.number(starred ? 2 : 1));
    return undefinedAtom;
}

String* Alembra_doc_panNote_247_NoSubLine(ScriptObject*, String* s, MethodEnv* env)
{
    // The one C++ string held in a variable here lives just for the conversion; no script method
    // is called by name while it exists.
    std::string text = utf8(s, env);
    return scriptText(env, lab::withoutUnderscores(text));
}

// --- The card's content, the board's bar and the card's small clips: each rests on frame 1.

Atom Alembra_doc_movNoteInner_253_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_movNoteInner_253_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // The stop on frame 1 is where this clip rests by itself; the panel's methods send it to frame
    // 1, 2 or 3 for data, mixture or reactions.
    bench::buildWithFrameScripts(receiver, env, { { 1, "frame1" } });
    return undefinedAtom;
}

Atom Alembra_doc_movNoteInner_253_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return stopNoteClip(receiver, env);
}

Atom Alembra_doc_movBar_171_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_movBar_171_iinit(ScriptObject* receiver, MethodEnv* env)
{
    bench::buildWithFrameScripts(receiver, env, { { 1, "frame1" } });
    return undefinedAtom;
}

Atom Alembra_doc_movBar_171_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return stopNoteClip(receiver, env);
}

Atom Alembra_doc_NoteRest_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_NoteRest_iinit(ScriptObject* receiver, MethodEnv* env)
{
    bench::buildWithFrameScripts(receiver, env, { { 1, "frame1" } });
    return undefinedAtom;
}

Atom Alembra_doc_NoteRest_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return stopNoteClip(receiver, env);
}

// The classes of the note panel and the formula board, over MovieClip.
void makeNotesClasses(MethodEnv* env, ScriptObject* global)
{
    // The cast relies on the VM's core being the player's own, which holds the event system that
    // hands out the API classes.
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    // All five classes get the same MovieClip closure as their base, which fits iFml_iinit calling
    // the MovieClip constructor directly.
    for (uint32_t index : { classIndex_iFml, classIndex_Alembra_doc_panNote_247, classIndex_Alembra_doc_movNoteInner_253,
             classIndex_Alembra_doc_movBar_171, classIndex_Alembra_doc_NoteRest })
        createScriptClass(env, global, index, clip);
}

} // namespace pondrak::labblock
