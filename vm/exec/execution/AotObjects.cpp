#include "vm/exec/execution/AotObjects.h"

#include "vm/core/MethodEnv.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

namespace {

constexpr int32_t kNullPointerError = 1009;
constexpr int32_t kUndefinedReferenceError = 1010;

} // namespace

void aotThrowNullReference(MethodEnv* env)
{
    env->toplevel()->throwTypeError(kNullPointerError);
}

void aotThrowNullOrUndefined(MethodEnv* env, Atom value)
{
    // FIXME: MethodEnv::throwNullOrUndefined once environments define it.
    env->toplevel()->throwTypeError(value == undefinedAtom ? kUndefinedReferenceError : kNullPointerError);
}

} // namespace pondrak
