// The controller's create menu: the pull-down from the icon bar and its dismissal, closing the
// menu, the equipment strip, apparatus creation, report entries and kind counters. The menu's
// motions and tables are the plain C++ of model/CreateMenu; these bodies read and write the
// clips and call the rest of the laboratory by name, as its scripts would.

#include "abc/labblock.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "app/Interface/BenchSupport.h"
#include "app/Interface/BlockSupport.h"
#include "app/Interface/model/CreateMenu.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "player/script/PlayerAvmCore.h"

#include <string>
#include <vector>

namespace pondrak::labblock {

namespace {

using bench::Ops;
using lab::MenuPull;

// The bench is looked up through iStage at each call and never kept, so a caller sees whatever
// bench the stage holds at that moment.
Atom controllerBench(const Ops& ops, Atom controller)
{
    return ops.get(ops.get(controller, "iStage"), "myLab");
}

// The world is found the same way. Its cCreate is asked to make groups and models, which the
// creation bodies then look up by name in its cBox.
Atom controllerWorld(const Ops& ops, Atom controller)
{
    return ops.get(ops.get(controller, "iStage"), "myDomain");
}

// One of the controller's library sounds from its start, once.
void playControllerSound(const Ops& ops, Atom controller, const char* sound)
{
    // The two zeros are the start position and the repeat count of play.
    ops.call(ops.get(controller, sound), "play", { ops.number(0), ops.number(0) });
}

// A short haptic tap of a feedback type ("IMPACT" or "CLICK"): a new generator each time,
// performed at once and not kept.
void menuHapticTap(const Ops& ops, const char* type)
{
    bench::hapticTap(ops, type);
}

// The welcome tutorial goes on only while it waits on the frame of the step just taught. The
// document makes it in its last frame; a timeline without one has no tutorial to go on.
void menuWelcomeStep(const Ops& ops, Atom controller, double frame)
{
    Atom welcome = ops.get(ops.get(controller, "root"), "iWc");
    if (isNullOrUndefined(welcome))
        return;
    // The test is for equality: a press made while the tutorial stands on another frame neither
    // starts it nor skips a step.
    if (ops.num(welcome, "currentFrame") == frame)
        ops.call(welcome, "play");
}

// The screen factor of menus and tools, read anew at each use.
double menuScreenFactor(const Ops& ops)
{
    return coreOf(ops.env)->atomToNumber(ops.call(blockClass("Window", ops.env), "getRes"));
}

// The alpha of 0 on pRefresh is more than looks: iPan_closeCreate returns at once while that alpha
// is 1. An opening that left out this call could not be closed again.
void hideMenuCornerBar(const Ops& ops, Atom controller)
{
    Atom corner = ops.get(controller, "bset");
    ops.setFlag(ops.get(corner, "iconLabel"), "visible", false);
    ops.setFlag(ops.get(corner, "pMenu"), "visible", false);
    ops.setNum(ops.get(corner, "pRefresh"), "alpha", 0);
}

// The tween kept in tween_Device writes the y of iCreator, as the pull does, so both running at
// once would fight over the menu's position. Before the first release there may be no tween yet,
// hence the test.
void stopMenuOpeningTween(const Ops& ops, Atom controller)
{
    Atom tween = ops.get(controller, "tween_Device");
    if (!isNullOrUndefined(tween))
        ops.call(tween, "stop");
}

// Press and release both take the handler name from here. Removing a listener needs the same name
// that added it, so the mapping must stay the single source for the two.
const char* menuPullMoveHandler(MenuPull pull)
{
    return pull == MenuPull::Equipment ? "move_Device" : pull == MenuPull::Substances ? "move_Sub" : "move_Tool";
}

// Names the mouseUp handler by the same rule as menuPullMoveHandler; the handler named here ends
// by removing itself from the stage.
const char* menuPullReleaseHandler(MenuPull pull)
{
    return pull == MenuPull::Equipment ? "up_Device" : pull == MenuPull::Substances ? "up_Sub" : "up_Tool";
}

// The handles a pull drags: the substances button has two.
std::vector<const char*> menuPullHandles(MenuPull pull)
{
    // The tools case leaves the switch for the final return, so every path gives a list with at
    // least one handle.
    switch (pull) {
    case MenuPull::Equipment:
        return { "movEquip" };
    case MenuPull::Substances:
        return { "movSub", "movSub2" };
    case MenuPull::Tools:
        break;
    }
    return { "movTool" };
}

// The press: the pointer's y is kept, a running opening tween stops, and the stage's move and
// release follow the pull even when the press stops at its guard after this.
void beginMenuPull(const Ops& ops, Atom controller, MenuPull pull)
{
    // All three pulls share move_Device_my, whatever its name suggests. menuPullMove measures the
    // pointer's travel from it, so it must be set before the first move arrives.
    ops.setNum(controller, "move_Device_my", ops.num(controller, "mouseY"));
    stopMenuOpeningTween(ops, controller);
    Atom stage = ops.get(controller, "stage");
    // The listeners sit on the stage and not on the handle, so the pull goes on when the pointer
    // leaves the button, and a release anywhere on the stage ends it.
    ops.listen(stage, "mouseMove", controller, menuPullMoveHandler(pull));
    ops.listen(stage, "mouseUp", controller, menuPullReleaseHandler(pull));
}

// Each move is worked out afresh from the pressed y and the present y, not added to the last step,
// so missed or merged move events leave no drift.
void menuPullMove(const Ops& ops, Atom controller, MenuPull pull)
{
    // The tools menu is scaled by the screen factor, so its travel must be too; the other two
    // menus are pulled with a factor of 1.
    double r = pull == MenuPull::Tools ? menuScreenFactor(ops) : 1;
    lab::PullStep step
        = lab::pullStep(pull, ops.num(controller, "move_Device_my"), ops.num(controller, "mouseY"), r);
    Atom bar = ops.get(controller, "btnSet");
    for (const char* handle : menuPullHandles(pull))
        ops.setNum(ops.get(bar, handle), "y", step.handleY);
    // A step that does not dim leaves the bar's alpha as it was, so barAlpha counts for something
    // just when dimsBar is set.
    if (step.dimsBar)
        ops.setNum(bar, "alpha", step.barAlpha);
    ops.setNum(ops.get(controller, "iCreator"), "y", step.menuY);
}

// The release opens the menu fully, however far it was pulled.
void menuPullRelease(const Ops& ops, Atom controller, MenuPull pull)
{
    double r = pull == MenuPull::Tools ? menuScreenFactor(ops) : 1;
    // The row holds what differs between the menus at release: the handler for a press on the
    // desk, the y of the open menu and the length of the opening motion.
    lab::PullRow row = lab::pullRow(pull, r);
    Atom bar = ops.get(controller, "btnSet");
    Atom creator = ops.get(controller, "iCreator");
    // The handles go back to their resting y at once, while the bar they sit on is still fading.
    for (const char* handle : menuPullHandles(pull))
        ops.setNum(ops.get(bar, handle), "y", 0);
    // The press jumps to frame 4 only after its guard, so a pull whose press stopped there would
    // otherwise open the menu on another page.
    if (pull == MenuPull::Tools)
        ops.gotoAndStop(creator, ops.number(4));
    // From here a press on the desk dismisses the menu. The handler comes from the row, so the
    // dismissal body that removes the listener must name the same one.
    ops.listen(ops.get(controllerBench(ops, controller), "iDsk"), "mouseDown", controller, row.deskHandler);
    // Both tweens below start from the present value, not a fixed one: a menu let go at half its
    // travel glides on from there without a jump, and a half-dimmed bar fades on from its alpha.
    Atom easeOut = ops.get(definitionOf("gt.transitions.easing.Regular", ops.env), "easeOut");
    Atom menuTween = ops.makeDefinition("gt.transitions.Tween",
        { creator, ops.str("y"), easeOut, ops.number(ops.num(creator, "y")), ops.number(row.openY),
            ops.number(row.openSeconds), trueAtom });
    // Kept on the controller so that stopMenuOpeningTween can halt it if the next press comes
    // before the motion ends.
    ops.set(controller, "tween_Device", menuTween);
    ops.set(controller, "tween_btn",
        ops.makeDefinition("gt.transitions.Tween",
            { bar, ops.str("alpha"), easeOut, ops.number(ops.num(bar, "alpha")), ops.number(0), ops.number(0.2),
                trueAtom }));
    // The end of the menu's own motion, not of the bar's shorter fade, leads to iPan_openFinished.
    ops.listen(menuTween, "motionFinish", controller, "openFinished");
    Atom stage = ops.get(controller, "stage");
    // Without these two removals the menu would go on following the pointer after the release,
    // against the tween just started.
    ops.unlisten(stage, "mouseMove", controller, menuPullMoveHandler(pull));
    ops.unlisten(stage, "mouseUp", controller, menuPullReleaseHandler(pull));
}

// The strip's factories: while the strip is armed, one item through pCreate and its marker hidden.
Atom runStripFactory(ScriptObject* receiver, const char* name, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    // The row is read without a test, so each one-line factory body further down must pass a name
    // that lab::factoryNamed knows.
    const lab::Factory* factory = lab::factoryNamed(name);
    if (!ops.flag(controller, "seton"))
        return undefinedAtom;
    // Disarming comes before the creation because move events arrive in a stream: if the strip
    // stayed armed, each further one would make another item. iPan_setmm arms it again.
    ops.setFlag(controller, "seton", false);
    // A welcomeFrame of 0 marks an item that no tutorial step waits for.
    if (factory->welcomeFrame)
        menuWelcomeStep(ops, controller, factory->welcomeFrame);
    // The call goes through the script name pCreate. A factory that does not pass its event sends
    // null in that place, and the creation row decides whether the event is used at all.
    ops.call(controller, "pCreate",
        { ops.str(factory->kind), ops.str(factory->type), factory->passesEvent ? event : nullObjectAtom });
    ops.call(controller, "iSet", { ops.str(factory->setName) });
    return undefinedAtom;
}

// A name of the creation counter's value n: the prefix and n as script text.
std::string creationCounterName(const Ops& ops, const char* prefix, double n)
{
    // The number is turned into text as a script would do it, so a prefix "id" and n = 7 give
    // "id7", with no decimals as std::to_string would add for a double.
    return prefix + textOf(ops.number(n), ops.env);
}

// The strip's marker of a set name, or null when the strip has none of that name.
Atom menuStripMarker(const Ops& ops, Atom strip, const std::string& setName)
{
    // A marker is a child named "q" followed by the set name, so the set name "A1" is looked up as
    // "qA1".
    return ops.call(strip, "getChildByName", { ops.str("q" + setName) });
}

} // namespace

// --- Pulling the menu down from the icon bar

Atom iPan_add_Device(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    Atom bar = ops.get(controller, "btnSet");
    ops.setFlag(ops.get(controller, "starts"), "visible", false);
    ops.call(ops.get(bar, "movEquip"), "gotoAndPlay", { ops.number(2) });
    beginMenuPull(ops, controller, MenuPull::Equipment);
    // Past this point a new opening is prepared. The release fades the bar to 0, so an alpha other
    // than 1 means that the bar is dimmed or a menu is out; the press then merely drags what is
    // there. The other two presses test the bar's frame instead.
    if (ops.num(bar, "alpha") != 1)
        return undefinedAtom;
    menuHapticTap(ops, "CLICK");
    menuWelcomeStep(ops, controller, 100);
    hideMenuCornerBar(ops, controller);
    Atom bench = controllerBench(ops, controller);
    // Tells iPan_up_Device that this press opened the page anew and that the strip's buttons are
    // still to be bound.
    ops.setFlag(controller, "crsn", true);
    // iPhase names the open menu: 2 for equipment, 3 for substances, 4 for tools, and 1 again once
    // iPan_closeCreate has run.
    ops.setNum(controller, "iPhase", 2);
    ops.setFlag(ops.get(bench, "iFmls"), "visible", false);
    // Frame 2 is the page with the strip; iPan_setmu and iPan_iSet test for it before they touch
    // the strip.
    ops.gotoAndStop(ops.get(controller, "iCreator"), ops.number(2));
    ops.set(bench, "iSelected", nullObjectAtom);
    ops.call(ops.get(controller, "iBlack"), "gotoAndPlay", { ops.str("Equip") });
    // The strip's coasting is never started while the menu is in use, so there is no listener of
    // it to take away here.
    return undefinedAtom;
}

Atom iPan_add_Sub(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    Atom bar = ops.get(controller, "btnSet");
    ops.setNum(controller, "move_Device_my", ops.num(controller, "mouseY"));
    ops.call(ops.get(bar, "movSub2"), "gotoAndPlay", { ops.number(2) });
    stopMenuOpeningTween(ops, controller);
    // This stands before the guard, so the tutorial goes on even when the press stops there; for
    // equipment the same call comes after the guard.
    menuWelcomeStep(ops, controller, 213);
    beginMenuPull(ops, controller, MenuPull::Substances);
    // Off frame 1 the bar is not in its resting state, so the page is not set up again, though the
    // pull begun above still runs.
    if (ops.num(bar, "currentFrame") != 1)
        return undefinedAtom;
    menuHapticTap(ops, "CLICK");
    ops.setNum(controller, "iNewNum", 0);
    ops.setNum(controller, "iPhase", 3);
    // The world's focus is switched off while the shelf is open; iPan_closeCreate switches it on
    // again.
    ops.call(controllerWorld(ops, controller), "cFocus", { falseAtom });
    hideMenuCornerBar(ops, controller);
    ops.setFlag(ops.get(controllerBench(ops, controller), "iFmls"), "visible", false);
    // Frame 3 is the shelf. iPan_doblack2, iPan_doblack2_2 and iPan_createhide recognise the shelf
    // by this number.
    ops.gotoAndStop(ops.get(controller, "iCreator"), ops.number(3));
    if (ops.num(controller, "iRankTp") == 6)
        ops.setFlag(ops.get(controller, "myTextField"), "visible", true);
    ops.call(controller, "doAddChem", { ops.number(0) });
    ops.gotoAndStop(ops.get(controller, "iBlack"), ops.str("Sub"));
    // Clears a mark that an equipment press may have left without its release, so that it cannot
    // carry over to a later one.
    ops.setFlag(controller, "crsn", false);
    return undefinedAtom;
}

Atom iPan_add_Tool(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    Atom bar = ops.get(controller, "btnSet");
    ops.call(ops.get(bar, "movTool"), "gotoAndPlay", { ops.number(2) });
    beginMenuPull(ops, controller, MenuPull::Tools);
    if (ops.num(bar, "currentFrame") != 1)
        return undefinedAtom;
    menuHapticTap(ops, "CLICK");
    hideMenuCornerBar(ops, controller);
    ops.setNum(controller, "iPhase", 4);
    Atom creator = ops.get(controller, "iCreator");
    // The jump comes before Tools is looked up, since a clip's children depend on the frame it
    // stands on.
    ops.gotoAndStop(creator, ops.number(4));
    playControllerSound(ops, controller, "msdPickUp2");
    // Bound again at every press: a listener already there is not added twice.
    Atom tools = ops.get(creator, "Tools");
    for (const lab::ButtonHandler& button : lab::toolButtons())
        ops.listen(ops.get(tools, button.button), "touchBegin", controller, button.handler);
    // One factor for both axes keeps the tools' proportions. It is the same factor that the pull
    // and the release of this menu hand to the model, so size and travel agree.
    double r = menuScreenFactor(ops);
    ops.setNum(tools, "scaleY", r);
    ops.setNum(tools, "scaleX", r);
    ops.setNum(controller, "temp_k", 0);
    ops.setFlag(ops.get(controllerBench(ops, controller), "iFmls"), "visible", false);
    return undefinedAtom;
}

// This body and the two after it run for each mouseMove on the stage between press and release,
// and differ only in the pull they name.
Atom iPan_move_Device(ScriptObject* receiver, Atom, MethodEnv* env)
{
    menuPullMove(Ops(env), receiver->toAtom(), MenuPull::Equipment);
    return undefinedAtom;
}

Atom iPan_move_Sub(ScriptObject* receiver, Atom, MethodEnv* env)
{
    menuPullMove(Ops(env), receiver->toAtom(), MenuPull::Substances);
    return undefinedAtom;
}

Atom iPan_move_Tool(ScriptObject* receiver, Atom, MethodEnv* env)
{
    menuPullMove(Ops(env), receiver->toAtom(), MenuPull::Tools);
    return undefinedAtom;
}

Atom iPan_up_Device(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    menuPullRelease(ops, controller, MenuPull::Equipment);
    // The tutorial teaches the press and the release as separate steps: the press goes on from
    // frame 100, the release from frame 116.
    menuWelcomeStep(ops, controller, 116);
    // True when the press got past its guard. Clearing it after eCD keeps a later release, whose
    // press stopped at the guard, from playing the sound and binding the strip again.
    if (ops.flag(controller, "crsn")) {
        ops.call(controller, "eCD", { ops.number(1) });
        ops.setFlag(controller, "crsn", false);
    }
    return undefinedAtom;
}

Atom iPan_up_Sub(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    menuPullRelease(ops, controller, MenuPull::Substances);
    // Of the two handles of the substances button only movSub is made invisible; movSub2 keeps its
    // alpha.
    ops.setNum(ops.get(ops.get(controller, "btnSet"), "movSub"), "alpha", 0);
    return undefinedAtom;
}

Atom iPan_up_Tool(ScriptObject* receiver, Atom, MethodEnv* env)
{
    menuPullRelease(Ops(env), receiver->toAtom(), MenuPull::Tools);
    return undefinedAtom;
}

Atom iPan_openFinished(ScriptObject* receiver, Atom, MethodEnv* env)
{
    // Runs once the opening motion has ended, so d_saveAct is called with the menu at rest in its
    // open place.
    Ops(env).call(receiver->toAtom(), "d_saveAct");
    return undefinedAtom;
}

// --- Dismissal

Atom iPan_doblack1(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    // doCreate closes the menu. It has to come before the jump to EquipClose, because
    // iPan_closeCreate puts iBlack on frame 1 and would cut the closing animation off.
    ops.call(controller, "doCreate");
    ops.call(ops.get(controller, "iBlack"), "gotoAndPlay", { ops.str("EquipClose") });
    // Taken away so that later presses on the desk do not replay the closing; the next release of
    // a pull adds the desk's listener again.
    ops.unlisten(ops.get(controllerBench(ops, controller), "iDsk"), "mouseDown", controller, "doblack1");
    return undefinedAtom;
}

// On the shelf an open note closes first; the desk's listener stays for the next press.
Atom iPan_doblack2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    Atom creator = ops.get(controller, "iCreator");
    if (ops.num(creator, "currentFrame") == 3) {
        Atom note = ops.get(creator, "movNote");
        // The note rests on frame 1 when closed. On any other frame it is sent to frame 12 and the
        // body ends, so the first press shuts the note and the next one the shelf.
        if (ops.num(note, "currentFrame") != 1) {
            ops.call(note, "gotoAndPlay", { ops.number(12) });
            return undefinedAtom;
        }
        ops.call(controller, "doCreate");
    }
    // Closing merely starts the slide, so the creator still stands on frame 3 here and a shelf
    // press goes on to clear the backdrop and the listener. On another page that happens only
    // while iTap is set.
    if (ops.num(creator, "currentFrame") != 3 && !ops.flag(controller, "iTap"))
        return undefinedAtom;
    ops.gotoAndStop(ops.get(controller, "iBlack"), ops.number(1));
    ops.unlisten(ops.get(controllerBench(ops, controller), "iDsk"), "mouseDown", controller, "doblack2");
    return undefinedAtom;
}

