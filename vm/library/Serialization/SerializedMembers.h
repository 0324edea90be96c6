#pragma once

// The declared members of a class that serialisation writes: public variables and accessors,
// walked through the class and then each base class, nearest first, each in declaration
// order, minus the members that carry the metadata "Transient". The object serialisation
// takes variables and accessors with both a getter and a setter; JSON takes everything that
// can be read.

#include "vm/core/QualifiedName.h"

#include <cstdint>
#include <string_view>

namespace pondrak {

class Traits;
struct TraitRecord;

namespace serialization {

enum MemberSelection : uint32_t {
    kVariables = 1,
    kConstants = 2,
    kReadWriteAccessors = 4, // a getter and a setter
    kReadableAccessors = 8, // a getter, with or without a setter
};

// Whether the record is selected: public, of a selected kind, and neither it nor (for an
// accessor) any other accessor of its name along the chain carries "Transient".
bool isSerializedMember(Traits* start, const TraitRecord& record, uint32_t selection);
// Whether a nearer class, or an earlier record of the same class, declares the name: the
// member was visited already.
bool isVisitedMember(Traits* start, Traits* owner, size_t recordIndex, const QualifiedName& name);

// Calls visit(std::string_view name) for each selected member once. Nothing here allocates
// or raises; visit may.
template <typename Visit> void forEachSerializedMember(Traits* start, uint32_t selection, Visit visit);

} // namespace serialization
} // namespace pondrak

#include "vm/core/Traits.h"

namespace pondrak::serialization {

template <typename Visit> void forEachSerializedMember(Traits* start, uint32_t selection, Visit visit)
{
    for (Traits* owner = start; owner; owner = owner->base()) {
        for (size_t i = 0; i < owner->traits.size(); ++i) {
            const TraitRecord& record = owner->traits[i];
            if (!isSerializedMember(start, record, selection) || isVisitedMember(start, owner, i, record.name))
                continue;
            visit(record.name.name);
        }
    }
}

} // namespace pondrak::serialization
