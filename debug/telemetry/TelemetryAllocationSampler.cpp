/*
 * Traces script objects and internal allocations and sends them to a telemetry session, using an
 * open-addressing table that maps addresses and call stacks to numbers. Most hooks go through
 * record(), which numbers the running script stack and fills a slot of a fixed buffer;
 * flushRecords() later resolves types and sizes, writes the slots, then sends method names and
 * stacks. Frees bypass the buffer and are written at once. Both paths share m_live, which tells
 * whether an address still waits in the buffer or has been written. Two flags keep out hooks that
 * fire while the tracer itself is working.
 */
#include "debug/telemetry/TelemetryAllocationSampler.h"

#include "debug/telemetry/Amf3Output.h"
#include "debug/telemetry/Amf3Value.h"
#include "debug/telemetry/Telemetry.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace telemetry {

// --- AllocationTraceTable

const AllocationTraceTable::KeyRules AllocationTraceTable::s_plainRules;

// The capacity must be a power of two, because probing masks with size - 1. The rules are kept by
// pointer and not owned, so they must outlive the table.
AllocationTraceTable::AllocationTraceTable(uint32_t initialCapacity, const KeyRules* rules)
    : m_rules(rules ? rules : &s_plainRules)
    , m_initialCapacity(initialCapacity)
    , m_entries(initialCapacity, Entry { 0, kEmpty })
{
}

// Returns the slot that holds the key, or -1. An empty entry ends the search, while a removed one
// is stepped over because the key may lie further along the chain.
int64_t AllocationTraceTable::slotOf(uintptr_t key) const
{
    uint32_t mask = uint32_t(m_entries.size()) - 1;
    uint32_t index = uint32_t(m_rules->hash(key)) & mask;
    for (uint32_t step = 1; step <= m_entries.size(); ++step) {
        const Entry& entry = m_entries[index];
        if (entry.key == kEmpty)
            return -1;
        // The sentinels are ruled out before equal() runs, since the stack rules read memory
        // through the key and 0 and 1 are not addresses of stacks.
        if (entry.key != kRemoved && m_rules->equal(entry.key, key))
            return index;
        // The growing step gives triangular offsets, which reach each slot once when the capacity
        // is a power of two. From slot 5 of 16 the probe goes 5, 6, 8, 11, 15, 4.
        index = (index + step) & mask;
    }
    return -1;
}

bool AllocationTraceTable::find(uintptr_t key, int64_t* value) const
{
    int64_t slot = slotOf(key);
    if (slot < 0)
        return false;
    if (value)
        *value = m_entries[size_t(slot)].value;
    return true;
}

// Keys 0 and 1 are reserved as markers and must not be passed. For a key already present just the
// value changes; the stored key word stays, which matters when keys are pointers compared by
// content.
void AllocationTraceTable::put(uintptr_t key, int64_t value)
{
    int64_t slot = slotOf(key);
    if (slot >= 0) {
        m_entries[size_t(slot)].value = value;
        return;
    }
    uint32_t mask = uint32_t(m_entries.size()) - 1;
    uint32_t index = uint32_t(m_rules->hash(key)) & mask;
    for (uint32_t step = 1; m_entries[index].key != kEmpty && m_entries[index].key != kRemoved; ++step)
        index = (index + step) & mask;
    // A reused removed entry is already counted in m_used, so the count rises just for an entry
    // that was empty.
    if (m_entries[index].key == kEmpty)
        ++m_used;
    m_entries[index] = Entry { value, key };
    ++m_live;
    rebuildAfterInsert();
}

// Keeps a quarter of the entries empty, so that probes for absent keys end. At capacity 1024 it
// acts once 768 entries are used: with more than 512 live it doubles, with 204 or fewer it halves,
// and otherwise it rebuilds at the same size to clear out removed entries.
void AllocationTraceTable::rebuildAfterInsert()
{
    uint32_t capacity = uint32_t(m_entries.size());
    if (uint64_t(m_used) * 4 < uint64_t(capacity) * 3)
        return;
    if (m_live > capacity / 2)
        rebuild(capacity * 2);
    else if (capacity > 16 && m_live * 5 < capacity)
        rebuild(capacity / 2);
    else
        rebuild(capacity);
}

