// The controller's start-up: construction, the panel's fade in and out, zoom requests passed to
// the magnifier, the dropper tool, the achievement pop-up and sharing.

#include "app/Interface/BenchSupport.h"

#include "abc/playerlib.h"
#include "app/Interface/model/ControllerStartup.h"
#include "app/Interface/model/CreateMenu.h"

#include "app/Interface/model/SettingsControls.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

namespace {

constexpr const char* kSettingsStore = "Alembra_save40";
constexpr const char* kFirstLaunchStore = "AlembraWelcome3";

// The controller's tools and sounds, made before its symbol's timeline: each class of the
// library or of another area by its name.
struct MadeField {
    const char* field;
    const char* className;
};
constexpr MadeField kMadeBeforeTimeline[] = {
    { "msdPickUp", "mPickUp" },
    { "msdPickUp2", "mPickUp2" },
    { "msdNote", "mNote" },
    { "msdPickUpSolid", "mPickUpSolid" },
    { "msdPickUpLiquid", "mPickUpLiquid" },
    { "iZm", "iZoomer" },
    { "iTube", "iDragTube" },
    { "iLid", "iDragLid" },
    { "iFlm", "iFlame" },
    { "iFrz", "iFreeze" },
    { "iGr", "iGlassRod" },
    { "iDt", "iDTMeter" },
    { "ipH", "ipHPanel" },
    { "Ams", "iAms" },
    { "iTapper", "iDragger" },
    { "mFlameStream", "glimt.media.SoundChannel" },
    { "mFreezeStream", "glimt.media.SoundChannel" },
};

// Numbers whose first value is not NaN, in slot order.
struct NumberStart {
    const char* field;
    double value;
};
constexpr NumberStart kNumberStarts[] = {
    { "num", 0 },
    { "iRankTp", 2 },
    { "iPhase", 1 },
    { "iDeskColor", 1 },
    { "iNewNum", 0 },
    { "noticeFrames", 0 },
    { "fade_out_time", 0 },
    { "LabelType", 0 },
    { "iSexPx", -487 },
    { "d_labeltime", 0 },
    { "temp_k", 0 },
    { "cleaningx", 0 },
    { "pre_rt", 0 },
    { "leftx", 209 },
    { "ztotal", 0 },
    { "elex", 100 },
    { "elex2", 141 },
};

// The buttons of the icon bar and the corner panel and the controller's operations they start.
struct PanelListener {
    const char* panel;
    const char* button;
    const char* type;
    const char* handler;
};
constexpr PanelListener kPanelListeners[] = {
    { "btnSet", "btnEquip", "mouseDown", "add_Device" },
    { "btnSet", "btnSub", "mouseDown", "add_Sub" },
    { "btnSet", "btnSave", "mouseDown", "add_Tool" },
    { "bset", "pMenu", "touchTap", "d_stset" },
    { "bset", "pRefresh", "touchTap", "d_reset" },
    { "bset", "pLabel", "mouseDown", "d_label" },
};

// Clips that take no input, those of them that start hidden, in the order construction treats
// them.
struct QuietClip {
    const char* field;
    bool hidden;
};
constexpr QuietClip kQuietClips[] = {
    { "iFlm", false },
    { "iFrz", false },
    { "iGr", true },
    { "iDt", true },
    { "iTube", true },
    { "iLid", true },
};

// Children added in this order, later ones above earlier ones; the pH panel adds itself.
constexpr const char* kStackedChildren[] = { "iGr", "iTube", "iFlm", "iFrz", "iTapper", "iDt", "iLid", "iZm", "Ams" };
// Clips scaled to the interface, each reading the scale anew.
constexpr const char* kScaledTools[] = { "iGr", "iDt", "iTapper", "ipH", "iLid" };

double windowMetric(const Ops& ops, const char* metric)
{
    return coreOf(ops.env)->atomToNumber(ops.call(blockClass("Window", ops.env), metric));
}

void setPanelScale(const Ops& ops, Atom clip, double scale)
{
    ops.setNum(clip, "scaleY", scale);
    ops.setNum(clip, "scaleX", scale);
}

void setInputTaken(const Ops& ops, Atom clip, bool taken)
{
    ops.setFlag(clip, "mouseEnabled", taken);
    ops.setFlag(clip, "mouseChildren", taken);
}

// A stored setting, or undefined when the store holds none (null counts as none).
Atom storedSetting(const Ops& ops, Atom self, const char* key)
{
    return ops.get(ops.get(ops.get(self, "ConfigSo"), "data"), key);
}

// Whether a stored value is of the kind its setting takes.
bool isStoredFlag(Atom value)
{
    return atomKind(value) == kBooleanType;
}

bool isStoredNumber(Atom value, double& number)
{
    if (atomKind(value) != kIntptrType && atomKind(value) != kDoubleType)
        return false;
    number = atomKind(value) == kIntptrType ? double(atomGetIntptr(value)) : AvmCore::atomToDouble(value);
    return std::isfinite(number);
}

bool isStoredWhole(Atom value, double low, double high)
{
    double number = 0;
    return isStoredNumber(value, number) && number == std::floor(number) && number >= low && number <= high;
}

// A group of settings that is read together: it stays only when every key it holds reads.
struct StoredGroup {
    std::vector<const char*> keys;
    std::function<bool(const Ops&, Atom data)> reads;
};

bool absentOr(const Ops& ops, Atom data, const char* key, const std::function<bool(Atom)>& reads)
{
    Atom value = ops.get(data, key);
    return isNullOrUndefined(value) || reads(value);
}

// The stored atmosphere: its number one of the seven, its gases names with a share each (the
// shares between 0 and 1, adding up to the whole), its temperature within the lab's range and
// its time speed one of the speeds.
bool atmosphereReads(const Ops& ops, Atom data)
{
    if (!absentOr(ops, data, "sHasAtm", isStoredFlag))
        return false;
    if (!absentOr(ops, data, "sAtmN", [](Atom v) { return isStoredWhole(v, 1, 7); }))
        return false;
    if (!absentOr(ops, data, "sTemp", [](Atom v) { double t = 0; return isStoredNumber(v, t) && t >= -273 && t <= 10000; }))
        return false;
    if (!absentOr(ops, data, "cSpeed", [](Atom v) {
            double speed = 0;
            if (!isStoredNumber(v, speed))
                return false;
            for (const lab::TimeSpeed& each : lab::timeSpeeds()) {
                if (each.speed == speed)
                    return true;
            }
            return false;
        }))
        return false;
    Atom gases = ops.get(data, "sAtm");
    Atom shares = ops.get(data, "sAtmPct");
    if (isNullOrUndefined(gases) && isNullOrUndefined(shares))
        return true;
    if (atomKind(gases) != kObjectType || atomKind(shares) != kObjectType || isNullOrUndefined(gases) || isNullOrUndefined(shares))
        return false;
    double count = ops.num(gases, "length");
    if (!(count >= 1 && count <= 16) || ops.num(shares, "length") != count)
        return false;
    double whole = 0;
    for (int i = 0; i < int(count); ++i) {
        std::string index = std::to_string(i);
        Atom gas = ops.at(gases, index);
        double share = 0;
        if (atomKind(gas) != kStringType || isNullOrUndefined(gas) || !isStoredNumber(ops.at(shares, index), share) || share < 0
            || share > 1)
            return false;
        whole += share;
    }
    return std::fabs(whole - 1) < 1e-6;
}

const std::vector<StoredGroup>& storedGroups()
{
    static const std::vector<StoredGroup> groups = {
        { { "iDesk" }, [](const Ops& ops, Atom data) { return absentOr(ops, data, "iDesk", [](Atom v) { return isStoredWhole(v, 1, 64); }); } },
        { { "iShowLabel", "LabelType" },
            [](const Ops& ops, Atom data) {
                return absentOr(ops, data, "iShowLabel", isStoredFlag)
                    && absentOr(ops, data, "LabelType", [](Atom v) { return isStoredWhole(v, 0, 5); });
            } },
        { { "sExp" }, [](const Ops& ops, Atom data) { return absentOr(ops, data, "sExp", isStoredFlag); } },
        { { "sFml" }, [](const Ops& ops, Atom data) { return absentOr(ops, data, "sFml", isStoredFlag); } },
        { { "sAch" }, [](const Ops& ops, Atom data) { return absentOr(ops, data, "sAch", isStoredFlag); } },
        { { "sKid" }, [](const Ops& ops, Atom data) { return absentOr(ops, data, "sKid", isStoredFlag); } },
        { { "sSound" }, [](const Ops& ops, Atom data) { return absentOr(ops, data, "sSound", isStoredFlag); } },
        { { "sAct" }, [](const Ops& ops, Atom data) { return absentOr(ops, data, "sAct", isStoredFlag); } },
        { { "sHasAtm", "sAtm", "sAtmPct", "sAtmN", "cSpeed", "sTemp" }, atmosphereReads },
    };
    return groups;
}

// The settings store as the laboratory reads it: a group holding a value of the wrong kind or
// out of its range (a desk frame that is no frame would stop the controller's construction, and
// with it every frame after, at every later launch) is taken out, so that its defaults apply,
// and the store is written again without it. A store that cannot be written keeps the bad
// values on disk; the defaults still apply for this run.
void repairStoredSettings(const Ops& ops, Atom self)
{
    Atom store = ops.get(self, "ConfigSo");
    Atom data = ops.get(store, "data");
    if (isNullOrUndefined(data) || atomKind(data) != kObjectType)
        return;
    ScriptObject* object = atomToScriptObject(data);
    AvmCore* core = coreOf(ops.env);
    bool repaired = false;
    for (const StoredGroup& group : storedGroups()) {
        bool reads = false;
        ops.tried([&] { reads = group.reads(ops, data); });
        if (reads)
            continue;
        for (const char* key : group.keys)
            object->deleteAtomProperty(core->internStringLatin1(key)->toAtom());
        repaired = true;
    }
    if (repaired)
        ops.tried([&] { ops.call(store, "flush", { ops.number(0) }); });
}

Atom panelField(const Ops& ops, Atom self, const char* name)
{
    return ops.get(self, name);
}

std::string decimal(const Ops& ops, double value)
{
    return textOf(ops.number(value), ops.env);
}

// The display list's root of the controller: the document, whose members are reached by name.
Atom documentMember(const Ops& ops, Atom self, const char* name)
{
    return ops.get(ops.get(self, "root"), name);
}

void listenFrames(const Ops& ops, Atom self, const char* handler, bool on)
{
    if (on)
        ops.listen(self, "enterFrame", self, handler);
    else
        ops.unlisten(self, "enterFrame", self, handler);
}

} // namespace

