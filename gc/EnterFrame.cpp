// Entry frames, the global heap entry lock and the out-of-memory abort.

#include "gc/EnterFrame.h"

#include "gc/GCHeap.h"
#include "gc/GCLog.h"
#include "platform/VMPI.h"

#include <cstdlib>

namespace grumel {

SpinLock GCHeap::s_enterLock;
bool GCHeap::s_enterLockInitialized = false;

// Only the outermost frame sets m_heap, and the destructor later uses that pointer to tell whether
// there is anything to undo. The count is raised without locking here, so it relies on the
// caller's entry lock.
EnterFrame::EnterFrame()
{
    GCHeap* heap = GCHeap::instance();
    if (!heap)
        return;
    m_previous = heap->enterFrame();
    if (m_previous)
        return; // nested entries belong to the thread's outermost frame
    m_heap = heap;
    ++heap->m_entryCount;
    vmpiTlsSetValue(heap->m_enterFrameKey, this);
}

EnterFrame::~EnterFrame()
{
    GCHeap* heap = m_heap;
    if (!heap)
        return;
    // Cleared first, so that an abort raised during the notification below finds no usable frame
    // and ends the process instead of jumping into a frame being destroyed.
    m_heap = nullptr;
    m_abortUnwindList = nullptr;

    heap->m_lock.lock();
    if (heap->m_status == MemoryStatus::Abort && !heap->m_abortStatusNotificationSent) {
        heap->m_abortStatusNotificationSent = true;
        heap->changeMemoryStatus(MemoryStatus::Abort);
    }
    heap->m_lock.unlock();

    GCHeap::s_enterLock.lock();
    vmpiTlsSetValue(heap->m_enterFrameKey, m_previous);
    // The last frame to leave an aborted heap triggers its destruction, unless something is
    // preventing it. The entry lock is static, so it can still be released afterwards.
    if (--heap->m_entryCount == 0 && heap->m_status == MemoryStatus::Abort && heap->m_abortStatusNotificationSent
        && heap->m_destructionPrevention.load(std::memory_order_relaxed) == 0)
        heap->destroyUnderEnterLock();
    GCHeap::s_enterLock.unlock();
}

EnterFrame* EnterFrame::current()
{
    GCHeap* heap = GCHeap::instance();
    return heap ? heap->enterFrame() : nullptr;
}

void EnterFrame::addAbortUnwindObject(AbortUnwindObject* object)
{
    // An object already on a frame is ignored, so it is never linked twice. New objects go to the
    // front and are unwound newest first.
    if (!object || object->m_frame)
        return;
    object->m_previous = nullptr;
    object->m_next = m_abortUnwindList;
    if (m_abortUnwindList)
        m_abortUnwindList->m_previous = object;
    m_abortUnwindList = object;
    object->m_frame = this;
}

void EnterFrame::removeAbortUnwindObject(AbortUnwindObject* object)
{
    if (!object || object->m_frame != this)
        return;
    if (object->m_previous)
        object->m_previous->m_next = object->m_next;
    else if (m_abortUnwindList == object)
        m_abortUnwindList = object->m_next;
    if (object->m_next)
        object->m_next->m_previous = object->m_previous;
    object->m_next = nullptr;
    object->m_previous = nullptr;
    object->m_frame = nullptr;
}

void EnterFrame::unwindAbortObjects()
{
    while (AbortUnwindObject* head = m_abortUnwindList) {
        head->abortUnwind();
        // An object that did not take itself off the list is stepped over.
        if (m_abortUnwindList == head)
            m_abortUnwindList = head->m_next;
    }
}

EntryResult callInEnterFrame(void (*procedure)(void*), void* data)
{
    // The refusal test and the frame's registration share one hold of the lock, so no other
    // thread's last frame can destroy the heap between them.
    SpinLock& enterLock = GCHeap::enterLock();
    enterLock.lock();
    if (GCHeap::isEntryRefused()) {
        enterLock.unlock();
        return EntryResult::Refused;
    }
    EnterFrame frame;
    enterLock.unlock();
    // An abort lands here with the value 1, and the return then runs the frame's destructor. A
    // nested call does not see it, because the jump goes to the outermost frame.
    if (setjmp(frame.jumpBuffer()) != 0)
        return EntryResult::Aborted;
    procedure(data);
    return EntryResult::Completed;
}

bool GCHeap::isEntryRefused()
{
    GCHeap* heap = s_instance;
    // A thread already inside an aborted heap may still make nested entries.
    return !heap || (heap->m_status == MemoryStatus::Abort && !heap->enterFrame());
}

void GCHeap::enterLockInit()
{
    if (s_enterLockInitialized)
        return;
    s_enterLock.reset();
    s_enterLockInitialized = true;
}

void GCHeap::enterLockReset()
{
    s_enterLock.reset();
    s_enterLockInitialized = false;
}

void GCHeap::abortOutOfMemory()
{
    // A repeated abort keeps the status saved by the first one.
    if (m_status != MemoryStatus::Abort)
        m_statusBeforeAbort = m_status;
    m_status = MemoryStatus::Abort;
    EnterFrame* frame = enterFrame();
    m_oomHandling = true;
    m_statusNotificationBeingSent = false;
    gcLog("error: out of memory\n");
    // The jump bypasses any code that would unlock m_lock, and ~EnterFrame takes it again, so it
    // must not stay held.
    if (m_lock.isHeldByCurrentThread())
        m_lock.unlock();
    if (m_config.oomExitCode)
        std::exit(static_cast<int>(m_config.oomExitCode));
    if (!frame || !frame->m_heap)
        std::abort();
    frame->unwindAbortObjects();
    std::longjmp(frame->m_jumpBuffer, 1);
}

void GCHeap::abortObjectTooLarge()
{
    gcLog("Implementation limit exceeded: attempting to allocate too-large object\n");
    if (!s_instance)
        std::abort();
    s_instance.load()->abortOutOfMemory();
}

void GCHeap::abortInconsistentState(const char* text)
{
    gcLog("Inconsistent heap state: %s\n", text);
    if (!s_instance)
        std::abort();
    s_instance.load()->abortOutOfMemory();
}

} // namespace grumel
