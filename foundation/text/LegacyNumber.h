#pragma once

namespace foundation {

// The legacy script engine's number-to-text conversion: "NaN", "Infinity", "-Infinity", integral values
// within 32 bits as decimal integers, other values with up to 15 significant digits and an exponent part
// ("e+21", "e-7") when needed. Returns a new NUL-terminated text the caller frees with systemFree.
char* legacyNumberToString(double value);

} // namespace foundation
