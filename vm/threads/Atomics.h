#pragma once

// The atomic operations scripts reach on shared memory (byte arrays, domain memory).

#include <cstdint>

namespace pondrak {

// Compare-and-swap of the 32-bit word at an address (aligned to 4), with a full barrier: the
// expected value when the swap happened, else the word found.
inline int32_t compareAndSwapInt32(uint8_t* address, int32_t expected, int32_t newValue)
{
    int32_t found = expected;
    __atomic_compare_exchange_n(
        reinterpret_cast<int32_t*>(address), &found, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return found;
}

} // namespace pondrak
