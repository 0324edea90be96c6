// What the generated argument thunks of the library blocks ask of the VM: the handler of the
// running native, and the default values of native parameters that only the declaring pool
// can make.

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledAbc.h"

namespace pondrak {

CompiledMethodProc nativeHandlerOf(MethodEnv* env)
{
    return env->method()->nativeRecord()->handler;
}

namespace {

String* poolString(AvmCore* core, PoolObject* pool, uint32_t index)
{
    std::string_view text = pool->stringAt(index);
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace

String* nativeDefaultString(MethodEnv* env, uint32_t index)
{
    return poolString(AvmCore::getActiveCore(), env->method()->pool(), index);
}

Namespace* nativeDefaultNamespace(MethodEnv* env, uint32_t index)
{
    AvmCore* core = AvmCore::getActiveCore();
    NamespaceKey key = env->method()->pool()->namespaceAt(index);
    String* uri = core->internStringUTF8(reinterpret_cast<const uint8_t*>(key.uri.data()), int32_t(key.uri.size()));
    return core->internNamespace(core->newNamespaceFromURI(uri, uint32_t(key.kind)));
}

} // namespace pondrak
