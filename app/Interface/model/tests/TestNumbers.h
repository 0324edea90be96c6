#pragma once

#include <limits>

namespace lab {

// The value that is not a number, as the tests of the interface's plain parts pass it: one
// definition for all of them, which the batched build compiles together.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace lab