// Closes the shelf without looking at its note, unlike iPan_doblack2, so an open note does not
// hold it back.
Atom iPan_doblack2_1(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    ops.call(controller, "doCreate");
    Atom backdrop = ops.get(controller, "iBlack");
    ops.gotoAndStop(backdrop, ops.number(1));
    ops.unlisten(backdrop, "mouseDown", controller, "doblack2");
    return undefinedAtom;
}

Atom iPan_doblack2_2(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    // Both must hold: the shelf is the current page and the bar is dimmed, which tells an open
    // shelf from one whose bar is fully shown. The body is then called directly, not by its script
    // name.
    if (ops.num(ops.get(controller, "iCreator"), "currentFrame") == 3
        && ops.num(ops.get(controller, "btnSet"), "alpha") != 1)
        iPan_doblack2_1(receiver, event, env);
    return undefinedAtom;
}

// Takes no event, so it suits a plain call better than a listener. It leaves the desk's listeners
// as they are.
Atom iPan_doblackz(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    ops.call(controller, "doCreate");
    ops.gotoAndStop(ops.get(controller, "iBlack"), ops.number(1));
    return undefinedAtom;
}

Atom iPan_doblack3(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    // On this early return the listener on iBlack stays, so a click during editing is ignored and
    // a later one can still close the menu.
    if (ops.num(ops.get(controller, "btnSet"), "currentFrame") == 1 || ops.flag(controller, "iEdit"))
        return undefinedAtom;
    ops.call(controller, "doCreate");
    ops.unlisten(ops.get(controller, "iBlack"), "click", controller, "doblack3");
    return undefinedAtom;
}

