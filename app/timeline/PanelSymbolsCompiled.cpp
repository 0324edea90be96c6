// The remaining timeline symbols and the panel and part symbols: frame scripts that stop a clip
// on its resting frames, the arrow's and the powder's loops, the first-launch hint and the desk's
// colour chooser layout.

#include "app/Interface/BenchSupport.h"

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/CompiledSupport.h"


namespace pondrak::playerlib {
// Gives a set of timeline clips their behaviour by attaching methods to chosen frames while a clip
// is being constructed; the player calls a method when the clip stands on its frame. Most of the
// classes come from one macro and share one kind of script, which stops the clip. Four others have
// scripts of their own, for a loop, a single run, a conditional hint and a layout.
// makePanelSymbolClasses creates them all over MovieClip, which therefore has to exist first. No
// state is held in C++: the scripts read and write properties of the script objects.
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::buildWithFrameScripts;
using bench::Ops;

namespace {

// Name under which the welcome store is saved on the device. StartHere_199 finds its pass through
// this exact string, so a changed name would open a different store, without the pass, and the
// hint would show again.
constexpr const char* kPanelWelcomeStore = "AlembraWelcome3";

// The same script, frameStop, on each resting frame, each under its frame's index from 0; the
// clip standing on one of them stops at once as well (the player runs a frame's script at its
// next pass only while the clip is still on that frame).
Atom buildRestingPanel(ScriptObject* receiver, MethodEnv* env, std::initializer_list<int> frames)
{
    // The MovieClip constructor runs first because currentFrame, addFrameScript and stop are all
    // used on the finished clip below.
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    Atom clip = receiver->toAtom();
    // One function value serves all the frames. It is looked up by name, so the class needs a
    // method called exactly frameStop, which the macro below supplies.
    Atom stop = ops.listener(clip, "frameStop");
    // currentFrame counts from 1, as the frame lists do, so the two are compared without an
    // offset.
    double current = ops.num(clip, "currentFrame");
    bool resting = false;
    for (int frame : frames) {
        // addFrameScript counts from 0: the list 1, 16, 34, 51 is registered as 0, 15, 33, 50.
        ops.call(clip, "addFrameScript", { ops.number(frame - 1), stop });
        // Once true it stays true for the rest of the loop. A clip built on frame 1 rests with the
        // list 1, 6 but not with the list 25, and then runs on until frame 25.
        resting = resting || frame == current;
    }
    // Done after the loop, so the scripts of all the frames are in place before the clip halts,
    // and stop is called once at most.
    if (resting)
        ops.call(clip, "stop");
    return undefinedAtom;
}

// Shared by the generated frameStop methods and by the hand-written frames that only rest. It
// halts the playhead and nothing else: the clip stays on display and can be played again from
// where it stands.
Atom stopPanel(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// Calls the named method on the Window class itself, not on an instance, and converts the answer
// to a double. The class is looked up afresh at each call. An undefined answer becomes NaN here
// and would carry on into the layout sums.
double panelWindowMetric(const Ops& ops, const char* metric, double argument)
{
    return coreOf(ops.env)->atomToNumber(ops.call(blockClass("Window", ops.env), metric, { ops.number(argument) }));
}

} // namespace

// Generates the three functions of a resting symbol: an empty class initialiser, the constructor
// with its frame list, and frameStop. The name is pasted into the function names and has to be
// spelled as in the class index, so a new symbol needs a line here and an entry in
// makePanelSymbolClasses.
#define GLIMT_LAB_RESTING_PANEL(name, ...)                                                                             \
    Atom Alembra_doc_##name##_cinit(ClassClosure*, MethodEnv*)                                                         \
    {                                                                                                                  \
        return undefinedAtom;                                                                                          \
    }                                                                                                                  \
    Atom Alembra_doc_##name##_iinit(ScriptObject* receiver, MethodEnv* env)                                            \
    {                                                                                                                  \
        return buildRestingPanel(receiver, env, { __VA_ARGS__ });                                                      \
    }                                                                                                                  \
    Atom Alembra_doc_##name##_frameStop(ScriptObject* receiver, MethodEnv* env)                                        \
    {                                                                                                                  \
        return stopPanel(receiver, env);                                                                               \
    }

// Frames are listed as the timeline numbers them, from 1. Symbols that list 1 begin at rest; those
// that do not, such as Logo_1 with 107 or movTubeDes_347 with 13 and 26, run from frame 1 to their
// first listed frame.
GLIMT_LAB_RESTING_PANEL(Active_152, 1, 16, 34, 51)
GLIMT_LAB_RESTING_PANEL(AlphaObj_36, 1)
GLIMT_LAB_RESTING_PANEL(AmsSnap_11, 1, 7)
GLIMT_LAB_RESTING_PANEL(BoardAmount_7, 1, 6)
GLIMT_LAB_RESTING_PANEL(Bubble_327, 1)
GLIMT_LAB_RESTING_PANEL(CheckBoxBall_271, 1)
GLIMT_LAB_RESTING_PANEL(DownEquip_212, 1)
GLIMT_LAB_RESTING_PANEL(DropperActionBall_141, 1, 17)
GLIMT_LAB_RESTING_PANEL(DropperBall_140, 1)
GLIMT_LAB_RESTING_PANEL(EleSub_91, 1, 21)
GLIMT_LAB_RESTING_PANEL(Fire_185, 25)
GLIMT_LAB_RESTING_PANEL(Fluid_133, 1)
GLIMT_LAB_RESTING_PANEL(IconLabel_205, 1)
GLIMT_LAB_RESTING_PANEL(Lables_101, 4)
GLIMT_LAB_RESTING_PANEL(LiquidPtnEle_126, 1)
GLIMT_LAB_RESTING_PANEL(LiquidPtn_324, 1)
GLIMT_LAB_RESTING_PANEL(Logo_1, 107)
GLIMT_LAB_RESTING_PANEL(MenuBoard_267, 1, 5)
GLIMT_LAB_RESTING_PANEL(PrecipitationAll_330, 1)
GLIMT_LAB_RESTING_PANEL(Precipitation_331, 7)
GLIMT_LAB_RESTING_PANEL(ResetAnm_27, 1)
GLIMT_LAB_RESTING_PANEL(Sol_PEle_147, 1)
GLIMT_LAB_RESTING_PANEL(Sol_P_32, 1)
GLIMT_LAB_RESTING_PANEL(StBar_234, 1)
GLIMT_LAB_RESTING_PANEL(SurfaceSolid_320, 1)
GLIMT_LAB_RESTING_PANEL(TempBoard_55, 1)
GLIMT_LAB_RESTING_PANEL(Tripod_340, 1)
GLIMT_LAB_RESTING_PANEL(addEquip_261, 1)
GLIMT_LAB_RESTING_PANEL(bac3_97, 1)
GLIMT_LAB_RESTING_PANEL(bottleReagent_161, 1)
GLIMT_LAB_RESTING_PANEL(btnStar_255, 1)
GLIMT_LAB_RESTING_PANEL(iColorPan_125, 1)
GLIMT_LAB_RESTING_PANEL(iHitObj2_37, 1)
GLIMT_LAB_RESTING_PANEL(iLidUp_75, 1)
GLIMT_LAB_RESTING_PANEL(iSaver_123, 1)
GLIMT_LAB_RESTING_PANEL(iSelectorCo2_281, 1)
GLIMT_LAB_RESTING_PANEL(iSelectorCo_283, 1)
GLIMT_LAB_RESTING_PANEL(iSelectorLabel_287, 1)
GLIMT_LAB_RESTING_PANEL(movBoardNote_248, 1)
GLIMT_LAB_RESTING_PANEL(movLeakObj_85, 1)
GLIMT_LAB_RESTING_PANEL(movLeak_40, 1)
GLIMT_LAB_RESTING_PANEL(movLit_50, 1)
GLIMT_LAB_RESTING_PANEL(movSub_263, 1)
GLIMT_LAB_RESTING_PANEL(movTool_262, 1)
GLIMT_LAB_RESTING_PANEL(movTubeDes_347, 13, 26)
GLIMT_LAB_RESTING_PANEL(txtGroup_8, 1, 5)
GLIMT_LAB_RESTING_PANEL(yp_39, 14)
GLIMT_LAB_RESTING_PANEL(元素底板_124, 1)

#undef GLIMT_LAB_RESTING_PANEL

// --- The arrow hint: started by its owner, it repeats frames 2 to 30 until stopped.

Atom Alembra_doc_ArrowNotice_172_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom Alembra_doc_ArrowNotice_172_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // The scripts are named by strings, which have to match the frame1 and frame30 methods below.
    return buildWithFrameScripts(receiver, env, { { 1, "frame1" }, { 30, "frame30" } });
}

Atom Alembra_doc_ArrowNotice_172_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return stopPanel(receiver, env);
}

