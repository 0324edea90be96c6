// The compiled methods of the number ruler (iNumberStepper and the symbol's class iNS1): its
// press, drag, release and frame listeners over the bar, with the glide and snap of
// app/Interface/model/NumberRuler.

#include "abc/playerlib.h"
#include "app/CoreScript/ModelScript.h"
#include "app/Interface/model/NumberRuler.h"

#include <cmath>

namespace pondrak::labblock {

namespace {

Atom eventName(const char* name, MethodEnv* env)
{
    return coreOf(env)->internConstantStringLatin1(name)->toAtom();
}

void listen(Atom target, const char* type, ScriptObject* ruler, const char* method, const char* keptIn, bool on,
    MethodEnv* env)
{
    Atom listener = keptListener(ruler, method, keptIn, env)->toAtom();
    callMethod(target, on ? "addEventListener" : "removeEventListener", env, { eventName(type, env), listener });
}

// The bar: the instance's property "iNbar" (the symbol's child of that name).
Atom barOf(ScriptObject* ruler, MethodEnv* env)
{
    Atom bar = property(ruler->toAtom(), "iNbar", env);
    if (isNullOrUndefined(bar))
        env->toplevel()->throwTypeError(kConvertNullError);
    return bar;
}

double numberOf(Atom object, const char* name, MethodEnv* env)
{
    return coreOf(env)->atomToNumber(property(object, name, env));
}

Atom stageOf(ScriptObject* ruler, MethodEnv* env)
{
    Atom stage = property(ruler->toAtom(), "stage", env);
    if (isNullOrUndefined(stage))
        env->toplevel()->throwTypeError(kConvertNullError);
    return stage;
}

} // namespace

Atom iNumberStepper_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom iNumberStepper_iinit(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "movecnt", AvmCore::intToAtom(0), env);
    setNumberField(receiver, "movex", std::nan(""), env);
    setSlot(receiver, "movesp", undefinedAtom, env);
    setNumberField(receiver, "gomovesp", std::nan(""), env);
    setNumberField(receiver, "px", 0, env);
    setNumberField(receiver, "dx", 0, env);
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    return undefinedAtom;
}

Atom iNumberStepper_init(ScriptObject* receiver, MethodEnv* env)
{
    listen(receiver->toAtom(), "mouseDown", receiver, "md", "_pressListener", true, env);
    return undefinedAtom;
}

// Neither clamped nor rounded.
Atom iNumberStepper_Set(ScriptObject* receiver, double value, Atom element, MethodEnv* env)
{
    setProperty(barOf(receiver, env), "x", numberAtom(env, lab::NumberRuler::positionOf(value)), env);
    setSlot(receiver, "Ele", element, env);
    return undefinedAtom;
}

double iNumberStepper_getValue(ScriptObject* receiver, MethodEnv* env)
{
    return lab::NumberRuler::valueAt(numberOf(barOf(receiver, env), "x", env));
}

Atom iNumberStepper_pRel(ScriptObject* receiver, MethodEnv* env)
{
    double step = coreOf(env)->atomToNumber(valueField(receiver, "movesp", env));
    double moves = numberField(receiver, "movecnt", env);
    if (lab::NumberRuler::isFlick(step, uint32_t(moves))) {
        setNumberField(receiver, "gomovesp", step, env);
    } else {
        setNumberField(receiver, "gomovesp", 0, env);
        setSlot(receiver, "movesp", AvmCore::intToAtom(0), env);
    }
    listen(receiver->toAtom(), "enterFrame", receiver, "traymove", "_trayListener", true, env);
    setSlot(receiver, "movecnt", AvmCore::intToAtom(0), env);
    return undefinedAtom;
}

// A press stops a glide or snap in progress and drags the bar sideways between its limits.
Atom iNumberStepper_md(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    listen(receiver->toAtom(), "enterFrame", receiver, "timer", "_timerListener", true, env);
    listen(receiver->toAtom(), "enterFrame", receiver, "traymove", "_trayListener", false, env);
    Atom bar = barOf(receiver, env);
    double width = numberOf(bar, "width", env);
    double left = lab::NumberRuler::kTravelMargin - width;
    Atom corner[] = { nullObjectAtom, numberAtom(env, left), numberAtom(env, 0), numberAtom(env, -left),
        numberAtom(env, 0) };
    Atom bounds = atomToScriptObject(definitionOf("glimt.geom.Rectangle", env))->construct(4, corner);
    callMethod(bar, "startDrag", env, { falseAtom, bounds });
    Atom stage = stageOf(receiver, env);
    listen(stage, "mouseUp", receiver, "mu", "_releaseListener", true, env);
    listen(stage, "mouseMove", receiver, "mmove", "_moveListener", true, env);
    return undefinedAtom;
}

