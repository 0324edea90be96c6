#pragma once

// The numbers of the bytecode file format, by name, from AbcFormat.def (which the bytecode
// toolchain reads too).

#include <cstdint>

namespace pondrak {

// Kinds of the constant pool's entries and of default values.
namespace constkind {
#define GLIMT_ABC_CONSTANT_KIND(name, value) constexpr uint8_t k##name = value;
#include "vm/core/AbcFormat.def"
} // namespace constkind

// The flags byte of a method descriptor (the low byte of MethodInfo's flags).
namespace methodflag {
#define GLIMT_ABC_METHOD_FLAG(name, value) constexpr uint64_t k##name = value;
#include "vm/core/AbcFormat.def"
} // namespace methodflag

// The flags byte of a class's instance record.
namespace instanceflag {
#define GLIMT_ABC_INSTANCE_FLAG(name, value) constexpr uint8_t k##name = value;
#include "vm/core/AbcFormat.def"
} // namespace instanceflag

// Trait kinds of the traits record (the low nibble of its kind byte).
enum class TraitKind : uint8_t {
#define GLIMT_ABC_TRAIT_KIND(name, value) name = value,
#include "vm/core/AbcFormat.def"
};

// Trait attributes (the high nibble of its kind byte).
namespace traitattr {
#define GLIMT_ABC_TRAIT_ATTRIBUTE(name, value) constexpr uint8_t k##name = value;
#include "vm/core/AbcFormat.def"
} // namespace traitattr

} // namespace pondrak