// Does the last step of iPan_up_Sub alone: it neither opens the menu nor removes the pull's
// listeners.
Atom iPan_private_up_Sub2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.setNum(ops.get(ops.get(receiver->toAtom(), "btnSet"), "movSub"), "alpha", 0);
    return undefinedAtom;
}

Atom iPan_private_qTimer(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    // Closes the menu as a press on the desk would, once the pointer is below y 310: 311 closes,
    // 310 does not. The 0 fills the event's place, which iPan_doblack1 does not read.
    if (ops.num(controller, "mouseY") > 310)
        ops.call(controller, "doblack1", { ops.number(0) });
    return undefinedAtom;
}

// --- Closing the menu and the equipment strip

Atom iPan_closeCreate(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    Atom corner = ops.get(controller, "bset");
    // The refresh button is fully opaque exactly while the menu is closed (or closing).
    if (ops.num(ops.get(corner, "pRefresh"), "alpha") == 1)
        return undefinedAtom;
    menuWelcomeStep(ops, controller, 176);
    // The menu does not vanish here: iPan_createhide moves it a step per frame and ends the slide
    // itself.
    ops.listen(controller, "enterFrame", controller, "createhide");
    iPan_private_hideSearch(receiver, env);
    ops.call(controllerWorld(ops, controller), "cFocus", { trueAtom });
    ops.setNum(controller, "iPhase", 1);
    // Ends editing, so that iPan_doblack3 is no longer held back by it when the menu is next
    // opened.
    ops.setFlag(controller, "iEdit", false);
    ops.setNum(controller, "fade_out_time", 0);
    ops.call(blockClass("eAlpha", env), "iAlpha", { ops.get(controller, "btnSet"), ops.number(0) });
    ops.setFlag(ops.get(controllerBench(ops, controller), "iFmls"), "visible", true);
    // Removing a listener that was never added does nothing, so this needs no test for which menu
    // was open.
    ops.unlisten(controller, "enterFrame", controller, "traymove");
    ops.setFlag(ops.get(corner, "iconLabel"), "visible", true);
    ops.setFlag(ops.get(corner, "pMenu"), "visible", true);
    // Set at once, while the slide still runs, so a second call during the slide stops at the test
    // above and neither restarts it nor moves the tutorial twice.
    ops.setNum(ops.get(corner, "pRefresh"), "alpha", 1);
    ops.gotoAndStop(ops.get(controller, "iBlack"), ops.number(1));
    return undefinedAtom;
}

