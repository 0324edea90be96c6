#include "vm/exec/interpreter/PoolNames.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/exec/execution/PoolConstants.h"

namespace pondrak {

Namespace* poolNamespace(AvmCore* core, PoolObject* pool, uint32_t index)
{
    if (index == 0)
        return nullptr;
    NamespaceKey key = pool->namespaceAt(index);
    String* uri = core->internStringUTF8(reinterpret_cast<const uint8_t*>(key.uri.data()), int32_t(key.uri.size()));
    Namespace* ns = core->newNamespaceFromURI(uri, uint32_t(key.kind));
    return key.kind == NamespaceKind::Private ? ns : core->internNamespace(ns);
}

bool hasRuntimeNameOnly(PoolObject* pool, uint32_t index)
{
    uint8_t kind = pool->multinames[index].kind;
    return kind == constkind::kMultinameL || kind == constkind::kMultinameLA;
}

void poolMultiname(AvmCore* core, PoolObject* pool, uint32_t index, Multiname& out)
{
    const MultinameConstant& constant = pool->multinames[index];
    if (constant.kind == constkind::kTypeName) {
        poolMultiname(core, pool, constant.baseIndex, out);
        out.setFlags(out.flags() | Multiname::TypeName);
        out.setNextIndex(constant.parameterIndex);
        return;
    }
    out = Multiname();
    uint32_t flags = 0;
    switch (constant.kind) {
    case constkind::kQNameA:
        flags |= Multiname::Attribute;
        [[fallthrough]];
    case constkind::kQName:
        out.setNamespace(poolNamespace(core, pool, constant.namespaceIndex));
        flags |= Multiname::Qualified;
        break;
    case constkind::kRtqNameA:
        flags |= Multiname::Attribute;
        [[fallthrough]];
    case constkind::kRtqName:
        flags |= Multiname::RuntimeNamespace | Multiname::Qualified;
        break;
    case constkind::kRtqNameLA:
        flags |= Multiname::Attribute;
        [[fallthrough]];
    case constkind::kRtqNameL:
        flags |= Multiname::RuntimeNamespace | Multiname::RuntimeName | Multiname::Qualified;
        break;
    case constkind::kMultinameA:
    case constkind::kMultinameLA:
        flags |= Multiname::Attribute;
        [[fallthrough]];
    default: {
        const std::vector<uint32_t>& members = pool->namespaceSets[constant.namespaceSetIndex];
        NamespaceSet* set = NamespaceSet::create(core->gc(), int32_t(members.size()));
        for (size_t i = 0; i < members.size(); ++i)
            set->setNsAt(int32_t(i), poolNamespace(core, pool, members[i]));
        out.setNamespaceSet(set);
        flags |= Multiname::NamespaceSetFlag;
        if (constant.kind == constkind::kMultinameL || constant.kind == constkind::kMultinameLA)
            flags |= Multiname::RuntimeName;
        break;
    }
    }
    bool runtimeName = flags & Multiname::RuntimeName;
    if (!runtimeName && constant.nameIndex != 0)
        out.setName(poolString(core, pool, constant.nameIndex));
    out.setFlags(flags);
}

} // namespace pondrak
