// The compiled methods of the interface's word, formula, language and screen classes: thin
// glue over app/Interface/model.

#include "abc/labblock.h"
#include "abc/playerlib.h"
#include "app/Interface/BlockSupport.h"
#include "app/CoreScript/model/ChemicalDatabase.h"
#include "app/Interface/model/LabText.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

#include <initializer_list>
#include <string>

namespace pondrak::labblock {

namespace {

// Static constants and variables get their values from the class initializer.
void setStatics(ClassClosure* cls, MethodEnv* env, std::initializer_list<std::pair<const char*, const char*>> values)
{
    // Each value is interned as a script string and stored under its script name, so this helper
    // suits string constants only; numeric ones such as CGN's call setClassConstant directly.
    for (const auto& [name, value] : values)
        setClassConstant(env, cls, name, coreOf(env)->internConstantStringLatin1(value)->toAtom());
}

// The full-screen size of the stage that Window keeps; the null reference before init.
lab::ScreenMetrics metrics(ClassClosure* cls, MethodEnv* env)
{
    // The slot is found by its declared name, the same one Window_static_init writes, so the two
    // must change together.
    Atom stage = cls->getSlotAtom(declaredSlot(cls, "_stage", env));
    // Both an init that never ran and an init given a null stage end here, as a script TypeError
    // raised before the stage is dereferenced. Every size and resolution method of Window, and its
    // report, inherits this precondition.
    if (isNullOrUndefined(stage))
        env->toplevel()->throwTypeError(kConvertNullError);
    ScriptObject* object = atomToScriptObject(stage);
    // Both sizes are read from the stage again at each call and nothing is cached, so a later
    // change of the full-screen size shows in the next result.
    return { double(playerlib::glimt_display_Stage_get_fullScreenWidth(object, env)),
        double(playerlib::glimt_display_Stage_get_fullScreenHeight(object, env)) };
}

// Shared body for the constructors of classes that keep no instance state. iLoc does not use it,
// since its constructor has work to do.
Atom noConstruction(MethodEnv*)
{
    return undefinedAtom;
}

} // namespace

void makeInterfaceClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object)
{
    // All six classes are created on the same global object with the same base class, passed in as
    // object. A further class of this kind needs its index in this list.
    for (uint32_t index : { classIndex_ActionType, classIndex_CGN, classIndex_iSubscriptor, classIndex_iKnowEle,
             classIndex_iLoc, classIndex_Window })
        createScriptClass(env, global, index, object);
}

// --- ActionType: constants only

Atom ActionType_iinit(ScriptObject*, MethodEnv* env) { return noConstruction(env); }
Atom ActionType_cinit(ClassClosure* cls, MethodEnv* env)
{
    using lab::ActionType;
    // The values come from the model's own constants, so scripts and the C++ model compare the
    // same action texts. A new action must be added both there and here.
    setStatics(cls, env,
        { { "ADDEQUIP", ActionType::ADDEQUIP }, { "ADDSUB", ActionType::ADDSUB }, { "ADDLID", ActionType::ADDLID },
            { "LINKTUBE", ActionType::LINKTUBE }, { "SETLAB", ActionType::SETLAB }, { "PUT", ActionType::PUT },
            { "POUR", ActionType::POUR }, { "DELETE", ActionType::DELETE }, { "CLEARSUB", ActionType::CLEARSUB },
            { "IGNITE", ActionType::IGNITE }, { "DISIGNITE", ActionType::DISIGNITE },
            { "REACTION", ActionType::REACTION }, { "STIR", ActionType::STIR }, { "TESTPH", ActionType::TESTPH },
            { "TESTDT", ActionType::TESTDT }, { "BURN", ActionType::BURN }, { "FREEZE", ActionType::FREEZE },
            { "EXPLODE", ActionType::EXPLODE }, { "CLEAN", ActionType::CLEAN }, { "SUCK", ActionType::SUCK },
            { "LEAK", ActionType::LEAK }, { "TRACE", ActionType::TRACE } });
    return undefinedAtom;
}

