// The effect clips of the main movie: smoke, sparks, bursts, precipitates, mist, tool dots and
// bubbles, each giving itself a random look on its first frame. Every draw is one call of the
// script's Math.random, in the order the looks are set, so that a seeded run is repeatable.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/model/EffectLooks.h"

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/CompiledSupport.h"

#include <cmath>

namespace pondrak::labblock {

using bench::buildWithFrameScripts;
using bench::mathRandom;
using bench::Ops;

namespace {

void playFrom(const Ops& ops, Atom clip, double frame)
{
    ops.call(clip, "gotoAndPlay", { ops.number(frame) });
}

// A random start among the clip's first n frames.
void playRandomStart(const Ops& ops, Atom clip, int frames)
{
    playFrom(ops, clip, lab::randomFrame(mathRandom(ops), frames - 1, 1));
}

// The smoke puffs' first frame: a random start among 36 frames, then a random width.
void startSmoke(const Ops& ops, Atom clip)
{
    playRandomStart(ops, clip, 36);
    ops.setNum(clip, "scaleX", lab::smokeWidth(mathRandom(ops)));
}

bool onStage(const Ops& ops, Atom clip)
{
    return !isNullOrUndefined(ops.get(clip, "stage"));
}

// The controller, by name through the clip's root: error 1009 without a root, 1010 when the
// root holds no controller.
Atom controllerOf(const Ops& ops, Atom clip)
{
    return ops.get(ops.get(clip, "root"), "pPan");
}

// On the stage, the clip moves over the igniter's flame: 35 above the igniter's touch point.
void followIgniter(const Ops& ops, Atom clip)
{
    if (!onStage(ops, clip))
        return;
    Atom pan = controllerOf(ops, clip);
    double x = ops.num(pan, "iIgnTX");
    double y = ops.num(pan, "iIgnTY") - lab::kFlameRise;
    ops.setNum(clip, "x", x);
    ops.setNum(clip, "y", y);
}

// On the stage, the clip moves 35 above the finger's point.
void followTouch(const Ops& ops, Atom clip)
{
    if (!onStage(ops, clip))
        return;
    Atom stage = ops.get(clip, "stage");
    ops.setNum(clip, "x", ops.num(stage, "mouseX"));
    ops.setNum(clip, "y", ops.num(stage, "mouseY") - lab::kFlameRise);
}

// The tool dots' first frame: a random start among 11 frames and a tilt of the range given.
void startDot(const Ops& ops, Atom clip, double tiltRange)
{
    playRandomStart(ops, clip, 11);
    ops.setNum(clip, "rotation", lab::centredDraw(mathRandom(ops), tiltRange));
}

void stopClip(const Ops& ops, Atom clip)
{
    ops.call(clip, "stop");
}

void restOnFirstFrame(const Ops& ops, Atom clip)
{
    ops.gotoAndStop(clip, ops.number(1));
}

// The igniter's smoke: a puff's look, then over the flame.
void startSmokeOverFlame(const Ops& ops, Atom clip)
{
    startSmoke(ops, clip);
    followIgniter(ops, clip);
}

// A loop back to the frame given, catching up with the igniter once a cycle.
void loopOverFlame(const Ops& ops, Atom clip, double frame)
{
    playFrom(ops, clip, frame);
    followIgniter(ops, clip);
}

} // namespace

#define GLIMT_LAB_EFFECT_CLIP(name, ...)                                                                               \
    Atom Alembra_doc_##name##_iinit(ScriptObject* receiver, MethodEnv* env)                                           \
    {                                                                                                                  \
        return buildWithFrameScripts(receiver, env, { __VA_ARGS__ });                                                  \
    }                                                                                                                  \
    Atom Alembra_doc_##name##_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

GLIMT_LAB_EFFECT_CLIP(Smoke_115, { 1, "frame1" }, { 78, "frame78" })
GLIMT_LAB_EFFECT_CLIP(Smoke2_116, { 1, "frame1" }, { 67, "frame67" })
GLIMT_LAB_EFFECT_CLIP(SmokeStar_117, { 1, "frame1" })
GLIMT_LAB_EFFECT_CLIP(SmokeFlame_166, { 1, "frame1" }, { 78, "frame78" })
GLIMT_LAB_EFFECT_CLIP(MoreIgnEffect_167, { 1, "frame1" }, { 13, "frame13" })
GLIMT_LAB_EFFECT_CLIP(WaterExp_118, { 1, "frame1" }, { 27, "frame27" })
GLIMT_LAB_EFFECT_CLIP(PrecipitationBall_332, { 1, "frame1" }, { 371, "frame371" })
GLIMT_LAB_EFFECT_CLIP(Mist_321, { 1, "frame1" }, { 60, "frame60" })
GLIMT_LAB_EFFECT_CLIP(iFlameDot_163, { 1, "frame1" }, { 10, "frame10" }, { 19, "frame19" })
GLIMT_LAB_EFFECT_CLIP(iFlameDotExt_164, { 1, "frame1" }, { 11, "frame11" }, { 41, "frame41" })
GLIMT_LAB_EFFECT_CLIP(iFlameDotBlast_165, { 1, "frame1" }, { 7, "frame7" })
GLIMT_LAB_EFFECT_CLIP(iFreezeDot_174, { 1, "frame1" }, { 10, "frame10" }, { 19, "frame19" })
GLIMT_LAB_EFFECT_CLIP(泡泡_328, { 15, "frame15" })
GLIMT_LAB_EFFECT_CLIP(泡泡2_329, { 1, "frame1" }, { 30, "frame30" })

#undef GLIMT_LAB_EFFECT_CLIP

// The growing foam narrows on each of frames 34 to 65.
Atom Alembra_doc_Elephant_119_iinit(ScriptObject* receiver, MethodEnv* env)
{
    buildWithFrameScripts(receiver, env, { { 237, "frame237" } });
    Ops ops(env);
    Atom clip = receiver->toAtom();
    for (int frame = 34; frame <= 65; ++frame)
        ops.call(clip, "addFrameScript", { ops.number(frame - 1), ops.listener(clip, "frameNarrow") });
    return undefinedAtom;
}

Atom Alembra_doc_Elephant_119_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// --- The frame scripts: each a call on the clip.

#define GLIMT_LAB_EFFECT_SCRIPT(name, method, helper, ...)                                                            \
    Atom Alembra_doc_##name##_##method(ScriptObject* receiver, MethodEnv* env)                                        \
    {                                                                                                                  \
        helper(Ops(env), receiver->toAtom() __VA_OPT__(, ) __VA_ARGS__);                                              \
        return undefinedAtom;                                                                                          \
    }

GLIMT_LAB_EFFECT_SCRIPT(Smoke_115, frame1, startSmoke)
GLIMT_LAB_EFFECT_SCRIPT(Smoke_115, frame78, playFrom, 35)
GLIMT_LAB_EFFECT_SCRIPT(Smoke2_116, frame1, startSmoke)
GLIMT_LAB_EFFECT_SCRIPT(Smoke2_116, frame67, playFrom, 35)
GLIMT_LAB_EFFECT_SCRIPT(SmokeFlame_166, frame1, startSmokeOverFlame)
GLIMT_LAB_EFFECT_SCRIPT(SmokeFlame_166, frame78, loopOverFlame, 35)
GLIMT_LAB_EFFECT_SCRIPT(MoreIgnEffect_167, frame1, followIgniter)
GLIMT_LAB_EFFECT_SCRIPT(MoreIgnEffect_167, frame13, loopOverFlame, 5)
GLIMT_LAB_EFFECT_SCRIPT(WaterExp_118, frame27, stopClip)
GLIMT_LAB_EFFECT_SCRIPT(PrecipitationBall_332, frame371, stopClip)
GLIMT_LAB_EFFECT_SCRIPT(Elephant_119, frame237, stopClip)
GLIMT_LAB_EFFECT_SCRIPT(Mist_321, frame60, restOnFirstFrame)
GLIMT_LAB_EFFECT_SCRIPT(iFlameDot_163, frame1, startDot, 5)
GLIMT_LAB_EFFECT_SCRIPT(iFlameDot_163, frame10, followIgniter)
GLIMT_LAB_EFFECT_SCRIPT(iFlameDot_163, frame19, playFrom, 10)
GLIMT_LAB_EFFECT_SCRIPT(iFlameDotExt_164, frame1, startDot, 5)
GLIMT_LAB_EFFECT_SCRIPT(iFlameDotExt_164, frame11, followTouch)
GLIMT_LAB_EFFECT_SCRIPT(iFlameDotExt_164, frame41, stopClip)
GLIMT_LAB_EFFECT_SCRIPT(iFlameDotBlast_165, frame1, followTouch)
GLIMT_LAB_EFFECT_SCRIPT(iFreezeDot_174, frame1, startDot, 30)
GLIMT_LAB_EFFECT_SCRIPT(iFreezeDot_174, frame19, playFrom, 10)

#undef GLIMT_LAB_EFFECT_SCRIPT

// The star has no stop: the player wraps it to frame 1, and every pass draws a new look.
Atom Alembra_doc_SmokeStar_117_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom clip = receiver->toAtom();
    playRandomStart(ops, clip, 36);
    ops.setNum(clip, "scaleX", lab::starWidth(mathRandom(ops)));
    ops.setNum(clip, "scaleY", ops.num(clip, "scaleX") * lab::kStarAspect);
    ops.setNum(clip, "alpha", lab::starAlpha(mathRandom(ops)));
    return undefinedAtom;
}

