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
#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

Atom JSON_cinit(JSONClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "as3ns", gs3Namespace(env)->toAtom());
    return undefinedAtom;
}

Atom JSON_static_parse(JSONClass* receiver, String* text, FunctionObject* reviver, MethodEnv* env)
{
    if (!text)
        env->toplevel()->throwErrorOfClass(BuiltinClassId::SyntaxError, kJSONInvalidParseInputError);
    // FIXME: the reviver walk (Walker) is not built yet.
    if (reviver)
        throwNotImplemented("JSON.parse with a reviver");
    return receiver->parseCore(text);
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
    if (!isNullOrUndefined(replacer) || replacer == undefinedAtom) {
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

Atom Walker_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom JSON_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_JSON, object);
    createScriptClass(env, receiver, classIndex_Walker, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