bool AllocationTraceTable::remove(uintptr_t key)
{
    int64_t slot = slotOf(key);
    if (slot < 0)
        return false;
    // The entry is marked removed, not empty, because an empty one would cut off keys that were
    // placed beyond it on the same probe chain. m_used therefore stays as it is until the next
    // rebuild.
    m_entries[size_t(slot)].key = kRemoved;
    --m_live;
    // Shrinks when under a fifth is live, but not below the initial capacity. With an initial
    // 1024, a table of 4096 that drops to 819 live entries goes to 2048.
    if (m_live * 5 < m_entries.size() && m_entries.size() > m_initialCapacity)
        rebuild(std::max<uint32_t>(m_initialCapacity, uint32_t(m_entries.size()) / 2));
    return true;
}

// Rehashes the live entries into a fresh array and drops the removed ones. Hashing a stack key
// reads the stack it points to, so stored stacks must still be in memory here.
void AllocationTraceTable::rebuild(uint32_t capacity)
{
    std::vector<Entry> old(capacity, Entry { 0, kEmpty });
    old.swap(m_entries);
    m_live = 0;
    m_used = 0;
    uint32_t mask = capacity - 1;
    for (const Entry& entry : old) {
        if (entry.key == kEmpty || entry.key == kRemoved)
            continue;
        uint32_t index = uint32_t(m_rules->hash(entry.key)) & mask;
        for (uint32_t step = 1; m_entries[index].key != kEmpty; ++step)
            index = (index + step) & mask;
        m_entries[index] = entry;
        ++m_live;
        ++m_used;
    }
}

void AllocationTraceTable::clear()
{
    m_entries.assign(m_initialCapacity, Entry { 0, kEmpty });
    m_live = 0;
    m_used = 0;
}

// --- TelemetrySampler

TelemetrySampler::TelemetrySampler(AllocationTraceHost& host)
    : m_host(host)
{
}

TelemetrySampler::~TelemetrySampler() = default;

size_t TelemetrySampler::memoryUsed() const
{
    return sizeof(*this) + m_methodNames.capacity() + 16 * size_t(m_methodIds.capacity());
}

// Overwrites m_frames, the array that captureStack also uses. A negative count from the host
// becomes 0.
uint32_t TelemetrySampler::callDepth()
{
    int32_t count = m_host.collectFrameMethods(m_frames.data(), kFrameLimit);
    return uint32_t(std::clamp(count, 0, kFrameLimit + 1));
}

// The queue holds zero-terminated names without their numbers, so a name must be appended in the
// same order as its number is given out. Two new methods A and B get 1 and 2 and queue as A, 0, B,
// 0.
uint32_t TelemetrySampler::methodId(const void* method)
{
    int64_t id = 0;
    if (m_methodIds.find(uintptr_t(method), &id))
        return uint32_t(id);
    uint32_t assigned = m_nextMethodId++;
    m_methodIds.put(uintptr_t(method), assigned);
    std::string name = m_host.methodName(method);
    m_methodNames.insert(m_methodNames.end(), name.begin(), name.end());
    m_methodNames.push_back(0);
    return assigned;
}

// The queue is emptied whether or not a session is active. Names queued with no active session are
// dropped, since methodId queues a method's name just once.
void TelemetrySampler::flushMethodNames()
{
    if (!m_methodNames.empty() && m_session && m_session->isActive())
        m_session->writeBytesMetric(".sampler.methodNameMap", m_methodNames.data(), uint32_t(m_methodNames.size()));
    m_methodNames.clear();
}

// --- The allocation records