// In spite of its name this closes the menu and creates nothing. The dismissal bodies reach the
// closing through it.
Atom iPan_doCreate(ScriptObject* receiver, MethodEnv* env)
{
    return iPan_closeCreate(receiver, env);
}

Atom iPan_doCreatetool(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    ops.call(ops.get(controller, "iBlack"), "gotoAndPlay", { ops.str("EquipClose") });
    ops.unlisten(ops.get(controllerBench(ops, controller), "iDsk"), "mouseDown", controller, "doblack1");
    iPan_closeCreate(receiver, env);
    // Played whether or not there was a menu to close, since the outcome of iPan_closeCreate is
    // not looked at.
    playControllerSound(ops, controller, "msdPickUp");
    return undefinedAtom;
}

Atom iPan_doAddChem(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    // The body's own argument is not read; iPan_add_Sub passes a 0 there in place of an event.
    ops.call(controller, "pCD", { ops.number(2) });
    playControllerSound(ops, controller, "msdPickUp2");
    return undefinedAtom;
}

// The slide out of sight; the shelf's scroll bar, which only the shelf page has, hides first.
Atom iPan_createhide(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    Atom creator = ops.get(controller, "iCreator");
    // The next position follows from the present y alone, so the slide works from wherever the
    // menu stands, fully open or partly pulled.
    lab::SlideStep step = lab::slideOutStep(ops.num(creator, "y"));
    if (!step.done) {
        if (ops.num(creator, "currentFrame") == 3)
            ops.setFlag(ops.get(creator, "Scroll"), "visible", false);
        ops.setNum(creator, "y", step.y);
        return undefinedAtom;
    }
    ops.setNum(creator, "y", step.y);
    ops.call(controller, "btnSetShow");
    // Frame 1 comes only at the end: during the slide the frame still tells the other bodies which
    // page is leaving, and the page stays visible while it moves.
    ops.gotoAndStop(creator, ops.number(1));
    // Without this the body would run on every later frame, calling btnSetShow and forcing the
    // menu back to frame 1 even after a new opening.
    ops.unlisten(controller, "enterFrame", controller, "createhide");
    return undefinedAtom;
}

