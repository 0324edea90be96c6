/*
 * Loops over getrandom until all n bytes have arrived, since one call may deliver fewer or be
 * interrupted by a signal.
 */
#include "platform/SecureRandom.h"

#include <cerrno>
#include <sys/random.h>

bool platformSecureRandomBytes(void* buffer, size_t n)
{
    char* out = static_cast<char*>(buffer);
    while (n) {
        ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}