Atom iPan_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// Construction, in order: the fields' first values and the objects the controller owns, the
// symbol's timeline, the two extension services, touch input, the settings store and the
// listeners, the desk and labels as last saved, the tools' input and stacking, the layout and
// the shelf's search field.
Atom iPan_iinit(ScriptObject* receiver, Atom stage, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setText(self, "addedChem", "");
    ops.setText(self, "prealphabet", "");
    ops.setText(self, "pretag", "");
    for (const NumberStart& start : kNumberStarts)
        ops.setNum(self, start.field, start.value);
    ops.set(self, "iRolling", builtinClassOf(env, BuiltinClassId::Object)->constructObject()->toAtom());
    ops.set(self, "iEle", newDictionary(env)->toAtom());
    for (const MadeField& made : kMadeBeforeTimeline)
        ops.set(self, made.field, bench::makeWhenBuilt(ops, made.className));

    playerlib::glimt_display_MovieClip_iinit(receiver, env);

    ops.get(definitionOf("com.pelvanor.extension.core.Core", env), "service");
    // The start hint shows on a first launch only: its own first frame, run as the timeline
    // placed it, has made it visible while the welcome store holds no pass, and it goes at the
    // first equipment press. On any later launch it is hidden here.
    Atom welcome = ops.call(definitionOf("glimt.net.SharedObject", env), "getLocal", { ops.str(kFirstLaunchStore) });
    if (!isNullOrUndefined(ops.get(ops.get(welcome, "data"), "pass")))
        ops.setFlag(panelField(ops, self, "starts"), "visible", false);
    ops.get(bench::definitionWhenBuilt(ops, "com.pelvanor.extension.vibration.Vibration"), "service");
    ops.setText(definitionOf("glimt.ui.Multitouch", env), "inputMode", "touchPoint");
    ops.set(self, "iStage", stage);
    ops.set(self, "ConfigSo",
        ops.call(definitionOf("glimt.net.SharedObject", env), "getLocal", { ops.str(kSettingsStore) }));
    repairStoredSettings(ops, self);
    for (const PanelListener& each : kPanelListeners)
        ops.listen(ops.child(self, { each.panel, each.button }), each.type, self, each.handler);

    Atom desk = storedSetting(ops, self, "iDesk");
    if (!isNullOrUndefined(desk)) {
        ops.gotoAndStop(ops.child(stage, { "myLab", "iDsk" }), desk);
        ops.setNum(self, "iDeskColor", coreOf(env)->atomToNumber(desk));
    }
    Atom showLabel = storedSetting(ops, self, "iShowLabel");
    if (!isNullOrUndefined(showLabel)) {
        ops.setFlag(self, "iShowLabel", ops.truthy(showLabel));
        double kind = coreOf(env)->atomToNumber(storedSetting(ops, self, "LabelType"));
        ops.setNum(self, "LabelType", kind);
        if (ops.truthy(showLabel))
            ops.gotoAndStop(ops.child(self, { "bset", "iconLabel" }), ops.number(kind + 1));
    }

    for (const QuietClip& clip : kQuietClips) {
        Atom tool = panelField(ops, self, clip.field);
        setInputTaken(ops, tool, false);
        if (clip.hidden)
            ops.setFlag(tool, "visible", false);
    }
    ops.setFlag(panelField(ops, self, "iCreator"), "mouseEnabled", false);
    ops.setFlag(self, "mouseEnabled", false);
    setInputTaken(ops, panelField(ops, self, "iZm"), false);
    for (const char* tool : kScaledTools)
        setPanelScale(ops, panelField(ops, self, tool), windowMetric(ops, "getRes"));
    ops.call(panelField(ops, self, "Ams"), "iClose");
    for (const char* child : kStackedChildren)
        ops.call(self, "addChild", { panelField(ops, self, child) });
    ops.call(panelField(ops, self, "ipH"), "stop");
    ops.setFlag(ops.child(self, { "bset", "iconLabel" }), "mouseEnabled", false);
    Atom domain = ops.get(stage, "myDomain");
    ops.call(ops.get(domain, "cCL"), "iSetPan", { self, ops.get(domain, "cDbs") });

    Atom corner = panelField(ops, self, "bset");
    for (const char* hidden : { "iconLabel", "pLabel", "pMenu" })
        ops.setFlag(ops.get(corner, hidden), "visible", false);
    ops.setNum(ops.get(corner, "pRefresh"), "alpha", 0);
    ops.setNum(self, "alpha", 0);

    setPanelScale(ops, panelField(ops, self, "btnSet"), windowMetric(ops, "getRes"));
    setPanelScale(ops, corner, windowMetric(ops, "getRes"));
    ops.setNum(corner, "x", ops.num(corner, "x") + (windowMetric(ops, "getRes3") - 1) * 200);
    Atom labMenu = panelField(ops, self, "iMenu");
    ops.setNum(labMenu, "x", ops.num(corner, "x") - 50);
    setPanelScale(ops, labMenu, windowMetric(ops, "getRes"));
    iPan_private_initSearch(receiver, env);
    return undefinedAtom;
}

