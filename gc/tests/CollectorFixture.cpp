#include "CollectorFixture.h"

#include <cstring>

namespace grumel::testing {

std::set<uint64_t>& finalizedIds()
{
    static std::set<uint64_t> ids;
    return ids;
}

uint64_t* newNode(GC* gc, uint64_t id, size_t size)
{
    auto* node = static_cast<uint64_t*>(gc->alloc(size, AllocPointers | AllocZeroed));
    node[0] = id;
    return node;
}

bool holdsLiveObject(GC* gc, const void* object, size_t idOffset, uint64_t id)
{
    auto address = reinterpret_cast<uintptr_t>(object);
    CollectorPageMap& map = gc->pageMap();
    if (!map.inRange(address))
        return false;
    int kind = map.kindOf(address);
    if (kind == PageLargeFirst) {
        if (!isLargeObject(object))
            return false;
    } else if (kind == PageSmallBlock) {
        if (gc->findObjectStart(object) != object || (objectBitsOf(object) & 3) == 3)
            return false;
    } else {
        return false;
    }
    uint64_t stored;
    std::memcpy(&stored, static_cast<const char*>(object) + idOffset, sizeof(stored));
    return stored == id;
}

__attribute__((noinline)) void clearStackBelow()
{
    volatile char buffer[64 * 1024];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
    asm volatile("" : : "r"(buffer) : "memory");
}

void ensureHeap()
{
    if (GCHeap::instance())
        return;
    GCHeap::enterLockInit();
    GCHeap::init();
}

void CollectorTest::SetUp()
{
    m_ownsHeap = !GCHeap::instance();
    ensureHeap();
    finalizedIds().clear();
    makeCollector();
}

void CollectorTest::TearDown()
{
    scope.reset();
    gc.reset();
    // Each test leaves the process as it found it, so tests may repeat in one process.
    if (m_ownsHeap && GCHeap::instance())
        GCHeap::destroy();
}

void CollectorTest::makeCollector(const CollectorSettings& settings)
{
    scope.reset();
    gc.reset();
    // The collector takes the heap's stress interval when it is made: a test of the collector's
    // own schedule has it made without, so that not even its first allocations are counted.
    GCHeapConfig& config = GCHeap::instance()->config();
    uint32_t stressInterval = config.gcStressInterval;
    if (ownScheduleOnly)
        config.gcStressInterval = 0;
    gc = std::make_unique<GC>(GCHeap::instance(), settings);
    config.gcStressInterval = stressInterval;
    scope = std::make_unique<GCEnterScope>(gc.get());
}

} // namespace grumel::testing