// The width is drawn first and the height follows its size; the start frame is drawn last.
Atom Alembra_doc_WaterExp_118_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom clip = receiver->toAtom();
    ops.setNum(clip, "scaleX", lab::burstWidth(mathRandom(ops)));
    ops.setNum(clip, "scaleY", std::abs(ops.num(clip, "scaleX")));
    playRandomStart(ops, clip, 10);
    return undefinedAtom;
}

Atom Alembra_doc_PrecipitationBall_332_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom clip = receiver->toAtom();
    ops.setNum(clip, "rotation", lab::centredDraw(mathRandom(ops), 20));
    ops.setNum(clip, "scaleX", lab::smokeWidth(mathRandom(ops)));
    ops.setNum(clip, "scaleY", ops.num(clip, "scaleX") * lab::precipitateAspect(mathRandom(ops)));
    return undefinedAtom;
}

Atom Alembra_doc_Elephant_119_frameNarrow(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom clip = receiver->toAtom();
    double width = ops.num(clip, "scaleX");
    if (width > lab::kNarrowLimit)
        ops.setNum(clip, "scaleX", lab::narrowedWidth(width));
    return undefinedAtom;
}

// The mist's rest: stopped and hidden on frame 1.
Atom Alembra_doc_Mist_321_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ops.call(receiver->toAtom(), "stop");
    ops.setFlag(receiver->toAtom(), "visible", false);
    return undefinedAtom;
}

