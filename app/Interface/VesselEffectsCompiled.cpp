// The compiled methods of iDevice that show what its contents do: flames, smoke, bursts,
// electrolysis sparks and bubbles through one entry point, the explosion that ends the vessel,
// and the flame and freezing tools that change the contents' temperature from outside. Also
// the frame scripts of the vessel's effect, explosion and highlight clips.

#include "abc/playerlib.h"
#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/EffectLooks.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pondrak::labblock {

using bench::Ops;

namespace {

// The frames of the effect clip its code relies on: where the fades that end a flame or smoke
// start, and where each loop returns to.
constexpr double kGlowFadeFrame = 32, kSmokeFadeFrame = 122, kE1FadeFrame = 225, kE2FadeFrame = 276;

bool isAnyOf(const std::string& value, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (value == name)
            return true;
    }
    return false;
}

void stopFlameSound(const Ops& ops, Atom self)
{
    Atom channel = ops.get(self, "mFlameStream");
    if (!isNullOrUndefined(channel))
        ops.call(channel, "stop");
}

// Starts a flame sound of the bench's sound bank, looped; the channel becomes the vessel's
// flame stream (null when the bank has no such sound).
Atom startFlameSound(const Ops& ops, Atom self, const char* key)
{
    Atom sound = ops.get(ops.get(ops.get(self, "iLabs"), "mSd"), key);
    Atom channel = isNullOrUndefined(sound) ? nullObjectAtom : ops.call(sound, "play", { ops.number(0), ops.number(9999) });
    ops.field(self, "mFlameStream", channel);
    return channel;
}

void setClipColour(const Ops& ops, Atom clip, Atom colour)
{
    ops.set(ops.get(clip, "transform"), "colorTransform", colour);
}

// Ends the effect shown: flames and smoke play their fade-outs; the other effects end by
// themselves and only lose their name.
void endEffect(const Ops& ops, Atom self, Atom clip, const std::string& current)
{
    struct Fade {
        const char* name;
        double frame;
        bool stopsFlame;
    };
    static const Fade fades[] = {
        { "Glow", kGlowFadeFrame, true },
        { "E1", kE1FadeFrame, true },
        { "E2", kE2FadeFrame, true },
        { "Smoke", kSmokeFadeFrame, false },
    };
    for (const Fade& fade : fades) {
        if (current != fade.name)
            continue;
        ops.call(clip, "gotoAndPlay", { ops.number(fade.frame) });
        if (fade.stopsFlame)
            stopFlameSound(ops, self);
    }
    ops.field(self, "iEffect", ops.str(""));
}

} // namespace

