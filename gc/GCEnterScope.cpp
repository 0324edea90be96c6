/*
 * Enters and leaves a collector for the current thread. The first entry takes the lock, switches
 * the core's stack limit and registers the scope for abort unwinding; nested entries just raise
 * m_enterCount, and the last exit undoes it all. Pending work runs on the outermost entry and
 * exit, while the lock is held. An abort drops every level at once.
 */
#include "gc/GCEnterScope.h"

#include "gc/GC.h"
#include "gc/internal/HeapAccess.h"

namespace grumel {

GCEnterScope::GCEnterScope(GC* gc, Mode mode)
{
    if (!gc || threadCurrentCollector() == gc)
        return;
    // Read before locking, because lockForThread() makes gc the current collector.
    GC* previous = threadCurrentCollector();
    if (gc->lockForThread(this, true, mode == TryOnly)) {
        m_gc = gc;
        m_previousGC = previous;
    }
}

GCEnterScope::~GCEnterScope()
{
    if (!m_gc)
        return;
    GC* gc = m_gc;
    GC* previous = m_previousGC;
    m_gc = m_previousGC = nullptr;
    gc->unlockForThread(true, previous);
}

void GCEnterScope::abortUnwind()
{
    if (!m_gc)
        return;
    GC* gc = m_gc;
    gc->abandonCollection();
    if (GCEnterScope* outer = gc->enterScope()) {
        GC* previous = outer->m_previousGC;
        // Emptied so that the outer scope's destructor does not unlock a second time.
        outer->m_gc = outer->m_previousGC = nullptr;
        // Every level of the thread's hold goes at once: the abort leaves them all.
        while (gc->enterCount() > 1)
            gc->unlockForThread(false, previous);
        gc->unlockForThread(false, previous);
    }
    m_gc = m_previousGC = nullptr;
}

bool GC::lockForThread(GCEnterScope* scope, bool runPending, bool tryOnly)
{
    if (!m_lock.tryLock()) {
        if (tryOnly)
            return false;
        // tryLock() also fails when this thread holds the lock already; the entry then goes on to
        // raise the count instead of waiting for itself.
        if (!m_lock.isHeldByCurrentThread())
            m_lock.lock();
    }
    setThreadCurrentCollector(this);
    if (m_enterCount++ != 0)
        return true;
    if (m_core) {
        m_savedStackLimit = m_core->stackLimit();
        m_core->setStackLimitForCurrentThread();
    }
    if (scope)
        registerAbortUnwind(scope);
    m_enterScope = scope;
    if (runPending)
        runPendingWork();
    return true;
}

void GC::unlockForThread(bool runPending, GC* previousGC)
{
    if (m_enterCount == 1) {
        if (runPending)
            runPendingWork();
        if (m_enterScope)
            unregisterAbortUnwind(m_enterScope);
    }
    setThreadCurrentCollector(previousGC);
    if (--m_enterCount != 0)
        return;
    if (m_core)
        m_core->restoreStackLimit(m_savedStackLimit);
    m_enterScope = nullptr;
    m_lock.unlock();
}

void GC::runPendingWork()
{
    if (m_destroying)
        return;
    if (m_policy.fullCollectionRequested)
        collect(false, true);
    else
        m_zeroCountTable.reap(false);
}

} // namespace grumel