// The panel fades in over the next frames; the corner buttons show at once. Called twice it
// shows the buttons again: the fade's listener is registered once.
Atom iPan_iStart(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    listenFrames(ops, self, "starter", true);
    Atom corner = panelField(ops, self, "bset");
    for (const char* shown : { "iconLabel", "pMenu", "pLabel" })
        ops.setFlag(ops.get(corner, shown), "visible", true);
    ops.setNum(ops.get(corner, "pRefresh"), "alpha", 1);
    return undefinedAtom;
}

Atom iPan_starter(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    lab::PanelFadeStep step = lab::panelFadeInStep(ops.num(self, "alpha"));
    ops.setNum(self, "alpha", step.alpha);
    if (step.done)
        listenFrames(ops, self, "starter", false);
    return undefinedAtom;
}

Atom iPan_pFade(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    listenFrames(ops, receiver->toAtom(), "fade_out", true);
    return undefinedAtom;
}

// An opaque panel starts fading until the pointer next moves; a partly faded one is made
// opaque at once.
Atom iPan_fade(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.num(self, "alpha") != 1) {
        ops.setNum(self, "alpha", 1);
        return undefinedAtom;
    }
    ops.listen(self, "mouseMove", self, "fade_in");
    listenFrames(ops, self, "fade_out", true);
    return undefinedAtom;
}

