// The compiled methods of the main movie's document (Alembra_doc.MainTimeline) and its
// sound-effect player (Alembra_doc.Sounder_3): the stage set up on the first frame, the
// laboratory built and started on the last, the per-frame step of the bench and the world model.

#include "app/Interface/BenchSupport.h"

#include "api/display/EventSystem.h"
#include "app/Interface/model/LabMenu.h"
#include "player/script/PlayerAvmCore.h"

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;
using bench::registerTimelineScripts;
using bench::TimelineScript;

namespace {

constexpr const char* kWelcomeStore = "AlembraWelcome3";
constexpr double kWelcomeX = 512, kWelcomeY = 384;

// Adds a display object as the document's child under the name the other classes look it up
// by on the display list's root.
void addSceneChild(const Ops& ops, Atom parent, Atom child, const char* name)
{
    ops.setText(child, "name", name);
    ops.call(parent, "addChild", { child });
}

double sceneInterfaceScale(const Ops& ops)
{
    return coreOf(ops.env)->atomToNumber(ops.call(blockClass("Window", ops.env), "getRes"));
}

// A clip is made standing on frame 1, whose script does not run for it once added: one that
// rests there stops as its frame script would.
void restingFromTheStart(const Ops& ops, Atom clip, std::initializer_list<TimelineScript> scripts)
{
    registerTimelineScripts(ops, clip, scripts);
    ops.call(clip, "stop");
}

Atom restOnFrame(ScriptObject* clip, MethodEnv* env)
{
    Ops(env).call(clip->toAtom(), "stop");
    return undefinedAtom;
}

Atom backToRest(ScriptObject* clip, MethodEnv* env)
{
    Ops(env).gotoAndStop(clip->toAtom(), numberAtom(env, 1));
    return undefinedAtom;
}

} // namespace

// --- The document

Atom Alembra_doc_MainTimeline_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_MainTimeline_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    Atom self = receiver->toAtom();
    registerTimelineScripts(ops, self, { { 1, "frame1" }, { 115, "frame115" } });
    return undefinedAtom;
}

// Only the two landscape orientations are accepted.
Atom Alembra_doc_MainTimeline_orientationChangeListener(ScriptObject*, ScriptObject* changing, MethodEnv* env)
{
    Ops ops(env);
    Atom event = changing ? changing->toAtom() : nullObjectAtom;
    std::string after = ops.text(event, "afterOrientation");
    if (after != "rotatedLeft" && after != "rotatedRight")
        ops.call(event, "preventDefault");
    return undefinedAtom;
}

Atom Alembra_doc_MainTimeline_Report(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom reporter = ops.get(receiver->toAtom(), "myReporter");
    ops.setFlag(reporter, "visible", true);
    Atom report = ops.get(ops.get(receiver->toAtom(), "myLab"), "myReport");
    ops.set(ops.get(reporter, "MainTxt"), "htmlText", ops.call(report, "DoReport"));
    ops.set(ops.get(reporter, "datetxt"), "text", ops.get(report, "ddate"));
    return undefinedAtom;
}

Atom Alembra_doc_MainTimeline_PT(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.setFlag(ops.get(receiver->toAtom(), "myPT"), "visible", true);
    return undefinedAtom;
}

// The only driver of the simulation: one step of the bench, then one of the world model.
Atom Alembra_doc_MainTimeline_frameHandler(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (!ops.flag(self, "Life"))
        return undefinedAtom;
    ops.call(ops.get(self, "myLab"), "iProg");
    ops.call(ops.get(self, "myDomain"), "cExist");
    return undefinedAtom;
}

// The stage: the interface language, the screen metrics, the scaling of larger screens and
// the refusal of portrait orientations.
Atom Alembra_doc_MainTimeline_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.set(self, "lc", ops.make("iLoc"));
    Atom stage = ops.stageOf(self);
    Atom window = blockClass("Window", env);
    ops.call(window, "init", { stage });
    if (sceneInterfaceScale(ops) != 1) {
        ops.setText(stage, "scaleMode", "showAll");
        ops.setText(stage, "align", "T");
    }
    ops.call(window, "report");
    ops.listen(stage, "orientationChanging", self, "orientationChangeListener");
    return undefinedAtom;
}

