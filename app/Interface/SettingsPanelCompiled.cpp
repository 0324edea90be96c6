// The compiled methods of the settings panel and its controls: the number slider (iNumberSlider),
// the sliding switch (Alembra_doc.CheckBox_269) and the panel (Alembra_doc.movSetting_268), over
// model/SettingsControls. The panel reaches the world and the controller by name on its root.

#include "app/Interface/BenchSupport.h"

#include "api/display/EventSystem.h"
#include "app/Interface/model/SettingsControls.h"
#include "player/script/PlayerAvmCore.h"

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

void dispatchChange(const Ops& ops, Atom target)
{
    ops.call(target, "dispatchEvent", { ops.makeDefinition("glimt.events.Event", { ops.str("change") }) });
}

// The stage a control's press listens on; off the stage, the null reference (TypeError 1009).
Atom pressStage(const Ops& ops, Atom control)
{
    Atom stage = ops.stageOf(control);
    if (isNullOrUndefined(stage))
        ops.env->toplevel()->throwTypeError(kConvertNullError);
    return stage;
}

// --- The number slider.

lab::NumberSliderValue sliderValue(const Ops& ops, Atom slider)
{
    return { ops.num(slider, "Min"), ops.num(slider, "Max"), ops.num(slider, "N"), ops.num(slider, "Step") };
}

void pressSlider(ScriptObject* receiver, const char* release, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "isMove", falseAtom);
    ops.field(self, "ty", ops.get(self, "mouseY"));
    ops.field(self, "N2", ops.get(self, "N"));
    Atom stage = pressStage(ops, self);
    ops.listen(stage, "mouseUp", self, release);
    ops.listen(stage, "mouseMove", self, "bm");
}

// A release without a move is a tap: one step of the pressed button.
void releaseSlider(ScriptObject* receiver, const char* release, bool up, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom stage = pressStage(ops, self);
    ops.unlisten(stage, "mouseUp", self, release);
    ops.unlisten(stage, "mouseMove", self, "bm");
    if (!ops.ownFlag(self, "isMove"))
        ops.setNum(self, "N", sliderValue(ops, self).stepped(up));
    iNumberSlider_private_Show(receiver, env);
}

} // namespace

Atom iNumberSlider_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iNumberSlider_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "isMove", falseAtom);
    ops.setNum(self, "Max", 100);
    ops.setNum(self, "Min", 0);
    ops.setNum(self, "N", 0);
    ops.setNum(self, "Step", 1);
    ops.field(self, "N2", ops.number(0));
    ops.field(self, "ty", ops.number(0));
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    // A slider that a timeline places gets its children after its constructor: the presses are
    // heard on the slider and told apart by the button pressed.
    ops.listen(self, "mouseDown", self, "press");
    Atom text = ops.get(self, "txtN");
    if (!isNullOrUndefined(text))
        ops.setFlag(text, "mouseEnabled", false);
    return undefinedAtom;
}

// A press on the down or up button; one on the number or between the buttons does nothing.
Atom iNumberSlider_press(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom target = ops.get(event, "target");
    if (target == ops.get(self, "btnDown"))
        return iNumberSlider_bd(receiver, event, env);
    if (target == ops.get(self, "btnUp"))
        return iNumberSlider_bu(receiver, event, env);
    return undefinedAtom;
}

Atom iNumberSlider_SetScale(ScriptObject* receiver, double min, double max, double step, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setNum(self, "Min", min);
    ops.setNum(self, "Max", max);
    ops.setNum(self, "Step", step);
    return undefinedAtom;
}

Atom iNumberSlider_Set(ScriptObject* receiver, double n, MethodEnv* env)
{
    Ops(env).setNum(receiver->toAtom(), "N", n);
    return iNumberSlider_private_Show(receiver, env);
}

// The text follows the value only for the steps whose precision it knows; the change is
// announced in every case.
Atom iNumberSlider_private_Show(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (std::optional<double> shown = sliderValue(ops, self).shown())
        ops.set(ops.get(self, "txtN"), "text", coreOf(env)->atomToString(ops.number(*shown))->toAtom());
    dispatchChange(ops, self);
    return undefinedAtom;
}

