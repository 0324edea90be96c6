#pragma once

#include "vm/core/Traits.h"
#include "vm/exec/AbcFault.h"

#include <optional>

namespace pondrak {

// Resolves a type, its bases and interfaces first: binds its traits, lays out its slots,
// checks its overrides and interfaces and resolves its methods' signatures. A fault is
// raised through the loader and leaves the type unresolved.
void resolveTraits(Traits* traits);

// The work of resolveTraits on one type.
class TraitsResolver {
public:
    explicit TraitsResolver(Traits& self)
        : self(self)
    {
    }
    void resolve();
    // The storage kind of a slot of the given declared type (null for an untyped one).
    static uint8_t slotKindOfType(const Traits* type);

private:
    void bindTraits();
    void bindMethod(const TraitRecord& trait);
    void bindAccessor(const TraitRecord& trait);
    Binding checkOverride(const TraitRecord& trait) const;
    void checkNotFinal(uint32_t dispatchId);
    void checkInterfaces() const;
    void checkOverrideSignature(MethodInfo* overridden, MethodInfo* overriding) const;
    void layoutSlots(uint32_t baseSlotCount);

    Traits& self;
};

// Resolves every class, instance and script type of a block, bases first; the first fault
// stops it.
std::optional<AbcFault> resolveBlockTypes(PoolObject* pool);

} // namespace pondrak