namespace {

// State of an address in m_live or m_internal whose record has gone through a flush. In m_live a
// value of 0 or more is instead the index of its waiting slot in m_records.
constexpr int64_t kWritten = -1;
// Words of a stack buffer, and of the longest stack stored ([n, id1 .. id128]).
constexpr size_t kStackBufferWords = TelemetryAllocationSampler::kStackBufferBytes / sizeof(uint32_t);
constexpr size_t kLongestStack = TelemetrySampler::kFrameLimit + 1;

// Holds the type text by reference, so the string must outlive the record; flushRecords keeps it
// in a local beside it. The members must be written in the order of the names in the traits.
class ObjectAllocationRecord final : public Amf3ClassObject {
public:
    ObjectAllocationRecord(uint64_t time, const void* id, uint32_t size, uint32_t stackId, const std::string& type)
        : m_time(time)
        , m_id(id)
        , m_size(size)
        , m_stackId(stackId)
        , m_type(type)
    {
    }
    const Amf3Traits* classDescription() const override
    {
        static const Amf3StaticTraits traits(".memory.objectAllocation", { "time", "id", "size", "stackid", "type" });
        return &traits;
    }
    void writeSealedMembers(Amf3Output& output) const override
    {
        output.writeUint64(m_time);
        // The address travels as a double, which is exact up to 2^53.
        output.writeDouble(double(uintptr_t(m_id)));
        output.writeUint(m_size);
        output.writeUint(m_stackId);
        output.writeText(std::string_view(m_type));
    }

private:
    uint64_t m_time;
    const void* m_id;
    uint32_t m_size;
    uint32_t m_stackId;
    const std::string& m_type;
};

// Sent when an object that was already written changes size; it carries the new total size, not
// the difference.
class ReallocationRecord final : public Amf3ClassObject {
public:
    ReallocationRecord(uint64_t time, const void* id, uint32_t size, uint32_t stackId)
        : m_time(time)
        , m_id(id)
        , m_size(size)
        , m_stackId(stackId)
    {
    }
    const Amf3Traits* classDescription() const override
    {
        static const Amf3StaticTraits traits(".memory.reallocation", { "time", "id", "size", "stackid" });
        return &traits;
    }
    void writeSealedMembers(Amf3Output& output) const override
    {
        output.writeUint64(m_time);
        output.writeDouble(double(uintptr_t(m_id)));
        output.writeUint(m_size);
        output.writeUint(m_stackId);
    }

private:
    uint64_t m_time;
    const void* m_id;
    uint32_t m_size;
    uint32_t m_stackId;
};

// Carries the same address form as the allocation records, so the two can be matched by id.
class DeallocationRecord final : public Amf3ClassObject {
public:
    DeallocationRecord(uint64_t time, const void* id)
        : m_time(time)
        , m_id(id)
    {
    }
    const Amf3Traits* classDescription() const override
    {
        static const Amf3StaticTraits traits(".memory.deallocation", { "time", "id" });
        return &traits;
    }
    void writeSealedMembers(Amf3Output& output) const override
    {
        output.writeUint64(m_time);
        output.writeDouble(double(uintptr_t(m_id)));
    }

private:
    uint64_t m_time;
    const void* m_id;
};

// Sets a flag for the lifetime of the scope.
class GuardScope {
public:
    explicit GuardScope(bool& flag)
        : m_flag(flag)
        , m_previous(flag)
    {
        m_flag = true;
    }
    // Restoring the earlier value, not false, lets scopes nest: when record() calls
    // flushRecords(), m_recording stays set after the inner scope ends.
    ~GuardScope() { m_flag = m_previous; }

private:
    bool& m_flag;
    bool m_previous;
};

// Saturates at the largest 32-bit value instead of wrapping, so a huge size does not show up as a
// small one.
uint32_t clampedSize(size_t size)
{
    return uint32_t(std::min<size_t>(size, UINT32_MAX));
}

} // namespace

// The key points to a stack stored as its count followed by that many method numbers. For [2, 5,
// 7] the sum is 12, and (2 ^ 768) >> 3 gives 96 as the low bits. The sum ignores order, so [2, 7,
// 5] hashes alike and equal() tells them apart.
uint64_t TelemetryAllocationSampler::StackRules::hash(uintptr_t key) const
{
    const uint32_t* stack = reinterpret_cast<const uint32_t*>(key);
    uint32_t count = stack[0];
    uint32_t sum = 0;
    for (uint32_t i = 1; i <= count; ++i)
        sum += stack[i];
    return uint64_t((count << 29) | ((count ^ (sum << 6)) >> 3));
}

