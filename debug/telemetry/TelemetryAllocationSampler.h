#pragma once

#include "gc/AllocationSampler.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace telemetry {

class Telemetry;
class TelemetryAllocationSampler;

// What allocation tracing asks of the script engine it serves: the call stack, method names,
// object types and sizes. Implemented by the player over its script core; faked in tests.
class AllocationTraceHost {
public:
    // The methods of the script frames, innermost first, into methods; capacity + 1 when more
    // frames exist than fit.
    virtual int32_t collectFrameMethods(const void** methods, int32_t capacity) = 0;
    virtual std::string methodName(const void* method) = 0;
    // The toplevel a string or namespace type tag is resolved through (null when none runs).
    virtual const void* currentToplevel() { return nullptr; }
    // "[object Name]" for an object of a class, "[class String]" or "[class Namespace]" for the
    // tagged words, else the empty text.
    virtual std::string typeText(uintptr_t typeWord, const void* toplevel) = 0;
    // The script object's own report of its size (typeWord as recordObjectType had it, 0 when
    // the object is known to be a script object); 0 when the object makes no report, and the
    // size of its memory block stands instead.
    virtual size_t objectSize(const void* object, uintptr_t typeWord) = 0;
    // Tells the tracer of the allocations the object's memory includes (dependentAllocation).
    virtual void reportDependents(const void* object, TelemetryAllocationSampler& tracer) { }

protected:
    ~AllocationTraceHost() = default;
};

// A table from addresses (or keys made from them) to 64-bit values: open addressing, key 0 marks
// an empty entry and 1 a removed one, so no entry is ever allocated on its own.
class AllocationTraceTable {
public:
    // Hash and equality of keys; the plain form compares the words.
    struct KeyRules {
        virtual ~KeyRules() = default;
        virtual uint64_t hash(uintptr_t key) const { return (uint64_t(key) << 29) ^ (uint64_t(key) >> 3); }
        virtual bool equal(uintptr_t a, uintptr_t b) const { return a == b; }
    };

    explicit AllocationTraceTable(uint32_t initialCapacity, const KeyRules* rules = nullptr);
    bool find(uintptr_t key, int64_t* value) const;
    void put(uintptr_t key, int64_t value);
    bool remove(uintptr_t key);
    void clear();
    uint32_t count() const { return m_live; }
    uint32_t capacity() const { return uint32_t(m_entries.size()); }

private:
    struct Entry {
        int64_t value;
        uintptr_t key;
    };
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kRemoved = 1;
    int64_t slotOf(uintptr_t key) const;
    void rebuild(uint32_t capacity);
    void rebuildAfterInsert();

    static const KeyRules s_plainRules;
    const KeyRules* m_rules;
    uint32_t m_initialCapacity;
    std::vector<Entry> m_entries;
    // Live entries, and live plus removed ones.
    uint32_t m_live { 0 };
    uint32_t m_used { 0 };
};

// The sampler part of the player's telemetry sampler: method numbers and their names. Periodic
// stack sampling is not part of the system, so sample and report do nothing.
class TelemetrySampler {
public:
    static constexpr int32_t kFrameLimit = 128;

    explicit TelemetrySampler(AllocationTraceHost& host);
    virtual ~TelemetrySampler();
    TelemetrySampler(const TelemetrySampler&) = delete;
    TelemetrySampler& operator=(const TelemetrySampler&) = delete;

    void sample() { }
    void report() { }
    virtual void stop() { }
    virtual size_t memoryUsed() const;
    // Script frames on the core's stack counted up to 128; 129 means more.
    uint32_t callDepth();
    // Sends the names of the methods numbered since the last call (".sampler.methodNameMap").
    void flushMethodNames();
    Telemetry* session() const { return m_session; }

protected:
    // The method's number, from 1; a method met first has its name queued for the profiler.
    uint32_t methodId(const void* method);

    AllocationTraceHost& m_host;
    Telemetry* m_session { nullptr };
    std::vector<uint8_t> m_methodNames;
    AllocationTraceTable m_methodIds { 16 };
    uint32_t m_nextMethodId { 1 };
    std::array<const void*, kFrameLimit + 1> m_frames {};
};

