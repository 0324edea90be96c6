#include "bitmap/GuardedField.h"

#include <cstdlib>
#include <random>

namespace glimt::bitmap {

namespace {

uint64_t drawCookie()
{
    std::random_device device;
    uint64_t cookie = (static_cast<uint64_t>(device()) << 32) ^ device();
    // Zero would make the check word equal the value, which a stray copy reproduces.
    return cookie ? cookie : 0x9e3779b97f4a7c15ULL;
}

} // namespace

uint64_t guardCookie()
{
    static const uint64_t cookie = drawCookie();
    return cookie;
}

void abortOnGuardMismatch()
{
    // A store to address 0 faults at once; if it somehow does not, abort.
    *static_cast<volatile uint32_t*>(nullptr) = 0xdeadbeef;
    std::abort();
}

} // namespace glimt::bitmap