// --- CGN

Atom CGN_iinit(ScriptObject*, MethodEnv* env) { return noConstruction(env); }
Atom CGN_cinit(ClassClosure* cls, MethodEnv* env)
{
    setClassConstant(env, cls, "size", 17.0);
    setClassConstant(env, cls, "subsize", 13.0);
    return undefinedAtom;
}

String* CGN_static_Ch(ClassClosure*, String* formula, MethodEnv* env)
{
    return scriptText(env, lab::FormulaText::Ch(utf8(formula, env)));
}

String* CGN_static_Ch2(ClassClosure*, String* formula, double add, MethodEnv* env)
{
    return scriptText(env, lab::FormulaText::Ch2(utf8(formula, env), add));
}

String* CGN_static_Cn(ClassClosure*, double n, MethodEnv* env)
{
    return scriptText(env, lab::FormulaText::Cn(n));
}

// --- iSubscriptor

Atom iSubscriptor_iinit(ScriptObject*, MethodEnv* env) { return noConstruction(env); }
Atom iSubscriptor_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

String* iSubscriptor_static_iSub(ClassClosure*, String* text, MethodEnv* env)
{
    return scriptText(env, lab::subscriptDigits(utf8(text, env)));
}

// text.split(from).join(to).
String* iSubscriptor_static_private_strReplace(ClassClosure*, String* text, String* from, String* to, MethodEnv* env)
{
    // The text is split once before anything is joined, so a replacement that itself contains the
    // searched text is not replaced again.
    std::vector<std::string> pieces = lab::splitText(utf8(text, env), utf8(from, env));
    std::string separator = utf8(to, env);
    std::string joined;
    // The separator goes before each piece but the first: pieces "a", "b", "c" with "+" give
    // "a+b+c", and a single piece comes back with no separator added.
    for (size_t i = 0; i < pieces.size(); ++i)
        joined += (i ? separator : std::string()) + pieces[i];
    return scriptText(env, joined);
}

// --- iKnowEle: a table of names, each a table of slots, kept in the class's private object

Atom iKnowEle_iinit(ScriptObject*, MethodEnv* env) { return noConstruction(env); }

Atom iKnowEle_cinit(ClassClosure* cls, MethodEnv* env)
{
    // The table must exist before the first Set, which throws without it, whereas Get then answers
    // with its default.
    ScriptObject* table = builtinClassOf(env, BuiltinClassId::Object)->constructObject();
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "iKnow", env), table->toAtom());
    return undefinedAtom;
}

Atom iKnowEle_static_Set(ClassClosure* cls, String* name, double value, double index, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    Atom table = cls->getSlotAtom(declaredSlot(cls, "iKnow", env));
    if (isNullOrUndefined(table))
        env->toplevel()->throwTypeError(kConvertNullError);
    ScriptObject* known = atomToScriptObject(table);
    // A null name goes through the same conversion here and in Get, so a value stored under it is
    // found again.
    Atom key = name ? name->toAtom() : nullStringAtom;
    Atom entry = known->getAtomProperty(core->internStringAtom(key)->toAtom());
    // The first value for a name creates its array; later ones reuse it, so slots already set
    // under other indexes survive and a repeated index is overwritten.
    if (isNullOrUndefined(entry)) {
        entry = builtinClassOf(env, BuiltinClassId::Array)->constructObject()->toAtom();
        known->setAtomProperty(core->internStringAtom(key)->toAtom(), entry);
    }
    // The index is used as a property key made from the number's text, not as a checked array
    // position, and Get must build its key in the same way.
    atomToScriptObject(entry)->setAtomProperty(core->internDouble(index)->toAtom(), core->doubleToAtom(value));
    return undefinedAtom;
}

