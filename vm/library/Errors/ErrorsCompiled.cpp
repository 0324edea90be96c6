// The compiled methods of the core library's script Errors.gs.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/Errors/ErrorScript.h"
#include "vm/library/Errors/StandardErrorNatives.h"

namespace pondrak::corelib {

namespace {

// The constructor of a standard error class: Error's, then the name of the class's own
// prototype.
Atom initStandardError(ErrorObject* error, Atom message, Atom id, BuiltinClassId classId, MethodEnv* env)
{
    Error_iinit(error, message, id, env);
    error->setName(getPublicProperty(env, prototypeAtomOf(env, classId), "name"));
    return undefinedAtom;
}

// The class initializer of a standard error class: its prototype, a plain object, gets the
// class's name as an enumerable property.
Atom initStandardErrorClass(ClassClosure* classObject, const char* name, MethodEnv* env)
{
    setClassConstant(env, classObject, "length", AvmCore::intToAtom(1));
    AvmCore* core = env->toplevel()->core();
    setPrototypeProperty(env, classObject->prototypePtr(), "name", core->internConstantStringLatin1(name)->toAtom());
    return undefinedAtom;
}

} // namespace

Atom Error_iinit(ErrorObject* receiver, Atom message, Atom id, MethodEnv* env)
{
    receiver->setMessage(undefinedAtom);
    receiver->setName(undefinedAtom);
    receiver->setMessage(message);
    receiver->setErrorId(env->toplevel()->core()->atomToInt32(id));
    receiver->setName(getPublicProperty(env, prototypeAtomOf(env, BuiltinClassId::Error), "name"));
    return undefinedAtom;
}

// The rest arguments go into an Array that the replacer closure is bound to, as the
// script's nested replacer reads them from the call's activation.
Atom Error_static_throwError(
    ErrorClass* receiver, ClassClosure* type, uint32_t index, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    ScriptObject* replacer = nullptr;
    if (MethodClosureFactory* closures = toplevel->methodClosureClass()) {
        ArrayObject* arguments = arrayClassOf(env)->newArrayOf(rest, restCount);
        replacer = closures->createBoundMethod(
            coreClassesOf(env).methodEnv(methodIndex_Error_closure_replaceArgument), arguments->toAtom());
    }
    throwErrorOfType(toplevel, type, index, rest, int32_t(restCount), replacer);
}

// The replacer of throwError's placeholders, called by String.replace with the match first;
// its receiver is the Array of throwError's rest arguments.
String* Error_closure_replaceArgument(Atom receiver, Atom* match, uint32_t matchCount, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    Atom matched = matchCount >= 1 ? match[0] : undefinedAtom;
    if (!isObjectAtom(receiver))
        return placeholderReplacement(core, matched, nullptr, 0);
    // Placeholders reach as far as %6: the rest is read that far, no further.
    Atom values[6];
    int32_t count = 0;
    ScriptObject* arguments = atomToScriptObject(receiver);
    double length = core->atomToNumber(getPublicProperty(env, receiver, "length"));
    for (; count < 6 && count < length; ++count)
        values[count] = arguments->getUintProperty(uint32_t(count));
    return placeholderReplacement(core, matched, values, count);
}

String* Error_closure_toString(Atom receiver, MethodEnv* env)
{
    return errorToString(
        env->toplevel()->core(), getPublicProperty(env, receiver, "name"), getPublicProperty(env, receiver, "message"));
}

Atom Error_cinit(ErrorClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "length", AvmCore::intToAtom(1));
    auto* prototype = static_cast<ErrorObject*>(receiver->prototypePtr());
    AvmCore* core = env->toplevel()->core();
    prototype->setName(core->internConstantStringLatin1("Error")->toAtom());
    prototype->setMessage(core->internConstantStringLatin1("Error")->toAtom());
    installPrototypeFunction(env, prototype, "toString", methodIndex_Error_closure_toString);
    setPropertyIsEnumerable(env, prototype, "toString", false);
    return undefinedAtom;
}

// The standard errors' constructors and class initializers, one pair per error of the list.
#define GLIMT_COMPILED_STANDARD_ERROR(Name)                                                                            \
    Atom Name##_iinit(Name##Object* receiver, Atom message, Atom id, MethodEnv* env)                                   \
    {                                                                                                                  \
        return initStandardError(receiver, message, id, BuiltinClassId::Name, env);                                    \
    }                                                                                                                  \
    Atom Name##_cinit(Name##Class* receiver, MethodEnv* env)                                                           \
    {                                                                                                                  \
        return initStandardErrorClass(receiver, #Name, env);                                                           \
    }
GLIMT_STANDARD_ERRORS(GLIMT_COMPILED_STANDARD_ERROR)
#undef GLIMT_COMPILED_STANDARD_ERROR

// The errors of the glimt.errors package: an Error with its message and number, named by the
// prototype of its own class. (Written out one by one: the build finds the methods that are
// built by their names.)
static Atom initPackageError(ErrorObject* error, String* message, int32_t id, BuiltinClassId classId, MethodEnv* env)
{
    return initStandardError(error, message ? message->toAtom() : nullStringAtom, AvmCore::intToAtom(id), classId, env);
}

Atom glimt_errors_IOError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return initPackageError(receiver, message, id, BuiltinClassId::IOError, env);
}

Atom glimt_errors_EOFError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return initPackageError(receiver, message, id, BuiltinClassId::EOFError, env);
}

Atom glimt_errors_MemoryError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return initPackageError(receiver, message, id, BuiltinClassId::MemoryError, env);
}

Atom glimt_errors_IllegalOperationError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return initPackageError(receiver, message, id, BuiltinClassId::IllegalOperationError, env);
}

Atom glimt_errors_IOError_cinit(ClassClosure*, MethodEnv*)
{
    // The prototype's name is set by the script's initializer.
    return undefinedAtom;
}

Atom glimt_errors_MemoryError_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_errors_IllegalOperationError_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_errors_EOFError_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom Errors_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* error
        = createScriptClass(env, receiver, classIndex_Error, builtinClassOf(env, BuiltinClassId::Object));
    // The eleven standard errors follow Error in the block, in the order they are created.
    for (uint32_t classIndex = classIndex_DefinitionError; classIndex <= classIndex_ArgumentError; ++classIndex)
        createScriptClass(env, receiver, classIndex, error);
    ClassClosure* ioError = createScriptClass(env, receiver, classIndex_glimt_errors_IOError, error);
    ClassClosure* eofError = createScriptClass(env, receiver, classIndex_glimt_errors_EOFError, ioError);
    ClassClosure* memoryError = createScriptClass(env, receiver, classIndex_glimt_errors_MemoryError, error);
    ClassClosure* illegalOperationError
        = createScriptClass(env, receiver, classIndex_glimt_errors_IllegalOperationError, error);
    // These classes' initializers do nothing: their prototypes are named here.
    AvmCore* core = env->toplevel()->core();
    auto name = [&](ClassClosure* cls, const char* text) {
        setPrototypeProperty(env, cls->prototypePtr(), "name", core->internConstantStringLatin1(text)->toAtom());
    };
    name(ioError, "IOError");
    name(memoryError, "MemoryError");
    name(eofError, "EOFError");
    name(illegalOperationError, "IllegalOperationError");
    return undefinedAtom;
}

} // namespace pondrak::corelib
