#include "vm/exec/execution/AotObjects.h"

#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/types/VTable.h"

namespace pondrak {

namespace {

// The local scopes and the with-scopes among them, as the environment's search takes them.
Atom findProperty(
    MethodEnv* env, const Multiname* name, int32_t withBase, int32_t scopeDepth, const Atom* scopeValues, bool strict)
{
    return env->findProperty(
        env->scope(), scopeValues, scopeDepth, name, strict, withBase < 0 ? nullptr : scopeValues + withBase);
}

} // namespace

void aotThrowNullReference(MethodEnv* env)
{
    env->toplevel()->throwTypeError(execerror::kConvertNull);
}

void aotThrowNullOrUndefined(MethodEnv* env, Atom value)
{
    if (value > undefinedAtom)
        env->toplevel()->throwTypeError(execerror::kConvertNull);
    env->throwNullOrUndefined(value);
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
    return frame->env()->newObject(values + count - 1, count / 2)->toAtom();
}

Atom aotNewArray(MethodFrame* frame, int32_t count, const Atom* values)
{
    return aotNewArrayFromEnv(frame->env(), values, count);
}

Atom aotNewArrayFromEnv(MethodEnv* env, const Atom*, int32_t)
{
    // FIXME: a new Array of the values once the Array class exists.
    env->toplevel()->throwNotImplementedError("Array");
}

Atom aotCreateArguments(MethodEnv* env, const Atom* argv, int32_t argc)
{
    return env->createArguments(argv, argc)->toAtom();
}

Atom aotNewActivation(MethodEnv* env)
{
    VTable* table = env->activationTable();
    AbcEnv* abcEnv = env->abcEnv();
    if (table && table->init() && abcEnv && table->init()->method()->methodIndex() >= 0)
        abcEnv->registerMethodEnv(table->init());
    return env->newActivationAndInit()->toAtom();
}

Atom aotNewCatchObject(MethodFrame* frame, Traits* traits)
{
    return frame->env()->newCatchObject(traits)->toAtom();
}

Atom aotNextName(MethodFrame* frame, Atom object, int32_t index)
{
    return frame->env()->nextName(object, index);
}

Atom aotNextValue(MethodFrame* frame, Atom object, int32_t index)
{
    return frame->env()->nextValue(object, index);
}

} // namespace pondrak
