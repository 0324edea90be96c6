// The compiled methods of ShaderData. Its parameters and inputs would come from the
// bytecode's program; the player compiles no shader program, so the bytecode is only checked
// for presence and not kept.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/String.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

using api::display::ApiClass;

Atom glimt_display_ShaderData_iinit(ScriptObject* receiver, Atom byteCode, MethodEnv* env)
{
    return glimt_display_ShaderData_private_setByteCode(receiver, byteCode, env);
}

Atom glimt_display_ShaderData_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// Null is refused naming "byteCode"; anything but a ByteArray fails as a ByteArray parameter
// would.
Atom glimt_display_ShaderData_private_setByteCode(ScriptObject*, Atom byteCode, MethodEnv* env)
{
    if (isNullOrUndefined(byteCode))
        env->toplevel()->throwNullArgumentError("byteCode");
    if (!dynamic_cast<ByteArrayObject*>(api::display::objectOfAtom(byteCode)))
        env->toplevel()->throwTypeError(kCheckTypeFailedError, env->toplevel()->core()->atomToErrorString(byteCode),
            env->toplevel()->core()->internConstantStringLatin1("glimt.utils.ByteArray"));
    return undefinedAtom;
}

void makeShaderClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_display_ShaderData, builtinClassOf(maker.env(), BuiltinClassId::Object),
        ApiClass::ShaderData);
}

} // namespace pondrak::playerlib
