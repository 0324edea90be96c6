#pragma once

// What a sampler's buffer says about a run, as a developer reads it: the functions the stack
// samples found running, with their share of the samples, and the allocations by type with
// the frees that followed them. Read while the core that made the samples lives: frames and
// type words point at its methods and types.

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {

class MethodInfo;
class Sampler;

struct SampleSummary {
    struct Function {
        std::string name;
        // Samples with the function innermost, and samples with it anywhere on the stack.
        uint32_t selfSamples { 0 };
        uint32_t totalSamples { 0 };
    };
    struct TypeAllocations {
        std::string type;
        uint64_t count { 0 };
        uint64_t bytes { 0 };
        uint64_t freed { 0 };
    };

    uint32_t stackSamples { 0 };
    uint64_t allocationRecords { 0 };
    uint64_t deallocationRecords { 0 };
    // Deallocation records whose allocation record is not in the buffer.
    uint64_t unmatchedDeallocations { 0 };
    // Most self samples first, then by name.
    std::vector<Function> functions;
    // Most allocations first, then by name.
    std::vector<TypeAllocations> allocations;

    // Reads every record of the sampler's buffer.
    static SampleSummary of(const Sampler& sampler);
    // The summary as text: the counts, the first `limit` functions with their self share in
    // percent, and the first `limit` types.
    std::string format(size_t limit) const;
    // The function of the name, or null.
    const Function* function(const std::string& name) const;
    const TypeAllocations* allocationsOf(const std::string& type) const;
};

// The name a summary gives a frame's method, as the method builds it.
std::string sampledMethodName(const MethodInfo* method);
// The name a summary gives a type word.
std::string sampledTypeName(uint64_t typeWord);

} // namespace pondrak