// The fade-out step stays registered: it resumes on the following frames.
Atom iPan_fade_in(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setNum(self, "alpha", 1);
    ops.unlisten(self, "mouseMove", self, "fade_in");
    return undefinedAtom;
}

Atom iPan_fade_out(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    lab::PanelFadeStep step = lab::panelFadeOutStep(ops.num(self, "alpha"));
    ops.setNum(self, "alpha", step.alpha);
    if (step.done)
        listenFrames(ops, self, "fade_out", false);
    return undefinedAtom;
}

Atom iPan_iActivate(ScriptObject* receiver, bool active, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.setFlag(self, "iActive", active);
    if (!active)
        ops.setNum(self, "fade_out_time", 0);
    return undefinedAtom;
}

namespace {

void showIconBarButtons(ScriptObject* receiver, bool shown, MethodEnv* env)
{
    Ops ops(env);
    Atom bar = panelField(ops, receiver->toAtom(), "btnSet");
    for (const char* button : { "btnSave", "btnEquip", "btnSub" })
        ops.setFlag(ops.get(bar, button), "visible", shown);
}

} // namespace

Atom iPan_btnSetShow(ScriptObject* receiver, MethodEnv* env)
{
    showIconBarButtons(receiver, true, env);
    return undefinedAtom;
}