Atom iDevice_doEffect(ScriptObject* receiver, Atom sub, String* nameText, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    std::string name = nameText ? utf8(nameText, env) : std::string();
    std::string current = ops.text(self, "iEffect");
    Atom body = ops.get(self, "iD");
    Atom clip = ops.get(body, "iEffect");
    auto start = [&](bool play) {
        ops.call(clip, play ? "gotoAndPlay" : "gotoAndStop", { ops.str(name) });
        ops.field(self, "iEffect", ops.str(name));
    };
    if (name.empty()) {
        endEffect(ops, self, clip, current);
    } else if (name == "Glow") {
        if (current == name)
            return undefinedAtom;
        // The layer is read first: a call without one changes nothing.
        double ignition = ops.num(ops.get(sub, "cM"), "cIgnCol");
        start(true);
        Atom colour = ops.makeDefinition("glimt.geom.ColorTransform");
        ops.setNum(colour, "color", AvmCore::doubleToInt32(ignition));
        setClipColour(ops, clip, colour);
        ops.setNum(clip, "alpha", std::min(1.0, ops.num(ops.child(self, { "cDv", "cMt" }), "cBurnEng") / 10));
        startFlameSound(ops, self, "inmFlame");
    } else if (name == "Smoke") {
        if (isAnyOf(current, { "Glow", "E1", "E2", "Smoke" }) || ops.num(clip, "currentFrame") != 1)
            return undefinedAtom;
        double evaporation = ops.num(ops.get(sub, "cM"), "cEva");
        start(true);
        setClipColour(ops, clip, ops.makeDefinition("glimt.geom.ColorTransform"));
        ops.setNum(clip, "alpha", evaporation > 0.5 ? 2 : evaporation * 4);
        stopFlameSound(ops, self);
    } else if (name == "Smoke2") {
        if (isAnyOf(current, { "Glow", "E1", "E2", "Smoke2" }))
            return undefinedAtom;
        start(true);
        stopFlameSound(ops, self);
    } else if (name == "Det" || name == "LDet") {
        if (current == name || ops.num(clip, "currentFrame") != 1)
            return undefinedAtom;
        start(true);
    } else if (name == "E1" || name == "E2") {
        if (current != name) {
            start(true);
            Atom channel = startFlameSound(ops, self, "inmFlame2");
            if (!isNullOrUndefined(channel))
                ops.set(channel, "soundTransform",
                    ops.makeDefinition("glimt.media.SoundTransform", { ops.get(self, "iValue"), ops.get(self, "iValueX") }));
        }
        ops.setNum(clip, "alpha", 1);
    } else if (name == "Ele") {
        if (current != name) {
            start(false);
            Atom sparks = ops.get(clip, "Ele");
            if (!isNullOrUndefined(sparks) && ops.num(sparks, "currentFrame") == 1) {
                bool open = ops.flag(self, "isSmallOpen");
                ops.setNum(sparks, "scaleX", open ? 1 : 2);
                if (open)
                    ops.setNum(sparks, "scaleY", 1);
                ops.call(ops.get(body, "EleEffect"), "play");
            }
        }
        ops.setNum(clip, "alpha", 1);
    } else if (name == "BB") {
        if (current != name) {
            ops.call(ops.get(body, "airBubble"), "Start");
            ops.field(self, "iEffect", ops.str(name));
        }
        ops.setNum(clip, "alpha", 1);
    }
    return undefinedAtom;
}

// Each frame: an explosion when the contents call for one and the lab allows explosions, else
// the first raised effect flag of the contents, shown and lowered.
Atom iDevice_private_iProgExp(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom contents = ops.child(self, { "cDv", "cMt" });
    bool gas = ops.flag(contents, "cIsGExp");
    if ((ops.flag(contents, "cIsExp") || gas) && ops.flag(ops.get(contents, "cFather"), "sExp")) {
        Atom lab = ops.get(self, "iLabs");
        Atom controller = ops.get(self, "iPans");
        ops.set(self, "iLife", falseAtom);
        ops.set(self, "iIsExp", trueAtom);
        ops.report(lab, "EXPLODE", { ops.get(self, "iUID") });
        ops.call(contents, "cStopMix");
        ops.call(controller, "iStopByExp");
        ops.call(ops.get(controller, "Ams"), "iClose");
        ops.call(ops.get(self, "iExp"), "gotoAndPlay", { ops.number(gas ? 15 : 2) });
        iDevice_private_iHideCompByExp(receiver, env);
        iDevice_private_iClearSoundStream(receiver, env);
        iDevice_private_iClearLink(receiver, env);
        ops.set(lab, "iSelected", nullObjectAtom);
        ops.call(controller, "doExp", { self });
        if (ops.flag(self, "iMove") && !ops.flag(self, "iPouring"))
            iDevice_private_iDrop(receiver, env);
        ops.field(self, "iMove", falseAtom);
        ops.set(lab, "iDrag", falseAtom);
        return undefinedAtom;
    }
    struct Shown {
        const char* flag;
        const char* effect;
    };
    static const Shown shown[] = {
        { "cIsDet", "Det" },
        { "cIsLDet", "LDet" },
        { "cIsEle", "Ele" },
        { "cIsBB", "BB" },
        { "cIsE1", "E1" },
    };
    for (const Shown& each : shown) {
        if (!ops.flag(contents, each.flag))
            continue;
        iDevice_doEffect(receiver, nullObjectAtom, coreOf(env)->atomToString(ops.str(each.effect)), env);
        ops.set(contents, each.flag, falseAtom);
        break;
    }
    return undefinedAtom;
}