bool TelemetryAllocationSampler::StackRules::equal(uintptr_t a, uintptr_t b) const
{
    const uint32_t* left = reinterpret_cast<const uint32_t*>(a);
    const uint32_t* right = reinterpret_cast<const uint32_t*>(b);
    return left[0] == right[0] && std::equal(left + 1, left + 1 + left[0], right + 1);
}

TelemetryAllocationSampler::TelemetryAllocationSampler(AllocationTraceHost& host)
    : TelemetrySampler(host)
{
}

TelemetryAllocationSampler::~TelemetryAllocationSampler()
{
    stop();
}

// Does nothing more if tracing already runs. The first session given is kept, also across a stop
// and restart. Either allocation may fail, in which case tracing is left off with nothing half
// built.
void TelemetryAllocationSampler::startObjectTracing(Telemetry* session)
{
    if (!m_session)
        m_session = session;
    if (m_objectTracing)
        return;
    m_objectTracing = true;
    if (!newStackBuffer()) {
        m_objectTracing = false;
        return;
    }
    m_records.reset(new (std::nothrow) Record[kRecordCapacity]);
    if (!m_records) {
        m_stackBuffers.clear();
        m_stackEnd = m_stackUnsent = nullptr;
        m_objectTracing = false;
        return;
    }
    m_recordCount = 0;
    m_externalCounter = nullptr;
}

// May be called again to change the threshold. On its own it yields no records: recordAllocation
// also needs object tracing to be on.
void TelemetryAllocationSampler::startAllTracing(Telemetry* session, int32_t threshold)
{
    if (!m_session)
        m_session = session;
    m_allTracing = true;
    m_threshold = threshold;
}

bool TelemetryAllocationSampler::newStackBuffer()
{
    std::unique_ptr<uint32_t[]> buffer(new (std::nothrow) uint32_t[kStackBufferWords]);
    if (!buffer)
        return false;
    // Both pointers move to the new buffer, so stacks not yet sent from the old one must be
    // flushed first. Old buffers stay allocated because the keys of m_stacks point into them.
    m_stackEnd = m_stackUnsent = buffer.get();
    m_stackBuffers.push_back(std::move(buffer));
    return true;
}

bool TelemetryAllocationSampler::captureStack(uint32_t* stackId)
{
    const void** frames = m_frames.data();
    int32_t count = m_host.collectFrameMethods(frames, kFrameLimit);
    // No script frames means stack number 0, which is never given to a stored stack because
    // numbering starts at 1.
    if (count <= 0) {
        *stackId = 0;
        return true;
    }
    bool truncated = count > kFrameLimit;
    uint32_t depth = uint32_t(std::min(count, kFrameLimit));
    std::array<uint32_t, kLongestStack> scratch;
    scratch[0] = depth;
    for (uint32_t i = 0; i < depth; ++i)
        scratch[i + 1] = methodId(frames[i]);
    // Replaces the outermost kept frame by the marker. A stack 200 deep is stored as 128, then its
    // 127 innermost methods, then the marker, so deep stacks that agree in those 127 share one
    // number.
    if (truncated)
        scratch[depth] = kTruncatedFrame;

    int64_t known = 0;
    if (m_stacks.find(reinterpret_cast<uintptr_t>(scratch.data()), &known)) {
        *stackId = uint32_t(known);
        return true;
    }
    uint32_t* buffer = m_stackBuffers.back().get();
    // A buffer holds 300000 words. With 299900 used, a full stack of 129 words no longer fits and
    // a new buffer is begun.
    if (size_t(m_stackEnd - buffer) + depth + 1 > kStackBufferWords) {
        // The stacks of the full buffer go out before it is left behind.
        flushMethodNames();
        flushStackTable();
        if (!newStackBuffer()) {
            stop();
            return false;
        }
    }
    uint32_t* stored = m_stackEnd;
    std::copy(scratch.begin(), scratch.begin() + depth + 1, stored);
    m_stackEnd += depth + 1;
    *stackId = m_nextStackId++;
    // The key is the stored copy, not the scratch array, which is gone when this method returns.
    m_stacks.put(reinterpret_cast<uintptr_t>(stored), *stackId);
    return true;
}

