#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The process's block of random bytes, filled once at start-up from the platform's
// random source. Its words serve as integrity cookies (the stored lengths of lists)
// and as a pointer-scrambling value; they never change once filled.

namespace pondrak {

constexpr size_t kRandomBlockSize = 4096;

struct ProcessRandomBlock {
    uint8_t bytes[kRandomBlockSize];
    // A copy of the 64-bit word at byte offset 3064, for pointer scrambling.
    uint64_t scramble;
};

// Fills the block on the first call; later calls do nothing. A failed read ends the
// process: lists must never run with a guessable cookie. Every list's constructor asks, so
// the filled block costs one load and a branch: the flag is set once the block is complete.
extern std::atomic<bool> g_processRandomBlockFilled;
void fillProcessRandomBlock();
inline void initializeProcessRandomBlock()
{
    if (!g_processRandomBlockFilled.load(std::memory_order_acquire)) [[unlikely]]
        fillProcessRandomBlock();
}
const ProcessRandomBlock& processRandomBlock();

// The cookie XOR'ed into every list's stored length. Filled before any list exists.
extern uint32_t g_listIntegrityCookie;
inline uint32_t listIntegrityCookie()
{
    return g_listIntegrityCookie;
}

// The stop taken when a stored length disagrees with its cookie copy: the heap has been
// overwritten, and nothing after the mismatch may run.
[[noreturn]] void listIntegrityFailure();

// The check every guarded operation runs before it uses a length.
inline void checkListLength(uint32_t length, uint32_t lengthWord)
{
    if ((length ^ g_listIntegrityCookie) != lengthWord) [[unlikely]]
        listIntegrityFailure();
}

} // namespace pondrak
