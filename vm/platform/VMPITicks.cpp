#include "vm/platform/VMPITicks.h"

#include <time.h>

uint64_t vmpiTicks()
{
    // Nanoseconds of the monotonic clock stand in for the machine's absolute time units.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
