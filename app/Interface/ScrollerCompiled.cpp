// The compiled methods of the paging scroller (Div, ScrollerContainer and the desk's colour
// strip deskColorScroller): its press, drag and release handlers and its frame listeners over
// the motion of app/Interface/model/ScrollerMotion, its settling and bounce on the laboratory's
// tween.

#include "abc/playerlib.h"
#include "app/CoreScript/ModelScript.h"
#include "app/Interface/model/ScrollerMotion.h"

#include <cmath>
#include <deque>

namespace pondrak::labblock {

namespace {

// The order here is the argument order of Div_setDiv, which fills these fields by index.
// Reordering one without the other would put widths into heights without any error.
constexpr const char* kBoxFields[] = { "divHeight", "divWidth", "leftPadding", "rightPadding", "topPadding",
    "bottomPadding" };

Atom typeName(const char* name, MethodEnv* env)
{
    return coreOf(env)->internConstantStringLatin1(name)->toAtom();
}

// Adds or removes one handler, and quietly does nothing when the target is null, such as the stage
// of a scroller off the display list. Removal matches the function object that was added, so the
// on and off calls for a handler must name the same method and the same keptIn field.
void listenOn(Atom target, const char* type, ScriptObject* scroller, const char* method, const char* keptIn, bool on,
    MethodEnv* env)
{
    if (isNullOrUndefined(target))
        return;
    Atom listener = keptListener(scroller, method, keptIn, env)->toAtom();
    callMethod(target, on ? "addEventListener" : "removeEventListener", env, { typeName(type, env), listener });
}

void listenToFrames(ScriptObject* scroller, const char* method, const char* keptIn, bool on, MethodEnv* env)
{
    listenOn(scroller->toAtom(), "enterFrame", scroller, method, keptIn, on, env);
}

double readNumber(Atom object, const char* name, MethodEnv* env)
{
    return coreOf(env)->atomToNumber(property(object, name, env));
}

// Null while the scroller is off the display list. listenOn skips such a target, while stageMouse
// throws on it.
Atom stageOf(ScriptObject* scroller, MethodEnv* env)
{
    return property(scroller->toAtom(), "stage", env);
}

// The stage's pointer position; a scroller off the display list has none to follow.
double stageMouse(ScriptObject* scroller, const char* axis, MethodEnv* env)
{
    Atom stage = stageOf(scroller, env);
    if (isNullOrUndefined(stage))
        env->toplevel()->throwTypeError(kConvertNullError);
    return readNumber(stage, axis, env);
}

// The motion is rebuilt from the fields on every call and keeps nothing between frames. Whatever
// has to last, such as x, speed and the bounds, must be written back to the scroller.
lab::ScrollerMotion motionOf(ScriptObject* scroller, MethodEnv* env)
{
    lab::ScrollerMotion motion;
    motion.setBounds(numberField(scroller, "leftBound", env), numberField(scroller, "rightBound", env),
        numberField(scroller, "sectionWidth", env));
    return motion;
}

double xOf(ScriptObject* scroller, MethodEnv* env)
{
    return readNumber(scroller->toAtom(), "x", env);
}

void setX(ScriptObject* scroller, double x, MethodEnv* env)
{
    setProperty(scroller->toAtom(), "x", numberAtom(env, x), env);
}

// A missing positions array counts as no samples.
std::deque<double> samplesOf(ScriptObject* scroller, MethodEnv* env)
{
    std::deque<double> samples;
    ArrayObject* positions = arrayOf(valueField(scroller, "positions", env));
    for (uint32_t i = 0; positions && i < positions->get_length(); ++i)
        samples.push_back(coreOf(env)->atomToNumber(positions->getUintProperty(i)));
    return samples;
}

// Appends the stage's pointer x to the samples, keeping the latest.
void sample(ScriptObject* scroller, MethodEnv* env)
{
    std::deque<double> samples = samplesOf(scroller, env);
    lab::ScrollerMotion::addSample(samples, stageMouse(scroller, "mouseX", env));
    ArrayObject* positions = newArray(env);
    for (double position : samples)
        push(positions, numberAtom(env, position));
    setSlot(scroller, "positions", positions->toAtom(), env);
}

// The first entry of argv is the receiver place and is not counted, hence two arguments for
// construct: the type and the bubbling flag.
void dispatch(ScriptObject* scroller, const char* type, bool bubbles, MethodEnv* env)
{
    Atom argv[] = { nullObjectAtom, typeName(type, env), bubbles ? trueAtom : falseAtom };
    Atom event = atomToScriptObject(definitionOf("glimt.events.Event", env))->construct(2, argv);
    callMethod(scroller->toAtom(), "dispatchEvent", env, { event });
}

void listenToTween(ScriptObject* scroller, Atom tween, bool on, MethodEnv* env)
{
    listenOn(tween, "motionFinish", scroller, "goBackTweenEndHandler", "_endListener", on, env);
    listenOn(tween, "motionChange", scroller, "goBackTweenHandler", "_changeListener", on, env);
}

// The eased motion of x onto the target, over frames or seconds.
void tweenTo(ScriptObject* scroller, double target, double duration, bool seconds, MethodEnv* env)
{
    // The start value is the x of this moment, so x must already hold the last frame's result when
    // this is called.
    Atom ease = property(definitionOf("gt.transitions.easing.Regular", env), "easeOut", env);
    Atom argv[] = { nullObjectAtom, scroller->toAtom(), textAtom(env, "x"), ease, numberAtom(env, xOf(scroller, env)),
        numberAtom(env, target), numberAtom(env, duration), seconds ? trueAtom : falseAtom };
    Atom tween = atomToScriptObject(definitionOf("gt.transitions.Tween", env))->construct(7, argv);
    // The tween has to be kept in goBackTween: resetSpeed stops it from there when a new press
    // comes, and the end handler takes its listeners off through the same field.
    setSlot(scroller, "goBackTween", tween, env);
    listenToTween(scroller, tween, true, env);
}

// The release, or a free motion that came to rest inside the ends: settle on a page, spring
// back from beyond an end, or rest.
void settle(ScriptObject* scroller, double speed, MethodEnv* env)
{
    lab::ScrollerMotion::Settle settled = motionOf(scroller, env).settle(xOf(scroller, env), speed);
    switch (settled.kind) {
    case lab::ScrollerMotion::Settle::Kind::Spring:
        // onFrame takes its speed from the speed field and not from this call, so afterDrag stores
        // the speed before it settles.
        listenToFrames(scroller, "onFrame", "_frameListener", true, env);
        return;
    case lab::ScrollerMotion::Settle::Kind::Tween:
        // This must come before tweenTo. It stops whatever goBackTween holds, so in the opposite
        // order it would stop the tween just made. It also takes off the frame listener, which
        // would otherwise move x against the tween.
        ScrollerContainer_private_resetSpeed(scroller, env);
        tweenTo(scroller, settled.target, settled.frames, false, env);
        return;
    case lab::ScrollerMotion::Settle::Kind::Rest:
        // Only this case ends the motion at once. After a spring or a tween the flag stays set
        // until a later rest or the tween's end handler clears it.
        setFlagField(scroller, "moving", false, env);
        return;
    }
}

} // namespace

// --- Div

Atom Div_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// The box starts as not-a-number, so anything worked out from it before setDiv has run is
// not-a-number too, rather than a plausible zero.
Atom Div_iinit(ScriptObject* receiver, MethodEnv* env)
{
    for (const char* field : kBoxFields)
        setNumberField(receiver, field, std::nan(""), env);
    setNumberField(receiver, "contentHeight", std::nan(""), env);
    setNumberField(receiver, "contentWidth", std::nan(""), env);
    playerlib::glimt_display_Sprite_iinit(receiver, env);
    return undefinedAtom;
}

// Takes the outer size and the paddings and derives the content size from them. A height of 100
// with 5 above and below gives a contentHeight of 90; a width of 300 with 10 on each side gives a
// contentWidth of 280. Nothing stops a negative result when the paddings exceed the size.
Atom Div_setDiv(ScriptObject* receiver, double height, double width, double left, double right, double top,
    double bottom, MethodEnv* env)
{
    const double values[] = { height, width, left, right, top, bottom };
    for (size_t i = 0; i < std::size(values); ++i)
        setNumberField(receiver, kBoxFields[i], values[i], env);
    setNumberField(receiver, "contentHeight", height - top - bottom, env);
    setNumberField(receiver, "contentWidth", width - right - left, env);
    return undefinedAtom;
}

// Gives the parent when it is a Div, and otherwise the receiver itself, never null. A caller
// walking upwards has to stop when it gets back the object it asked.
ScriptObject* Div_getParent(ScriptObject* receiver, MethodEnv* env)
{
    Atom parent = property(receiver->toAtom(), "parent", env);
    auto* divClass = static_cast<ClassClosure*>(atomToScriptObject(blockClass("Div", env)));
    if (!isNullOrUndefined(parent) && divClass->isTypeImpl(parent))
        return atomToScriptObject(parent);
    return receiver;
}

// --- ScrollerContainer

Atom ScrollerContainer_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom ScrollerContainer_iinit(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "positions", newArray(env)->toAtom(), env);
    setFlagField(receiver, "moving", false, env);
    Div_iinit(receiver, env);
    return undefinedAtom;
}

