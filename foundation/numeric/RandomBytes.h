#pragma once

#include <cstddef>

namespace foundation {

// A weak, predictable generator seeded from the clock and the free space of the file system. It serves
// identifiers and choices that need not be secret (group specifiers, shared-object directory names, cache
// file names) and must never make anything an outsider should not guess. Always true.
bool generateRandomBytes(void* buffer, int n);

// Unguessable bytes from the kernel's cryptographic generator, for anything that must stay secret or
// unpredictable. False only when the kernel refuses, and then the buffer must not be used.
[[nodiscard]] bool generateSecureRandomBytes(void* buffer, size_t n);

} // namespace foundation
