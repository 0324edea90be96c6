#pragma once

// The sampler of a core: one large buffer of records that the script profiler reads back.
// Stack samples, one per millisecond of script execution: a timer thread sets a flag every
// millisecond and the VM takes the pending samples at its next safe point (method entry and
// exit, allocation, taken backward branches), so sampling never interrupts script code.
// Allocation samples (id, object, type, size and the stack at the allocation) and
// deallocation samples come from the collector's allocation hooks.
//
// Records, 8-byte aligned and little-endian, one after another:
//   header: time (uint64, microseconds of the monotonic clock), kind (uint32); for every kind
//     but deallocation, depth (uint32) and one 32-byte frame per call-stack entry from the
//     innermost outward: the method (or 1 for an entry with an alternative name), the line
//     (int32) and a 32-bit 0, the pseudo-frame's name or the alternative name, the source file.
//   kStackSample: the header alone.
//   kNewObject, kNewObjectWithType: the header, then id, object, type word (3 until the type
//     is known), size (uint64 each).
//   kDeallocation: time, kind, then id and size at the next 8-byte boundary.
// When a record no longer fits, sampling stops and the buffer goes with every sample in it.

#include "gc/AllocationSampler.h"
#include "vm/exec/debugger/internal/AddressMap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace grumel {
class GCWeakRef;
}

namespace pondrak {

class AvmCore;
class IntervalTimer;
class SamplerSweepObserver;
class MethodInfo;
class String;

class Sampler final : public grumel::AllocationSampler {
public:
    static constexpr uint32_t kStackSample = 0x55555555;
    static constexpr uint32_t kNewObject = 0xEEEEEEEE;
    static constexpr uint32_t kNewObjectWithType = 0xAAAAAAAA;
    static constexpr uint32_t kDeallocation = 0xDDDDDDDD;
    static constexpr uint64_t kUnknownType = 3;
    // The low three bits of a type word: a tag (a string or a namespace, with the toplevel
    // that made it) or, when clear, the address of a script object's type.
    static constexpr uint64_t kTypeTagMask = 7;
    static constexpr size_t kLargestBuffer = size_t(256) << 20;
    static constexpr size_t kSmallestBuffer = size_t(1) << 20;

    struct Frame {
        MethodInfo* method; // 1 for an entry with an alternative name
        int32_t line;
        String* name;
        String* sourceFile;
    };
    struct Sample {
        uint64_t time { 0 };
        uint32_t kind { 0 };
        uint32_t depth { 0 };
        const uint8_t* frames { nullptr };
        uint64_t id { 0 };
        const void* object { nullptr };
        uint64_t typeWord { 0 };
        uint64_t size { 0 };
        Frame frame(uint32_t i) const;
    };

    // Enabled, not sampling; attached to the core's executing code and to its collector.
    explicit Sampler(AvmCore* core);
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Told by the core's execution hooks when the core is destroyed first.
    void coreDestroyed();

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setSampleAllocations(bool sample) { m_sampleAllocations = sample; }
    // The buffer's size for the next start; tests use small ones.
    void setBufferSize(size_t bytes) { m_requestedSize = bytes; }

    void startSampling();
    void pauseSampling() { m_sampling = false; }
    void stopSampling();
    void clearSamples();
    bool isSampling() const { return m_sampling; }
    uint64_t generation() const { return m_generation; }

    // Called at the VM's safe points.
    void takePendingSample();
    // The timer's flag, also set by tests.
    void requestSample() { m_samplePending.store(1, std::memory_order_relaxed); }
    const std::atomic<int32_t>& samplePendingFlag() const { return m_samplePending; }

    uint64_t recordAllocationSample(const void* object, uint64_t size);
    uint64_t recordDeallocationSample(const void* object, uint64_t size);
    uint64_t recordAllocationInfo(const void* object, uint64_t typeWord);

    // The buffer start and the number of records; null and 0 without samples.
    const uint8_t* getSamples(int32_t& count) const;
    const uint8_t* bufferEnd() const { return m_cursor; }
    // Decodes the record at cursor and advances past it.
    void readSample(const uint8_t*& cursor, Sample& sample) const;

    // The collector's hooks.
    void recordAllocation(const void* pointer, size_t size) override;
    void recordDeallocation(const void* pointer, size_t size) override;
    void recordObjectType(const void* object, uintptr_t typeWord) override;

    // Run before each sweep of the core's collector: marks the collector's objects that typed
    // allocation records name as their type, so that a type outlives the objects recorded
    // with it until the samples are read, and the weak references of sampled objects. A mark
    // stack that overflows meanwhile stops sampling.
    void presweep();

    // A sampled object stays reachable from its sample, weakly: the object of a typed
    // allocation record the reader turned into a script record, by the record's id; it
    // outlives clears of the buffer. The type word tells how to make a script value of it.
    void keepSampledObject(uint64_t id, const void* object, uint64_t typeWord);
    // The object while it lives, with its type word; null when none was kept or it died.
    const void* sampledObject(uint64_t id, uint64_t& typeWord) const;

private:
    uint64_t now() const;
    bool ensureSpace();
    void writeHeader(uint64_t time, uint32_t kind);
    void write64(uint64_t value);
    void write32(uint32_t value);
    void align();
    void freeBuffer();

    AvmCore* m_core;
    uint64_t m_nextId { 1 };
    uint64_t m_generation { 0 };
    uint8_t* m_buffer { nullptr };
    uint8_t* m_cursor { nullptr };
    uint8_t* m_lastAllocationSample { nullptr };
    size_t m_bufferSize { 0 };
    size_t m_requestedSize { kLargestBuffer };
    uint64_t m_lastSampleTime { 0 };
    std::unique_ptr<IntervalTimer> m_timer;
    std::unique_ptr<SamplerSweepObserver> m_sweepObserver;
    AddressMap m_objectIds;
    AddressMap m_sampleSlots;
    struct KeptObject {
        grumel::GCWeakRef* reference;
        uint64_t typeWord;
    };
    std::unordered_map<uint64_t, KeptObject> m_keptObjects;
    std::atomic<int32_t> m_samplePending { 0 };
    int32_t m_sampleCount { 0 };
    bool m_sampling { false };
    bool m_sampleAllocations { false };
    bool m_enabled { true };
    // Set while the sampler writes, so that its own work is not sampled.
    bool m_busy { false };
};

} // namespace pondrak
