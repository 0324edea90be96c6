#pragma once

#include <cstddef>
#include <cstdint>

namespace foundation {

// The seedable cores of the weak random generator and the volume test, for the unit tests.

// Fills the buffer from the time word t and, when haveFileSystem, the file-system word f.
void generateRandomBytesFrom(void* buffer, int n, uint32_t t, uint32_t f, bool haveFileSystem);
bool startsWithEntryName(const char* directory, const char* path);

} // namespace foundation