// The laboratory, built once: nothing here is removed or made again for the rest of the run.
// No step checks what the one before made: a missing object stops the script at its first use.
Atom Alembra_doc_MainTimeline_frame115(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    ops.setFlag(self, "Life", true);
    ops.set(self, "myDebug", bench::makeWhenBuilt(ops, "iDebug"));
    Atom domain = ops.make("cDomain", { self, ops.number(0) });
    ops.set(self, "myDomain", domain);
    Atom lab = ops.make("iLab", { domain });
    ops.set(self, "myLab", lab);
    ops.set(self, "myDb", ops.make("cDb", { domain }));
    Atom reporter = bench::makeWhenBuilt(ops, "iReporter");
    ops.set(self, "myReporter", reporter);
    ops.setFlag(reporter, "visible", false);
    Atom periodicTable = bench::makeWhenBuilt(ops, "iPT");
    ops.set(self, "myPT", periodicTable);
    ops.setFlag(periodicTable, "visible", false);
    Atom controller = bench::makeWhenBuilt(ops, "iPan", { self });
    ops.set(self, "pPan", controller);
    ops.call(ops.get(domain, "cCL"), "cLoad");
    Atom store = ops.call(definitionOf("glimt.net.SharedObject", env), "getLocal", { ops.str(kWelcomeStore) });
    ops.set(self, "wso", store);

    addSceneChild(ops, self, lab, "myLab");
    addSceneChild(ops, self, controller, "pPan");
    ops.call(self, "addChild", { reporter });
    ops.call(self, "addChild", { periodicTable });
    if (sceneInterfaceScale(ops) == 1)
        ops.call(self, "addChild", { bench::makeWhenBuilt(ops, "MaskCorner") });
    ops.call(self, "addChild", { bench::makeWhenBuilt(ops, "FadeIn") });

    Atom welcome = ops.make("iWelcome");
    ops.set(self, "iWc", welcome);
    ops.setNum(welcome, "x", kWelcomeX);
    ops.setNum(welcome, "y", kWelcomeY);
    // Only an absent (or null) key shows the welcome: 0, false or "" stored count as passed.
    Atom data = ops.get(store, "data");
    if (isNullOrUndefined(ops.get(data, "pass"))) {
        addSceneChild(ops, self, welcome, "iWc");
        ops.set(data, "pass", ops.number(1));
        ops.call(store, "flush", { ops.number(0) });
    } else {
        ops.call(ops.controller(self), "iStart");
    }

    for (const char* step : { "d_loadConfig", "d_loadAtm", "pCreateDropper" })
        ops.call(controller, step);
    ops.set(self, "myAch", ops.make("iAch", { controller }));
    ops.call(ops.get(lab, "myReport"), "load");
    ops.listen(self, "enterFrame", self, "frameHandler");
    ops.call(ops.get(controller, "iZm"), "initZoom");
    return undefinedAtom;
}

// --- The sound-effect player

Atom Alembra_doc_Sounder_3_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Each labelled frame (2, 4, 6, 8, 10) sounds once; the frame after it sends the clip to rest.
Atom Alembra_doc_Sounder_3_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    Atom self = receiver->toAtom();
    restingFromTheStart(ops, self,
        { { 1, "frame1" }, { 3, "frameRest" }, { 5, "frameRest" }, { 7, "frameRest" }, { 9, "frameRest" },
            { 11, "frameRest" } });
    return undefinedAtom;
}

Atom Alembra_doc_Sounder_3_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return restOnFrame(receiver, env);
}

Atom Alembra_doc_Sounder_3_frameRest(ScriptObject* receiver, MethodEnv* env)
{
    return backToRest(receiver, env);
}

// --- The controller's placed children

Atom Alembra_doc_iconSet_260_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_iconSet_260_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    restingFromTheStart(Ops(env), receiver->toAtom(), { { 1, "frameStop" }, { 14, "frameStop" }, { 20, "frameStop" } });
    return undefinedAtom;
}

Atom Alembra_doc_iconSet_260_frameStop(ScriptObject* receiver, MethodEnv* env)
{
    return restOnFrame(receiver, env);
}

Atom Alembra_doc_iBlack_208_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_iBlack_208_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    restingFromTheStart(Ops(env), receiver->toAtom(), { { 1, "frame1" }, { 9, "frame9" }, { 16, "frame16" } });
    return undefinedAtom;
}

Atom Alembra_doc_iBlack_208_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return restOnFrame(receiver, env);
}

// The tip shows only over an empty bench: any count that is not above 0 counts as empty.
Atom Alembra_doc_iBlack_208_frame9(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    double devices = ops.num(ops.get(ops.get(self, "root"), "myLab"), "iDvNum");
    ops.setFlag(ops.get(self, "iTip"), "visible", !(devices > 0));
    return undefinedAtom;
}

Atom Alembra_doc_iBlack_208_frame16(ScriptObject* receiver, MethodEnv* env)
{
    return backToRest(receiver, env);
}

Atom Alembra_doc_iMenu_265_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_iMenu_265_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    restingFromTheStart(Ops(env), receiver->toAtom(),
        { { 1, "frame1" }, { 2, "frame2" }, { 3, "frame3" }, { 4, "frame4" }, { 7, "frame7" } });
    return undefinedAtom;
}

