#pragma once

#include <cstdint>

namespace foundation {

// Simple case mapping of single UTF-16 units, shared by the foundation's UTF-16 strings and the script
// engine's strings. Supplementary characters and length-changing mappings are left alone.
uint16_t unicodeToUpperCase(uint16_t unit);
uint16_t unicodeToLowerCase(uint16_t unit);

} // namespace foundation