Atom iNumberSlider_bd(ScriptObject* receiver, Atom, MethodEnv* env)
{
    pressSlider(receiver, "bd2", env);
    return undefinedAtom;
}

Atom iNumberSlider_bu(ScriptObject* receiver, Atom, MethodEnv* env)
{
    pressSlider(receiver, "bu2", env);
    return undefinedAtom;
}

Atom iNumberSlider_bd2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    releaseSlider(receiver, "bd2", false, env);
    return undefinedAtom;
}

Atom iNumberSlider_bu2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    releaseSlider(receiver, "bu2", true, env);
    return undefinedAtom;
}

Atom iNumberSlider_bm(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "isMove", trueAtom);
    double value = sliderValue(ops, self).dragged(ops.ownNum(self, "N2"), ops.ownNum(self, "ty"), ops.num(self, "mouseY"));
    ops.setNum(self, "N", value);
    return iNumberSlider_private_Show(receiver, env);
}

// --- The sliding switch.

namespace {

// One frame of a glide towards an end, by the step function running it; on arrival the switch
// takes that end's state, reports the change and stops that function. The moving part of the
// track follows the knob in every frame.
void glideSwitch(ScriptObject* receiver, bool on, const char* stepFunction, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom ball = ops.get(self, "movBall");
    lab::ToggleKnob::Step step = lab::ToggleKnob::stepTowards(on, ops.num(ball, "x"));
    ops.setNum(ball, "x", step.x);
    if (step.arrived) {
        ops.field(self, "_selected", boolAtom(on));
        dispatchChange(ops, self);
        ops.unlisten(self, "enterFrame", self, stepFunction);
    }
    ops.setNum(ops.get(self, "movBoard"), "x", ops.num(ball, "x"));
}

} // namespace

Atom Alembra_doc_CheckBox_269_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_CheckBox_269_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "isMove", falseAtom);
    ops.field(self, "_selected", falseAtom);
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    bench::registerTimelineScripts(ops, self, { { 1, "frame1" } });
    return undefinedAtom;
}

bool Alembra_doc_CheckBox_269_get_selected(ScriptObject* receiver, MethodEnv* env)
{
    return Ops(env).ownFlag(receiver->toAtom(), "_selected");
}

// Setting the state reports a change even when it is the state the switch had.
Atom Alembra_doc_CheckBox_269_set_selected(ScriptObject* receiver, bool value, MethodEnv* env)
{
    Ops ops(env);
    ops.field(receiver->toAtom(), "_selected", boolAtom(value));
    Alembra_doc_CheckBox_269_Set(receiver, env);
    dispatchChange(ops, receiver->toAtom());
    return undefinedAtom;
}

// A switch that a page's frame has just placed may be set before its own knob and track are
// made: the state is kept, and its first frame places them.
Atom Alembra_doc_CheckBox_269_Set(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double x = lab::ToggleKnob::restingX(ops.ownFlag(self, "_selected"));
    Atom ball = ops.get(self, "movBall");
    Atom board = ops.get(self, "movBoard");
    if (isNullOrUndefined(ball) || isNullOrUndefined(board))
        return undefinedAtom;
    ops.setNum(ball, "x", x);
    ops.setNum(board, "x", x);
    return undefinedAtom;
}

// The knob rests on its released look: its two looks are frames that nothing else stops.
Atom Alembra_doc_CheckBox_269_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "isMove", falseAtom);
    ops.listen(self, "mouseDown", self, "md");
    ops.gotoAndStop(ops.get(self, "movBall"), ops.number(1));
    return Alembra_doc_CheckBox_269_Set(receiver, env);
}

// The press: the knob's pressed look, dragged along the track.
Atom Alembra_doc_CheckBox_269_md(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom ball = ops.get(self, "movBall");
    ops.gotoAndStop(ball, ops.number(2));
    ops.field(self, "isMove", falseAtom);
    Atom stage = pressStage(ops, self);
    ops.listen(stage, "mouseUp", self, "mu");
    ops.listen(stage, "mouseMove", self, "mm");
    Atom track = ops.makeDefinition("glimt.geom.Rectangle",
        { ops.number(0), ops.number(0), ops.number(lab::ToggleKnob::kDragWidth), ops.number(0) });
    ops.call(ball, "startDrag", { falseAtom, track });
    return undefinedAtom;
}

