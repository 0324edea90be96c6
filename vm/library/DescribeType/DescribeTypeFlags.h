#pragma once

#include <cstdint>

namespace pondrak {

// The flags of describeType and describeTypeJSON, the public uint constants of the
// package pondrak.
namespace describetype {
constexpr uint32_t HIDE_NSURI_METHODS = 0x001;
constexpr uint32_t INCLUDE_BASES = 0x002;
constexpr uint32_t INCLUDE_INTERFACES = 0x004;
constexpr uint32_t INCLUDE_VARIABLES = 0x008;
constexpr uint32_t INCLUDE_ACCESSORS = 0x010;
constexpr uint32_t INCLUDE_METHODS = 0x020;
constexpr uint32_t INCLUDE_METADATA = 0x040;
constexpr uint32_t INCLUDE_CONSTRUCTOR = 0x080;
constexpr uint32_t INCLUDE_TRAITS = 0x100;
constexpr uint32_t USE_ITRAITS = 0x200;
constexpr uint32_t HIDE_OBJECT = 0x400;

// What the player's describeType asks for: every flag but USE_ITRAITS, so it never
// describes the instance traits of a class object in place of the class.
constexpr uint32_t GLIMT10_FLAGS = HIDE_NSURI_METHODS | INCLUDE_BASES | INCLUDE_INTERFACES | INCLUDE_VARIABLES
    | INCLUDE_ACCESSORS | INCLUDE_METHODS | INCLUDE_METADATA | INCLUDE_CONSTRUCTOR | INCLUDE_TRAITS | HIDE_OBJECT;
} // namespace describetype

} // namespace pondrak
