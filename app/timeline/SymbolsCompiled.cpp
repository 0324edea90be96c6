// The compiled methods of the library's symbol classes: the frame scripts that stop a clip or
// take it away, the screens' back and share buttons, and the sounds.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/LibrarySound.h"

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/CompiledSupport.h"

namespace pondrak::playerlib {
// Supplies constructors and frame scripts for the library's symbols and registers their classes.
// Macros generate the constructors: plain symbols only run the MovieClip constructor, scripted
// ones also bind methods to frames, and labels run the iLS constructor. The player calls the bound
// methods as a clip reaches their frames, and two screens use frame 1 to connect their buttons to
// handlers. makeLibraryClasses then creates each class over MovieClip, Sound or iLS, and that base
// has to agree with the constructor generated for the class.
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;
using bench::buildWithFrameScripts;

namespace {

// Common body of the scripts that bring a clip to rest. It halts the playhead only, so the clip
// stays on its parent and visible, and a later play continues from the same frame.
Atom stopSymbol(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

// Takes the clip off its parent: without one, the null reference (TypeError 1009).
void leaveParent(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    // The parent is read at the moment of the call. Removal clears it, so calling this twice on a
    // clip that nobody has added again fails the second time.
    ops.call(ops.get(receiver->toAtom(), "parent"), "removeChild", { receiver->toAtom() });
}

// Hides the screen; the main timeline shows it again.
Atom hideScreen(ScriptObject* receiver, MethodEnv* env)
{
    // Only the flag changes: the screen stays on its parent and keeps its button listeners, so it
    // needs no new set-up when it is shown again.
    Ops(env).setFlag(receiver->toAtom(), "visible", false);
    return undefinedAtom;
}

// Connects a button, found as a property of the screen, to one of the screen's own methods by
// name. The button has to exist on the screen when this runs, and the method name has to match one
// the class declares.
void listenForClicks(const Ops& ops, Atom screen, const char* button, const char* method)
{
    ops.listen(ops.get(screen, button), "click", screen, method);
}

} // namespace

// For symbols without frame scripts: construction is just the MovieClip constructor, and nothing
// here stops or moves their timelines.
#define GLIMT_LAB_PLAIN_SYMBOL(name)                                                                                   \
    Atom name##_iinit(ScriptObject* receiver, MethodEnv* env)                                                          \
    {                                                                                                                  \
        return playerlib::glimt_display_MovieClip_iinit(receiver, env);                                                \
    }                                                                                                                  \
    Atom name##_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Each braced pair holds a frame and the name of the method to run there. The preprocessor splits
// the pairs at their inner commas, and __VA_ARGS__ puts them back together, which is why the list
// has to be variadic. The frame methods themselves are not generated and have to be written below.
#define GLIMT_LAB_SCRIPTED_SYMBOL(name, ...)                                                                           \
    Atom name##_iinit(ScriptObject* receiver, MethodEnv* env)                                                          \
    {                                                                                                                  \
        return buildWithFrameScripts(receiver, env, { __VA_ARGS__ });                                                  \
    }                                                                                                                  \
    Atom name##_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// The frame in a pair and the number in its method name are kept equal by hand; the string is what
// selects the method.
GLIMT_LAB_SCRIPTED_SYMBOL(FadeIn, { 16, "frame16" })
GLIMT_LAB_SCRIPTED_SYMBOL(btnCo2, { 1, "frame1" })
GLIMT_LAB_SCRIPTED_SYMBOL(iBroken, { 1, "frame1" })
GLIMT_LAB_SCRIPTED_SYMBOL(iFlame, { 1, "frame1" }, { 3, "frame3" })
GLIMT_LAB_SCRIPTED_SYMBOL(iFreeze, { 1, "frame1" })
GLIMT_LAB_SCRIPTED_SYMBOL(iLoading, { 45, "frame45" })
GLIMT_LAB_SCRIPTED_SYMBOL(iTip, { 1, "frame1" })
GLIMT_LAB_SCRIPTED_SYMBOL(iBottleGlow, { 1, "frame1" })
GLIMT_LAB_SCRIPTED_SYMBOL(iDeskReset, { 1, "frame1" }, { 13, "frame13" })
GLIMT_LAB_SCRIPTED_SYMBOL(ipHPanel, { 7, "frame7" }, { 20, "frame20" })
GLIMT_LAB_SCRIPTED_SYMBOL(iPT, { 1, "frame1" })
GLIMT_LAB_SCRIPTED_SYMBOL(iReporter, { 1, "frame1" })

// The veil has covered the scene's first frames: it stops and leaves.
Atom FadeIn_frame16(ScriptObject* receiver, MethodEnv* env)
{
    // Stopping comes before leaving, the reverse of iLoading. If the clip has no parent, the error
    // from leaveParent then finds it already at rest on frame 16.
    stopSymbol(receiver, env);
    leaveParent(receiver, env);
    return undefinedAtom;
}

Atom btnCo2_frame1(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }
Atom iBroken_frame1(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }
// The flame has two resting frames. Started from frame 1 it passes frame 2, which has no script,
// and halts on frame 3.
Atom iFlame_frame1(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }
Atom iFlame_frame3(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }
Atom iFreeze_frame1(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }
Atom iTip_frame1(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }
Atom iBottleGlow_frame1(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }
// Together with frame 13 this makes a single run per start: the clip waits here, plays to 13 and
// is sent back to 1.
Atom iDeskReset_frame1(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }
Atom iDeskReset_frame13(ScriptObject* receiver, MethodEnv* env)
{
    // Rewinds and halts in one call, so the clip is ready for its next run from the beginning.
    Ops(env).gotoAndStop(receiver->toAtom(), numberAtom(env, 1));
    return undefinedAtom;
}
// Frame 1 has no script, so the panel first plays from 1 to 7 and rests; started again, it plays
// from there to 20 and rests once more.
Atom ipHPanel_frame7(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }
Atom ipHPanel_frame20(ScriptObject* receiver, MethodEnv* env) { return stopSymbol(receiver, env); }

// The spinner leaves first and then stops: without a parent it goes on turning.
Atom iLoading_frame45(ScriptObject* receiver, MethodEnv* env)
{
    // An error raised here skips the stop below, so a spinner without a parent keeps playing and
    // tries again the next time it reaches this frame.
    leaveParent(receiver, env);
    return stopSymbol(receiver, env);
}

Atom iPT_frame1(ScriptObject* receiver, MethodEnv* env)
{
    // The back button is connected when frame 1 runs, not in the constructor. This script does not
    // stop the clip.
    listenForClicks(Ops(env), receiver->toAtom(), "btnBack", "bk");
    return undefinedAtom;
}

// The click event passed as the second argument is ignored; the receiver is the screen itself, not
// the button.
Atom iPT_bk(ScriptObject* receiver, Atom, MethodEnv* env) { return hideScreen(receiver, env); }

Atom iReporter_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    // Both buttons report to methods of this screen: btnBack hides it through the same helper as
    // iPT, and btnShare opens the pane.
    listenForClicks(ops, receiver->toAtom(), "btnBack", "bk");
    listenForClicks(ops, receiver->toAtom(), "btnShare", "share");
    return undefinedAtom;
}

Atom iReporter_bk(ScriptObject* receiver, Atom, MethodEnv* env) { return hideScreen(receiver, env); }

// Each share fades the pane in anew over ten frames; an earlier fade is left to run.
Atom iReporter_share(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom pane = ops.get(receiver->toAtom(), "SharePane");
    // Made visible before the fade is built, since a change of alpha alone would not show a hidden
    // pane.
    ops.setFlag(pane, "visible", true);
    // easeNone is the linear easing, so alpha rises by the same amount at each step.
    Atom easing = ops.get(definitionOf("gt.transitions.easing.None", env), "easeNone");
    // Alpha runs from 0 to 1 over a duration of 10, and the final false makes that duration count
    // frames, not seconds: after 5 frames the pane is at 0.5. Starting from 0 makes a repeated
    // share fade in from nothing even when the pane was already opaque.
    Atom tween = ops.makeDefinition("gt.transitions.Tween",
        { pane, ops.str("alpha"), easing, ops.number(0), ops.number(1), ops.number(10), boolAtom(false) });
    // The screen holds the reference to the newest tween, so the fade does not depend on a local
    // variable that ends with this call. The next share replaces it.
    ops.field(receiver->toAtom(), "t", tween);
    return undefinedAtom;
}

// LSControl1 and LSbtnDone are plain clips in spite of their prefix: they do not run the iLS
// constructor and are registered over MovieClip, unlike LSControl2 to LSControl6.
GLIMT_LAB_PLAIN_SYMBOL(MaskCorner)
GLIMT_LAB_PLAIN_SYMBOL(dHeart)
GLIMT_LAB_PLAIN_SYMBOL(iChemical)
GLIMT_LAB_PLAIN_SYMBOL(iDTMeter)
GLIMT_LAB_PLAIN_SYMBOL(iDragBalloon)
GLIMT_LAB_PLAIN_SYMBOL(iDragLid)
GLIMT_LAB_PLAIN_SYMBOL(iDragTube)
GLIMT_LAB_PLAIN_SYMBOL(iFireInd)
GLIMT_LAB_PLAIN_SYMBOL(iGlassRod)
GLIMT_LAB_PLAIN_SYMBOL(iLogo)
GLIMT_LAB_PLAIN_SYMBOL(iPullDesk)
GLIMT_LAB_PLAIN_SYMBOL(iSolid)
GLIMT_LAB_PLAIN_SYMBOL(iSteelRingMode)
GLIMT_LAB_PLAIN_SYMBOL(movFml)
GLIMT_LAB_PLAIN_SYMBOL(sb_C6H6)
GLIMT_LAB_PLAIN_SYMBOL(LSControl1)
GLIMT_LAB_PLAIN_SYMBOL(LSbtnDone)
GLIMT_LAB_PLAIN_SYMBOL(components_xTextField)

GLIMT_LAB_SOUND(mBoil1)
GLIMT_LAB_SOUND(mBoil2)
GLIMT_LAB_SOUND(mNote)
GLIMT_LAB_SOUND(mPickUp)
GLIMT_LAB_SOUND(mPickUp2)
GLIMT_LAB_SOUND(mPickUpLiquid)
GLIMT_LAB_SOUND(mPickUpSolid)
GLIMT_LAB_SOUND(Au_Wrong)
GLIMT_LAB_SOUND(mDevice)

// The localised labels: the base chooses the frame of the language.
#define GLIMT_LAB_LABEL(name)                                                                                          \
    Atom name##_iinit(ScriptObject* receiver, MethodEnv* env) { return iLS_iinit(receiver, env); }                    \
    Atom name##_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

GLIMT_LAB_LABEL(LSAbout)
GLIMT_LAB_LABEL(LSChemical)
GLIMT_LAB_LABEL(LSChemical2)
GLIMT_LAB_LABEL(LSChemical3)
GLIMT_LAB_LABEL(LSChemical4)
GLIMT_LAB_LABEL(LSChemical5)
GLIMT_LAB_LABEL(LSClear)
GLIMT_LAB_LABEL(LSControl2)
GLIMT_LAB_LABEL(LSControl3)
GLIMT_LAB_LABEL(LSControl4)
GLIMT_LAB_LABEL(LSControl5)
GLIMT_LAB_LABEL(LSControl6)
GLIMT_LAB_LABEL(LSGas)
GLIMT_LAB_LABEL(LSKidMode)
GLIMT_LAB_LABEL(LSLabel)
GLIMT_LAB_LABEL(LSLabel2)
GLIMT_LAB_LABEL(LSMenuSetting)
GLIMT_LAB_LABEL(LSNote)
GLIMT_LAB_LABEL(LSNote2)
GLIMT_LAB_LABEL(LSNote5)
GLIMT_LAB_LABEL(LSReport)
GLIMT_LAB_LABEL(LSReportMenu)
GLIMT_LAB_LABEL(LSReset)
GLIMT_LAB_LABEL(LSSpeed)
GLIMT_LAB_LABEL(LSTemperature)
GLIMT_LAB_LABEL(LSTool)
GLIMT_LAB_LABEL(LSiWelcome)

#undef GLIMT_LAB_PLAIN_SYMBOL
#undef GLIMT_LAB_SCRIPTED_SYMBOL
#undef GLIMT_LAB_LABEL

// The library's symbol classes over MovieClip, its sounds over Sound and its labels over iLS.
void makeLibraryClasses(MethodEnv* env, ScriptObject* global)
{
    // The cast is unchecked, so env has to come from a player core; its event system supplies the
    // closures of the base classes.
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    api::display::EventSystem& events = core->events();
    ClassClosure* clip = events.apiClass(api::display::ApiClass::MovieClip);
    // Holds both the scripted and the plain symbols, as both kinds run the MovieClip constructor.
    // A new symbol needs its macro line above and its index here.
    for (uint32_t index : { classIndex_FadeIn, classIndex_btnCo2, classIndex_iBroken, classIndex_iFlame,
             classIndex_iFreeze, classIndex_iLoading, classIndex_iTip, classIndex_iBottleGlow, classIndex_iDeskReset, classIndex_ipHPanel, classIndex_iPT,
             classIndex_iReporter, classIndex_MaskCorner, classIndex_dHeart, classIndex_iChemical,
             classIndex_iDTMeter, classIndex_iDragBalloon, classIndex_iDragLid, classIndex_iDragTube,
             classIndex_iFireInd, classIndex_iGlassRod, classIndex_iLogo, classIndex_iPullDesk, classIndex_iSolid,
             classIndex_iSteelRingMode, classIndex_movFml, classIndex_sb_C6H6, classIndex_LSControl1,
             classIndex_LSbtnDone, classIndex_components_xTextField })
        createScriptClass(env, global, index, clip);
    // The sounds need their own base and so their own loop; a sound's index placed in the list
    // above would give it MovieClip as its base.
    ClassClosure* sound = events.apiClass(api::display::ApiClass::Sound);
    for (uint32_t index : { classIndex_mBoil1, classIndex_mBoil2, classIndex_mNote, classIndex_mPickUp,
             classIndex_mPickUp2, classIndex_mPickUpLiquid, classIndex_mPickUpSolid, classIndex_Au_Wrong,
             classIndex_mDevice })
        createScriptClass(env, global, index, sound);
    // The labels stand on the localised-label class, made with the layers' widgets before.
    auto* label = static_cast<ClassClosure*>(atomToScriptObject(blockClass("iLS", env)));
    // These constructors call iLS_iinit, so their classes have to be created over iLS and not
    // directly over MovieClip. Because the base is looked up by name just above, this loop can
    // only run once iLS has been created.
    for (uint32_t index : { classIndex_LSAbout, classIndex_LSChemical, classIndex_LSChemical2, classIndex_LSChemical3, classIndex_LSChemical4, classIndex_LSChemical5, classIndex_LSClear, classIndex_LSControl2, classIndex_LSControl3, classIndex_LSControl4, classIndex_LSControl5, classIndex_LSControl6, classIndex_LSGas, classIndex_LSKidMode, classIndex_LSLabel, classIndex_LSLabel2, classIndex_LSMenuSetting, classIndex_LSNote, classIndex_LSNote2, classIndex_LSNote5, classIndex_LSReport, classIndex_LSReportMenu, classIndex_LSReset, classIndex_LSSpeed, classIndex_LSTemperature, classIndex_LSTool, classIndex_LSiWelcome })
        createScriptClass(env, global, index, label);
}

} // namespace pondrak::labblock
