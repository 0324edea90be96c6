// The heap's construction and destruction, its memory status, listeners and limits.

#include "gc/EnterFrame.h"
#include "gc/GCHeap.h"
#include "gc/GCLog.h"
#include "gc/MemProtectScope.h"
#include "platform/VMPI.h"

#include <new>

namespace grumel {

std::atomic<GCHeap*> GCHeap::s_instance { nullptr };
size_t GCHeap::s_leakedBytes = 0;

namespace {

alignas(GCHeap) unsigned char s_heapStorage[sizeof(GCHeap)];

// Lists reaching this many entries are a runaway registration.
constexpr size_t kMaxListEntries = (size_t(1) << 29) - 1;

} // namespace

GCHeap::GCHeap(const GCHeapConfig& config)
    : m_config(config)
    , m_fixedMalloc(this)
{
    m_partition.heap = this;
    m_partition.index = 0;
    for (HeapBlock& sentinel : m_partition.freeLists) {
        sentinel.prev = &sentinel;
        sentinel.next = &sentinel;
    }
    m_enterFrameKeyCreated = vmpiTlsCreate(&m_enterFrameKey);
    m_memProtectKeyCreated = vmpiTlsCreate(&m_memProtectKey);
    if (m_enterFrameKeyCreated)
        vmpiTlsSetValue(m_enterFrameKey, nullptr);
    if (m_memProtectKeyCreated)
        vmpiTlsSetValue(m_memProtectKey, nullptr);
}

GCHeap::~GCHeap() = default;

void GCHeap::init(const GCHeapConfig& config)
{
    if (s_instance)
        return;
    GCHeap* heap = new (s_heapStorage) GCHeap(config);
    if (!heap->m_enterFrameKeyCreated || !heap->m_memProtectKeyCreated) {
        gcLog("error: failed to create the heap's thread keys\n");
        heap->abortOutOfMemory();
    }
    if (config.initialSize) {
        heap->m_lock.lock();
        int error = 0;
        // Outside every entry frame an abort could only end the process. A heap without its
        // first pages (a limit below them, or no memory) is left empty instead: the first
        // allocation, made inside an entry, runs out of memory as any later one would.
        if (!heap->expandHeap(config.initialSize, error))
            gcLog("error: failed to create initial heap: %u %u\n", static_cast<unsigned>(error), 0u);
        heap->m_lock.unlock();
    }
    s_instance = heap;
}

size_t GCHeap::destroy()
{
    s_enterLock.lock();
    if (s_instance)
        s_instance.load()->destroyUnderEnterLock();
    s_enterLock.unlock();
    return s_leakedBytes;
}

void GCHeap::destroyUnderEnterLock()
{
    m_collectors.clear();
    m_statusListeners.clear();

    size_t asked = 0;
    size_t allocated = 0;
    m_fixedMalloc.getUsage(asked, allocated);
    s_leakedBytes = allocated;
    if (m_config.verbose)
        gcLog("Leaked %d bytes in FixedMalloc slice %d\n", static_cast<int>(allocated), 0);
    m_fixedMalloc.destroy();
    reportUnfreedBlocks();
    releaseAllRegions();

    s_instance = nullptr;
    m_lock.lock();
    m_lock.unlock();
    m_lock.reset();
    if (EnterFrame* frame = enterFrame())
        frame->m_heap = nullptr;
    // The keys go with the heap: a process makes and destroys many heaps, and the system has
    // only so many keys.
    if (m_enterFrameKeyCreated)
        vmpiTlsDelete(m_enterFrameKey);
    if (m_memProtectKeyCreated) {
        // A memory protection scope that an abort unwound past left its record on this thread:
        // the blocks it deferred went with the heap, the record itself goes now.
        if (auto* abandoned = dynamic_cast<MemProtectFreeList*>(threadMemProtectRecord()))
            MemProtectFreeList::destroy(abandoned);
        vmpiTlsDelete(m_memProtectKey);
    }
    this->~GCHeap();
}

EnterFrame* GCHeap::enterFrame() const
{
    return m_enterFrameKeyCreated ? static_cast<EnterFrame*>(vmpiTlsGetValue(m_enterFrameKey)) : nullptr;
}

DeferredFreeList* GCHeap::threadMemProtectRecord() const
{
    return m_memProtectKeyCreated ? static_cast<DeferredFreeList*>(vmpiTlsGetValue(m_memProtectKey)) : nullptr;
}

void GCHeap::setMemProtectRecord(DeferredFreeList* record)
{
    if (!m_memProtectKeyCreated)
        return;
    bool had = threadMemProtectRecord();
    vmpiTlsSetValue(m_memProtectKey, record);
    if (record && !had)
        m_memProtectRecords.fetch_add(1, std::memory_order_relaxed);
    else if (!record && had)
        m_memProtectRecords.fetch_sub(1, std::memory_order_relaxed);
}

// Listeners and collectors.

void GCHeap::addToList(HeapPointerList& list, void* item)
{
    m_lock.lock();
    if (list.count() >= kMaxListEntries)
        abortObjectTooLarge();
    if (!list.add(item))
        abortOutOfMemory();
    m_lock.unlock();
}

void GCHeap::addStatusListener(MemoryStatusListener* listener)
{
    addToList(m_statusListeners, listener);
}

void GCHeap::removeStatusListener(MemoryStatusListener* listener)
{
    m_lock.lock();
    m_statusListeners.remove(listener);
    m_lock.unlock();
}

void GCHeap::addGC(GC* collector)
{
    addToList(m_collectors, collector);
}

void GCHeap::removeGC(GC* collector)
{
    m_lock.lock();
    m_collectors.remove(collector);
    m_lock.unlock();
    EnterFrame* frame = enterFrame();
    if (frame && frame->currentGC() == collector)
        frame->setCurrentGC(nullptr);
}

// Visits every listener once from the rotating cursor, the heap lock released around
// each call; stops early when `done` says so. Returns the index of the last one visited.
template <typename Visit, typename Done> size_t GCHeap::visitStatusListeners(Visit visit, Done done)
{
    size_t count = m_statusListeners.count();
    if (!count)
        return 0;
    m_statusListeners.beginWalk();
    size_t start = m_statusListenerCursor % count;
    size_t last = start;
    for (size_t i = 0; i < count; ++i) {
        last = (start + i) % count;
        auto* listener = static_cast<MemoryStatusListener*>(m_statusListeners.at(last));
        if (!listener)
            continue;
        m_lock.unlock();
        visit(listener);
        m_lock.lock();
        if (done())
            break;
    }
    m_statusListeners.endWalk();
    return last;
}

void GCHeap::requestMemoryRelease(size_t pages)
{
    if (m_statusNotificationBeingSent || m_status != MemoryStatus::Normal || !m_oomHandling)
        return;
    m_statusNotificationBeingSent = true;
    size_t startSize = heapSize();
    size_t last = visitStatusListeners(
        [this](MemoryStatusListener* listener) {
            listener->memoryStatusChange(MemoryStatus::None, MemoryStatus::None);
            decommit();
        },
        [&] { return heapSize() < startSize && startSize - heapSize() > pages; });
    // The next request starts with the listener after the one that ended this one.
    m_statusListenerCursor = last + 1;
    if (m_statusListenerCursor >= m_statusListeners.count())
        m_statusListenerCursor = 0;
    m_statusNotificationBeingSent = false;
}

void GCHeap::changeMemoryStatus(MemoryStatus status)
{
    if (!m_oomHandling || (m_statusNotificationBeingSent && m_status == status))
        return;
    // An abort sets its status without telling anyone; the listeners hear of it later
    // with the status it replaced.
    MemoryStatus oldStatus
        = (status == MemoryStatus::Abort && m_status == MemoryStatus::Abort) ? m_statusBeforeAbort : m_status;
    m_statusNotificationBeingSent = true;
    m_status = status;
    visitStatusListeners(
        [&](MemoryStatusListener* listener) { listener->memoryStatusChange(oldStatus, status); }, [] { return false; });
    m_statusNotificationBeingSent = false;
    checkForStatusReturnToNormal();
}

bool GCHeap::isOverSoftLimit(size_t heapPages) const
{
    return m_config.heapSoftLimit && heapPages > m_config.heapSoftLimit;
}

void GCHeap::checkForSoftLimitExceeded()
{
    if (m_status == MemoryStatus::Abort || m_statusNotificationBeingSent)
        return;
    size_t size = heapSize();
    size_t excess = 0;
    if (isOverSoftLimit(size))
        excess = size - m_config.heapSoftLimit;
    else if (size > m_config.heapLimit)
        excess = size - m_config.heapLimit + m_config.heapLimit / 10;
    if (!excess)
        return;
    requestMemoryRelease(excess);
    if (heapSize() > m_config.heapLimit)
        abortOutOfMemory();
    if (m_status == MemoryStatus::Normal && !m_statusNotificationBeingSent && isOverSoftLimit(heapSize()))
        changeMemoryStatus(MemoryStatus::SoftLimit);
}

void GCHeap::checkForStatusReturnToNormal()
{
    if (!m_statusNotificationBeingSent && m_status == MemoryStatus::SoftLimit && m_config.heapSoftLimit
        && heapSize() <= m_config.heapSoftLimit)
        changeMemoryStatus(MemoryStatus::Normal);
}

void GCHeap::signalExternalAllocation(size_t bytes)
{
    m_lock.lock();
    m_externalPressure += bytes;
    checkForSoftLimitExceeded();
    m_lock.unlock();
}

void GCHeap::signalExternalDeallocation(size_t bytes)
{
    m_lock.lock();
    m_externalPressure -= bytes < m_externalPressure ? bytes : m_externalPressure;
    checkForStatusReturnToNormal();
    m_lock.unlock();
}

void GCHeap::signalExternalFreeMemory(size_t bytes)
{
    m_lock.lock();
    requestMemoryRelease(bytes == 0xffffffff ? bytes : bytes / kBlockSize);
    m_lock.unlock();
}

void GCHeap::handleMallocFailure(size_t size, int attempt)
{
    m_lock.lock();
    if (attempt != 0 || m_statusNotificationBeingSent)
        abortOutOfMemory();
    requestMemoryRelease(size / kBlockSize + 1);
    m_lock.unlock();
}

} // namespace grumel
