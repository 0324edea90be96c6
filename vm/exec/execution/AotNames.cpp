/*
 * Turns pool constants, descriptors and runtime names into the strings, pools and multinames that
 * compiled code works with. Strings are interned through the active core, or through the core
 * passed in for multinames.
 */
#include "vm/exec/execution/AotNames.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/execution/AotConversions.h"
#include "vm/exec/loading/LoaderCore.h"

namespace pondrak {

String* aotPoolString(PoolObject* pool, uint32_t index)
{
    AvmCore* core = aotCoreOf(nullptr);
    std::string_view text = pool->stringAt(index);
    if (text.empty())
        return core->emptyString();
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

PoolObject* aotPoolForDescriptor(PoolObject* pool, const CompiledAbcDescriptor* descriptor)
{
    // One descriptor can have pools for several cores, so the core's identity is part of the
    // lookup.
    return LoaderCore::recordedPool(descriptor, pool->core() ? pool->core()->identity() : nullptr);
}

void aotMakeRuntimeMultiname(AvmCore* core, const Multiname* multinameTemplate, Atom name, Multiname* out)
{
    *out = *multinameTemplate;
    // A QName supplies both parts, so both runtime flags are cleared. Any other value supplies
    // just the name, and the template's namespaces and RuntimeNamespace flag stay.
    if (QNameObject* qname = AvmCore::atomToQName(name)) {
        String* uri = qname->uri();
        out->setNamespace(uri ? core->internNamespace(core->newNamespaceFromURI(uri, Namespace::Public)) : nullptr);
        out->setName(qname->localName());
        out->setFlags(out->flags() & ~(Multiname::RuntimeName | Multiname::RuntimeNamespace));
        return;
    }
    out->setName(core->atomToInternedString(name));
    out->setFlags(out->flags() & ~Multiname::RuntimeName);
}

} // namespace pondrak