// Must run after setDiv, which supplies divWidth and the paddings, and after the scroller has a
// parent, or it throws. The scroller's own width is read once here, so content that changes the
// width later leaves the bounds as they were until init runs again.
Atom ScrollerContainer_init(ScriptObject* receiver, MethodEnv* env)
{
    Atom parent = property(receiver->toAtom(), "parent", env);
    if (isNullOrUndefined(parent))
        env->toplevel()->throwTypeError(kConvertNullError);
    setSlot(receiver, "hitter", parent, env);
    lab::ScrollerMotion motion;
    motion.setBounds(readNumber(receiver->toAtom(), "width", env), numberField(receiver, "divWidth", env),
        numberField(receiver, "leftPadding", env), numberField(receiver, "rightPadding", env));
    setNumberField(receiver, "rightBound", motion.rightBound(), env);
    setNumberField(receiver, "leftBound", motion.leftBound(), env);
    setNumberField(receiver, "realWidth", numberField(receiver, "divWidth", env), env);
    setNumberField(receiver, "sectionWidth", motion.sectionWidth(), env);
    // The press is heard on the parent, so it also counts where the parent is hit beside the
    // content.
    listenOn(parent, "mouseDown", receiver, "mouseDownHandler", "_downListener", true, env);
    return undefinedAtom;
}