Atom iPan_btnSetHide(ScriptObject* receiver, MethodEnv* env)
{
    showIconBarButtons(receiver, false, env);
    return undefinedAtom;
}

Atom iPan_iViewer(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.setFlag(ops.child(receiver->toAtom(), { "bset", "iconLabel" }), "visible", true);
    return undefinedAtom;
}

Atom iPan_iZoomTo(ScriptObject* receiver, Atom target, Atom touch, MethodEnv* env)
{
    Ops ops(env);
    ops.call(panelField(ops, receiver->toAtom(), "iZm"), "iZoomTo", { target, touch, falseAtom });
    return undefinedAtom;
}

Atom iPan_iZoomTo2(ScriptObject* receiver, Atom target, Atom touch, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.call(panelField(ops, self, "iZm"), "iZoomTo", { target, touch, trueAtom });
    ops.call(panelField(ops, self, "iTapper"), "iSetAms");
    return undefinedAtom;
}

Atom iPan_iDisZoom(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.call(panelField(ops, receiver->toAtom(), "iZm"), "iDisZoom");
    return undefinedAtom;
}

// An explosion ends a dropper action the bench has under way.
Atom iPan_iStopByExp(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.truthy(ops.get(documentMember(ops, self, "myLab"), "iDr")))
        ops.call(self, "stopDr2");
    return undefinedAtom;
}