Atom Alembra_doc_iMenu_265_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return restOnFrame(receiver, env);
}

// The settings page stays where the controller sent it.
Atom Alembra_doc_iMenu_265_frame2(ScriptObject* receiver, MethodEnv* env)
{
    return restOnFrame(receiver, env);
}

namespace {

// The menu reaches the controller as the document's pPan: off the document this is the null
// reference, or undefined on a root without one, and the handler ends there.
Atom menuController(const Ops& ops, Atom menu)
{
    return ops.get(ops.get(menu, "root"), "pPan");
}

} // namespace

// The label-kind page: its mark on the kind the labels show, and its buttons bound each time the
// page is entered (binding twice has no effect).
Atom Alembra_doc_iMenu_265_frame3(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double kind = ops.num(menuController(ops, self), "LabelType");
    ops.gotoAndStop(ops.get(self, "Sel"), ops.number(kind + 1));
    for (const lab::labmenu::LabelKindButton& button : lab::labmenu::labelKindButtons())
        ops.listen(ops.get(self, button.name.data()), "mouseDown", self, "pickLabel");
    return undefinedAtom;
}

// The reset page.
Atom Alembra_doc_iMenu_265_frame4(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.listen(ops.get(self, "btnReset"), "click", self, "iReset");
    return undefinedAtom;
}

// The atmosphere page: its list shows each gas with its percentage.
Atom Alembra_doc_iMenu_265_frame7(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ArrayObject* columns = newArray(env);
    push(columns, ops.str("Gas"));
    push(columns, ops.str("Percentage"));
    ops.set(ops.get(receiver->toAtom(), "sAtm"), "columns", columns->toAtom());
    return undefinedAtom;
}

Atom Alembra_doc_iMenu_265_pickLabel(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    std::string name = ops.text(ops.get(event, "currentTarget"), "name");
    if (std::optional<int> kind = lab::labmenu::labelKindOfButton(name))
        Alembra_doc_iMenu_265_SetLabel(receiver, *kind, env);
    return undefinedAtom;
}

// The kind chosen is stored at once, and the page's mark and the corner badge follow it.
Atom Alembra_doc_iMenu_265_SetLabel(ScriptObject* receiver, double kind, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom controller = menuController(ops, self);
    ops.setFlag(controller, "iShowLabel", kind != 0);
    ops.setNum(controller, "LabelType", kind);
    ops.call(controller, "saveLabel");
    ops.gotoAndStop(ops.get(self, "Sel"), ops.number(kind + 1));
    double shown = ops.num(controller, "LabelType");
    ops.gotoAndStop(ops.child(controller, { "bset", "iconLabel" }), ops.number(shown + 1));
    return undefinedAtom;
}

// The menu closes before the bench is cleared.
Atom Alembra_doc_iMenu_265_iReset(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = menuController(ops, receiver->toAtom());
    ops.call(controller, "d_quit", { ops.number(0) });
    ops.call(controller, "d_ac", { ops.number(0) });
    return undefinedAtom;
}

Atom Alembra_doc_pAchGet_207_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_pAchGet_207_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    restingFromTheStart(Ops(env), receiver->toAtom(), { { 1, "frame1" } });
    return undefinedAtom;
}

Atom Alembra_doc_pAchGet_207_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return restOnFrame(receiver, env);
}

Atom Alembra_doc_LabelKindIcon_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_LabelKindIcon_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    restingFromTheStart(Ops(env), receiver->toAtom(), { { 1, "frame1" } });
    return undefinedAtom;
}

Atom Alembra_doc_LabelKindIcon_frame1(ScriptObject* receiver, MethodEnv* env)
{
    return restOnFrame(receiver, env);
}

void makeAppEventClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object, ClassClosure* dispatcher);

// The controller and the main movie's classes are clips of the player library's MovieClip.
void makeTimelineClasses(MethodEnv* env, ScriptObject* global)
{
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    // The controller's class, unless the create menu's classes made it already.
    if (isNullOrUndefined(global->getSlotAtom(declaredSlot(global, "iPan", env))))
        createScriptClass(env, global, classIndex_iPan, clip);
    for (uint32_t index : { classIndex_Alembra_doc_MainTimeline, classIndex_Alembra_doc_Sounder_3,
             classIndex_Alembra_doc_iconSet_260, classIndex_Alembra_doc_iBlack_208, classIndex_Alembra_doc_iMenu_265, classIndex_Alembra_doc_pAchGet_207,
             classIndex_Alembra_doc_LabelKindIcon, classIndex_iWelcome })
        createScriptClass(env, global, index, clip);
    makeAppEventClasses(env, global, builtinClassOf(env, BuiltinClassId::Object),
        core->events().apiClass(api::display::ApiClass::EventDispatcher));
}

} // namespace pondrak::labblock