Atom Alembra_doc_ArrowNotice_172_frame30(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    // The jump goes to 2 and not to 1, because the script on frame 1 would stop the clip after a
    // single round. One round is thus 29 frames long.
    ops.call(receiver->toAtom(), "gotoAndPlay", { ops.number(2) });
    return undefinedAtom;
}

// --- The powder puff: one run to frame 10 per start, then back to rest.

Atom Alembra_doc_Powder_88_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom Alembra_doc_Powder_88_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return buildWithFrameScripts(receiver, env, { { 1, "frame1" }, { 10, "frame10" } });
}

Atom Alembra_doc_Powder_88_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return stopPanel(receiver, env);
}

Atom Alembra_doc_Powder_88_frame10(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    // Rewinding and halting in one call leaves the clip on frame 1, so the next start gives the
    // full run again.
    ops.gotoAndStop(receiver->toAtom(), ops.number(1));
    return undefinedAtom;
}

// --- The first-launch hint.

Atom Alembra_doc_StartHere_199_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom Alembra_doc_StartHere_199_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // The script on frame 1 does not stop the clip, so the hint plays on from there and comes to
    // rest on frame 36.
    return buildWithFrameScripts(receiver, env, { { 1, "frame1" }, { 36, "frame36" } });
}

// Shown only while the welcome store has no pass (absent or null); an interface scaled up for a
// larger screen has it 40 further left. Otherwise it stays as placed.
Atom Alembra_doc_StartHere_199_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    // getLocal opens the store or creates an empty one, so on a first launch data exists and
    // merely has no pass.
    Atom store = ops.call(definitionOf("glimt.net.SharedObject", env), "getLocal", { ops.str(kPanelWelcomeStore) });
    ops.set(self, "wso", store);
    // A pass of false, 0 or an empty string counts as present. The flag is only ever set to true
    // here; when a pass exists, visible keeps whatever value it already had.
    if (isNullOrUndefined(ops.get(ops.get(store, "data"), "pass")))
        ops.setFlag(self, "visible", true);
    // Any result other than exactly 1 moves the hint, NaN included. The shift is relative to the
    // current position: x of 300 becomes 260, and another run of this script would take a further
    // 40.
    if (coreOf(env)->atomToNumber(ops.call(blockClass("Window", env), "getRes")) != 1)
        ops.setNum(self, "x", ops.num(self, "x") - 40);
    return undefinedAtom;
}