Atom iPan_eCD(ScriptObject* receiver, double page, MethodEnv* env)
{
    // Only page 1 does anything. iPan_ranke2 passes 2 and so ends here, without sound or
    // listeners.
    if (page != 1)
        return undefinedAtom;
    Ops ops(env);
    Atom controller = receiver->toAtom();
    playControllerSound(ops, controller, "msdPickUp2");
    Atom strip = ops.get(ops.get(controller, "iCreator"), "iSet");
    // This listener starts the arming cycle: a press disarms, the next move arms, and the first
    // factory that runs disarms again.
    ops.listen(strip, "mouseDown", controller, "setmd");
    // The factories hang on touchMove, so an item is taken by moving on its button and not by a
    // mere tap. Binding them at each opening adds no second listener for the same handler.
    for (const lab::ButtonHandler& button : lab::stripButtons())
        ops.listen(ops.get(strip, button.button), "touchMove", controller, button.handler);
    return undefinedAtom;
}

Atom iPan_ranke1(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iPan_eCD(receiver, 1, env);
}

Atom iPan_ranke2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    return iPan_eCD(receiver, 2, env);
}

// A press on the strip disarms it until the pointer next moves anywhere on the stage.
Atom iPan_setmd(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    ops.setFlag(controller, "seton", false);
    Atom stage = ops.get(controller, "stage");
    // Both are removed by the first move, so a press arms the strip once, however long the pointer
    // then travels.
    ops.listen(stage, "mouseMove", controller, "setmm");
    ops.listen(stage, "mouseUp", controller, "setmu");
    return undefinedAtom;
}

