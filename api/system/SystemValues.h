#pragma once

#include <cstdint>

namespace api::system {

// System.totalMemory: the byte count as a uint, held at 4,294,967,295 for a process that uses
// 4 GiB or more (a plain cast would read 0 there and tell a script that nothing is in use);
// a fraction is cut off, and a count that is no number or negative reads 0.
uint32_t totalMemoryOf(double bytes);

} // namespace api::system
