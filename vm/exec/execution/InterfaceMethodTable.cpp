#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/AbcFault.h"
#include "vm/core/VTable.h"
#include "vm/exec/execution/InterfaceMethodTable.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace pondrak {

// Several interface methods of one slot: records sorted by descriptor address, searched by
// binary search. The dispatch ids index the receiver's own table, so a subclass that copies
// the thunk runs its overrides.
class ImtThunk {
public:
    struct Record {
        MethodInfo* method;
        uint32_t dispatchId;
    };

    explicit ImtThunk(std::vector<Record> records)
        : m_records(std::move(records))
    {
        std::sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) {
            return reinterpret_cast<uintptr_t>(a.method) < reinterpret_cast<uintptr_t>(b.method);
        });
    }

    // The record of `method`, or null when the slot has no record for it: the first record
    // not below the method is checked, so a method that is absent is never taken for its
    // neighbour.
    const Record* find(MethodInfo* method) const
    {
        auto it = std::lower_bound(m_records.begin(), m_records.end(), method, [](const Record& r, MethodInfo* m) {
            return reinterpret_cast<uintptr_t>(r.method) < reinterpret_cast<uintptr_t>(m);
        });
        return it != m_records.end() && it->method == method ? &*it : nullptr;
    }

    size_t size() const { return m_records.size(); }

private:
    std::vector<Record> m_records;
};

uint32_t imtSlotOf(const MethodInfo* interfaceMethod)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(interfaceMethod) % kImtSlotCount);
}

namespace {

// The interface methods of `slot` that the table's type implements, with the dispatch ids
// of their implementations in that type.
std::vector<ImtThunk::Record> buildImtEntries(VTable* table, uint32_t slot)
{
    std::vector<ImtThunk::Record> entries;
    Traits* traits = table->traits();
    // A type that declares no interfaces of its own copies its base's slots instead.
    if (traits->interfaces.empty())
        return entries;
    for (Traits* itf : traits->allInterfaces()) {
        for (const auto& [key, binding] : itf->ownBindings()) {
            Binding implementation = traits->findBinding(key);
            auto add = [&](MethodInfo* method, uint32_t offset) {
                if (method && imtSlotOf(method) == slot && implementation.word)
                    entries.push_back({ method, implementation.index() + offset });
            };
            if (binding.kind() == BindingKind::Method || binding.hasGetter())
                add(itf->methodAt(binding.index()), 0);
            if (binding.hasSetter())
                add(itf->methodAt(binding.index() + 1), 1);
        }
    }
    return entries;
}

bool resolveImtSlotFromOwnInterfaces(VTable* table, uint32_t slot)
{
    std::vector<ImtThunk::Record> entries = buildImtEntries(table, slot);
    if (entries.empty())
        return false;
    ImtSlot& occupant = table->imtSlot(slot);
    if (entries.size() == 1) {
        occupant.kind = ImtSlot::Kind::Single;
        occupant.interfaceMethod = entries[0].method;
        occupant.env = table->methodEnv(entries[0].dispatchId);
        return true;
    }
    occupant.kind = ImtSlot::Kind::Thunk;
    occupant.thunk = std::make_shared<ImtThunk>(std::move(entries));
    return true;
}

void copyImtSlotFromBase(VTable* table, uint32_t slot)
{
    VTable* base = table->base();
    ImtSlot& occupant = table->imtSlot(slot);
    if (!base || base->imtSlot(slot).kind == ImtSlot::Kind::Resolver) {
        occupant = ImtSlot { ImtSlot::Kind::Empty, nullptr, nullptr, nullptr };
        return;
    }
    const ImtSlot& inherited = base->imtSlot(slot);
    occupant = inherited;
    if (inherited.kind != ImtSlot::Kind::Single)
        return;
    // The base's single implementation: this table's environment at the same dispatch id is
    // the override, if any.
    for (uint32_t id = 0; id < base->methodCount(); ++id) {
        if (base->methodEnv(id) == inherited.env) {
            occupant.env = table->methodEnv(id);
            return;
        }
    }
}

void resolveImtSlotFromBase(VTable* table, uint32_t slot)
{
    std::vector<VTable*> work { table };
    for (VTable* base = table->base(); base && base->imtSlot(slot).kind == ImtSlot::Kind::Resolver;
         base = base->base()) {
        if (resolveImtSlotFromOwnInterfaces(base, slot))
            break;
        work.push_back(base);
    }
    for (auto it = work.rbegin(); it != work.rend(); ++it)
        copyImtSlotFromBase(*it, slot);
}

void resolveImtSlot(VTable* table, uint32_t slot)
{
    if (!resolveImtSlotFromOwnInterfaces(table, slot))
        resolveImtSlotFromBase(table, slot);
}

[[noreturn]] void raiseNotImplemented(VTable* table, MethodInfo* interfaceMethod)
{
    // The message names the method as its interface declares it, and the receiver's type.
    Toplevel* toplevel = table->toplevel();
    PoolObject* pool = interfaceMethod->pool();
    int32_t index = interfaceMethod->methodIndex();
    std::string name = pool && index >= 0 ? pool->methodName(uint32_t(index)) : std::string();
    String* text = toplevel->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
    toplevel->throwReferenceErrorNamed(kReadSealedError, text, table->traits());
    // A thrower never returns; if one did, going on would run the wrong method.
    std::abort();
}

} // namespace

MethodEnv* lookupImtMethod(VTable* table, MethodInfo* interfaceMethod)
{
    uint32_t slot = imtSlotOf(interfaceMethod);
    if (table->imtSlot(slot).kind == ImtSlot::Kind::Resolver)
        resolveImtSlot(table, slot);
    const ImtSlot& occupant = table->imtSlot(slot);
    switch (occupant.kind) {
    case ImtSlot::Kind::Single:
        if (occupant.interfaceMethod != interfaceMethod || !occupant.env)
            raiseNotImplemented(table, interfaceMethod);
        return occupant.env;
    case ImtSlot::Kind::Thunk:
        if (const ImtThunk::Record* record = occupant.thunk->find(interfaceMethod)) {
            if (MethodEnv* env = table->methodEnv(record->dispatchId))
                return env;
        }
        raiseNotImplemented(table, interfaceMethod);
    default:
        raiseNotImplemented(table, interfaceMethod);
    }
}

} // namespace pondrak
