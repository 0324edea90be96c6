/*
 * Gives compiled methods script-like access to objects by name, plus the larger steps built on it.
 * Ops holds only the method's environment; its members turn names and C++ values into atoms, go
 * through the toplevel or a declared slot, and hand the result back as a number, flag, text or
 * atom. The free functions take an Ops and combine these calls into looks, frame scripts, reports
 * and lists. State stays in the script objects, so a later call sees whatever an earlier script
 * call changed.
 */
#include "app/Interface/BenchSupport.h"

#include "abc/playerlib.h"

#include "app/Interface/model/BenchGeometry.h"
#include "vm/core/ScopeChain.h"

#include <cmath>

namespace pondrak::labblock::bench {

double Ops::num(Atom object, const char* name) const
{
    return coreOf(env)->atomToNumber(get(object, name));
}

double Ops::ownNum(Atom object, const char* name) const
{
    return coreOf(env)->atomToNumber(own(object, name));
}

bool Ops::flag(Atom object, const char* name) const
{
    return truthy(get(object, name));
}

std::string Ops::text(Atom object, const char* name) const
{
    // The property is read once and tested before conversion, so null and undefined both come back
    // as an empty string, and is() compares them that way.
    Atom value = get(object, name);
    return isNullOrUndefined(value) ? std::string() : textOf(value, env);
}

Atom Ops::at(Atom object, const std::string& key) const
{
    // The key is made into a string here because get() interns its names as constants, which suits
    // literals but not keys known only at run time.
    return env->toplevel()->getPublicProperty(object, coreOf(env)->atomToString(keyAtom(env, key)));
}

void Ops::setAt(Atom object, const std::string& key, Atom value) const
{
    env->toplevel()->setPublicProperty(object, coreOf(env)->atomToString(keyAtom(env, key)), value);
}

Atom Ops::child(Atom object, std::initializer_list<const char*> path) const
{
    // Each step replaces the object with the property just read, so the order of names matters; an
    // empty path returns the starting object.
    for (const char* name : path)
        object = get(object, name);
    return object;
}

bool Ops::truthy(Atom value) const
{
    return coreOf(env)->atomToBoolean(value);
}

Atom Ops::make(const char* className, std::initializer_list<Atom> arguments) const
{
    Atom cls = blockClass(className, env);
    // Slot 0 carries the class and the arguments follow from slot 1, while argc counts the
    // arguments alone: two arguments fill argv[1] and argv[2] with argc 2. The array has room for
    // nine arguments at most.
    Atom argv[10] = { cls };
    int32_t argc = 0;
    for (Atom a : arguments)
        argv[++argc] = a;
    return atomToScriptObject(cls)->construct(argc, argv);
}

Atom Ops::makeDefinition(const char* qualifiedName, std::initializer_list<Atom> arguments) const
{
    Atom cls = definitionOf(qualifiedName, env);
    Atom argv[10] = { cls };
    int32_t argc = 0;
    for (Atom a : arguments)
        argv[++argc] = a;
    return atomToScriptObject(cls)->construct(argc, argv);
}

void Ops::field(Atom object, const char* name, Atom value) const
{
    ScriptObject* target = atomToScriptObject(object);
    // The slot is looked up on the target's own declaration, and the value is coerced to the
    // slot's type before it is stored.
    target->coerceAndSetSlotAtom(declaredSlot(target, name, env), value);
}

Atom Ops::controller(Atom view) const
{
    Atom root = get(view, "root");
    return call(root, "getChildByName", { str("pPan") });
}

std::string Ops::language() const
{
    return text(blockClass("iLoc", env), "LG");
}

Atom Ops::playSound(Atom lab, const char* key, double volume, double pan) const
{
    Atom sound = get(get(lab, "mSd"), key);
    if (isNullOrUndefined(sound))
        return nullObjectAtom;
    Atom channel = call(sound, "play");
    // The transform belongs to the channel, so it can be set only once play has returned one. A
    // NaN pan skips the whole transform, so the volume given is then not applied either.
    if (!isNullOrUndefined(channel) && !std::isnan(pan))
        set(channel, "soundTransform", makeDefinition("glimt.media.SoundTransform", { number(volume), number(pan) }));
    return channel;
}

void Ops::report(Atom lab, const char* action, std::initializer_list<Atom> arguments) const
{
    Atom word = get(blockClass("ActionType", env), action);
    Atom args[5] = { word, nullObjectAtom, nullObjectAtom, nullObjectAtom, nullObjectAtom };
    // n counts the action word as well, so a report with one argument reaches the switch with n =
    // 2 and makes a two-argument call, without null padding.
    int32_t n = 1;
    for (Atom a : arguments)
        args[n++] = a;
    Atom target = get(lab, "myReport");
    switch (n) {
    case 1:
        call(target, "NewAction", { args[0] });
        break;
    case 2:
        call(target, "NewAction", { args[0], args[1] });
        break;
    default:
        call(target, "NewAction", { args[0], args[1], args[2] });
        break;
    }
}

void Ops::listen(Atom target, const char* type, Atom receiver, const char* method) const
{
    call(target, "addEventListener", { str(type), listener(receiver, method) });
}

void Ops::unlisten(Atom target, const char* type, Atom receiver, const char* method) const
{
    // Removal matches on the function registered, so type, receiver and method name must be the
    // same as those passed to listen.
    call(target, "removeEventListener", { str(type), listener(receiver, method) });
}

Atom Ops::stageOf(Atom view) const
{
    return get(view, "stage");
}

void moveWelcomeOnFrom(const Ops& ops, Atom view, double frame)
{
    Atom root = ops.get(view, "root");
    if (isNullOrUndefined(root))
        return;
    Atom welcome = ops.call(root, "getChildByName", { ops.str("iWc") });
    if (!isNullOrUndefined(welcome) && ops.num(welcome, "currentFrame") == frame)
        ops.call(welcome, "play");
}

Atom definitionWhenBuilt(const Ops& ops, const char* qualifiedName)
{
    Atom found = definitionIfAny(qualifiedName, ops.env);
    if (isNullOrUndefined(found))
        throwNotBuilt(ops.env, qualifiedName);
    return found;
}

Atom makeWhenBuilt(const Ops& ops, const char* qualifiedName, std::initializer_list<Atom> arguments)
{
    // Called only for its check: it throws the error naming the class before makeDefinition looks
    // the class up again and constructs it.
    definitionWhenBuilt(ops, qualifiedName);
    return ops.makeDefinition(qualifiedName, arguments);
}

Atom brightnessColor(const Ops& ops, double brightness)
{
    // The tint class lives in its own package of the block: its slot in the script's global.
    ScriptObject* global = atomToScriptObject(ops.env->scope()->value(0));
    Atom cls = global->getSlotAtom(declaredSlot(global, "Color", ops.env));
    Atom argv[] = { cls, ops.number(1), ops.number(1), ops.number(1), ops.number(1), ops.number(0), ops.number(0),
        ops.number(0), ops.number(0) };
    // The count of 8 leaves out the class in argv[0]. Brightness is set after construction, on the
    // new object.
    Atom color = atomToScriptObject(cls)->construct(8, argv);
    ops.setNum(color, "brightness", brightness);
    return color;
}

// One depth look computed from x and y drives every change here, so scale, tint, blur and the
// stored sound values stay in step.
void applySupportLook(const Ops& ops, Atom view, double x, double y, std::initializer_list<Atom> scaled,
    Atom sharp, Atom blurred, Atom tinted)
{
    lab::DepthLook look = lab::supportDepthLook(x, y);
    Atom color = brightnessColor(ops, look.brightness);
    ops.field(view, "iValue", ops.number(look.scale));
    ops.field(view, "iValueX", ops.number(look.pan));
    for (Atom each : scaled) {
        ops.setNum(each, "scaleX", look.scale);
        ops.setNum(each, "scaleY", look.scale);
    }
    ops.setNum(blurred, "alpha", look.blur);
    ops.set(ops.get(tinted, "transform"), "colorTransform", color);
    // The two alphas always add up to 1: a blur of 0.25 shows the blurred art at 0.25 and the
    // sharp art at 0.75.
    ops.setNum(sharp, "alpha", 1 - look.blur);
}

void registerTimelineScripts(const Ops& ops, Atom clip, std::initializer_list<TimelineScript> scripts)
{
    // Script frames count from 1 but addFrameScript counts from 0, so frame 1 is registered as 0.
    // Nothing is run here, unlike in buildWithFrameScripts.
    for (const TimelineScript& script : scripts)
        ops.call(clip, "addFrameScript", { ops.number(script.frame - 1), ops.listener(clip, script.method) });
}

void hapticTap(const Ops& ops, const char* type)
{
    Atom vibration = definitionIfAny("com.pelvanor.extension.vibration.Vibration", ops.env);
    Atom types = definitionIfAny("com.pelvanor.extension.vibration.FeedbackGeneratorType", ops.env);
    // Both classes must be present; whichever is absent, the error names Vibration.
    if (isNullOrUndefined(vibration) || isNullOrUndefined(types))
        throwNotBuilt(ops.env, "com.pelvanor.extension.vibration.Vibration");
    Atom generator = ops.call(ops.get(vibration, "service"), "createFeedbackGenerator", { ops.get(types, type) });
    ops.call(generator, "performFeedback");
}

void reportDiscovery(const Ops& ops, Atom view, const std::string& name, const char* type)
{
    if (name.empty())
        return;
    Atom book = undefinedAtom;
    // Only the lookup is guarded: a script error in it leaves book undefined and the discovery is
    // dropped quietly. An error raised later by iUnAch still reaches the caller.
    ops.tried([&] { book = ops.get(ops.get(view, "root"), "myAch"); });
    if (isNullOrUndefined(book))
        return;
    ops.call(book, "iUnAch", { ops.str(name), ops.str(type) });
}

void closeCreator(const Ops& ops, Atom controller)
{
    Atom creator = ops.get(controller, "iCreator");
    if (ops.num(creator, "currentFrame") == 2)
        ops.call(controller, "doblack1", { ops.number(0) });
    // The frame is read again rather than kept from the first test, so if doblack1 leaves the
    // creator on frame 3, doblack2 runs in the same call.
    if (ops.num(creator, "currentFrame") == 3)
        ops.call(controller, "doblack2", { ops.number(0) });
}

double nextOfType(const Ops& ops, Atom controller, const std::string& type)
{
    // The add must come before the read, so the number returned already includes this one.
    ops.call(controller, "iRollingAdd", { ops.str(type) });
    Atom counts = ops.get(controller, "iRolling");
    return coreOf(ops.env)->atomToNumber(ops.at(counts, type));
}

ArrayObject* linkRecords(const Ops& ops, Atom linkBox)
{
    ArrayObject* records = newArray(ops.env);
    ArrayObject* list = arrayOf(linkBox);
    // A link box that gives no array yields an empty result. The entries go into a new array, so
    // the box itself is left unchanged.
    for (uint32_t i = 0; list && i < list->get_length(); ++i) {
        Atom record = list->getUintProperty(i);
        if (!isNullOrUndefined(record))
            push(records, record);
    }
    return records;
}

ArrayObject* valuesOf(const Ops& ops, Atom object)
{
    ArrayObject* values = newArray(ops.env);
    ScriptObject* target = atomToScriptObject(object);
    // Enumeration starts from index 0 and ends when nextNameIndex returns 0, so an object with
    // nothing to enumerate gives an empty array.
    for (int32_t index = target->nextNameIndex(0); index > 0; index = target->nextNameIndex(index))
        push(values, target->nextValue(index));
    return values;
}

double mathRandom(const Ops& ops)
{
    return coreOf(ops.env)->atomToNumber(ops.call(definitionOf("Math", ops.env), "random"));
}

Atom buildWithFrameScripts(ScriptObject* receiver, MethodEnv* env, std::initializer_list<SymbolFrameScript> scripts)
{
    playerlib::glimt_display_MovieClip_iinit(receiver, env);
    Ops ops(env);
    Atom clip = receiver->toAtom();
    for (const SymbolFrameScript& script : scripts)
        ops.call(clip, "addFrameScript", { ops.number(script.frame - 1), ops.listener(clip, script.method) });
    // Read once, after all scripts are registered: a script that moves the clip to another frame
    // does not make that frame's script run in this loop too.
    double current = ops.num(clip, "currentFrame");
    for (const SymbolFrameScript& script : scripts) {
        if (script.frame == current)
            ops.call(clip, script.method);
    }
    return undefinedAtom;
}

} // namespace pondrak::labblock::bench
