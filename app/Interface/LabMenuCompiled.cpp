// The controller's label button and the lab menu's closing and settings relays. A short press on
// the label button opens the menu's label page; holding it opens the quick pick, whose kind under
// the finger the labels show until it lifts. Every page of the menu closes through d_quit, which
// fades the menu out frame by frame and rests it on its closed frame.

#include "app/Interface/BenchSupport.h"

#include "app/Interface/model/LabMenu.h"

namespace pondrak::labblock {

namespace {

using bench::Ops;
namespace labmenu = lab::labmenu;

// The welcome tutorial's frames that wait for the label page, the menu's closing and the reset.
constexpr double kWelcomeLabelPageFrame = 427;
constexpr double kWelcomeMenuClosedFrame = 436;

Atom labMenuOf(const Ops& ops, Atom controller)
{
    return ops.get(controller, "iMenu");
}

// The corner badge shows the label kind chosen.
void showLabelBadge(const Ops& ops, Atom controller, int iconFrame)
{
    ops.gotoAndStop(ops.child(controller, { "bset", "iconLabel" }), ops.number(iconFrame));
}

void stopHoldingLabelButton(const Ops& ops, Atom controller)
{
    ops.unlisten(ops.stageOf(controller), "mouseUp", controller, "d_labelmu");
}

} // namespace

Atom iPan_d_label(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.listen(self, "enterFrame", self, "d_labelloop");
    ops.listen(ops.stageOf(self), "mouseUp", self, "d_labelmu");
    return undefinedAtom;
}

// Counts the frames the button is held; from the threshold on the quick pick follows the finger
// every frame.
Atom iPan_d_labelloop(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    double held = ops.num(self, "d_labeltime") + 1;
    ops.setNum(self, "d_labeltime", held);
    if (labmenu::quickPickOpen(held))
        ops.call(self, "dShowLabel");
    return undefinedAtom;
}

// The quick pick: the item under the finger lights and the labels show its kind at once. The
// items' boxes are tested at the controller's own pointer position.
Atom iPan_dShowLabel(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom menu = labMenuOf(ops, self);
    ops.gotoAndStop(menu, ops.str("Label2"));
    ops.setFlag(self, "iShowLabel", true);
    Atom x = ops.get(self, "mouseX");
    Atom y = ops.get(self, "mouseY");
    int iconFrame = 1;
    for (const labmenu::QuickPickItem& item : labmenu::quickPickItems()) {
        if (ops.truthy(ops.call(ops.get(menu, item.name.data()), "hitTestPoint", { x, y, falseAtom }))) {
            iconFrame = item.iconFrame;
            break;
        }
    }
    if (iconFrame != 1) {
        for (const labmenu::QuickPickItem& item : labmenu::quickPickItems())
            ops.gotoAndStop(ops.get(menu, item.name.data()), ops.number(item.iconFrame == iconFrame ? 2 : 1));
    }
    ops.setNum(self, "LabelType", labmenu::quickPickKind(iconFrame));
    showLabelBadge(ops, self, iconFrame);
    return undefinedAtom;
}

// The finger lifts: a short press opens the label page; after a hold the quick pick closes and
// the labels hide again. Neither changes the stored choice.
Atom iPan_d_labelmu(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.unlisten(self, "enterFrame", self, "d_labelloop");
    Atom menu = labMenuOf(ops, self);
    if (!labmenu::quickPickOpen(ops.num(self, "d_labeltime"))) {
        bench::moveWelcomeOnFrom(ops, self, kWelcomeLabelPageFrame);
        stopHoldingLabelButton(ops, self);
        ops.gotoAndStop(menu, ops.str("Label"));
        ops.listen(ops.get(menu, "pClose"), "mouseDown", self, "d_quit");
    } else {
        ops.setNum(self, "LabelType", 0);
        ops.gotoAndStop(menu, ops.number(1));
        ops.setFlag(self, "iShowLabel", false);
        showLabelBadge(ops, self, 1);
        stopHoldingLabelButton(ops, self);
    }
    ops.setNum(self, "d_labeltime", 0);
    return undefinedAtom;
}

// The atmosphere page: nothing in the laboratory opens it, and its return button closes it. The
// page's switches show the world's before their changes are listened to, since a switch reports
// a change whenever it is set; its preset buttons choose the presets.
Atom iPan_d_atmset(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom menu = labMenuOf(ops, self);
    ops.gotoAndStop(menu, ops.str("AtmSet"));
    ops.listen(ops.get(menu, "pReturn"), "mouseDown", self, "d_quit");
    iPan_iLoadStSet(receiver, trueAtom, env);
    for (std::string_view name : labmenu::atmosphereSwitches())
        ops.listen(ops.get(menu, name.data()), "change", self, "d_atmswitch");
    for (const labmenu::AtmospherePreset& preset : labmenu::atmospherePresets())
        ops.listen(ops.get(menu, preset.button.data()), "click", self, preset.operation.data());
    return undefinedAtom;
}

// True copies the world's switches into the menu's check boxes, false the boxes into the world.
Atom iPan_iLoadStSet(ScriptObject* receiver, Atom toBoxes, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom menu = labMenuOf(ops, self);
    Atom world = ops.child(self, { "iStage", "myDomain" });
    bool showWorld = ops.truthy(toBoxes);
    for (std::string_view name : labmenu::atmosphereSwitches()) {
        Atom box = ops.get(menu, name.data());
        if (showWorld)
            ops.set(box, "selected", ops.get(world, name.data()));
        else
            ops.set(world, name.data(), ops.get(box, "selected"));
    }
    return undefinedAtom;
}

// A switch of the atmosphere page changed: the world takes the page's switches, and the store
// keeps them.
Atom iPan_d_atmswitch(ScriptObject* receiver, Atom, MethodEnv* env)
{
    iPan_iLoadStSet(receiver, falseAtom, env);
    Ops(env).call(receiver->toAtom(), "d_saveConfif");
    return undefinedAtom;
}

// Closing the menu: the fade's listener is registered once, so a second call during a fade only
// repeats the welcome's check.
Atom iPan_d_quit(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.listen(self, "enterFrame", self, "menuquit");
    bench::moveWelcomeOnFrom(ops, self, kWelcomeMenuClosedFrame);
    return undefinedAtom;
}

// The fade reads the menu's alpha back each frame, so it lasts as many frames as the stored alpha
// needs to reach 0, then one more that closes the menu.
Atom iPan_menuquit(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom menu = labMenuOf(ops, self);
    labmenu::MenuFadeStep step = labmenu::menuFadeStep(ops.num(menu, "alpha"));
    if (!step.closed) {
        ops.setNum(menu, "alpha", step.alpha);
        return undefinedAtom;
    }
    ops.gotoAndStop(menu, ops.number(1));
    ops.setNum(menu, "alpha", step.alpha);
    ops.unlisten(self, "enterFrame", self, "menuquit");
    return undefinedAtom;
}

Atom iPan_d_stsetsave(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "d_saveConfif");
    return undefinedAtom;
}