// Fills the next slot, flushing first when the buffer is full. Calls made while m_recording is set
// are ignored, which keeps allocations caused by the session's own writing out of the trace.
void TelemetryAllocationSampler::record(RecordKind kind, const void* object, size_t size, uintptr_t typeWord, const char* name)
{
    if (!m_objectTracing || m_recording || !m_session)
        return;
    GuardScope guard(m_recording);
    if (m_recordCount == kRecordCapacity)
        flushRecords();
    uint64_t time = m_session->now();
    uint32_t stackId = 0;
    // The stack is captured before a slot is taken: writing a full stack table may reach the
    // collector, whose observer flushes the buffer.
    if (!captureStack(&stackId) || !m_objectTracing)
        return;
    if (m_recordCount == kRecordCapacity)
        flushRecords();
    // The type text is resolved at the flush, when another toplevel may be running, so the current
    // one is noted now for strings and namespaces.
    const void* toplevel = nullptr;
    if (kind == RecordKind::NewObject && (typeWord == grumel::kStringTypeWord || typeWord == grumel::kNamespaceTypeWord))
        toplevel = m_host.currentToplevel();
    if (kind == RecordKind::NewObject || kind == RecordKind::NamedObject) {
        int64_t pending = 0;
        // The address is reported again while an earlier slot for it still waits. The earlier slot
        // gets its size now, because m_live is about to point to the new one.
        if (m_live.find(uintptr_t(object), &pending) && pending >= 0 && uint32_t(pending) < m_recordCount) {
            Record& earlier = m_records[size_t(pending)];
            if (earlier.size == 0)
                earlier.size = clampedSize(sizeOfPending(earlier));
        }
        m_live.put(uintptr_t(object), m_recordCount);
    }
    Record& entry = m_records[m_recordCount++];
    entry.kind = kind;
    entry.typeWord = typeWord;
    entry.toplevel = toplevel;
    // Slots are reused, so the name is cleared first. At most 31 characters are copied, which
    // leaves a terminating zero.
    std::memset(entry.name, 0, sizeof entry.name);
    if (name)
        std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.object = object;
    entry.size = clampedSize(size);
    // Kept as a fallback size, and valid just when this object is the block most recently handed
    // out.
    entry.blockSize = object == m_lastBlock ? clampedSize(m_lastBlockSize) : 0;
    entry.stackId = stackId;
    entry.time = time;
}

// Asks the host about the object only while m_live still has it waiting; otherwise the block size
// stands in. A report of 0 with a block of 48 bytes gives 48, and 0 comes back when neither is
// known.
size_t TelemetryAllocationSampler::sizeOfPending(const Record& pending) const
{
    int64_t state = 0;
    bool stillPending = m_live.find(uintptr_t(pending.object), &state) && state != kWritten;
    size_t reported = stillPending ? m_host.objectSize(pending.object, pending.typeWord) : 0;
    return reported ? reported : pending.blockSize;
}

void TelemetryAllocationSampler::recordObjectType(const void* object, uintptr_t typeWord)
{
    // Size 0 marks the size as not yet known; it is found at the flush, at a free, or when the
    // address is reported again.
    record(RecordKind::NewObject, object, 0, typeWord, nullptr);
}

void TelemetryAllocationSampler::recordNamedObject(const void* object, const char* name, size_t size)
{
    record(RecordKind::NamedObject, object, size, 0, name);
}

