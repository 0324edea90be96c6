// The controller's settings store and the lab menu's pages. The store is the local shared object
// the constructor opens as ConfigSo; each group of settings is written back, and flushed, when it
// changes, and the switches and the atmosphere are read back at start-up. Keys the store lacks
// leave the world's own values.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

namespace {

using bench::Ops;

// The world's switches kept in the store, in the order they are written. Kid mode is among them
// and is restored like the others: a child's lab stays a child's lab after a restart.
constexpr const char* kSwitches[] = { "sExp", "sFml", "sAch", "sKid", "sSound" };
// The welcome animation's frame that waits for the reset page.
constexpr double kWelcomeResetFrame = 454;

Atom settingsData(const Ops& ops, Atom controller)
{
    return ops.get(ops.get(controller, "ConfigSo"), "data");
}

void flushSettings(const Ops& ops, Atom controller)
{
    ops.call(ops.get(controller, "ConfigSo"), "flush", { ops.number(0) });
}

Atom settingsWorld(const Ops& ops, Atom controller)
{
    return ops.child(controller, { "iStage", "myDomain" });
}

Atom settingsBench(const Ops& ops, Atom controller)
{
    return ops.child(controller, { "iStage", "myLab" });
}

// The value of a key the store holds, or undefined when it has none.
Atom settingOf(const Ops& ops, Atom data, const char* key)
{
    Atom value = ops.get(data, key);
    return isNullOrUndefined(value) ? undefinedAtom : value;
}

void copyWhenStored(const Ops& ops, Atom data, Atom domain, const char* key)
{
    Atom value = settingOf(ops, data, key);
    if (value != undefinedAtom)
        ops.set(domain, key, value);
}

// The lab menu shows a page and closes on its close button.
void showMenuPage(const Ops& ops, Atom controller, const char* label)
{
    Atom menu = ops.get(controller, "iMenu");
    ops.gotoAndStop(menu, ops.str(label));
    ops.listen(ops.get(menu, "pClose"), "mouseDown", controller, "d_quit");
}

} // namespace

Atom iPan_saveDesk(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom frame = ops.get(ops.child(self, { "iStage", "myLab", "iDsk" }), "currentFrame");
    ops.set(settingsData(ops, self), "iDesk", frame);
    ops.setNum(self, "iDeskColor", coreOf(env)->atomToNumber(frame));
    flushSettings(ops, self);
    return undefinedAtom;
}

Atom iPan_saveLabel(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom data = settingsData(ops, self);
    ops.set(data, "iShowLabel", ops.get(self, "iShowLabel"));
    ops.set(data, "LabelType", ops.get(self, "LabelType"));
    flushSettings(ops, self);
    return undefinedAtom;
}

Atom iPan_d_saveConfif(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    iPan_private_SetSound(receiver, env);
    Atom data = settingsData(ops, self);
    Atom domain = settingsWorld(ops, self);
    for (const char* key : kSwitches)
        ops.set(data, key, ops.get(domain, key));
    flushSettings(ops, self);
    return undefinedAtom;
}

// A stored "sExp" marks a stored configuration; until then the world keeps its first values.
Atom iPan_d_loadConfig(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom data = settingsData(ops, self);
    if (settingOf(ops, data, "sExp") != undefinedAtom) {
        Atom domain = settingsWorld(ops, self);
        for (const char* key : kSwitches)
            copyWhenStored(ops, data, domain, key);
    }
    iPan_private_SetSound(receiver, env);
    return undefinedAtom;
}

Atom iPan_d_saveAct(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.set(settingsData(ops, self), "sAct", trueAtom);
    flushSettings(ops, self);
    return undefinedAtom;
}

bool iPan_Acted(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    return settingOf(ops, settingsData(ops, receiver->toAtom()), "sAct") != undefinedAtom;
}

