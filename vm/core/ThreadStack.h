#pragma once

#include <cstddef>
#include <cstdint>

namespace pondrak {

// The calling thread's stack: its low end and size; false when the system does not say.
bool threadStackBounds(uintptr_t& low, size_t& size);

// The lowest address script code may reach on the calling thread's stack: its low end plus a
// reserve for the native work that follows an overflow (building and throwing the error). A
// stack of less than four reserves keeps a quarter of itself instead, so that the small stacks
// of worker threads are checked too; 0 when the stack cannot be read or is too small to check.
uintptr_t threadStackFloor(size_t reserve);

} // namespace pondrak
