/*
 * Creates objects, arrays, functions, classes and scope objects for compiled code, and searches
 * scopes for properties. Most members adapt their arguments to the environment operations and
 * return the result as an atom. Members that take only a frame read its environment without a null
 * test, so they must be called from a frame that has one. Indexes into the pool are checked before
 * use, and a bad one raises a VerifyError.
 */
#include "vm/exec/execution/AotObjects.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/core/VTable.h"

namespace pondrak {

namespace {

// The local scopes and the with-scopes among them, as the environment's search takes them.
Atom findProperty(
    MethodEnv* env, const Multiname* name, int32_t withBase, int32_t scopeDepth, const Atom* scopeValues, bool strict)
{
    // The different argument order selects the environment's own search, not this function again.
    // withBase is an index into scopeValues: 2 passes the address of the third scope, and a
    // negative value means there are no with-scopes.
    return findProperty(env,
        env->scope(), scopeValues, scopeDepth, name, strict, withBase < 0 ? nullptr : scopeValues + withBase);
}

} // namespace

void aotThrowNullReference(MethodEnv* env)
{
    env->toplevel()->throwTypeError(kConvertNullError);
}

void aotThrowNullOrUndefined(MethodEnv* env, Atom value)
{
    if (value > undefinedAtom)
        env->toplevel()->throwTypeError(kConvertNullError);
    throwNullOrUndefined(env, value);
}

Atom aotFindProperty(
    MethodFrame*, const Multiname* name, MethodEnv* env, int32_t withBase, int32_t scopeDepth, const Atom* scopeValues)
{
    return findProperty(env, name, withBase, scopeDepth, scopeValues, false);
}

Atom aotFindPropertyStrict(
    MethodFrame*, const Multiname* name, MethodEnv* env, int32_t withBase, int32_t scopeDepth, const Atom* scopeValues)
{
    return findProperty(env, name, withBase, scopeDepth, scopeValues, true);
}

Atom aotNewObject(MethodFrame* frame, int32_t count, const Atom* values)
{
    // count covers names and values together, and newObject takes the address of the last one with
    // the number of pairs: count 4 gives values + 3 and 2 pairs.
    return newObject(frame->env(), values + count - 1, count / 2)->toAtom();
}

Atom aotNewArray(MethodFrame* frame, int32_t count, const Atom* values)
{
    return aotNewArrayFromEnv(frame->env(), values, count);
}

Atom aotNewArrayFromEnv(MethodEnv* env, const Atom* values, int32_t count)
{
    Toplevel* toplevel = env->toplevel();
    ClassClosure* arrayClass = toplevel->builtinClass(BuiltinClassId::Array);
    // A toplevel without the core library's classes has no Array to make.
    if (!arrayClass)
        toplevel->throwNotImplementedError("Array");
    // A new instance of Array is empty until elements are stored; the constructor would
    // only set its length to 0.
    ScriptObject* array = arrayClass->newInstance();
    // Elements are stored in ascending order from index 0, so values[0] becomes element 0; a count
    // of 0 leaves the array empty.
    for (int32_t i = 0; i < count; i++)
        array->setUintProperty(uint32_t(i), values[i]);
    return array->toAtom();
}

Atom aotCreateArguments(MethodEnv* env, const Atom* argv, int32_t argc)
{
    return createArguments(env, argv, argc)->toAtom();
}

Atom aotNewFunction(MethodEnv* env, uint32_t methodIndex, const Atom*, int32_t, int32_t count, const Atom* scopeValues)
{
    PoolObject* pool = env->method()->pool();
    if (methodIndex >= pool->methods.size())
        throwScriptError(env->toplevel(), ScriptErrorClass::VerifyError, kCorruptAbcError);
    // The function's scope types come from the captured values themselves.
    return newFunction(env, pool->methods[methodIndex].get(), scopeValues, count)->toAtom();
}

Atom aotNewClass(
    MethodEnv* env, uint32_t classIndex, const Atom*, Atom baseClass, int32_t, int32_t count, const Atom* scopeValues)
{
    PoolObject* pool = env->method()->pool();
    Toplevel* toplevel = env->toplevel();
    if (classIndex >= pool->classes.size())
        throwScriptError(toplevel, ScriptErrorClass::VerifyError, kCorruptAbcError);
    // An undefined base is turned into null, so the steps below and newClass see one form of "no
    // base class".
    if (baseClass == undefinedAtom)
        baseClass = nullObjectAtom;
    AvmCore* core = toplevel->core();
    Traits* classType = core->builtinTraits().classTraits;
    // A base that is already a class object is used as it is, and null skips the check; any other
    // value has to pass through coerce to the Class type.
    if (!isNullOrUndefined(baseClass) && !core->isOfType(baseClass, classType))
        baseClass = toplevel->coerce(baseClass, classType);
    // The class and instance types' scope type chains come from the captured values when the
    // class's tables are resolved.
    return newClass(env, pool->classes[classIndex], baseClass, env->scope(), scopeValues, count)->toAtom();
}

Atom aotNewActivation(MethodEnv* env)
{
    VTable* table = activationTable(env);
    AbcEnv* abcEnv = env->abcEnv();
    // The activation's init method is registered with the AbcEnv before the activation is made
    // below. The step is skipped when there is no table, init method or AbcEnv, or when the
    // method's index is negative.
    if (table && table->init() && abcEnv && table->init()->method()->methodIndex() >= 0)
        abcEnv->registerMethodEnv(table->init());
    return newActivationAndInit(env)->toAtom();
}

Atom aotNewCatchObject(MethodFrame* frame, Traits* traits)
{
    // The traits describe the catch scope's type; the new object is returned to compiled code as
    // an atom.
    return newCatchObject(frame->env(), traits)->toAtom();
}

Atom aotNextName(MethodFrame* frame, Atom object, int32_t index)
{
    return nextName(frame->env(), object, index);
}

Atom aotNextValue(MethodFrame* frame, Atom object, int32_t index)
{
    return nextValue(frame->env(), object, index);
}

} // namespace pondrak
