#pragma once

#include <cstddef>
#include <cstdint>

namespace grumel {

// The heap's configuration, filled before the heap is created and copied into
// it. It also carries the collectors' settings (statistics, sweeping, load factors).
struct GCHeapConfig {
    static constexpr int kLoadFactorCount = 7;

    // Defaults, then the environment variables "GRUMEL_HEAP_LIMIT", "GRUMEL_HEAP_SOFT_LIMIT"
    // and "GLIMT_GC_STRESS".
    GCHeapConfig();

    // True when the argument is a heap option; `wrong` is set when its value is
    // missing or invalid, and a wrong value changes nothing. `nextArgument` may be null.
    bool parseOption(const char* argument, bool& wrong, const char* nextArgument = nullptr);

    uint64_t initialSize { 512 }; // pages
    uint64_t heapLimit { UINT64_MAX }; // pages; all bits set means none
    uint64_t heapSoftLimit { 0 }; // pages; 0 means none
    uint32_t oomExitCode { 0 };
    bool useVirtualMemory { true };
    bool commitOverCommitted { true };
    bool verbose { false };
    bool returnMemory { true };
    bool gcstats { false };
    bool eagerSweeping { false };
    double loadFactors[kLoadFactorCount] { 2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125 };
    double loadThresholds[kLoadFactorCount]; // megabytes
    double loadCeiling { 1.15 };
    double gcWorkFraction { 0.25 };
    // Stress mode for tests: every this many allocations each collector runs a full
    // collection and a zero-count reap; 0 is off.
    uint32_t gcStressInterval { 0 };

private:
    bool parseLoadList(const char* value);
};

// Reads a page limit from an environment variable; a value that is not a
// positive decimal number is ignored with one log line and leaves `limit` as it is.
void readHeapLimitVariable(const char* name, uint64_t& limit);

} // namespace grumel