Atom Alembra_doc_CheckBox_269_mm(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setNum(ops.get(self, "movBoard"), "x", ops.num(ops.get(self, "movBall"), "x"));
    ops.field(self, "isMove", trueAtom);
    return undefinedAtom;
}

// The release: after a drag the knob glides to the nearer end; after a tap it slides to the
// other end (and a glide still running from an earlier drag stops).
Atom Alembra_doc_CheckBox_269_mu(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom ball = ops.get(self, "movBall");
    ops.call(ball, "stopDrag");
    ops.gotoAndStop(ball, ops.number(1));
    Atom stage = pressStage(ops, self);
    ops.unlisten(stage, "mouseUp", self, "mu");
    ops.unlisten(stage, "mouseMove", self, "mm");
    if (ops.ownFlag(self, "isMove")) {
        ops.listen(self, "enterFrame", self, "timer");
        return undefinedAtom;
    }
    ops.listen(self, "enterFrame", self, "timer2");
    ops.unlisten(self, "enterFrame", self, "timer");
    return undefinedAtom;
}

Atom Alembra_doc_CheckBox_269_timer(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    bool on = lab::ToggleKnob::glidesOn(ops.num(ops.get(receiver->toAtom(), "movBall"), "x"));
    glideSwitch(receiver, on, "timer", env);
    return undefinedAtom;
}

// The state changes only when the knob arrives.
Atom Alembra_doc_CheckBox_269_timer2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    bool on = !Ops(env).ownFlag(receiver->toAtom(), "_selected");
    glideSwitch(receiver, on, "timer2", env);
    return undefinedAtom;
}

// --- The settings panel.

namespace {

Atom panelRoot(const Ops& ops, ScriptObject* panel)
{
    return ops.get(panel->toAtom(), "root");
}

Atom panelWorld(const Ops& ops, ScriptObject* panel)
{
    return ops.get(panelRoot(ops, panel), "myDomain");
}

Atom panelController(const Ops& ops, ScriptObject* panel)
{
    return ops.get(panelRoot(ops, panel), "pPan");
}

// The menu's backdrop behind the panel plays from a frame: 2 opens a page, 6 closes it.
void playBoard(const Ops& ops, ScriptObject* panel, double frame)
{
    ops.call(ops.child(panel->toAtom(), { "parent", "Board" }), "gotoAndPlay", { ops.number(frame) });
}

void saveAtmosphere(const Ops& ops, ScriptObject* panel)
{
    ops.call(panelController(ops, panel), "d_saveAtm");
}

void listenToChildren(const Ops& ops, Atom panel, std::initializer_list<const char*> children, const char* type,
    const char* method)
{
    for (const char* child : children)
        ops.listen(ops.get(panel, child), type, panel, method);
}

Atom numberArray(const Ops& ops, const std::vector<double>& values)
{
    ArrayObject* made = newArray(ops.env);
    for (double value : values)
        push(made, ops.number(value));
    return made->toAtom();
}

Atom textArray(const Ops& ops, const std::vector<const char*>& values)
{
    ArrayObject* made = newArray(ops.env);
    for (const char* value : values)
        push(made, ops.str(value));
    return made->toAtom();
}

std::string textOfValue(const Ops& ops, Atom value)
{
    return textOf(coreOf(ops.env)->atomToString(value)->toAtom(), ops.env);
}

// The name of the button a listener is bound to.
std::string pressedButton(const Ops& ops, Atom event)
{
    return ops.text(ops.get(event, "currentTarget"), "name");
}

struct SubPage {
    const char* button;
    const char* label;
};

const SubPage kSubPages[] = {
    { "btnTemp", "temp" },
    { "btnGas", "gas" },
    { "btnSpeed", "speed" },
    { "btnAbout", "about" },
    { "btnLanguage", "language" },
};

} // namespace