// The step that lets the factories work: seton becomes true here, and runStripFactory returns
// without creating anything until it has.
Atom iPan_setmm(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    ops.setFlag(controller, "seton", true);
    Atom stage = ops.get(controller, "stage");
    ops.unlisten(stage, "mouseMove", controller, "setmm");
    ops.unlisten(stage, "mouseUp", controller, "setmu");
    return undefinedAtom;
}

Atom iPan_setmu(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    Atom creator = ops.get(controller, "iCreator");
    // The strip is looked up as a child of the creator's equipment page, so the frame is tested
    // first; by the time of the release the menu may have gone to another page.
    if (ops.num(creator, "currentFrame") == 2)
        ops.call(ops.get(creator, "iSet"), "stopDrag");
    // The mouseMove listener stays on purpose of the cycle: after a press and release without
    // movement, the next move still runs iPan_setmm and arms the strip.
    ops.unlisten(ops.get(controller, "stage"), "mouseUp", controller, "setmu");
    return undefinedAtom;
}

// --- Creating apparatus

Atom iPan_pCreate(ScriptObject* receiver, Atom kind, Atom type, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    menuHapticTap(ops, "IMPACT");
    // The type is compared strictly: only a string names a row.
    const lab::CreationType* row = isText(type) ? lab::creationType(textOf(type, env)) : nullptr;
    if (!row)
        return undefinedAtom;
    if (row->pickUpSound)
        playControllerSound(ops, controller, "msdPickUp");
    // One counter names all three parts of an item: with num at 4 they are "g4", "d4" and "id4".
    // iPan_cCreateM draws on the same counter, so the names of the two do not collide.
    double n = ops.num(controller, "num");
    std::string groupName = creationCounterName(ops, "g", n);
    std::string modelName = creationCounterName(ops, "d", n);
    std::string viewName = creationCounterName(ops, "id", n);
    Atom world = controllerWorld(ops, controller);
    Atom bench = controllerBench(ops, controller);
    Atom empty = ops.str("");
    // The group must exist before the model, because the model's parent is fetched from cBox under
    // the group's name just below.
    if (row->group)
        ops.call(world, "cCreate", { ops.str(groupName), ops.str("cGroup"), empty, empty });
    Atom parent = row->group ? ops.at(ops.get(world, "cBox"), groupName) : empty;
    // A row with a fixed kind overrides the caller's; otherwise the kind argument goes to the
    // model unchanged.
    Atom modelKind = row->fixedKind ? ops.str(row->fixedKind) : kind;
    ops.call(world, "cCreate", { ops.str(modelName), ops.str(row->modelClass), parent, modelKind });
    // The view is given the model itself, fetched from cBox, so it has to be made after the model.
    ops.call(bench, "iCreate",
        { ops.str(viewName), ops.str(row->viewKind), ops.at(ops.get(world, "cBox"), modelName) });
    // The controller and the stage each report the pointer in their own coordinates; the row says
    // which of the two this type is placed by.
    Atom pointer = row->position == lab::PointerFrom::Controller ? controller : ops.get(controller, "stage");
    double x = ops.num(pointer, "mouseX");
    double y = ops.num(pointer, "mouseY");
    ops.setNum(ops.at(ops.get(bench, "iBox"), viewName), "x", x);
    ops.setNum(ops.at(ops.get(bench, "iBox"), viewName), "y", y);
    Atom view = ops.at(ops.get(bench, "iBox"), viewName);
    // The view already stands at the pointer when it is picked up here. A link is not dragged at
    // all: it is handed to the bench as iTheLink instead.
    switch (row->carry) {
    case lab::Carry::WithEvent:
        ops.call(view, "iDrag", { event });
        break;
    case lab::Carry::WithoutArgument:
        ops.call(view, "iDrag");
        break;
    case lab::Carry::Link:
        ops.set(bench, "iTheLink", view);
        break;
    }
    if (row->reported)
        ops.call(controller, "ReportDevice", { ops.get(ops.at(ops.get(bench, "iBox"), viewName), "iUID") });
    // Counted from the n read at the start, so the number used in the names and the one stored
    // here stay one apart. An unknown type returns earlier and uses up no number.
    ops.setNum(controller, "num", n + 1);
    return undefinedAtom;
}

