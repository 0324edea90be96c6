#pragma once

#include "vm/core/Traits.h"
#include "vm/exec/AbcFault.h"

#include <optional>

namespace pondrak {

// Resolves every class, instance and script type of a block, bases first; the first fault
// stops it.
std::optional<AbcFault> resolveBlockTypes(PoolObject* pool);

} // namespace pondrak