// Needs the sectionWidth that init sets. Pages count from zero: with a sectionWidth of 300, page 2
// puts x at -600. The current page is not checked against the total.
Atom ScrollerContainer_setPage(ScriptObject* receiver, uint32_t total, uint32_t current, MethodEnv* env)
{
    setSlot(receiver, "page", numberAtom(env, current), env);
    setSlot(receiver, "pageTotal", numberAtom(env, total), env);
    // The conversion to double comes before the minus sign; negating the unsigned number itself
    // would wrap round to a huge positive one.
    setX(receiver, -double(current) * numberField(receiver, "sectionWidth", env), env);
    return undefinedAtom;
}

// The drag listeners come off first, so no later drag frame can pull x back to the pointer while
// the content settles.
Atom ScrollerContainer_mouseTerm(ScriptObject* receiver, MethodEnv* env)
{
    ScrollerContainer_cancelListener(receiver, env);
    ScrollerContainer_private_afterDrag(receiver, env);
    return undefinedAtom;
}

// Takes off both drag phases, since a release may come before or after the drag has started.
// Removing a listener that is not registered does no harm.
Atom ScrollerContainer_cancelListener(ScriptObject* receiver, MethodEnv* env)
{
    listenToFrames(receiver, "onFrameBeforeMouse", "_beforeListener", false, env);
    listenOn(stageOf(receiver, env), "mouseUp", receiver, "mouseUpHandler", "_upListener", false, env);
    listenToFrames(receiver, "onFrameWithMouse", "_withListener", false, env);
    return undefinedAtom;
}