Atom iDevice_private_iHideCompByExp(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    for (const char* part : { "iLb", "iD", "iShadow", "movLeak" })
        ops.setFlag(ops.get(self, part), "visible", false);
    return undefinedAtom;
}

Atom iDevice_private_iClearSoundStream(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    stopFlameSound(ops, self);
    Atom stream = ops.get(self, "mSc");
    if (!isNullOrUndefined(stream))
        ops.call(stream, "stop");
    return undefinedAtom;
}

// The stand the vessel hangs on lets it go.
Atom iDevice_private_iClearLink(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom stand = ops.get(self, "iLink");
    if (isNullOrUndefined(stand))
        return undefinedAtom;
    ops.field(self, "iIsLink", falseAtom);
    ops.call(stand, "iDisLink", { self });
    ops.set(self, "iLink", nullObjectAtom);
    return undefinedAtom;
}

// A flame reaches the vessel: an open vessel in air catches fire at its first portion, a
// closed one only with oxygen gas inside. The first blast of hydrogen is the controller's to
// show, once per vessel; with no blast the controller's flame goes on, and a vessel that
// catches no fire ends it.
Atom iDevice_iDoIgn(ScriptObject* receiver, bool on, MethodEnv* env)
{
    if (!on)
        return undefinedAtom;
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom contents = ops.child(self, { "cDv", "cMt" });
    Atom domain = ops.get(contents, "cFather");
    Atom controller = ops.get(self, "iPans");
    bool open = ops.is(self, "iType", "Watch") || ops.is(self, "iType", "Bowl");
    bool inAir = open && !isNullOrUndefined(domain) && ops.num(domain, "sAtmN") != 2;
    ArrayObject* portions = arrayOf(ops.call(contents, "cG"));
    bool catches = false;
    for (Atom portion : bench::Each { portions }) {
        if (inAir || (ops.is(portion, "cName", "O2") && ops.num(portion, "cState") == 3)) {
            catches = true;
            break;
        }
    }
    if (!catches) {
        ops.call(controller, "iStopIgn");
        return undefinedAtom;
    }
    double depth = coreOf(env)->atomToNumber(ops.call(contents, "cGetMaxDepth"));
    Atom ignition = ops.get(domain, "sIgnTemp");
    for (double d = 0; d <= depth; ++d)
        ops.call(contents, "cHeat", { ignition, ops.number(d) });
    ops.set(contents, "cFire", trueAtom);
    if (ops.flag(self, "iBlasted"))
        return undefinedAtom;
    for (Atom portion : bench::Each { portions }) {
        if (ops.num(portion, "cState") != 3)
            continue;
        if (ops.is(portion, "cName", "H2")) {
            ops.call(controller, "iBlastIgn");
            ops.field(self, "iBlasted", trueAtom);
        }
        if (!ops.is(portion, "cName", "O2"))
            return undefinedAtom;
    }
    ops.call(controller, "iMoreIgn");
    return undefinedAtom;
}

// The freezing tool cools every layer of the stack to the lab's freezing temperature.
Atom iDevice_iDoFrz(ScriptObject* receiver, Atom on, MethodEnv* env)
{
    Ops ops(env);
    if (on != trueAtom)
        return undefinedAtom;
    Atom contents = ops.child(receiver->toAtom(), { "cDv", "cMt" });
    ArrayObject* stack = arrayOf(ops.get(contents, "cStack"));
    Atom freezing = ops.get(ops.get(contents, "cFather"), "sFrzTemp");
    uint32_t layers = stack ? stack->get_length() : 0;
    for (uint32_t d = 0; d < layers; ++d)
        ops.call(contents, "cHeat", { freezing, ops.number(d) });
    return undefinedAtom;
}

// --- The clips' frame scripts

