/*
 * Takes memory from the platform layer and settles what a failed allocation does. systemAlloc and
 * systemRealloc share one retry loop, and the codec and OrNull variants end in systemAlloc;
 * allocOrAbort stays outside that loop and asks the platform just once. The address hints are
 * separate from this: one generator for the process, built on first use and advanced under a spin
 * lock, supplies the numbers that become page-aligned addresses.
 */
#include "gc/SystemAlloc.h"

#include "gc/GCHeap.h"
#include "gc/SpinLock.h"
#include "platform/SystemInfo.h"
#include "platform/VMPI.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace grumel {

namespace {

// Runs an allocation attempt until it gives memory: the first failure asks the heap's listeners for
// memory, a second one aborts the heap; with kSystemAllocCanFail a failure answers null at once.
template <typename Attempt>
void* allocateRetrying(const char* who, size_t size, int flags, Attempt attempt)
{
    void* memory = attempt();
    for (int tries = 0; !memory; ++tries) {
        if (flags & kSystemAllocCanFail)
            return nullptr;
        GCHeap* heap = GCHeap::instance();
        if (!heap) {
            // Without a heap nobody can give memory back and nothing can be unwound.
            std::fprintf(stderr, "%s: out of memory allocating %zu bytes\n", who, size);
            std::abort();
        }
        // The heap tells the first failure (tries 0) from the second (tries 1) by this count
        // alone.
        heap->handleMallocFailure(size, tries);
        memory = attempt();
    }
    return memory;
}

} // namespace

void* systemAlloc(size_t size, int flags)
{
    void* memory = allocateRetrying("systemAlloc", size, flags, [size] { return vmpiAlloc(size); });
    if (memory && (flags & kSystemAllocZero))
        std::memset(memory, 0, size);
    return memory;
}

void systemFree(void* pointer)
{
    vmpiFree(pointer);
}

void* systemRealloc(void* pointer, size_t size, int flags)
{
    // A size of 0 would free the block in place of keeping it.
    size = size ? size : 1;
    return allocateRetrying("systemRealloc", size, flags, [pointer, size] { return vmpiRealloc(pointer, size); });
}

void* systemAllocOrNull(size_t size, bool mayFail)
{
    // Null here is no failure, so a caller that passes mayFail as false can still get it.
    if (size == 0)
        return nullptr;
    return systemAlloc(size, mayFail ? kSystemAllocCanFail : 0);
}

void systemFreeIfAny(void* pointer)
{
    if (pointer)
        systemFree(pointer);
}

void* codecAlloc(size_t size, int flags)
{
    return systemAlloc(size, flags);
}

void codecFree(void* pointer)
{
    systemFree(pointer);
}

void* allocOrAbort(size_t size, int flags)
{
    void* memory = vmpiAlloc(size);
    if (memory || (flags & kAllocOrAbortCanFail))
        return memory;
    GCHeap* heap = GCHeap::instance();
    if (!heap) {
        std::fprintf(stderr, "allocOrAbort: out of memory allocating %zu bytes\n", size);
        std::abort();
    }
    // No return follows, so this call must not come back.
    heap->abortOutOfMemory();
}

namespace {

// bits must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
uint32_t rotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

SpinLock s_hintLock;
// Static storage lets the generator be built without calling an allocator; it is never destroyed.
alignas(AddressHintGenerator) unsigned char s_hintStorage[sizeof(AddressHintGenerator)];
AddressHintGenerator* s_hintGenerator = nullptr;

} // namespace

AddressHintGenerator::AddressHintGenerator(uint32_t seed)
    : m_a(0xF1EA5EED)
    , m_b(seed)
    , m_c(seed)
    , m_d(seed)
{
    // Three of the four words start out equal to the seed; the discarded rounds mix them before a
    // value is used.
    for (int i = 0; i < 20; ++i)
        next();
}

uint32_t AddressHintGenerator::next()
{
    // The order matters: e needs the old m_a and m_b, while m_d takes the m_a just computed.
    uint32_t e = m_a - rotateLeft(m_b, 27);
    m_a = m_b ^ rotateLeft(m_c, 17);
    m_b = m_c + m_d;
    m_c = m_d + e;
    m_d = e + m_a;
    return m_d;
}

void* addressHintFrom(uint32_t value)
{
    // Drops the low 12 bits and sets bit 36: 0x12345678 becomes 0x1012345000.
    return reinterpret_cast<void*>((static_cast<uintptr_t>(value) & ~uintptr_t(0xfff)) | uintptr_t(0x1000000000));
}

void* heapAddressHint()
{
    s_hintLock.lock();
    if (!s_hintGenerator) {
        int onStack = 0;
        uint32_t stackBits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&onStack));
        s_hintGenerator
            = new (s_hintStorage) AddressHintGenerator(static_cast<uint32_t>(platform::processId()) ^ stackBits);
    }
    uint32_t value = s_hintGenerator->next();
    s_hintLock.unlock();
    return addressHintFrom(value);
}

} // namespace grumel