// The page is derived from the present x, so callers must set x first.
Atom ScrollerContainer_protected_updateContent(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "page", numberAtom(env, motionOf(receiver, env).pageAt(xOf(receiver, env))), env);
    return undefinedAtom;
}

Atom ScrollerContainer_mouseDownHandler(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    // Halts a running spring or tween under the finger but leaves the moving flag alone;
    // onFrameBeforeMouse uses that flag to start the drag without the 20 unit threshold.
    ScrollerContainer_private_resetSpeed(receiver, env);
    AvmCore* core = coreOf(env);
    core->console().writeString(core->atomToString(property(receiver->toAtom(), "width", env))).writeChar('\n');
    // Heard on the stage, so that a release outside the scroller still ends the drag.
    listenOn(stageOf(receiver, env), "mouseUp", receiver, "mouseUpHandler", "_upListener", true, env);
    setNumberField(receiver, "initMouseX", stageMouse(receiver, "mouseX", env), env);
    setNumberField(receiver, "initMouseY", stageMouse(receiver, "mouseY", env), env);
    setNumberField(receiver, "initX", xOf(receiver, env), env);
    // Starts with no samples, so the pointer path of an earlier drag cannot count towards this
    // one's speed.
    setSlot(receiver, "positions", newArray(env)->toAtom(), env);
    listenToFrames(receiver, "onFrameBeforeMouse", "_beforeListener", true, env);
    return undefinedAtom;
}

// A drag starts once the finger has moved more than 20 units, or at once when the content was
// still moving; the content then follows from where the finger is.
Atom ScrollerContainer_onFrameBeforeMouse(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    // Sampled even while the threshold is not reached, so these frames count towards the release
    // speed.
    sample(receiver, env);
    if (!flagField(receiver, "moving", env)) {
        double mouseX = stageMouse(receiver, "mouseX", env);
        if (std::fabs(mouseX - numberField(receiver, "initMouseX", env)) <= 20)
            return undefinedAtom;
        // Measuring starts anew here, so the content does not jump by the distance already moved.
        // Pressed at 100, a pointer at 120 still waits; at 121 the drag starts with 121 as its
        // origin and x unchanged.
        setNumberField(receiver, "initMouseX", mouseX, env);
    }
    dispatch(receiver, "SCROLLSTART", true, env);
    listenToFrames(receiver, "onFrameWithMouse", "_withListener", true, env);
    listenToFrames(receiver, "onFrameBeforeMouse", "_beforeListener", false, env);
    return undefinedAtom;
}

Atom ScrollerContainer_onFrameWithMouse(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    // Worked out from the positions at the start of the drag and not from the previous frame, so
    // rounding of x does not add up over a long drag.
    double x = motionOf(receiver, env).dragged(numberField(receiver, "initX", env), stageMouse(receiver, "mouseX", env),
        numberField(receiver, "initMouseX", env));
    setX(receiver, x, env);
    sample(receiver, env);
    return ScrollerContainer_protected_updateContent(receiver, env);
}

Atom ScrollerContainer_mouseUpHandler(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    return ScrollerContainer_mouseTerm(receiver, env);
}