Atom iPan_d_stsetsave2(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "d_saveAtm");
    return undefinedAtom;
}

namespace {

// A preset fills the page's list with its gases and shows its temperature; the atmosphere is then
// stored as the world holds it.
Atom choosePreset(ScriptObject* receiver, std::string_view operation, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    const labmenu::AtmospherePreset* preset = labmenu::atmospherePresetNamed(operation);
    Atom rows = bench::makeWhenBuilt(ops, "gt.data.DataProvider");
    for (const labmenu::PresetGas& gas : preset->rows) {
        Atom row = ops.makeDefinition("Object");
        ops.setNum(row, "Percentage", gas.percentage);
        ops.setText(row, "Gas", std::string(gas.gas));
        ops.call(rows, "addItem", { row });
    }
    Atom menu = labMenuOf(ops, self);
    ops.set(ops.get(menu, "sAtm"), "dataProvider", rows);
    ops.setText(ops.get(menu, "txtTemp"), "text", std::string(preset->temperature));
    ops.call(self, "d_stsetsave2", { ops.number(0) });
    return undefinedAtom;
}

} // namespace

Atom iPan_d_ideal(ScriptObject* receiver, Atom, MethodEnv* env) { return choosePreset(receiver, "d_ideal", env); }
Atom iPan_d_po(ScriptObject* receiver, Atom, MethodEnv* env) { return choosePreset(receiver, "d_po", env); }
Atom iPan_d_ss2(ScriptObject* receiver, Atom, MethodEnv* env) { return choosePreset(receiver, "d_ss2", env); }
Atom iPan_d_dft2(ScriptObject* receiver, Atom, MethodEnv* env) { return choosePreset(receiver, "d_dft2", env); }

Atom iPan_d_magn(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.setFlag(ops.child(receiver->toAtom(), { "iStage", "myLab" }), "iUseMagn", true);
    return undefinedAtom;
}

} // namespace pondrak::labblock
