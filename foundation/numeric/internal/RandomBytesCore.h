#pragma once

#include <cstdint>

namespace foundation {

// The seedable core of the weak random generator, for the unit tests: fills the buffer from
// the time word t and, when haveFileSystem, the file-system word f.
void generateRandomBytesFrom(void* buffer, int n, uint32_t t, uint32_t f, bool haveFileSystem);

} // namespace foundation
