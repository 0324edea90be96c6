/*
 * Writes timed stack samples, allocations and frees as packed records into one mapped buffer, and
 * reads them back. A timer only sets a flag; the running code takes the stack sample itself at its
 * next safe point, so the call stack is never walked from outside. Each writer first calls
 * ensureSpace, which ends sampling and drops the buffer when a record might not fit. A type
 * learned after an allocation is patched into that allocation's record. Before each sweep the
 * collector is made to mark the types that records name.
 */
#include "vm/exec/debugger/Sampler.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStack.h"
#include "vm/core/MethodEnv.h"
#include "vm/exec/debugger/ExecutionHooks.h"
#include "vm/exec/debugger/internal/IntervalTimer.h"
#include "vm/exec/execution/ExecutionManager.h"

#include <sys/mman.h>

#include <chrono>
#include <cstring>

namespace pondrak {

namespace {

// Method at 0, line at 8, four bytes of padding, name at 16 and source file at 24. writeHeader and
// Sample::frame must agree on this.
constexpr uint32_t kFrameBytes = 32;
// The header and the largest fixed part of a record, besides its frames.
constexpr size_t kRecordReserve = 80;
constexpr uint32_t kSampleIntervalMicros = 1000;

uint64_t read64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint32_t read32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

const uint8_t* aligned(const uint8_t* p, const uint8_t* base)
{
    // Rounds up to 8 bytes counted from the base: offset 12 becomes 16, and 16 stays.
    return base + ((size_t(p - base) + 7) & ~size_t(7));
}

int32_t stackDepth(const AvmCore* core)
{
    const CallStackNode* top = core->callStackTop();
    return top ? top->depth : 0;
}

} // namespace

// Tells the sampler of each sweep of the core's collector.
class SamplerSweepObserver : public grumel::GCObserver {
public:
    SamplerSweepObserver(grumel::GC* gc, Sampler& sampler)
        : GCObserver(gc)
        , m_sampler(sampler)
    {
    }
    void beforeSweep() override { m_sampler.presweep(); }

private:
    Sampler& m_sampler;
};

Sampler::Frame Sampler::Sample::frame(uint32_t i) const
{
    const uint8_t* p = frames + size_t(i) * kFrameBytes;
    return { reinterpret_cast<MethodInfo*>(read64(p)), int32_t(read32(p + 8)),
        reinterpret_cast<String*>(read64(p + 16)), reinterpret_cast<String*>(read64(p + 24)) };
}

Sampler::Sampler(AvmCore* core)
    : m_core(core)
{
    ExecutionManager::of(core)->hooks().setSampler(this);
    // An allocation sampler already installed is left in place; this one then gets stack samples
    // but no allocation reports from the collector.
    if (!core->gc()->allocationSampler())
        core->gc()->setAllocationSampler(this);
    m_sweepObserver = std::make_unique<SamplerSweepObserver>(core->gc(), *this);
}

// Called by the hooks' destructor, so it lets go of the collector but does not detach from the
// hooks.
void Sampler::coreDestroyed()
{
    stopSampling();
    m_keptObjects.clear();
    m_sweepObserver.reset();
    if (m_core->gc()->allocationSampler() == this)
        m_core->gc()->setAllocationSampler(nullptr);
    // Tells the destructor that there is nothing left to detach from.
    m_core = nullptr;
}

Sampler::~Sampler()
{
    stopSampling();
    if (!m_core)
        return;
    m_sweepObserver.reset();
    if (m_core->gc()->allocationSampler() == this)
        m_core->gc()->setAllocationSampler(nullptr);
    ExecutionHooks& hooks = ExecutionManager::of(m_core)->hooks();
    if (hooks.sampler() == this)
        hooks.setSampler(nullptr);
}

void Sampler::setEnabled(bool enabled)
{
    if (!enabled)
        stopSampling();
    m_enabled = enabled;
}

uint64_t Sampler::now() const
{
    // A steady clock never goes back, so the time since the last sample can't be negative.
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void Sampler::startSampling()
{
    if (!m_enabled || m_sampling)
        return;
    // A buffer that is still there is used on, with its records.
    if (!m_buffer) {
        // The largest buffer the system gives, halving down to the smallest one.
        size_t size = m_requestedSize;
        // A request below the usual minimum is tried once at its own size. A larger one is halved:
        // 64 MB, then 32, then 16, until the system agrees or the size falls below the minimum.
        size_t smallest = m_requestedSize < kSmallestBuffer ? m_requestedSize : kSmallestBuffer;
        void* memory = MAP_FAILED;
        while (size >= smallest && size > 0) {
            memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (memory != MAP_FAILED)
                break;
            size /= 2;
        }
        if (memory == MAP_FAILED) {
            // Without a buffer the sampler turns itself off, and later starts do nothing until it
            // is enabled again.
            m_enabled = false;
            return;
        }
        m_buffer = static_cast<uint8_t*>(memory);
        m_bufferSize = size;
        m_cursor = m_buffer;
        m_lastAllocationSample = nullptr;
    }
    m_sampling = true;
    m_lastSampleTime = now();
    if (!m_timer)
        m_timer = std::make_unique<IntervalTimer>(kSampleIntervalMicros, m_samplePending);
}

void Sampler::freeBuffer()
{
    if (m_buffer)
        ::munmap(m_buffer, m_bufferSize);
    m_buffer = nullptr;
    m_cursor = nullptr;
    m_lastAllocationSample = nullptr;
    m_bufferSize = 0;
    // The slots point into the buffer.
    m_sampleSlots.clear();
}

void Sampler::stopSampling()
{
    if (!m_enabled)
        return;
    // The timer goes first, so that it no longer sets the flag while the rest is taken down.
    m_timer.reset();
    freeBuffer();
    m_sampling = false;
    m_sampleCount = 0;
    m_lastSampleTime = 0;
    // Changes whenever the recorded samples are dropped, here and in clearSamples.
    ++m_generation;
}

// Keeps the buffer and the timer. The ids of known objects stay as well, so an object recorded
// earlier still gets a deallocation record, with no allocation record to match.
void Sampler::clearSamples()
{
    m_cursor = m_buffer;
    m_lastAllocationSample = nullptr;
    m_sampleSlots.clear();
    m_sampleCount = 0;
    m_lastSampleTime = 0;
    ++m_generation;
}

bool Sampler::ensureSpace()
{
    if (!m_buffer)
        return false;
    // A stack of depth 10 needs 10 * 32 + 80 = 400 bytes. The write functions check nothing, so
    // this must succeed before every record.
    size_t need = size_t(stackDepth(m_core)) * kFrameBytes + kRecordReserve;
    if (size_t(m_buffer + m_bufferSize - m_cursor) >= need)
        return true;
    // Frees the buffer, so on false the caller must not use m_cursor or any pointer into the
    // buffer.
    stopSampling();
    return false;
}

void Sampler::write64(uint64_t value)
{
    std::memcpy(m_cursor, &value, sizeof value);
    m_cursor += sizeof value;
}

void Sampler::write32(uint32_t value)
{
    std::memcpy(m_cursor, &value, sizeof value);
    m_cursor += sizeof value;
}

void Sampler::align()
{
    m_cursor = const_cast<uint8_t*>(aligned(m_cursor, m_buffer));
}

void Sampler::writeHeader(uint64_t time, uint32_t kind)
{
    write64(time);
    write32(kind);
    // Deallocation records carry no stack: 12 bytes of header, 4 of padding, then the id and size.
    if (kind == kDeallocation) {
        align();
        return;
    }
    uint8_t* depthWord = m_cursor;
    // A placeholder, filled in below once the frames written have been counted.
    write32(0);
    uint32_t depth = 0;
    // The same depth ensureSpace reserved for, so a longer list of entries can't run past the
    // reserved space.
    const uint32_t limit = uint32_t(stackDepth(m_core));
    for (const CallStackNode* node = m_core->callStackTop(); node && depth < limit; node = node->next, ++depth) {
        bool alternative = node->alternativeName != nullptr;
        write64(alternative ? 1 : reinterpret_cast<uintptr_t>(node->info));
        write32(uint32_t(node->line));
        write32(0);
        write64(reinterpret_cast<uintptr_t>(alternative ? node->alternativeName : node->fakeName));
        write64(alternative ? 0 : reinterpret_cast<uintptr_t>(node->sourceFile));
    }
    std::memcpy(depthWord, &depth, sizeof depth);
    align();
}

void Sampler::takePendingSample()
{
    // Most safe points (every taken backward branch) find no sample due: they cost one load,
    // not a reading of the clock. The last sample time then moves on only when a sample is
    // due, from the last one, which counts the same whole milliseconds.
    if (!m_samplePending.load(std::memory_order_relaxed))
        return;
    if (!m_sampling) {
        // Paused: the timer still runs, and safe points find the flag set until it is cleared.
        m_samplePending.store(0, std::memory_order_relaxed);
        return;
    }
    const uint64_t time = now();
    if (m_core->callStackTop()) {
        // Late safe points are made up for. With the last sample at 10000 and the time 12300,
        // count is 2 and the records are stamped 11300 and 12300. A last time of 0 means none yet
        // and gives one sample.
        int64_t count = m_lastSampleTime ? int64_t(time - m_lastSampleTime) / 1000 : 1;
        if (count <= 0)
            count = 1;
        for (int64_t i = count; i >= 1; --i) {
            // A failure has already stopped sampling, so there is no state left to update.
            if (!ensureSpace())
                return;
            writeHeader(time - uint64_t(i - 1) * 1000, kStackSample);
            ++m_sampleCount;
        }
    }
    m_samplePending.store(0, std::memory_order_relaxed);
    // Carries the unused part of a millisecond over: in the example above the last time becomes
    // 12000, not 12300.
    m_lastSampleTime = time - (time - m_lastSampleTime) % 1000;
}

uint64_t Sampler::recordAllocationSample(const void* object, uint64_t size)
{
    if (!m_enabled || !m_sampling || !m_sampleAllocations || !ensureSpace())
        return 0;
    // Taken before writing, as the start of the record that recordAllocationInfo may patch.
    m_lastAllocationSample = m_cursor;
    writeHeader(now(), kNewObject);
    uint64_t id = m_nextId++;
    m_objectIds.put(reinterpret_cast<uintptr_t>(object), uintptr_t(id));
    write64(id);
    write64(reinterpret_cast<uintptr_t>(object));
    // A placeholder of the same width as a real type word, so the type can be written over it
    // later without moving anything.
    write64(kUnknownType);
    write64(size);
    ++m_sampleCount;
    return id;
}

uint64_t Sampler::recordAllocationInfo(const void* object, uint64_t typeWord)
{
    if (!m_sampling)
        return 0;
    // With allocation sampling off, the allocation itself left no record. One is made here for
    // this object alone, with size 0 because the size isn't known at this point.
    if (!m_sampleAllocations) {
        m_sampleAllocations = true;
        uint64_t id = recordAllocationSample(object, 0);
        m_sampleAllocations = false;
        if (!id)
            return 0;
    }
    // The type goes into the object's own allocation record, which the allocation wrote last.
    // Its stack stays as recorded: a stack of another depth would not fit the record.
    if (!m_lastAllocationSample)
        return 0;
    Sample sample;
    const uint8_t* cursor = m_lastAllocationSample;
    readSample(cursor, sample);
    // Another allocation was recorded in between, so the last record is not this object's and must
    // not get its type.
    if (sample.object != object)
        return 0;
    // A string or a namespace has no type of its own: its tag goes with the toplevel of the
    // code that made it.
    const uint64_t tag = typeWord & kTypeTagMask;
    if (tag == grumel::kStringTypeWord || tag == grumel::kNamespaceTypeWord) {
        const CallStackNode* top = m_core->callStackTop();
        Toplevel* toplevel = top && top->env ? top->env->toplevel() : nullptr;
        typeWord = reinterpret_cast<uintptr_t>(toplevel) | tag;
    }
    const uint32_t kind = kNewObjectWithType;
    // The kind sits at offset 8, right after the time.
    std::memcpy(m_lastAllocationSample + 8, &kind, sizeof kind);
    // readSample left the cursor at the end of the record, so its last 32 bytes are id, object,
    // type word and size, at 0, 8, 16 and 24.
    uint8_t* fields = const_cast<uint8_t*>(cursor) - 32;
    std::memcpy(fields + 16, &typeWord, sizeof typeWord);
    // Remembers where the record keeps the object's address, for recordDeallocationSample to
    // clear.
    m_sampleSlots.put(reinterpret_cast<uintptr_t>(object), reinterpret_cast<uintptr_t>(fields + 8));
    return sample.id;
}

uint64_t Sampler::recordDeallocationSample(const void* object, uint64_t size)
{
    uintptr_t id = 0;
    const uintptr_t key = reinterpret_cast<uintptr_t>(object);
    bool known = m_objectIds.find(key, id);
    // This does not ask whether sampling is on, so frees are recorded while paused as long as the
    // buffer exists.
    if (known && ensureSpace()) {
        writeHeader(now(), kDeallocation);
        write64(id);
        write64(size);
        ++m_sampleCount;
    }
    uintptr_t slot = 0;
    // Tested again, since a failed ensureSpace above has just freed the buffer the slots point
    // into.
    if (m_buffer && m_sampleSlots.find(key, slot)) {
        // The allocation record no longer points at freed memory.
        std::memset(reinterpret_cast<void*>(slot), 0, sizeof(uint64_t));
        m_sampleSlots.remove(key);
    }
    if (!known)
        return 0;
    // Forgotten even when no record was written: the address may soon belong to another object.
    m_objectIds.remove(key);
    return id;
}

const uint8_t* Sampler::getSamples(int32_t& count) const
{
    count = m_buffer ? m_sampleCount : 0;
    return m_buffer;
}

// Decodes one record and moves the cursor past it. There is no bounds check, so the caller must
// stop at the sample count. The frames pointer leads into the buffer and is valid only until that
// is freed or rewritten.
void Sampler::readSample(const uint8_t*& cursor, Sample& sample) const
{
    const uint8_t* base = m_buffer;
    sample = Sample {};
    sample.time = read64(cursor);
    sample.kind = read32(cursor + 8);
    cursor += 12;
    if (sample.kind == kDeallocation) {
        cursor = aligned(cursor, base);
        sample.id = read64(cursor);
        sample.size = read64(cursor + 8);
        cursor += 16;
        return;
    }
    sample.depth = read32(cursor);
    cursor += 4;
    sample.frames = cursor;
    cursor = aligned(cursor + size_t(sample.depth) * kFrameBytes, base);
    if (sample.kind == kStackSample)
        return;
    sample.id = read64(cursor);
    sample.object = reinterpret_cast<const void*>(read64(cursor + 8));
    sample.typeWord = read64(cursor + 16);
    sample.size = read64(cursor + 24);
    cursor += 32;
}

void Sampler::recordAllocation(const void* pointer, size_t size)
{
    // Anything allocated or freed by the sampling itself comes back here and is ignored, which
    // prevents endless recursion.
    if (m_busy)
        return;
    m_busy = true;
    // An allocation is a safe point.
    takePendingSample();
    // After the pending stack samples, so that the allocation's record is the last one written
    // when its type arrives.
    recordAllocationSample(pointer, size);
    m_busy = false;
}

void Sampler::recordObjectType(const void* object, uintptr_t typeWord)
{
    if (m_busy || !m_sampling)
        return;
    m_busy = true;
    recordAllocationInfo(object, typeWord);
    m_busy = false;
}

void Sampler::presweep()
{
    if (!m_core)
        return;
    grumel::GC* gc = m_core->gc();
    // The references themselves live while their objects do; reading the referent slot, not
    // get(), which would keep the object alive through this collection.
    for (auto kept = m_keptObjects.begin(); kept != m_keptObjects.end();) {
        if (!kept->second.reference->referent()) {
            kept = m_keptObjects.erase(kept);
            continue;
        }
        // Marks the reference itself, which this map alone may be holding; its object can still be
        // collected.
        gc->markIfManaged(kept->second.reference);
        ++kept;
    }
    if (!m_buffer)
        return;
    const uint8_t* cursor = m_buffer;
    for (int32_t i = 0; i < m_sampleCount && cursor < m_cursor; ++i) {
        Sample sample;
        readSample(cursor, sample);
        // Skips records with no type, and words that are a bare tag with no toplevel.
        if (sample.kind != kNewObjectWithType || sample.typeWord <= kTypeTagMask)
            continue;
        // Only the collector's own objects are marked: a script object's type lives with its
        // block, and a tagged word names a toplevel.
        gc->markIfManaged(reinterpret_cast<const void*>(uintptr_t(sample.typeWord & ~kTypeTagMask)));
    }
    if (gc->markStackOverflowed())
        stopSampling();
}

void Sampler::keepSampledObject(uint64_t id, const void* object, uint64_t typeWord)
{
    // The first call for an id wins; later ones change nothing.
    if (!m_core || !object || m_keptObjects.count(id))
        return;
    m_keptObjects[id] = { m_core->gc()->getWeakRef(object), typeWord };
}

const void* Sampler::sampledObject(uint64_t id, uint64_t& typeWord) const
{
    auto kept = m_keptObjects.find(id);
    if (kept == m_keptObjects.end())
        return nullptr;
    typeWord = kept->second.typeWord;
    // Null once the object has been collected, though the type word is still given. For an unknown
    // id the type word is left untouched.
    return kept->second.reference->get();
}

void Sampler::recordDeallocation(const void* pointer, size_t size)
{
    if (m_busy)
        return;
    m_busy = true;
    recordDeallocationSample(pointer, size);
    m_busy = false;
}

} // namespace pondrak