Atom iPan_d_saveAtm(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom data = settingsData(ops, self);
    Atom domain = settingsWorld(ops, self);
    for (const char* key : { "sAtmPct", "sAtmN", "cSpeed", "sAtm", "sTemp" })
        ops.set(data, key, ops.get(domain, key));
    ops.set(data, "sHasAtm", trueAtom);
    flushSettings(ops, self);
    AvmCore* core = coreOf(env);
    Atom action = ops.get(blockClass("ActionType", env), "SETLAB");
    ops.call(ops.get(settingsBench(ops, self), "myReport"), "NewAction",
        { action, core->atomToString(ops.get(domain, "sTemp"))->toAtom(),
            core->atomToString(ops.get(domain, "sAtmN"))->toAtom(),
            core->atomToString(ops.get(domain, "cSpeed"))->toAtom() });
    return undefinedAtom;
}

// The gases are copied key by key into fresh arrays, so a stored atmosphere without gases leaves
// none; a store written before the time speed was kept runs at speed 1.
Atom iPan_d_loadAtm(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom data = settingsData(ops, self);
    if (!ops.truthy(ops.get(data, "sHasAtm")))
        return undefinedAtom;
    Atom domain = settingsWorld(ops, self);
    ArrayObject* gases = newArray(env);
    ArrayObject* fractions = newArray(env);
    ops.set(domain, "sAtm", gases->toAtom());
    ops.set(domain, "sAtmPct", fractions->toAtom());
    copyWhenStored(ops, data, domain, "sAtmN");
    Atom storedGases = settingOf(ops, data, "sAtm");
    Atom storedFractions = settingOf(ops, data, "sAtmPct");
    if (storedGases != undefinedAtom && atomKind(storedGases) == kObjectType) {
        for (Atom key : keysOf(atomToScriptObject(storedGases))) {
            std::string name = textOf(key, env);
            ops.setAt(gases->toAtom(), name, ops.at(storedGases, name));
            if (storedFractions != undefinedAtom)
                ops.setAt(fractions->toAtom(), name, ops.at(storedFractions, name));
        }
    }
    copyWhenStored(ops, data, domain, "sTemp");
    Atom speed = settingOf(ops, data, "cSpeed");
    ops.set(domain, "cSpeed", speed == undefinedAtom ? ops.number(1) : speed);
    return undefinedAtom;
}

// Every sound of the application follows the mixer's global transform.
Atom iPan_private_SetSound(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    bool on = ops.truthy(ops.get(settingsWorld(ops, receiver->toAtom()), "sSound"));
    Atom transform = ops.makeDefinition("glimt.media.SoundTransform", { ops.number(on ? 1 : 0) });
    ops.set(definitionOf("glimt.media.SoundMixer", env), "soundTransform", transform);
    return undefinedAtom;
}

Atom iPan_d_stset(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    showMenuPage(ops, self, "StSet1");
    ops.setNum(self, "temp_k", 0);
    return undefinedAtom;
}

// The welcome tutorial's reset step goes on when the user opens the reset page.
Atom iPan_d_reset(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    bench::moveWelcomeOnFrom(ops, self, kWelcomeResetFrame);
    showMenuPage(ops, self, "Reset");
    return undefinedAtom;
}

Atom iPan_d_store(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(settingsBench(ops, self), "iStore");
    ops.gotoAndStop(ops.get(self, "iMenu"), ops.number(1));
    return undefinedAtom;
}

Atom iPan_d_load(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(settingsBench(ops, self), "iLoad");
    ops.gotoAndStop(ops.get(self, "iMenu"), ops.number(1));
    return undefinedAtom;
}

Atom iPan_d_share(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.gotoAndStop(ops.get(receiver->toAtom(), "iMenu"), ops.str("Share"));
    return undefinedAtom;
}

Atom iPan_d_atmbtn(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    ops.call(receiver->toAtom(), "d_atmset", { ops.number(0) });
    return undefinedAtom;
}

} // namespace pondrak::labblock
