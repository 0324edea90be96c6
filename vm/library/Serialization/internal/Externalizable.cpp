/*
 * Tests a type against the builtin IExternalizable and calls a script method with a stream under
 * callGuarded, so a raised exception comes back as a result.
 */
#include "vm/library/Serialization/internal/Externalizable.h"

#include "vm/core/Multiname.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/CoreLibrary.h"

namespace pondrak::serialization {

bool isExternalizable(Toplevel* toplevel, Traits* traits)
{
    PoolObject* pool = static_cast<LibraryAvmCore*>(toplevel->core())->builtinPool();
    size_t id = size_t(BuiltinClassId::IExternalizable);
    // The class id doubles as an index into the pool's instances, hence the bounds check.
    if (!traits || !pool || id >= pool->instances.size())
        return false;
    return traits->isSubtypeOf(pool->instances[id]);
}

Exception* callExternal(Toplevel* toplevel, ScriptObject* object, const char* methodName, ScriptObject* stream)
{
    AvmCore* core = toplevel->core();
    Multiname name(core->findPublicNamespace(), core->internStringLatin1(methodName));
    Binding binding = toplevel->getBindingForCall(object->traits(), name);
    // Null here looks the same to the caller as a call that succeeded.
    if (binding.kind() != BindingKind::Method)
        return nullptr;
    return callGuarded(toplevel, [&] {
        // The receiver sits in argv[0]; the count of 1 covers only the stream.
        Atom argv[2] = { object->toAtom(), stream->toAtom() };
        toplevel->callProperty(object->toAtom(), name, 1, argv, toplevel->vtableOf(object->toAtom()), binding);
    });
}

} // namespace pondrak::serialization
