#pragma once

#include <cstdint>

// The VM platform layer's monotonic tick counter.
uint64_t vmpiTicks();
