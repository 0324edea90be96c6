#include "vm/core/RandomBlock.h"

#include "platform/VMPI.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pondrak {

namespace {

ProcessRandomBlock s_block;
std::once_flag s_filled;

// The word of the block that serves as the list cookie.
constexpr size_t kListCookieOffset = 0;
constexpr size_t kScrambleOffset = 3064;

void fillBlock()
{
    if (!vmpiGetRandomSeedBytes(s_block.bytes, sizeof(s_block.bytes))) {
        std::fputs("fatal: no random bytes for the integrity cookies\n", stderr);
        std::abort();
    }
    std::memcpy(&s_block.scramble, s_block.bytes + kScrambleOffset, sizeof(s_block.scramble));
    std::memcpy(&g_listIntegrityCookie, s_block.bytes + kListCookieOffset, sizeof(g_listIntegrityCookie));
}

} // namespace

uint32_t g_listIntegrityCookie = 0;
std::atomic<bool> g_processRandomBlockFilled { false };

void fillProcessRandomBlock()
{
    std::call_once(s_filled, fillBlock);
    g_processRandomBlockFilled.store(true, std::memory_order_release);
}

const ProcessRandomBlock& processRandomBlock()
{
    initializeProcessRandomBlock();
    return s_block;
}

void listIntegrityFailure()
{
    std::fputs("fatal: list length does not match its integrity copy\n", stderr);
    std::abort();
}

// The block is filled while the process starts, before any list can be made; list
// constructors ask again, in case a static list is built before this initializer runs.
[[maybe_unused]] static const bool s_filledAtLoad = (initializeProcessRandomBlock(), true);

} // namespace pondrak
