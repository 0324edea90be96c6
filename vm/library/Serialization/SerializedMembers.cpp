/*
 * Decides which declared members serialisation visits, and that each name is visited once.
 * isSerializedMember tests namespace, kind and the "Transient" metadata, while isVisitedMember
 * drops names already met nearer to the starting class. Both work on the trait records in place,
 * because a record's pool is found from its address.
 */
#include "vm/library/Serialization/SerializedMembers.h"

#include "vm/core/BlockNumbers.h"
#include "vm/core/PoolObject.h"

namespace pondrak::serialization {

namespace {

bool isTransient(const PoolObject* pool, const TraitRecord& record)
{
    if (!pool || !pool->abcStart())
        return false;
    const uint8_t* end = pool->abcStart() + pool->abcLength();
    for (uint32_t index : record.metadata) {
        // Indexes and positions outside the pool's tables are skipped, so such an entry counts as
        // not transient.
        if (index >= pool->metadataPositions.size() || pool->metadataPositions[index] >= pool->abcLength())
            continue;
        const uint8_t* cursor = pool->abcStart() + pool->metadataPositions[index];
        uint32_t nameIndex;
        // The order matters: nameIndex is set only if the read succeeds, and must be in range
        // before stringAt uses it.
        if (readBoundedU30(cursor, end, nameIndex) && nameIndex < pool->stringCount()
            && pool->stringAt(nameIndex) == "Transient")
            return true;
    }
    return false;
}

bool isAccessor(TraitKind kind)
{
    return kind == TraitKind::Getter || kind == TraitKind::Setter;
}

// Whether any accessor of the name along the chain carries "Transient".
bool isTransientAccessor(Traits* start, const QualifiedName& name)
{
    for (Traits* owner = start; owner; owner = owner->base()) {
        for (const TraitRecord& record : owner->traits) {
            if (isAccessor(record.kind) && record.name == name && isTransient(owner->pool(), record))
                return true;
        }
    }
    return false;
}

const PoolObject* poolOfRecord(Traits* start, const TraitRecord& record)
{
    for (Traits* owner = start; owner; owner = owner->base()) {
        // Finds the declaring class by address, so record must be a reference into a traits array
        // of the chain; a copy would give null, and its metadata would be ignored.
        if (!owner->traits.empty() && &record >= &owner->traits.front() && &record <= &owner->traits.back())
            return owner->pool();
    }
    return nullptr;
}

} // namespace

bool isSerializedMember(Traits* start, const TraitRecord& record, uint32_t selection)
{
    if (record.name.ns.kind != NamespaceKind::Public || !record.name.ns.uri.empty())
        return false;
    switch (record.kind) {
    case TraitKind::Slot:
    case TraitKind::Const:
        // With selection 5 (kVariables and kReadWriteAccessors) a Slot passes, but a Const fails,
        // as 5 & 2 is 0.
        if (!(selection & (record.kind == TraitKind::Slot ? kVariables : kConstants)))
            return false;
        return !isTransient(poolOfRecord(start, record), record);
    case TraitKind::Getter:
    case TraitKind::Setter: {
        // Looked up from start, not from the declaring class, so the binding tells what an
        // instance of start offers under the name.
        Binding binding = start->findBinding(record.name);
        bool selected = ((selection & kReadWriteAccessors) && binding.kind() == BindingKind::GetSet)
            || ((selection & kReadableAccessors) && binding.hasGetter());
        return selected && !isTransientAccessor(start, record.name);
    }
    default:
        return false;
    }
}

bool isVisitedMember(Traits* start, Traits* owner, size_t recordIndex, const QualifiedName& name)
{
    // The owner must lie on the chain of start, or the walk would run past the last base. A nearer
    // record hides the name even if it was not itself selected.
    for (Traits* nearer = start; nearer != owner; nearer = nearer->base()) {
        for (const TraitRecord& record : nearer->traits) {
            if (record.name == name)
                return true;
        }
    }
    // A getter at index 2 and its setter at index 3 share a name: the getter is visited, the
    // setter skipped.
    for (size_t i = 0; i < recordIndex; ++i) {
        if (owner->traits[i].name == name)
            return true;
    }
    return false;
}

} // namespace pondrak::serialization
