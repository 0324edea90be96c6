#include "vm/exec/execution/AotObjects.h"

#include "vm/core/MethodInfo.h"
#include "vm/exec/execution/AotConversions.h"

namespace pondrak {

namespace {

constexpr int32_t kNullPointerError = 1009;
constexpr int32_t kUndefinedReferenceError = 1010;

} // namespace

void aotThrowNullReference(MethodEnv* env)
{
    aotThrowError(env->toplevel(), kNullPointerError);
}

void aotThrowNullOrUndefined(MethodEnv* env, Atom value)
{
    aotThrowError(env->toplevel(), value == undefinedAtom ? kUndefinedReferenceError : kNullPointerError);
}

} // namespace pondrak