namespace {

// Frame numbers (from 1) and the frame scripts that run there.
struct FrameScript {
    int frame;
    const char* method;
};

// The clip is made standing on frame 1 and rests there from the start: the script of the frame
// it stands on when the scripts are added does not run for it.
void addFrameScripts(const Ops& ops, Atom clip, std::initializer_list<FrameScript> scripts)
{
    for (const FrameScript& script : scripts)
        ops.call(clip, "addFrameScript", { ops.number(script.frame - 1), ops.listener(clip, script.method) });
    ops.call(clip, "stop");
}

Atom stopClip(ScriptObject* clip, MethodEnv* env)
{
    Ops(env).call(clip->toAtom(), "stop");
    return undefinedAtom;
}

// Rest on frame 1; elsewhere go back to it and rest.
void restOnFirstFrame(const Ops& ops, Atom clip)
{
    if (ops.num(clip, "currentFrame") == 1)
        ops.call(clip, "stop");
    else
        ops.gotoAndStop(clip, ops.number(1));
}

} // namespace

Atom iGlow_113_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    addFrameScripts(ops, receiver->toAtom(),
        { { 1, "frameRest" }, { 31, "frameLoop" }, { 43, "frameRest" }, { 121, "frameLoop" }, { 141, "frameRest" },
            { 157, "frameRest" }, { 193, "frameRest" }, { 224, "frameLoop" }, { 236, "frameRest" },
            { 275, "frameLoop" }, { 287, "frameRest" }, { 331, "frameRest" } });
    return undefinedAtom;
}

Atom iGlow_113_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iGlow_113_frameRest(ScriptObject* receiver, MethodEnv* env)
{
    restOnFirstFrame(Ops(env), receiver->toAtom());
    return undefinedAtom;
}

// The flames flicker on from a random frame of their loop (round(r x 14) from its first frame:
// its two ends half as often); the smoke rolls on from frame 64 without a draw.
Atom iGlow_113_frameLoop(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom clip = receiver->toAtom();
    struct Loop {
        int end, from, span;
    };
    static const Loop loops[] = {
        { 31, 15, 14 },
        { 121, 64, 0 },
        { 224, 208, 14 },
        { 275, 270, 14 },
    };
    double frame = ops.num(clip, "currentFrame");
    for (const Loop& loop : loops) {
        if (frame != loop.end)
            continue;
        double next = loop.span ? lab::randomFrame(bench::mathRandom(ops), loop.span, loop.from) : loop.from;
        ops.call(clip, "gotoAndPlay", { ops.number(next) });
    }
    return undefinedAtom;
}

Atom iExp_38_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    addFrameScripts(ops, receiver->toAtom(), { { 1, "frameStop" }, { 14, "frameStop" }, { 23, "frameStop" } });
    return undefinedAtom;
}

Atom iExp_38_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iExp_38_frameStop(ScriptObject* receiver, MethodEnv* env)
{
    return stopClip(receiver, env);
}

Atom iStream_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    addFrameScripts(Ops(env), receiver->toAtom(), { { 1, "frameStop" } });
    return undefinedAtom;
}

Atom iStream_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iStream_frameStop(ScriptObject* receiver, MethodEnv* env)
{
    return stopClip(receiver, env);
}

Atom RTP_100_iinit(ScriptObject* receiver, MethodEnv* env)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    Atom clip = receiver->toAtom();
    double frames = ops.num(clip, "totalFrames");
    addFrameScripts(ops, clip, { { 1, "frameStop" } });
    if (frames > 1)
        ops.call(clip, "addFrameScript", { ops.number(frames - 1), ops.listener(clip, "frameLoop") });
    return undefinedAtom;
}

Atom RTP_100_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom RTP_100_frameStop(ScriptObject* receiver, MethodEnv* env)
{
    return stopClip(receiver, env);
}

// The glow pulses from frame 2 to the last frame and round again.
Atom RTP_100_frameLoop(ScriptObject* receiver, MethodEnv* env)
{
    Ops(env).call(receiver->toAtom(), "gotoAndPlay", { Ops(env).number(2) });
    return undefinedAtom;
}

} // namespace pondrak::labblock