Atom Alembra_doc_StartHere_199_frame36(ScriptObject* receiver, MethodEnv* env)
{
    return stopPanel(receiver, env);
}

// --- The desk: its colour chooser is as high as the stage and 3.2 stage widths wide, in four
// pages with the first shown.

Atom Alembra_doc_iDesk_26_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom Alembra_doc_iDesk_26_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return buildWithFrameScripts(receiver, env, { { 1, "frame1" } });
}

Atom Alembra_doc_iDesk_26_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom chooser = ops.get(receiver->toAtom(), "deskColor");
    double stageWidth = panelWindowMetric(ops, "getWidth", 100);
    // A stage width of 1000 gives the chooser a width of 3200.
    ops.setNum(chooser, "width", stageWidth * 3.2);
    Atom trace = definitionOf("trace", env);
    // The first slot is the receiver, which trace does not need; the count of 1 passed to call
    // covers only the argument after it.
    Atom argv[] = { undefinedAtom, ops.number(stageWidth) };
    atomToScriptObject(trace)->call(1, argv);
    double margin = panelWindowMetric(ops, "getWidth", 0);
    // The width is read back from the chooser instead of being computed again, so setDiv gets the
    // value the clip really holds after the assignment above.
    ops.call(chooser, "setDiv",
        { ops.number(panelWindowMetric(ops, "getHeight", 100)), ops.get(chooser, "width"), ops.number(margin),
            ops.number(margin), ops.number(0), ops.number(0) });
    // init follows setDiv so that it runs with the dimensions already given, and the page is
    // chosen last.
    ops.call(chooser, "init");
    ops.call(chooser, "setPage", { ops.number(4), ops.number(0) });
    return undefinedAtom;
}