// The dropper tool: a model group and its dropper device named after the creation counter
// (g0 and d0 on a fresh start), its view kept hidden above the controller's other children.
Atom iPan_pCreateDropper(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom domain = documentMember(ops, self, "myDomain");
    std::string number = decimal(ops, ops.num(self, "num"));
    std::string group = "g" + number, device = "d" + number;
    ops.call(domain, "cCreate", { ops.str(group), ops.str("cGroup"), ops.str(""), ops.str("") });
    Atom box = ops.get(domain, "cBox");
    ops.call(domain, "cCreate", { ops.str(device), ops.str("cDevice"), ops.at(box, group), ops.str("Dropper") });
    Atom dropper = ops.make("iDropper", { ops.at(box, device), documentMember(ops, self, "myLab"), ops.str("id" + number) });
    ops.set(self, "iDr", dropper);
    setInputTaken(ops, dropper, false);
    ops.setFlag(dropper, "visible", false);
    ops.call(self, "addChild", { dropper });
    ops.setNum(self, "num", ops.num(self, "num") + 1);
    return undefinedAtom;
}

// The pop-up plays; when it has its title field, the achievement's title and points fill it.
Atom iPan_pAchPlay(ScriptObject* receiver, Atom index, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom popup = panelField(ops, self, "pAchGet");
    ops.call(popup, "gotoAndPlay", { ops.number(2) });
    Atom title = ops.get(popup, "inst");
    if (isNullOrUndefined(title))
        return undefinedAtom;
    Atom chart = ops.get(ops.get(ops.get(self, "parent"), "myAch"), "iAchChart");
    Atom entry = ops.at(chart, textOf(index, env));
    ops.set(title, "text", ops.get(entry, "inst"));
    ops.setText(ops.get(popup, "pt"), "text", textOf(ops.get(entry, "pt"), env));
    return undefinedAtom;
}

// The notice shows its text for ten seconds at the frame rate of 30, the last of them fading
// out; a new message takes its place and starts the time again.
constexpr double kNoticeFrames = 300, kNoticeFadeFrames = 30;

Atom iPan_iNotify(ScriptObject* receiver, String* text, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom notice = panelField(ops, self, "iNotice");
    if (isNullOrUndefined(notice))
        return undefinedAtom;
    ops.set(ops.get(notice, "txt"), "text", text ? text->toAtom() : ops.str(""));
    ops.setFlag(notice, "visible", true);
    ops.setNum(notice, "alpha", 1);
    // Above the instruments the controller adds after its own children.
    ops.call(self, "addChild", { notice });
    ops.setNum(self, "noticeFrames", kNoticeFrames);
    listenFrames(ops, self, "noticeStep", false);
    listenFrames(ops, self, "noticeStep", true);
    return undefinedAtom;
}

Atom iPan_noticeStep(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom notice = panelField(ops, self, "iNotice");
    double left = ops.num(self, "noticeFrames") - 1;
    ops.setNum(self, "noticeFrames", left);
    if (left < kNoticeFadeFrames)
        ops.setNum(notice, "alpha", std::max(0.0, left / kNoticeFadeFrames));
    if (left <= 0) {
        ops.setFlag(notice, "visible", false);
        listenFrames(ops, self, "noticeStep", false);
    }
    return undefinedAtom;
}

// --- Operations nothing in the system starts; they are part of the class and behave as their
// callers would expect.

// One frame of the create menu's slide to its open place; once there the shelf's scroll bar
// shows on the shelf's page, a pending page binding runs, and a tap on the desk dismisses it.
Atom iPan_createshow(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom creator = panelField(ops, self, "iCreator");
    double y = ops.num(creator, "y");
    if (y < 110) {
        ops.setNum(creator, "y", y + (125 - y) * 0.6);
        return undefinedAtom;
    }
    ops.setNum(creator, "y", 110);
    bool shelfPage = ops.num(creator, "currentFrame") == 3;
    if (shelfPage)
        ops.setFlag(ops.get(creator, "Scroll"), "visible", true);
    if (ops.flag(self, "crsn")) {
        ops.call(self, "eCD", { ops.number(1) });
        ops.setFlag(self, "crsn", false);
    }
    ops.listen(ops.child(self, { "iStage", "myLab", "iDsk" }), "click", self, shelfPage ? "doblack2" : "doblack1");
    listenFrames(ops, self, "createshow", false);
    return undefinedAtom;
}

