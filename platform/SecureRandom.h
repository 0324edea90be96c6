#pragma once

#include <cstddef>

// Fills the buffer with n bytes from the kernel's cryptographic random generator. False only when the
// kernel refuses; the buffer is then unusable.
bool platformSecureRandomBytes(void* buffer, size_t n);