Atom iNumberStepper_mmove(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    double mouseX = numberOf(receiver->toAtom(), "mouseX", env);
    setSlot(receiver, "movecnt", numberAtom(env, numberField(receiver, "movecnt", env) + 1), env);
    setSlot(receiver, "movesp", numberAtom(env, mouseX - numberField(receiver, "movex", env)), env);
    setNumberField(receiver, "movex", mouseX, env);
    return undefinedAtom;
}

Atom iNumberStepper_mu(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    callMethod(barOf(receiver, env), "stopDrag", env, {});
    iNumberStepper_pRel(receiver, env);
    Atom stage = stageOf(receiver, env);
    listen(stage, "mouseUp", receiver, "mu", "_releaseListener", false, env);
    listen(stage, "mouseMove", receiver, "mmove", "_moveListener", false, env);
    return undefinedAtom;
}

// A tick for every 33 units the bar travels, played by the root's clip "Sounder"; a ruler off
// the display list, or a root without that clip, ticks silently.
Atom iNumberStepper_timer(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    double x = numberOf(barOf(receiver, env), "x", env);
    double travelled = numberField(receiver, "dx", env) + std::fabs(numberField(receiver, "px", env) - x);
    setNumberField(receiver, "px", x, env);
    if (travelled > 33) {
        travelled = 0;
        Atom root = property(receiver->toAtom(), "root", env);
        Atom sounder = isNullOrUndefined(root)
            ? undefinedAtom
            : callMethod(root, "getChildByName", env, { textAtom(env, "Sounder") });
        if (!isNullOrUndefined(sounder))
            callMethod(sounder, "gotoAndPlay", env, { textAtom(env, "te") });
    }
    setNumberField(receiver, "dx", travelled, env);
    return undefinedAtom;
}

// Each frame after the release records the value, then glides or snaps the bar. A ruler that
// no element was bound to records nothing: it has no name to keep the value under.
Atom iNumberStepper_traymove(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    Atom element = valueField(receiver, "Ele", env);
    if (!isNullOrUndefined(element)) {
        Atom key = coreOf(env)->atomToString(property(element, "iNm", env))->toAtom();
        bool first = textOf(property(receiver->toAtom(), "name", env), env) == "q1";
        callMethod(blockClass("iKnowEle", env), "Set", env,
            { key, numberAtom(env, iNumberStepper_getValue(receiver, env)), AvmCore::intToAtom(first ? 1 : 2) });
    }
    Atom bar = barOf(receiver, env);
    lab::NumberRuler ruler { numberOf(bar, "x", env), numberOf(bar, "width", env), numberField(receiver, "gomovesp", env) };
    double before = ruler.x;
    lab::NumberRuler::Frame frame = ruler.step();
    if (ruler.x != before)
        setProperty(bar, "x", numberAtom(env, ruler.x), env);
    setNumberField(receiver, "gomovesp", ruler.glide, env);
    if (frame == lab::NumberRuler::Frame::Moving)
        return undefinedAtom;
    listen(receiver->toAtom(), "enterFrame", receiver, "traymove", "_trayListener", false, env);
    if (frame == lab::NumberRuler::Frame::Settled)
        listen(receiver->toAtom(), "enterFrame", receiver, "timer", "_timerListener", false, env);
    return undefinedAtom;
}

Atom iNS1_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// The bar is made before the base constructor attaches the symbol's children, whose child
// named iNbar then takes its place.
Atom iNS1_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Atom none[] = { nullObjectAtom };
    setSlot(receiver, "iNbar", atomToScriptObject(definitionOf("glimt.display.Sprite", env))->construct(0, none), env);
    iNumberStepper_iinit(receiver, env);
    return iNumberStepper_init(receiver, env);
}

} // namespace pondrak::labblock