Atom iPan_private_createmove(ScriptObject*, Atom, MethodEnv*) { return undefinedAtom; }

// One frame of the equipment strip coasting: the speed decays by a thirtieth of itself plus one
// and stops below 0.3; the strip stays within its range.
Atom iPan_settraymove(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom strip = ops.child(self, { "iCreator", "iSet" });
    double speed = ops.num(self, "gosetmovesp");
    lab::CoastStep step = lab::stripCoastStep(ops.num(strip, "x"), speed);
    ops.setNum(strip, "x", step.x);
    ops.setNum(self, "gosetmovesp", step.speed);
    if (step.done)
        listenFrames(ops, self, "settraymove", false);
    return undefinedAtom;
}

double iPan_private_getAmount(ScriptObject* receiver, String* name, double amount, double mode, MethodEnv* env)
{
    if (mode != 1 && mode != 2)
        return lab::amountInMode(amount, mode, 0, 0);
    Ops ops(env);
    Atom database = ops.child(receiver->toAtom(), { "iStage", "myDb" });
    Atom substance = name ? name->toAtom() : nullStringAtom;
    double density = coreOf(env)->atomToNumber(ops.call(database, "cLoad", { substance, ops.str("cDensity") }));
    double molarMass = coreOf(env)->atomToNumber(ops.call(database, "cLoad", { substance, ops.str("mm") }));
    return lab::amountInMode(amount, mode, density, molarMass);
}

// The substance named by chemiName, chemiAddMass of it at the world's temperature, into the
// selected object's contents, with the solid or liquid sound; the shelf closes.
Atom iPan_private_doChemAdd(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom stage = ops.get(self, "iStage");
    Atom domain = ops.get(stage, "myDomain");
    Atom contents = ops.child(ops.get(stage, "myLab"), { "iObject", "cDv", "cMt" });
    Atom key = ops.call(domain, "cCreatMatter",
        { ops.get(self, "chemiName"), ops.get(self, "chemiAddMass"), ops.get(domain, "sTemp") });
    Atom portion = ops.at(ops.get(domain, "cCore"), textOf(key, env));
    ops.call(contents, "cAddSub", { portion, ops.number(1) });
    double state = ops.num(portion, "cState");
    if (state == 1 || state == 2)
        ops.call(documentMember(ops, self, "Sounder"), "gotoAndPlay", { ops.str(state == 1 ? "Solid" : "Liquid") });
    Atom creator = panelField(ops, self, "iCreator");
    ops.setFlag(ops.get(creator, "movAlp"), "visible", true);
    ops.gotoAndStop(creator, ops.number(1));
    return undefinedAtom;
}

namespace {

void shareTo(ScriptObject* receiver, const char* target, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.field(self, "shareTarget", ops.str(target));
    iPan_private_UpSend(receiver, env);
    ops.call(self, "d_quit", { ops.number(6) });
}

// Opens a page or a mail for the experiment's link in its target; a web target without its
// host set opens nothing and says so.
void openShare(ScriptObject* receiver, const std::string& link, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    lab::ShareTarget target;
    if (!lab::shareTargetOf(textOf(ops.own(self, "shareTarget"), env), target))
        return;
    if (target == lab::ShareTarget::Mail) {
        Atom request = ops.makeDefinition("glimt.net.URLRequest", { ops.str(lab::sharePage(target, "", link, "")) });
        Atom argv[] = { undefinedAtom, request, ops.str("_self") };
        atomToScriptObject(definitionOf("glimt.net.navigateToURL", env))->call(2, argv);
        return;
    }
    Atom cls = classOfInstance(receiver, env)->toAtom();
    std::string host = ops.text(cls, target == lab::ShareTarget::Social ? "socialShareAddress" : "messageShareAddress");
    if (host.empty()) {
        Atom argv[] = { undefinedAtom, ops.str("No share page is set for this experiment's link") };
        atomToScriptObject(definitionOf("trace", env))->call(1, argv);
        return;
    }
    Atom escape = definitionOf("escape", env);
    Atom argv[] = { undefinedAtom, ops.str(link) };
    std::string escaped = textOf(atomToScriptObject(escape)->call(1, argv), env);
    Atom size = newArray(env)->toAtom();
    push(arrayOf(size), ops.number(800));
    push(arrayOf(size), ops.number(500));
    iPan_private_openPage(receiver, coreOf(env)->atomToString(ops.str(lab::sharePage(target, host, link, escaped))),
        coreOf(env)->atomToString(ops.str("_popup")), arrayOf(size), env);
}

} // namespace

