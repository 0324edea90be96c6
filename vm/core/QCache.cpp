#include "vm/core/QCache.h"

#include "gc/GC.h"

namespace pondrak {

bool QCachedItem::gcTrace(grumel::GC* gc, size_t cursor)
{
    if (cursor == 0)
        gc->markPointer(m_next);
    return false;
}

namespace {

int32_t storedCapacity(uint32_t capacity)
{
    return capacity ? int32_t(capacity) : -1;
}

} // namespace

QCache::QCache(uint32_t capacity, grumel::GC* gc)
    : m_gc(gc)
    , m_capacity(storedCapacity(capacity))
{
    MathUtils::seedRandom(&m_random);
}

// The collector finalizes a dead cache in the same sweep as the items only it kept
// alive, so the destructor leaves the items alone; owners that drop a live cache call
// flush() first.
QCache::~QCache()
{
    m_head = nullptr;
    m_count = 0;
}

QCache* QCache::create(uint32_t capacity, grumel::GC* gc)
{
    return new (gc, grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocFinalized | grumel::AllocExactTrace)
        QCache(capacity, gc);
}

bool QCache::gcTrace(grumel::GC* gc, size_t cursor)
{
    if (cursor == 0)
        gc->markPointer(m_head);
    return false;
}

void QCache::setNext(QCachedItem* item, QCachedItem* next)
{
    grumel::GC::writeBarrier(m_gc, item, &item->m_next, next);
}

void QCache::setHead(QCachedItem* item)
{
    grumel::GC::writeBarrier(m_gc, this, &m_head, item);
}

QCachedItem* QCache::add(QCachedItem* item)
{
    QCachedItem* victim = nullptr;
    if (uint32_t(m_count) >= uint32_t(m_capacity)) {
        int32_t position = MathUtils::randomInt(m_count, &m_random);
        QCachedItem* previous = nullptr;
        victim = m_head;
        for (int32_t i = 0; i < position; i++) {
            previous = victim;
            victim = victim->m_next;
        }
        if (previous)
            setNext(previous, victim->m_next);
        else
            setHead(victim->m_next);
        setNext(victim, nullptr);
        m_count--;
    }
    setNext(item, m_head);
    setHead(item);
    m_count++;
    return victim;
}

void QCache::setCapacity(uint32_t capacity)
{
    flush();
    m_capacity = storedCapacity(capacity);
}

void QCache::flush()
{
    QCachedItem* item = m_head;
    while (item) {
        QCachedItem* next = item->m_next;
        setNext(item, nullptr);
        item = next;
    }
    setHead(nullptr);
    m_count = 0;
}

} // namespace pondrak
