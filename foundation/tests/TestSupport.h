#pragma once

#include "gc/SystemAlloc.h"
#include "vm/platform/VMPI.h"

#include <cstdio>
#include <memory>

// Owners of texts from the runtime allocator.
struct SystemFree {
    void operator()(void* p) const { grumel::systemFree(p); }
};
using Text = std::unique_ptr<char, SystemFree>;
using Units = std::unique_ptr<uint16_t, SystemFree>;

// The heap reports its aborts through the log; death tests install this to read them on the error stream.
inline void logToStandardError(const char* text)
{
    std::fputs(text, stderr);
}
