#pragma once

#include "gc/GCObject.h"
#include "vm/core/Atom.h"

#include <cstddef>

namespace pondrak {

// The base of every script value that lives in the collector: strings, namespaces and
// script objects. It begins life with a count of zero in the zero-count table, so a
// value that never gets a counted reference is reaped.
class ScriptValueObject : public grumel::RCObject {
public:
    virtual Atom toAtom() const = 0;
    // The bytes the value holds, including buffers it owns.
    virtual size_t bytesUsed() const = 0;
    virtual void reportDependentAllocations() = 0;
};

} // namespace pondrak