double iKnowEle_static_Get(ClassClosure* cls, String* name, double index, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    Atom table = cls->getSlotAtom(declaredSlot(cls, "iKnow", env));
    // Reading an unknown name or slot is not an error: index 1 gives 19 and every other index
    // gives 1. The default is chosen before any lookup because three separate exits use it.
    double fallback = index == 1 ? 19 : 1;
    if (isNullOrUndefined(table))
        return fallback;
    Atom key = name ? name->toAtom() : nullStringAtom;
    Atom entry = atomToScriptObject(table)->getAtomProperty(core->internStringAtom(key)->toAtom());
    if (isNullOrUndefined(entry))
        return fallback;
    Atom value = atomToScriptObject(entry)->getAtomProperty(core->internDouble(index)->toAtom());
    // The test is for null or undefined, not for falsy, so a stored 0 is returned as 0 and not
    // replaced by the default.
    return isNullOrUndefined(value) ? fallback : core->atomToNumber(value);
}

// --- iLoc

Atom iLoc_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // The constructor writes to the class, not to the new instance, so creating an iLoc changes
    // the language for all readers of these statics.
    ClassClosure* cls = classOfInstance(receiver, env);
    std::string system = lab::lowerCase(utf8(playerlib::glimt_system_Capabilities_static_get_language(nullptr, env), env));
    String* lg2 = scriptText(env, system);
    coreOf(env)->console().writeString(lg2).writeChar('\n');
    uint32_t lgSlot = declaredSlot(cls, "LG", env);
    // The present LG is read before it is overwritten because languageCode takes it as an input; a
    // second construction therefore starts from the result of the first.
    std::string current = utf8(coreOf(env)->atomToString(cls->getSlotAtom(lgSlot)), env);
    // LG2 keeps the lower-cased system language as reported, while LG receives the code derived
    // from it.
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "LG2", env), lg2->toAtom());
    cls->coerceAndSetSlotAtom(lgSlot, scriptText(env, lab::languageCode(system, current))->toAtom());
    return undefinedAtom;
}

Atom iLoc_cinit(ClassClosure* cls, MethodEnv* env)
{
    // The "en" in LG is also the current value that the first constructed iLoc hands to
    // languageCode.
    setStatics(cls, env, { { "LG", "en" }, { "LG2", "en" } });
    return undefinedAtom;
}

// --- Window

Atom Window_iinit(ScriptObject*, MethodEnv* env) { return noConstruction(env); }
Atom Window_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom Window_static_init(ClassClosure* cls, ScriptObject* stage, MethodEnv* env)
{
    // A repeated call replaces the stage, and a null one is stored as null, which makes the
    // measuring methods throw again.
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "_stage", env), stage ? stage->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

double Window_static_getWidth(ClassClosure* cls, double p, MethodEnv* env) { return metrics(cls, env).getWidth(p); }
double Window_static_getHeight(ClassClosure* cls, double p, MethodEnv* env) { return metrics(cls, env).getHeight(p); }
double Window_static_getDev(ClassClosure* cls, MethodEnv* env) { return metrics(cls, env).getDev(); }
double Window_static_getRes(ClassClosure* cls, MethodEnv* env) { return metrics(cls, env).getRes(); }
double Window_static_getResBase(ClassClosure* cls, MethodEnv* env) { return metrics(cls, env).getResBase(); }
double Window_static_getRes2(ClassClosure* cls, MethodEnv* env) { return metrics(cls, env).getRes2(); }
double Window_static_getRes3(ClassClosure* cls, MethodEnv* env) { return metrics(cls, env).getRes3(); }

Atom Window_static_report(ClassClosure* cls, MethodEnv* env)
{
    // One reading serves both numbers, so the printed width and height belong together. With no
    // stage set this throws before anything is written.
    lab::ScreenMetrics m = metrics(cls, env);
    AvmCore* core = coreOf(env);
    core->console()
        .writeString(core->internDouble(m.getWidth()))
        .writeChar(' ')
        .writeString(core->internDouble(m.getHeight()))
        .writeChar('\n');
    return undefinedAtom;
}

} // namespace pondrak::labblock