// The panel and part symbols' classes, over the player library's MovieClip.
void makePanelSymbolClasses(MethodEnv* env, ScriptObject* global)
{
    // The cast is unchecked: env has to belong to a player core, since events() exists on that
    // type.
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    // None of these classes is the base of another, so their order in the list does not matter;
    // each one needs only the MovieClip closure fetched above.
    for (uint32_t index : { classIndex_Alembra_doc_Active_152, classIndex_Alembra_doc_AlphaObj_36,
             classIndex_Alembra_doc_AmsSnap_11, classIndex_Alembra_doc_BoardAmount_7, classIndex_Alembra_doc_Bubble_327,
             classIndex_Alembra_doc_CheckBoxBall_271, classIndex_Alembra_doc_DownEquip_212,
             classIndex_Alembra_doc_DropperActionBall_141, classIndex_Alembra_doc_DropperBall_140,
             classIndex_Alembra_doc_EleSub_91, classIndex_Alembra_doc_Fire_185, classIndex_Alembra_doc_Fluid_133,
             classIndex_Alembra_doc_IconLabel_205, classIndex_Alembra_doc_Lables_101,
             classIndex_Alembra_doc_LiquidPtnEle_126, classIndex_Alembra_doc_LiquidPtn_324,
             classIndex_Alembra_doc_Logo_1, classIndex_Alembra_doc_MenuBoard_267,
             classIndex_Alembra_doc_PrecipitationAll_330, classIndex_Alembra_doc_Precipitation_331,
             classIndex_Alembra_doc_ResetAnm_27, classIndex_Alembra_doc_Sol_PEle_147, classIndex_Alembra_doc_Sol_P_32,
             classIndex_Alembra_doc_StBar_234, classIndex_Alembra_doc_SurfaceSolid_320,
             classIndex_Alembra_doc_TempBoard_55, classIndex_Alembra_doc_Tripod_340,
             classIndex_Alembra_doc_addEquip_261, classIndex_Alembra_doc_bac3_97,
             classIndex_Alembra_doc_bottleReagent_161, classIndex_Alembra_doc_btnStar_255,
             classIndex_Alembra_doc_iColorPan_125, classIndex_Alembra_doc_iHitObj2_37, classIndex_Alembra_doc_iLidUp_75,
             classIndex_Alembra_doc_iSaver_123, classIndex_Alembra_doc_iSelectorCo2_281,
             classIndex_Alembra_doc_iSelectorCo_283, classIndex_Alembra_doc_iSelectorLabel_287,
             classIndex_Alembra_doc_movBoardNote_248, classIndex_Alembra_doc_movLeakObj_85,
             classIndex_Alembra_doc_movLeak_40, classIndex_Alembra_doc_movLit_50, classIndex_Alembra_doc_movSub_263,
             classIndex_Alembra_doc_movTool_262, classIndex_Alembra_doc_movTubeDes_347,
             classIndex_Alembra_doc_txtGroup_8, classIndex_Alembra_doc_yp_39, classIndex_Alembra_doc_ArrowNotice_172,
             classIndex_Alembra_doc_Powder_88, classIndex_Alembra_doc_StartHere_199, classIndex_Alembra_doc_iDesk_26,
             classIndex_Alembra_doc_元素底板_124 })
        createScriptClass(env, global, index, clip);
}

} // namespace pondrak::labblock