// Allocation tracing for the profiler's "alloctraces" and "allalloctraces" categories: new
// script objects, internal allocations above a threshold, resizes and frees, each with the id of
// the script call stack that made it. Records are buffered (1000 at most) and written through
// the session when the buffer fills, at each player update and before the collector sweeps or
// reaps; stacks and method names travel once, as their own records, and are referred to by
// number. All calls come from the thread that owns the collector; the guards only keep out the
// tracer's own re-entry (the session may allocate while it writes).
class TelemetryAllocationSampler final : public TelemetrySampler, public grumel::AllocationSampler {
public:
    enum class RecordKind : uint32_t { NewObject = 0, Resized = 1, Internal = 2, NamedObject = 3 };
    static constexpr uint32_t kRecordCapacity = 1000;
    static constexpr size_t kStackBufferBytes = 1200000;
    static constexpr uint32_t kTruncatedFrame = 0xFFFFFFFFu;

    explicit TelemetryAllocationSampler(AllocationTraceHost& host);
    ~TelemetryAllocationSampler() override;

    // The allocation hooks: internal allocations, frees and new script objects.
    void recordAllocation(const void* pointer, size_t size) override;
    void recordDeallocation(const void* pointer, size_t size) override;
    void recordObjectType(const void* object, uintptr_t typeWord) override;
    // A named object of the bitmap cache and other subsystems, with its category name.
    void recordNamedObject(const void* object, const char* name, size_t size) override;
    void objectResized(const void* object);
    // The owner's memory includes the allocation at address.
    void dependentAllocation(const void* owner, const void* address);

    void startObjectTracing(Telemetry* session);
    void startAllTracing(Telemetry* session, int32_t threshold);
    // While an object builds its contents, internal allocations count into its byte counter.
    void beginCounting(uint64_t* counter);
    void endCounting();
    void flushRecords();
    void flushStackTable();
    void stop() override;
    size_t memoryUsed() const override;

    bool isObjectTracing() const { return m_objectTracing; }
    bool isAllTracing() const { return m_allTracing; }

private:
    struct Record {
        RecordKind kind;
        uintptr_t typeWord;
        const void* toplevel;
        char name[32];
        const void* object;
        uint32_t size;
        uint32_t blockSize;
        uint32_t stackId;
        uint64_t time;
    };
    struct StackRules final : AllocationTraceTable::KeyRules {
        uint64_t hash(uintptr_t key) const override;
        bool equal(uintptr_t a, uintptr_t b) const override;
    };

    void record(RecordKind kind, const void* object, size_t size, uintptr_t typeWord, const char* name);
    // The id of the running script stack (0 without script code); false when tracing stopped
    // for want of memory.
    bool captureStack(uint32_t* stackId);
    bool newStackBuffer();
    size_t sizeOfPending(const Record& pending) const;
    void writeDelete(const void* address);
    void freeBuffers();

    StackRules m_stackRules;
    std::unique_ptr<Record[]> m_records;
    uint32_t m_recordCount { 0 };
    bool m_recording { false };
    bool m_flushing { false };
    bool m_objectTracing { false };
    bool m_allTracing { false };
    int32_t m_threshold { 1024 };
    AllocationTraceTable m_live { 1024 };
    AllocationTraceTable m_dependents { 1024 };
    AllocationTraceTable m_internal { 1024 };
    AllocationTraceTable m_stacks { 1024, &m_stackRules };
    AllocationTraceTable m_counted { 1024 };
    // Stack storage: the first 129 words of the current buffer are the capture scratch.
    std::vector<std::unique_ptr<uint32_t[]>> m_stackBuffers;
    uint32_t* m_stackEnd { nullptr };
    uint32_t* m_stackUnsent { nullptr };
    uint32_t m_nextStackId { 1 };
    uint64_t* m_externalCounter { nullptr };
    // The last block the collector handed out: a new object's constructor reports its type
    // right after, and the block's size is the object's size when it makes no report.
    const void* m_lastBlock { nullptr };
    size_t m_lastBlockSize { 0 };
};

} // namespace telemetry