// Each of these bodies supplies just its own name as the key to its row in the factory table;
// kind, type, marker and tutorial step all come from there. Renaming one means changing the string
// and the table together.
Atom iPan_cCreateBeaker1(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateBeaker1", e, env); }
Atom iPan_cCreateBeaker2(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateBeaker2", e, env); }
Atom iPan_cCreateAwl(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateAwl", e, env); }
Atom iPan_cCreateAwl2(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateAwl2", e, env); }
Atom iPan_cCreateGasBottle(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateGasBottle", e, env); }
Atom iPan_cCreateBoiler(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateBoiler", e, env); }
Atom iPan_cCreateBoiler2(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateBoiler2", e, env); }
Atom iPan_cCreateTT(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateTT", e, env); }
Atom iPan_cCreateWatch(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateWatch", e, env); }
Atom iPan_cCreateBowl(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateBowl", e, env); }
Atom iPan_cCreateFunnel(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateFunnel", e, env); }
Atom iPan_cCreateHeater1(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateHeater1", e, env); }
Atom iPan_cCreateHeater2(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateHeater2", e, env); }
Atom iPan_cCreateTripod(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateTripod", e, env); }
Atom iPan_cCreateSteelStand(ScriptObject* r, Atom e, MethodEnv* env) { return runStripFactory(r, "cCreateSteelStand", e, env); }

Atom iPan_cCreateTube(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    // Tubes bypass runStripFactory: no arming test, no tutorial step and no marker. The event is
    // left out of the call.
    ops.call(controller, "pCreate", { ops.str("Tube"), ops.str("cTube") });
    ops.set(controllerBench(ops, controller), "iDoLink", ops.number(1));
    return undefinedAtom;
}

// Creates the same tube as iPan_cCreateTube but leaves the bench's iDoLink untouched.
Atom iPan_cCreateTubeSuper(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.call(receiver->toAtom(), "pCreate", { ops.str("Tube"), ops.str("cTube") });
    return undefinedAtom;
}

// A vessel holding a shelf bottle's mixture, carried from the shelf: no tap, sound, report
// entry or marker.
Atom iPan_cCreateM(ScriptObject* receiver, ScriptObject* bottle, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    Atom stage = ops.get(controller, "stage");
    // The bottle's own drag ends before the vessel is made, so that the pointer does not carry
    // both at once.
    ops.call(ops.get(ops.get(controller, "iCreator"), "ele"), "stopDrag");
    ops.call(controller, "stopMove");
    ops.unlisten(stage, "mouseMove", controller, "pMove");
    ops.unlisten(stage, "mouseUp", controller, "pRel");
    // The test comes after the drag has been ended, so a null bottle raises the script's TypeError
    // with the pointer's listeners already removed and nothing created.
    if (!bottle)
        env->toplevel()->throwTypeError(kConvertNullError);
    Atom el = bottle->toAtom();
    double n = ops.num(controller, "num");
    std::string groupName = creationCounterName(ops, "g", n);
    std::string modelName = creationCounterName(ops, "d", n);
    std::string viewName = creationCounterName(ops, "id", n);
    Atom world = controllerWorld(ops, controller);
    Atom bench = controllerBench(ops, controller);
    Atom empty = ops.str("");
    ops.call(world, "cCreate", { ops.str(groupName), ops.str("cGroup"), empty, empty });
    // The vessel's kind is the iSt of the bottle, so it matches the bottle the mixture comes from.
    ops.call(world, "cCreate",
        { ops.str(modelName), ops.str("cDevice"), ops.at(ops.get(world, "cBox"), groupName), ops.get(el, "iSt") });
    ops.call(bench, "iCreate", { ops.str(viewName), ops.str("iDevice"), ops.at(ops.get(world, "cBox"), modelName) });
    Atom view = ops.at(ops.get(bench, "iBox"), viewName);
    ops.setNum(view, "x", ops.num(stage, "mouseX"));
    ops.setNum(view, "y", ops.num(stage, "mouseY"));
    ops.call(view, "iDrag");
    // The mixture's length is read anew for each portion, as the loop's test does.
    for (double i = 0; i < ops.num(ops.get(el, "mix"), "length"); ++i) {
        // Portions are reached by their index as text, so i = 0 reads the property "0", as a
        // script's own indexing would.
        Atom portion = ops.at(ops.get(el, "mix"), textOf(ops.number(i), env));
        // cCreatMatter returns a key and not the matter: the matter is then fetched from cCore
        // under that key and added to the vessel's contents.
        Atom key = ops.call(world, "cCreatMatter",
            { ops.get(portion, "cName"), ops.get(portion, "cMass"), ops.get(world, "sTemp") });
        Atom contents = ops.get(ops.get(view, "cDv"), "cMt");
        ops.call(contents, "cAddSub", { ops.at(ops.get(world, "cCore"), textOf(key, env)), ops.number(1) });
    }
    ops.setNum(controller, "num", n + 1);
    return undefinedAtom;
}

// Hides the marker of the item just taken, or with the empty name shows the last one hidden.
Atom iPan_iSet(ScriptObject* receiver, String* name, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    Atom creator = ops.get(controller, "iCreator");
    // Markers belong to the equipment page. On another page nothing is hidden and iPreSet keeps
    // its earlier value.
    if (ops.num(creator, "currentFrame") != 2)
        return undefinedAtom;
    Atom strip = ops.get(creator, "iSet");
    // A null name becomes the text "null", as in script string conversion, and is therefore
    // handled as a set name and not as a reset.
    std::string setName = name ? utf8(name, env) : "null";
    if (setName.empty()) {
        Atom last = ops.get(controller, "iPreSet");
        if (isNullOrUndefined(last))
            return undefinedAtom;
        Atom marker = menuStripMarker(ops, strip, textOf(last, env));
        if (!isNullOrUndefined(marker))
            ops.setFlag(marker, "visible", true);
        // iPreSet holds a single name and is not cleared here. After items A and B are taken, a
        // reset shows B again while A stays hidden, and a second reset shows B once more.
        return undefinedAtom;
    }
    // Recorded before the marker is looked up, so a name without a marker still replaces the last
    // one, and a reset then finds nothing to show.
    ops.set(controller, "iPreSet", ops.str(setName));
    Atom marker = menuStripMarker(ops, strip, setName);
    if (!isNullOrUndefined(marker))
        ops.setFlag(marker, "visible", false);
    ops.setNum(controller, "iSexPx", ops.num(strip, "x"));
    return undefinedAtom;
}

Atom iPan_iReset(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.call(receiver->toAtom(), "iSet", { ops.str("") });
    return undefinedAtom;
}

// --- Report entries, kind counters and the contents name

Atom iPan_ReportDevice(ScriptObject* receiver, Atom uid, MethodEnv* env)
{
    Ops ops(env);
    ops.report(controllerBench(ops, receiver->toAtom()), "ADDEQUIP", { uid });
    return undefinedAtom;
}

Atom iPan_ReportSub(ScriptObject* receiver, Atom a, Atom b, Atom c, Atom d, MethodEnv* env)
{
    Ops ops(env);
    Atom report = ops.get(controllerBench(ops, receiver->toAtom()), "myReport");
    // The action's type is read from ActionType at the call, and the four values are passed on in
    // order, unchanged.
    ops.call(report, "NewAction", { ops.get(blockClass("ActionType", env), "ADDSUB"), a, b, c, d });
    return undefinedAtom;
}

Atom iPan_iRollingAdd(ScriptObject* receiver, String* kind, MethodEnv* env)
{
    Ops ops(env);
    Atom counts = ops.get(receiver->toAtom(), "iRolling");
    std::string key = kind ? utf8(kind, env) : "null";
    Atom count = ops.at(counts, key);
    // A kind not counted yet starts at 1, so two calls for one kind leave 2. A null kind is
    // counted under "null".
    ops.setAt(counts, key,
        isNullOrUndefined(count) ? AvmCore::intToAtom(1) : ops.number(coreOf(env)->atomToNumber(count) + 1));
    return undefinedAtom;
}

Atom iPan_iRollingClear(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom counts = ops.get(receiver->toAtom(), "iRolling");
    // The counts go to 0 but their keys stay, so every kind seen so far remains listed. The next
    // iPan_iRollingAdd finds 0, which is neither null nor undefined, and makes it 1.
    for (Atom key : keysOf(atomToScriptObject(counts)))
        ops.setAt(counts, textOf(key, env), AvmCore::intToAtom(0));
    return undefinedAtom;
}

String* iPan_iGetName(ScriptObject*, ScriptObject* device, MethodEnv* env)
{
    Ops ops(env);
    // The null test comes first because the device's properties are read right after it; a script
    // caller gets a TypeError it can catch.
    if (!device)
        env->toplevel()->throwTypeError(kConvertNullError);
    // The names are gathered in the order in which cG yields the components, and lab::contentsName
    // makes one text of the whole list.
    Atom components = ops.call(ops.get(ops.get(device->toAtom(), "cDv"), "cMt"), "cG");
    std::vector<std::string> names;
    for (Atom component : bench::Each { arrayOf(components) })
        names.push_back(textOf(ops.get(component, "cName"), env));
    return coreOf(env)->atomToString(ops.str(lab::contentsName(names)));
}

} // namespace pondrak::labblock

// --- The menu's symbol

namespace pondrak::labblock {

Atom Alembra_doc_movCreator_210_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // The base class is set up first, since addFrameScript and stop are then called on the clip as
    // a finished MovieClip.
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    bench::Ops ops(env);
    Atom clip = receiver->toAtom();
    // Frame scripts are counted from 0, so index 0 belongs to frame 1.
    ops.call(clip, "addFrameScript", { ops.number(0), ops.listener(clip, "frame1") });
    // Made standing on frame 1, whose script does not run for it: it rests there from the start.
    ops.call(clip, "stop");
    return undefinedAtom;
}

// The class has no static state to set up.
Atom Alembra_doc_movCreator_210_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Holds the menu on its first frame whenever the playhead enters it, so that it does not play on
// into the equipment, shelf and tools pages.
Atom Alembra_doc_movCreator_210_frame1(ScriptObject* receiver, MethodEnv* env)
{
    bench::Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// The controller and its create menu, clips of the player library's MovieClip.
void makeCreateMenuClasses(MethodEnv* env, ScriptObject* global)
{
    // The cast is unchecked: the environment must belong to the player's core, because the
    // MovieClip class used as the base comes from its event system.
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    // The controller's class, unless the start-up's classes made it already.
    if (isNullOrUndefined(global->getSlotAtom(declaredSlot(global, "iPan", env))))
        createScriptClass(env, global, classIndex_iPan, clip);
    // There is no test of the slot here, unlike for the controller's class, so each call makes the
    // menu's class anew.
    createScriptClass(env, global, classIndex_Alembra_doc_movCreator_210, clip);
}

} // namespace pondrak::labblock