// Free motion: the spring beyond an end, a constant deceleration inside. When the content is
// beyond an end and no longer moving outwards it bounces onto the end in 0.3 seconds; when it
// comes to rest inside the ends it settles as a release without speed would.
Atom ScrollerContainer_onFrame(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    core->console().writeString(scriptText(env, "onFrame")).writeChar('\n');
    lab::ScrollerMotion motion = motionOf(receiver, env);
    double x = xOf(receiver, env);
    double speed = core->atomToNumber(valueField(receiver, "speed", env));
    // Stored from the x and speed before the step, because freeMotionFrame then changes both.
    setSlot(receiver, "acceleration", numberAtom(env, motion.acceleration(x, speed)), env);
    double target = 0;
    bool bounces = motion.freeMotionFrame(x, speed, target);
    setX(receiver, x, env);
    ScrollerContainer_protected_updateContent(receiver, env);
    setSlot(receiver, "speed", numberAtom(env, speed), env);
    if (bounces) {
        // Ends the free motion before the bounce: the frame listener comes off and the speed goes
        // to zero, so only the tween moves x from here.
        ScrollerContainer_private_resetSpeed(receiver, env);
        tweenTo(receiver, target, lab::ScrollerMotion::kBounceSeconds, true, env);
        return undefinedAtom;
    }
    double settledX = xOf(receiver, env);
    if (speed == 0 && settledX >= motion.leftBound() && settledX <= motion.rightBound()) {
        // Removed before settling, because settle may add the same listener again for a spring,
        // and because its rest case leaves listeners as they are.
        listenToFrames(receiver, "onFrame", "_frameListener", false, env);
        settle(receiver, 0, env);
    }
    return undefinedAtom;
}

Atom ScrollerContainer_goBackTweenHandler(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    return ScrollerContainer_protected_updateContent(receiver, env);
}

// Runs when the tween reaches its target. SCROLLEND does not bubble, unlike SCROLLSTART, so it has
// to be listened for on the scroller itself.
Atom ScrollerContainer_goBackTweenEndHandler(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    setFlagField(receiver, "moving", false, env);
    dispatch(receiver, "SCROLLEND", false, env);
    listenToTween(receiver, valueField(receiver, "goBackTween", env), false, env);
    return undefinedAtom;
}

Atom ScrollerContainer_private_afterDrag(ScriptObject* receiver, MethodEnv* env)
{
    // Set before settle, whose rest case clears it again.
    setFlagField(receiver, "moving", true, env);
    double speed = ScrollerContainer_private_getFingerSpeed(receiver, env);
    setSlot(receiver, "speed", numberAtom(env, speed), env);
    settle(receiver, speed, env);
    return undefinedAtom;
}

// Too few samples, as after a very short press, are only reported on the console; the speed is
// still worked out from those there are.
double ScrollerContainer_private_getFingerSpeed(ScriptObject* receiver, MethodEnv* env)
{
    std::deque<double> samples = samplesOf(receiver, env);
    if (samples.size() < lab::ScrollerMotion::kSampleSize)
        coreOf(env)->console().writeString(scriptText(env, "not enough length")).writeChar('\n');
    return lab::ScrollerMotion::fingerSpeed(samples);
}

// Brings free motion and tween to a halt where x stands, and can be called when neither is
// running. It does not clear the moving flag or send SCROLLEND.
Atom ScrollerContainer_private_resetSpeed(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "speed", AvmCore::intToAtom(0), env);
    setSlot(receiver, "acceleration", AvmCore::intToAtom(0), env);
    listenToFrames(receiver, "onFrame", "_frameListener", false, env);
    Atom tween = valueField(receiver, "goBackTween", env);
    if (!isNullOrUndefined(tween))
        callMethod(tween, "stop", env, {});
    return undefinedAtom;
}

// Works the value out from the present x and speed, without reading or changing the acceleration
// field that onFrame stores.
double ScrollerContainer_private_getAcceleration(ScriptObject* receiver, MethodEnv* env)
{
    double speed = coreOf(env)->atomToNumber(valueField(receiver, "speed", env));
    return motionOf(receiver, env).acceleration(xOf(receiver, env), speed);
}

// --- deskColorScroller

Atom deskColorScroller_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom deskColorScroller_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return ScrollerContainer_iinit(receiver, env);
}

} // namespace pondrak::labblock