Atom iPan_private_d_fb(ScriptObject* receiver, Atom, MethodEnv* env)
{
    shareTo(receiver, "fb", env);
    return undefinedAtom;
}

Atom iPan_private_d_tt(ScriptObject* receiver, Atom, MethodEnv* env)
{
    shareTo(receiver, "tt", env);
    return undefinedAtom;
}

Atom iPan_private_d_email(ScriptObject* receiver, Atom, MethodEnv* env)
{
    shareTo(receiver, "em", env);
    return undefinedAtom;
}

// Sends the bench's code under a new id; the link is made once the upload completes.
Atom iPan_private_UpSend(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom id = ops.call(blockClass("UIDUtil", env), "createUID");
    ops.field(self, "shareId", id);
    Atom uploader = blockClass("Uploader", env);
    ops.call(uploader, "iSend", { ops.call(ops.child(self, { "iStage", "myLab" }), "iCode"), id });
    ops.listen(ops.get(uploader, "evts"), "complete", self, "upsendcomp");
    return undefinedAtom;
}

Atom iPan_upsendcomp(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    ops.unlisten(ops.get(blockClass("Uploader", env), "evts"), "complete", self, "upsendcomp");
    std::string server = ops.text(blockClass("cCloudLab", env), "serverAddress");
    openShare(receiver, lab::viewerLink(server, textOf(ops.own(self, "shareId"), env)), env);
    return undefinedAtom;
}

Atom iPan_private_onShortenComplete(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    Ops ops(env);
    openShare(receiver, ops.text(ops.get(event, "target"), "url"), env);
    return undefinedAtom;
}

// A page opened through the hosting page's script bridge gets the URL as an argument of the
// bridge's window.open, never as part of a script text; without a bridge the player opens it.
Atom iPan_private_openPage(ScriptObject*, String* url, String* windowName, ArrayObject* size, MethodEnv* env)
{
    Ops ops(env);
    Atom page = url ? url->toAtom() : nullStringAtom;
    Atom window = windowName ? windowName->toAtom() : nullStringAtom;
    Atom bridge = definitionIfAny("glimt.external.ExternalInterface", env);
    if (isNullOrUndefined(bridge) || !ops.truthy(ops.get(bridge, "available"))) {
        Atom argv[] = { undefinedAtom, ops.makeDefinition("glimt.net.URLRequest", { page }), window };
        atomToScriptObject(definitionOf("glimt.net.navigateToURL", env))->call(2, argv);
        return undefinedAtom;
    }
    if (textOf(window, env) != "_popup") {
        ops.call(bridge, "call", { ops.str("window.open"), page, window });
        return undefinedAtom;
    }
    double width = size ? coreOf(env)->atomToNumber(size->getUintProperty(0)) : 0;
    double height = size ? coreOf(env)->atomToNumber(size->getUintProperty(1)) : 0;
    ops.call(bridge, "call", { ops.str("window.open"), page, ops.str("PopUpWindow"), ops.str(lab::popupFeatures(width, height)) });
    return undefinedAtom;
}

} // namespace pondrak::labblock