void TelemetryAllocationSampler::recordAllocation(const void* pointer, size_t size)
{
    // Noted before the early return, because object tracing needs the block size even when
    // internal allocations are not traced.
    m_lastBlock = pointer;
    m_lastBlockSize = size;
    if ((!m_allTracing && !m_externalCounter) || m_recording)
        return;
    // Counted blocks get no record of their own. Their sizes are remembered so that a free during
    // counting can be taken off the counter again.
    if (m_externalCounter) {
        *m_externalCounter += size;
        m_counted.put(uintptr_t(pointer), int64_t(size));
        return;
    }
    if (int64_t(size) < int64_t(m_threshold))
        return;
    if (m_objectTracing) {
        record(RecordKind::Internal, pointer, size, 0, "[Internal Object]");
        m_internal.put(uintptr_t(pointer), 0);
    }
}

// The object may be a dependent allocation, in which case the resize is reported for its owner. An
// owner still waiting in the buffer needs no resize record, as its size is read at the flush. A
// dependent whose owner is no longer marked written is stale and is forgotten.
void TelemetryAllocationSampler::objectResized(const void* object)
{
    if (!m_objectTracing || m_recording || !m_session)
        return;
    int64_t ownerWord = 0;
    bool dependent = m_dependents.find(uintptr_t(object), &ownerWord);
    const void* owner = dependent ? reinterpret_cast<const void*>(uintptr_t(ownerWord)) : object;
    int64_t state = 0;
    if (m_live.find(uintptr_t(owner), &state) && state == kWritten) {
        record(RecordKind::Resized, owner, m_host.objectSize(owner, 0), 0, nullptr);
        flushRecords();
    } else if (dependent) {
        m_dependents.remove(uintptr_t(object));
    }
}

void TelemetryAllocationSampler::dependentAllocation(const void* owner, const void* address)
{
    int64_t state = 0;
    if (m_live.find(uintptr_t(owner), &state) && state == kWritten)
        m_dependents.put(uintptr_t(address), int64_t(uintptr_t(owner)));
}

// The counter is kept as a raw pointer and must stay valid until endCounting() or stop().
void TelemetryAllocationSampler::beginCounting(uint64_t* counter)
{
    if (m_objectTracing)
        m_externalCounter = counter;
}

void TelemetryAllocationSampler::endCounting()
{
    m_externalCounter = nullptr;
    m_counted.clear();
}

void TelemetryAllocationSampler::recordDeallocation(const void* pointer, size_t size)
{
    if (m_recording)
        return;
    int64_t state = 0;
    bool live = m_live.find(uintptr_t(pointer), &state);
    bool internal = m_internal.find(uintptr_t(pointer), nullptr);
    // No record was made for this address, so no delete is sent; just the byte counter and the
    // link to an owner are undone.
    if (!live && !internal) {
        int64_t counted = 0;
        if (m_externalCounter && m_counted.find(uintptr_t(pointer), &counted)) {
            *m_externalCounter -= uint64_t(counted);
            m_counted.remove(uintptr_t(pointer));
        }
        m_dependents.remove(uintptr_t(pointer));
        return;
    }
    GuardScope guard(m_recording);
    if (live) {
        // The object cannot be asked for its size after the free, so the waiting slot takes the
        // size of the freed block. With 48 stored there, the flush uses 48 and does not mark the
        // address as live again.
        if (state != kWritten && uint32_t(state) < m_recordCount)
            m_records[size_t(state)].size = clampedSize(size);
        m_live.remove(uintptr_t(pointer));
    }
    m_internal.remove(uintptr_t(pointer));
    // The delete goes out at once and may precede the new-object record of the same address still
    // in the buffer; their time fields give the true order.
    writeDelete(pointer);
}

void TelemetryAllocationSampler::writeDelete(const void* address)
{
    if (!m_session || !m_session->isActive())
        return;
    DeallocationRecord record(m_session->now(), address);
    m_session->writeObjectMetric(".memory.deleteObject", &record, FilterMode::Cached);
}

