// The compiled methods of the core library's script JSON.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Namespace.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/library/JSON/JSONNatives.h"
#include "vm/library/JSON/internal/JsonStringifier.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/core/ScriptObject.h"

namespace pondrak::corelib {

Atom JSON_cinit(JSONClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "as3ns", gs3Namespace(env)->toAtom());
    return undefinedAtom;
}

Atom JSON_static_parse(JSONClass* receiver, String* text, FunctionObject* reviver, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!text)
        toplevel->throwErrorOfClass(BuiltinClassId::SyntaxError, kJSONInvalidParseInputError);
    Atom result = receiver->parseCore(text);
    if (!reviver)
        return result;
    // The reviver walks a holder whose one property, named by the empty string, is the result.
    ScriptObject* holder = builtinClassOf(env, BuiltinClassId::Object)->constructObject();
    String* empty = toplevel->core()->emptyString();
    holder->setAtomProperty(empty->toAtom(), result);
    Atom argv[2] = { nullObjectAtom, reviver->toAtom() };
    ScriptObject* walker = atomToScriptObject(builtinClassOf(env, BuiltinClassId::Walker)->construct(1, argv));
    Atom revived = Walker_walk(walker, holder->toAtom(), empty, env);
    return revived == undefinedAtom ? nullObjectAtom : revived;
}

namespace {

// The indentation of a space argument: a text's first ten characters, a number's count of
// spaces (at most ten), else none.
String* gapOf(AvmCore* core, Atom space)
{
    if (atomKind(space) == kStringType && space != nullStringAtom) {
        String* text = static_cast<String*>(atomPointer(space));
        return text->length() > 10 ? text->substring(0, 10) : text;
    }
    if (atomKind(space) == kIntptrType || atomKind(space) == kDoubleType)
        return core->newStringLatin1(json::gapOfCount(core->atomToNumber(space)).c_str());
    return core->emptyString();
}

} // namespace

String* JSON_static_stringify(JSONClass* receiver, Atom value, Atom replacer, Atom space, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    FunctionObject* replacerFunction = nullptr;
    ArrayObject* propertyList = nullptr;
    // Undefined, like null, is no replacer: a caller passing its own optional argument on
    // (JSON.stringify(value, replacer, space) with replacer left out) gets the plain text.
    if (!isNullOrUndefined(replacer)) {
        ScriptObject* object = atomKind(replacer) == kObjectType && replacer != nullObjectAtom
            ? static_cast<ScriptObject*>(atomPointer(replacer))
            : nullptr;
        Traits* traits = object ? object->traits() : nullptr;
        bool isFunction = traits
            && (traits->builtinType() == BUILTIN_function || traits->builtinType() == BUILTIN_methodClosure);
        if (isFunction)
            replacerFunction = reinterpret_cast<FunctionObject*>(object);
        else if (object && object->asArray())
            propertyList = JSON_static_private_computePropertyList(
                receiver, reinterpret_cast<ArrayObject*>(object->asArray()), env);
        else
            toplevel->throwTypeError(kJSONInvalidReplacerError);
    }
    return receiver->stringifySpecializedToString(value, propertyList, replacerFunction, gapOf(core, space));
}

ArrayObject* JSON_static_private_computePropertyList(JSONClass*, ArrayObject* list, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    if (!list)
        toplevel->throwTypeError(kConvertNullError);
    auto* arrays = static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array));
    ArrayObject* result = arrays->newArray(0);
    ScriptObject* seen = builtinClassOf(env, BuiltinClassId::Object)->constructObject();
    uint32_t count = list->get_length();
    for (uint32_t i = 0; i < count; ++i) {
        if (!list->hasUintProperty(i))
            continue;
        Atom item = list->getUintProperty(i);
        String* key = nullptr;
        if (atomKind(item) == kStringType && item != nullStringAtom)
            key = static_cast<String*>(atomPointer(item));
        else if (atomKind(item) == kIntptrType || atomKind(item) == kDoubleType)
            key = core->atomToString(item);
        if (!key)
            continue;
        Atom name = core->internString(key)->toAtom();
        if (core->atomToBoolean(seen->getAtomProperty(name)))
            continue;
        seen->setAtomProperty(name, trueAtom);
        result->setUintProperty(result->get_length(), key->toAtom());
    }
    return result;
}

namespace {

// The slot of Walker's reviver.
uint32_t reviverSlot(ScriptObject* walker)
{
    return walker->traits()->findAnyNamespace("reviver").index();
}

} // namespace

// JSON's class object refuses new (JSONClass::construct), so no script reaches this
// constructor; it only runs Object's constructor, which does nothing.
Atom JSON_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom Walker_iinit(ScriptObject* receiver, FunctionObject* reviver, MethodEnv*)
{
    receiver->coerceAndSetSlotAtom(reviverSlot(receiver), reviver ? reviver->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

// Children before their parent: each member of an array or object is walked and replaced by
// what the walk gives (deleted when that is undefined), then the reviver sees the value.
Atom Walker_walk(ScriptObject* receiver, Atom holder, String* name, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    if (holder == undefinedAtom)
        toplevel->throwTypeError(kConvertUndefinedError);
    if (isNullOrUndefined(holder))
        toplevel->throwTypeError(kConvertNullError);
    core->checkStackForToplevel(toplevel);
    Atom value = toplevel->getPublicProperty(holder, name);
    // The value is held as an Object: undefined becomes null.
    if (value == undefinedAtom)
        value = nullObjectAtom;
    if (isObjectAtom(value) && atomToScriptObject(value)->asArray()) {
        auto* array = static_cast<ArrayObject*>(atomToScriptObject(value)->asArray());
        uint32_t length = array->get_length();
        for (uint32_t i = 0; i < length; ++i) {
            Atom revived = Walker_walk(receiver, value, core->internUint(i), env);
            if (revived == undefinedAtom)
                array->delUintProperty(i);
            else
                array->setUintProperty(i, revived);
        }
    } else if (isObjectAtom(value)) {
        // The names first: the walk deletes and replaces members as it goes.
        ScriptObject* object = atomToScriptObject(value);
        auto* arrays = static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array));
        ArrayObject* names = arrays->newArray(0);
        forEachEnumerableName(object, [&](Atom key) {
            names->setUintProperty(names->get_length(), core->internString(core->atomToString(key))->toAtom());
        });
        for (uint32_t i = 0; i < names->get_length(); ++i) {
            auto* key = static_cast<String*>(atomPointer(names->getUintProperty(i)));
            Atom revived = Walker_walk(receiver, value, key, env);
            if (revived == undefinedAtom)
                object->deleteAtomProperty(key->toAtom());
            else
                toplevel->setPublicProperty(value, key, revived);
        }
    }
    Atom reviver = receiver->getSlotAtom(reviverSlot(receiver));
    if (!isObjectAtom(reviver))
        toplevel->throwTypeError(kConvertNullError);
    Atom argv[3] = { holder, name->toAtom(), value };
    return toplevel->callFunction(reviver, 2, argv);
}

Atom JSON_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_JSON, object);
    createScriptClass(env, receiver, classIndex_Walker, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