// The blast hands back to the igniter: its parent, as a movie clip, rests on frame 2 (lit). A
// parent that is missing or no movie clip is the null reference (error 1009).
Atom Alembra_doc_iFlameDotBlast_165_frame7(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom parent = ops.get(receiver->toAtom(), "parent");
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    if (isNullOrUndefined(parent) || !clip->isTypeImpl(parent))
        parent = nullObjectAtom;
    ops.gotoAndStop(parent, ops.number(2));
    return undefinedAtom;
}

// Below the freezer, without a stage test. The 40 is added as the script language adds: to a
// text it is appended before the conversion to a number.
Atom Alembra_doc_iFreezeDot_174_frame10(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom clip = receiver->toAtom();
    Atom pan = controllerOf(ops, clip);
    double x = ops.num(pan, "iFrzTX");
    Atom top = ops.get(pan, "iFrzTY");
    double y = isText(top) ? coreOf(env)->atomToNumber(ops.str(textOf(top, env) + "40"))
                           : coreOf(env)->atomToNumber(top) + lab::kFreezeDrop;
    ops.setNum(clip, "x", x);
    ops.setNum(clip, "y", y);
    return undefinedAtom;
}

// --- Bubbles

Atom Alembra_doc_泡泡_328_frame15(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    playFrom(ops, receiver->toAtom(), lab::randomFrame(mathRandom(ops), 10, 15));
    return undefinedAtom;
}

// A draw of 0 to 10: the player takes a frame below 1 as frame 1.
Atom Alembra_doc_泡泡2_329_frame1(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom clip = receiver->toAtom();
    playFrom(ops, clip, lab::randomFrame(mathRandom(ops), 10, 0));
    ops.setNum(clip, "rotation", lab::centredDraw(mathRandom(ops), 30));
    return undefinedAtom;
}

Atom Alembra_doc_泡泡2_329_frame30(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom clip = receiver->toAtom();
    if (!onStage(ops, clip)) {
        ops.gotoAndStop(clip, ops.number(1));
        return undefinedAtom;
    }
    if (mathRandom(ops) < lab::kBubbleRestartChance)
        playFrom(ops, clip, 1);
    else
        playFrom(ops, clip, lab::randomFrame(mathRandom(ops), 20, 30));
    return undefinedAtom;
}

// The effect clips over MovieClip.
void makeEffectClipClasses(MethodEnv* env, ScriptObject* global)
{
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    ClassClosure* clip = core->events().apiClass(api::display::ApiClass::MovieClip);
    for (uint32_t index : { classIndex_Alembra_doc_Smoke_115, classIndex_Alembra_doc_Smoke2_116,
             classIndex_Alembra_doc_SmokeStar_117, classIndex_Alembra_doc_SmokeFlame_166,
             classIndex_Alembra_doc_MoreIgnEffect_167, classIndex_Alembra_doc_WaterExp_118,
             classIndex_Alembra_doc_PrecipitationBall_332, classIndex_Alembra_doc_Elephant_119,
             classIndex_Alembra_doc_Mist_321, classIndex_Alembra_doc_iFlameDot_163,
             classIndex_Alembra_doc_iFlameDotExt_164, classIndex_Alembra_doc_iFlameDotBlast_165,
             classIndex_Alembra_doc_iFreezeDot_174, classIndex_Alembra_doc_泡泡_328,
             classIndex_Alembra_doc_泡泡2_329 })
        createScriptClass(env, global, index, clip);
}

} // namespace pondrak::labblock