// Empties the buffer even when the session is inactive, so that states still move on to written. A
// nested call, made while the records are being written, returns at once.
void TelemetryAllocationSampler::flushRecords()
{
    if (!m_records || m_recordCount == 0 || m_flushing)
        return;
    GuardScope flushing(m_flushing);
    GuardScope recording(m_recording);
    bool active = m_session && m_session->isActive();
    for (uint32_t i = 0; i < m_recordCount; ++i) {
        const Record& entry = m_records[i];
        switch (entry.kind) {
        case RecordKind::NewObject: {
            std::string type = m_host.typeText(entry.typeWord, entry.toplevel);
            if (type.empty())
                type = "[Unknown]";
            uint32_t size = entry.size ? entry.size : clampedSize(sizeOfPending(entry));
            if (active) {
                ObjectAllocationRecord out(entry.time, entry.object, size, entry.stackId, type);
                m_session->writeObjectMetric(".memory.newObject", &out, FilterMode::Cached);
            }
            if (entry.size == 0) {
                // Must come before reportDependents, because dependentAllocation accepts just
                // owners marked as written.
                m_live.put(uintptr_t(entry.object), kWritten);
                m_host.reportDependents(entry.object, *this);
            }
            break;
        }
        case RecordKind::Resized:
            if (active) {
                ReallocationRecord out(entry.time, entry.object, entry.size, entry.stackId);
                m_session->writeObjectMetric(".memory.updateObject", &out, FilterMode::Cached);
            }
            break;
        case RecordKind::Internal:
        case RecordKind::NamedObject: {
            if (active) {
                std::string name(entry.name);
                ObjectAllocationRecord out(entry.time, entry.object, entry.size, entry.stackId, name);
                m_session->writeObjectMetric(".memory.newObject", &out, FilterMode::Cached);
            }
            AllocationTraceTable& table = entry.kind == RecordKind::Internal ? m_internal : m_live;
            // An address freed since it was recorded has left the table and must not be put back.
            if (table.find(uintptr_t(entry.object), nullptr))
                table.put(uintptr_t(entry.object), kWritten);
            break;
        }
        }
    }
    m_recordCount = 0;
    // Names go before the stacks that use their numbers. The object records above have already
    // gone, so a stack number in them may be defined just after them.
    flushMethodNames();
    flushStackTable();
}

// Sends the unsent stacks as one run of words without their numbers; their order in the run
// follows the numbering. Stacks [2, 5, 7] and [1, 5] go out as 2, 5, 7, 1, 5.
void TelemetryAllocationSampler::flushStackTable()
{
    if (!m_stackUnsent || m_stackUnsent == m_stackEnd)
        return;
    if (m_session && m_session->isActive())
        m_session->writeUintArrayMetric(".memory.stackIdMap", m_stackUnsent, uint32_t(m_stackEnd - m_stackUnsent));
    m_stackUnsent = m_stackEnd;
}

void TelemetryAllocationSampler::freeBuffers()
{
    m_records.reset();
    m_recordCount = 0;
    // The stored stacks go with their buffers, so the table of them goes too; stack and method
    // numbers keep counting, and a restarted trace never reuses a number the profiler knows.
    m_stacks.clear();
    m_stackBuffers.clear();
    m_stackEnd = m_stackUnsent = nullptr;
    m_externalCounter = nullptr;
}

// Discards waiting records without sending them, so a caller that wants them must call
// flushRecords() first.
void TelemetryAllocationSampler::stop()
{
    if (m_objectTracing) {
        m_objectTracing = false;
        m_live.clear();
        m_dependents.clear();
        m_counted.clear();
        freeBuffers();
    }
    if (m_allTracing) {
        m_allTracing = false;
        m_internal.clear();
    }
}

// Stack buffers count at their full size, however little is used, and table entries at 16 bytes
// apiece.
size_t TelemetryAllocationSampler::memoryUsed() const
{
    size_t tables = size_t(m_live.capacity()) + m_dependents.capacity() + m_internal.capacity() + m_stacks.capacity() + m_counted.capacity();
    return TelemetrySampler::memoryUsed() + (m_records ? sizeof(Record) * kRecordCapacity : 0) + kStackBufferBytes * m_stackBuffers.size()
        + sizeof(void*) * m_stackBuffers.capacity() + 16 * tables;
}

} // namespace telemetry
