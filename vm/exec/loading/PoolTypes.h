#pragma once

// What the loader checks of a block's type names and constants, raising its faults.

#include <cstdint>

namespace pondrak {

class PoolObject;
class Traits;

// Type name `index` of the pool: 0 is the any type (null); faults for unknown, ambiguous and
// void types.
Traits* resolvePoolTypeName(PoolObject* pool, uint32_t index, bool allowVoid);

// Checks the default value of an optional parameter or a slot: constant `index` of constant
// kind `kind` must exist and fit `type` (null for any). Index 0 is the type's own default and
// always fits. Faults: 1032 for a missing constant, 1102 for a value that does not fit (1107
// when there is no declared type).
void checkPoolDefaultValue(const PoolObject* pool, uint32_t index, uint8_t kind, Traits* type);

} // namespace pondrak