Atom Alembra_doc_movSetting_268_cinit(ClassClosure* cls, MethodEnv* env)
{
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "userGuideAddress", env), textAtom(env, ""));
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setNum(self, "t", bench::kNaN);
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    bench::registerTimelineScripts(ops, self,
        { { 1, "frame1" }, { 11, "frame11" }, { 20, "frame20" }, { 30, "frame30" }, { 39, "frame39" },
            { 49, "frame49" }, { 58, "frame58" }, { 68, "frame68" }, { 77, "frame77" }, { 106, "frame106" } });
    // A new panel stands on the main page: its script, queued until the panel is on the display
    // list, finds it there even when the panel was made between two frames.
    if (ops.num(self, "currentFrame") == 1)
        ops.call(self, "stop");
    return undefinedAtom;
}

// The main page shows the world's settings. The switches report a change whenever they are
// set, so they are set before their changes are listened to: showing the values saves nothing.
Atom Alembra_doc_movSetting_268_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    Atom world = panelWorld(ops, receiver);
    ops.set(ops.get(self, "sSound"), "selected", ops.get(world, "sSound"));
    ops.set(ops.get(self, "sExp"), "selected", ops.get(world, "sExp"));
    ops.listen(ops.get(self, "sExp"), "change", self, "d_stsetsavex");
    ops.listen(ops.get(self, "sSound"), "change", self, "d_stsetsave");
    listenToChildren(ops, self, { "btnTemp", "btnGas", "btnSpeed", "btnAbout", "btnLanguage" }, "click", "openSub");
    ops.listen(ops.get(self, "btnShare"), "click", self, "shareReport");
    ops.listen(ops.get(self, "btnReport"), "click", self, "showReport");
    ops.listen(ops.get(self, "btnUserguide"), "click", self, "ug");
    ops.setText(ops.get(self, "txtTemp"), "text", textOfValue(ops, ops.get(world, "sTemp")));
    double atmosphere = coreOf(env)->atomToNumber(ops.get(world, "sAtmN"));
    ops.setNum(self, "t", atmosphere);
    ops.setText(ops.get(self, "txtGas"), "text", lab::atmosphereLabel(atmosphere, ops.language()));
    Atom speed = ops.get(world, "cSpeed");
    Atom speedText = ops.get(self, "txtSpeed");
    ops.setText(speedText, "text", textOfValue(ops, speed) + "x");
    ops.setNum(speedText, "textColor", lab::speedTextColor(coreOf(env)->atomToNumber(speed)));
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_openSub(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    std::string button = pressedButton(ops, event);
    for (const SubPage& page : kSubPages) {
        if (button != page.button)
            continue;
        ops.call(receiver->toAtom(), "gotoAndPlay", { ops.str(page.label) });
        playBoard(ops, receiver, 2);
        return undefinedAtom;
    }
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_shareReport(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.call(panelRoot(ops, receiver), "PT");
    ops.call(panelController(ops, receiver), "d_quit", { ops.number(0) });
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_showReport(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.call(panelRoot(ops, receiver), "Report");
    ops.call(panelController(ops, receiver), "d_quit", { ops.number(0) });
    return undefinedAtom;
}

// The temperature page: the slider over -90 to 200 degrees, showing the world's temperature
// before its changes are listened to.
Atom Alembra_doc_movSetting_268_frame11(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    ops.listen(ops.get(self, "btnBack"), "mouseDown", self, "back1");
    Atom slider = ops.get(self, "iNTemp");
    ops.setNum(slider, "Max", 200);
    ops.setNum(slider, "Min", -90);
    ops.call(slider, "Set", { ops.get(panelWorld(ops, receiver), "sTemp") });
    ops.listen(slider, "change", self, "cg");
    ops.setText(ops.get(self, "txtK"), "text", textOfValue(ops, ops.number(ops.num(slider, "N") + 273)));
    return undefinedAtom;
}

// Whole degrees: the world's temperature and its kelvin (273 above) rounded halves up.
Atom Alembra_doc_movSetting_268_cg(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double value = ops.num(ops.get(self, "iNTemp"), "N");
    ops.setText(ops.get(self, "txtK"), "text", textOfValue(ops, ops.number(lab::wholeKelvin(value))));
    ops.setNum(panelWorld(ops, receiver), "sTemp", lab::wholeCelsius(value));
    saveAtmosphere(ops, receiver);
    return undefinedAtom;
}

// The back button of the temperature, atmosphere and speed pages: the panel plays its closing
// frames, then the backdrop closes.
Atom Alembra_doc_movSetting_268_back1(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.call(receiver->toAtom(), "play");
    playBoard(ops, receiver, 6);
    return undefinedAtom;
}

// The about and language pages close the backdrop first.
Atom Alembra_doc_movSetting_268_back2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    playBoard(ops, receiver, 6);
    ops.call(receiver->toAtom(), "play");
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_back3(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    return Alembra_doc_movSetting_268_back2(receiver, event, env);
}

// The last frame of a page's closing returns to the main page, which shows the new values.
#define GLIMT_SETTINGS_PANEL_RETURN(frame)                                                                             \
    Atom Alembra_doc_movSetting_268_##frame(ScriptObject* receiver, MethodEnv* env)                                    \
    {                                                                                                                  \
        Ops ops(env);                                                                                                  \
        ops.gotoAndStop(receiver->toAtom(), ops.number(1));                                                            \
        return undefinedAtom;                                                                                          \
    }

GLIMT_SETTINGS_PANEL_RETURN(frame20)
GLIMT_SETTINGS_PANEL_RETURN(frame39)
GLIMT_SETTINGS_PANEL_RETURN(frame58)
GLIMT_SETTINGS_PANEL_RETURN(frame77)

#undef GLIMT_SETTINGS_PANEL_RETURN

Atom Alembra_doc_movSetting_268_frame30(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    ops.listen(ops.get(self, "btnBack"), "mouseUp", self, "back1");
    ops.gotoAndStop(ops.get(self, "Sel"), ops.get(panelWorld(ops, receiver), "sAtmN"));
    for (const lab::Atmosphere& atmosphere : lab::atmospheres())
        ops.listen(ops.get(self, atmosphere.button), "mouseUp", self, "pickAtm");
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_pickAtm(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    std::string button = pressedButton(ops, event);
    for (const lab::Atmosphere& atmosphere : lab::atmospheres()) {
        if (button == atmosphere.button)
            return Alembra_doc_movSetting_268_SetAtm(receiver, atmosphere.number, env);
    }
    return undefinedAtom;
}

// A number that is none of the seven atmospheres is stored with the gases left as they are.
Atom Alembra_doc_movSetting_268_SetAtm(ScriptObject* receiver, double n, MethodEnv* env)
{
    Ops ops(env);
    Atom world = panelWorld(ops, receiver);
    ops.setNum(world, "sAtmN", n);
    if (const lab::Atmosphere* atmosphere = lab::atmosphereNumbered(n)) {
        ops.set(world, "sAtm", textArray(ops, atmosphere->gases));
        ops.set(world, "sAtmPct", numberArray(ops, atmosphere->fractions));
    }
    ops.gotoAndStop(ops.get(receiver->toAtom(), "Sel"), ops.get(world, "sAtmN"));
    saveAtmosphere(ops, receiver);
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_frame49(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    ops.listen(ops.get(self, "btnBack"), "mouseUp", self, "back1");
    Alembra_doc_movSetting_268_Goto(receiver, ops.num(panelWorld(ops, receiver), "cSpeed"), env);
    for (const lab::TimeSpeed& speed : lab::timeSpeeds())
        ops.listen(ops.get(self, speed.button), "mouseUp", self, "pickSpd");
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_pickSpd(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    std::string button = pressedButton(ops, event);
    for (const lab::TimeSpeed& speed : lab::timeSpeeds()) {
        if (button == speed.button)
            return Alembra_doc_movSetting_268_SetSpd(receiver, speed.speed, env);
    }
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_SetSpd(ScriptObject* receiver, double n, MethodEnv* env)
{
    Ops ops(env);
    ops.setNum(panelWorld(ops, receiver), "cSpeed", n);
    Alembra_doc_movSetting_268_Goto(receiver, n, env);
    saveAtmosphere(ops, receiver);
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_Goto(ScriptObject* receiver, double n, MethodEnv* env)
{
    Ops ops(env);
    ops.gotoAndStop(ops.get(receiver->toAtom(), "Sel"), ops.number(lab::speedMarkFrame(n)));
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_frame68(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    ops.listen(ops.get(self, "btnBack2"), "click", self, "back2");
    return undefinedAtom;
}

// The language page. The buttons take the touches over their labels, so that a click's target
// is the button that names the language.
Atom Alembra_doc_movSetting_268_frame106(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(self, "stop");
    ops.listen(ops.get(self, "btnBack3"), "click", self, "back2");
    for (const char* name : lab::languageButtons()) {
        Atom button = ops.get(self, name);
        ops.setFlag(button, "mouseChildren", false);
        ops.listen(button, "click", self, "l_en");
    }
    return undefinedAtom;
}

// The language is not stored: the next start takes the device's again. The menu closes in
// every case.
Atom Alembra_doc_movSetting_268_l_en(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    if (const char* code = lab::languageOfButton(ops.text(ops.get(event, "target"), "name")))
        ops.setText(blockClass("iLoc", env), "LG", code);
    ops.call(panelController(ops, receiver), "d_quit", { ops.number(0) });
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_d_stsetsave(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.set(panelWorld(ops, receiver), "sSound", ops.get(ops.get(receiver->toAtom(), "sSound"), "selected"));
    ops.call(panelController(ops, receiver), "d_saveConfif");
    return undefinedAtom;
}

Atom Alembra_doc_movSetting_268_d_stsetsavex(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.set(panelWorld(ops, receiver), "sExp", ops.get(ops.get(receiver->toAtom(), "sExp"), "selected"));
    ops.call(panelController(ops, receiver), "d_saveConfif");
    return undefinedAtom;
}

// Kid mode's switch is a child named sKid, which no page of the panel places.
Atom Alembra_doc_movSetting_268_d_kidsave(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.set(panelWorld(ops, receiver), "sKid", ops.get(ops.get(receiver->toAtom(), "sKid"), "selected"));
    ops.call(panelController(ops, receiver), "d_saveConfif");
    return undefinedAtom;
}

// The user guide on the web host the setting names; without one nothing opens and the trace
// says so.
Atom Alembra_doc_movSetting_268_ug(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom cls = classOfInstance(receiver, env)->toAtom();
    std::string host = ops.text(cls, "userGuideAddress");
    if (host.empty()) {
        Atom argv[] = { undefinedAtom, ops.str("No user guide address is set") };
        atomToScriptObject(definitionOf("trace", env))->call(1, argv);
        return undefinedAtom;
    }
    Atom request = ops.makeDefinition("glimt.net.URLRequest", { ops.str(host + "/s/Alembra-User-Guide.pdf") });
    Atom argv[] = { undefinedAtom, request, ops.str("_blank") };
    atomToScriptObject(definitionOf("glimt.net.navigateToURL", env))->call(2, argv);
    return undefinedAtom;
}

// --- The backdrop behind the panel: its fades end on frames that stop it.

Atom Alembra_doc_SettingsBoard_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Alembra_doc_SettingsBoard_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    bench::registerTimelineScripts(ops, self, { { 1, "frame1" }, { 5, "frame5" } });
    if (ops.num(self, "currentFrame") == 1)
        ops.call(self, "stop");
    return undefinedAtom;
}

Atom Alembra_doc_SettingsBoard_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

Atom Alembra_doc_SettingsBoard_frame5(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "stop");
    return undefinedAtom;
}

void makeSettingsPanelClasses(MethodEnv* env, ScriptObject* global)
{
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    for (uint32_t index :
        { classIndex_iNumberSlider, classIndex_Alembra_doc_CheckBox_269, classIndex_Alembra_doc_SettingsBoard,
            classIndex_Alembra_doc_movSetting_268 })
        createScriptClass(env, global, index, clip);
}

} // namespace pondrak::labblock
